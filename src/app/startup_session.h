#pragma once

#include <QLocale>
#include <QString>

#include "domain/app_session_state.h"

namespace nivora {

// The session that the start-up is about to load from the store in
// `directory`, read ahead so that the window's first frame (the loading
// card) already has the user's language and theme. Only the store's last
// session line is read and decoded, found by reading the file from its end;
// the rest of the store is neither decoded nor kept.
//
// As the controller does, a session that has neither finished onboarding
// nor chosen a language takes the language of `systemLocale` (Arabic when
// the interface has no such language), and so does a store that is
// missing, not a regular file, not readable or whose session does not
// decode (the reason is logged on "nivora.app"). Never fails.
AppSessionState readStartupSession(const QString &directory, const QLocale &systemLocale);

} // namespace nivora
