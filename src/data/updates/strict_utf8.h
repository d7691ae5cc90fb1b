#pragma once

#include <QByteArrayView>

namespace nivora {

// True when the bytes are well-formed UTF-8: no overlong forms, no
// surrogates, nothing beyond U+10FFFF, no truncated sequence.
bool isStrictUtf8(QByteArrayView bytes);

} // namespace nivora
