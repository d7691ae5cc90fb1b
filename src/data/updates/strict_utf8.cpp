/*
 * Checks raw bytes before they are parsed: one test walks them sequence by sequence and accepts
 * empty input, the other looks for a byte-order mark at the front.
 */
#include "data/updates/strict_utf8.h"

#include "engine/utf8.h"

namespace nivora {

bool isStrictUtf8(QByteArrayView bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The remaining size goes along so that a sequence cut off at the end can be recognised.
        const int length = utf8SequenceLength(data + i, static_cast<std::size_t>(size - i));
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

bool startsWithByteOrderMark(QByteArrayView bytes)
{
    return bytes.startsWith(QByteArrayView("\xEF\xBB\xBF"));
}

} // namespace nivora
