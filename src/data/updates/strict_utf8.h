#pragma once

#include <QByteArrayView>

namespace nivora {

// True when the bytes are well-formed UTF-8: no overlong forms, no
// surrogates, nothing beyond U+10FFFF, no truncated sequence.
bool isStrictUtf8(QByteArrayView bytes);

// True when the bytes begin with the UTF-8 encoding of U+FEFF. A signed
// document is its bytes: the JSON parser would skip the mark, so the
// readers of signed documents refuse it instead.
bool startsWithByteOrderMark(QByteArrayView bytes);

} // namespace nivora
