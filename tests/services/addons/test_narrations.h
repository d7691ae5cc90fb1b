#pragma once

// TEST DATA ONLY. No redistributable text of the add-on narrations exists
// here, so the suites build stand-ins from the Hafs text of the content
// package: verses of one surah and one page are merged until the narration's
// verse count is reached. Each stand-in satisfies every structural rule of a
// narration text (verse count, 604 pages, first and last verse), says in its
// own document that it is test data, and is never the narration it is named
// after. Nothing here may be shipped.

#include <QByteArray>
#include <QString>

#include "engine/json_access.h"

namespace nivora::test {

// The stand-in narration text document for a downloadable code.
const Json &testNarrationDocument(const QString &code);
// The same, as the gzip-compressed file an add-on carries.
const QByteArray &testNarrationPackage(const QString &code);
// A real TrueType font of the content package to stand in for the
// narration's font ("UthmanicWarsh.ttf" and the like do not exist here).
// Different narrations get different files where two are available.
const QByteArray &testNarrationFont(const QString &code);

} // namespace nivora::test
