/*
 * Decides whether a verse begins with a word that ties it to the verse before. hasDependentOpening
 * decodes the UTF-8 text one code point at a time, collects the first word, tests it for fathatan,
 * then strips marks and folds letter variants before comparing it with a fixed word list. Decoding
 * stops at the white space after the first word, so the rest of the verse is not looked at.
 */
#include "engine/division/dependent_opening.h"

#include <array>
#include <string>

namespace nivora {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `pos` and advances it; a malformed sequence gives
// U+FFFD and skips one byte.
char32_t nextCodePoint(std::string_view text, std::size_t &pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length = 0;
    char32_t value = 0;
    // The smallest value this length may encode, used to reject overlong forms: bytes C1 81 give
    // 0x41, below 0x80, and so yield the replacement.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        ++pos;
        return kReplacement;
    }
    // A sequence cut off by the end of the text; checked before any continuation byte is read.
    if (pos + length > text.size()) {
        ++pos;
        return kReplacement;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char continuation = byte(pos + i);
        if ((continuation & 0xC0) != 0x80) {
            ++pos;
            return kReplacement;
        }
        value = (value << 6) | (continuation & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += length;
    return value;
}

// The Unicode White_Space property.
bool isWhiteSpace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
           || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Marks that do not change which word is written: Quranic annotation signs,
// harakat and other combining marks, the superscript alef and the small
// high signs of the mushaf.
bool isIgnoredMark(char32_t c)
{
    return (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || c == 0x0670 || (c >= 0x06D6 && c <= 0x06ED);
}

constexpr char32_t kFathatan = 0x064B;
constexpr char32_t kTatweel = 0x0640;

// Entries must already be in normalised form, without marks, tatweel, alef wasla or alef maksura,
// since the input is folded but this list is not.
const std::array<std::u32string_view, 9> kDependentWords = {
    U"\u0623\u0646",                   // أن
    U"\u0648\u0623\u0646",             // وأن
    U"\u0641\u0623\u0646",             // فأن
    U"\u0623\u0648",                   // أو
    U"\u0648\u0623\u0648",             // وأو
    U"\u0641\u0623\u0648",             // فأو
    U"\u0627\u0644\u0630\u064A\u0646", // الذين
    U"\u0645\u062B\u0644\u0647\u0645", // مثلهم
    U"\u062B\u0645\u0646\u064A\u0629", // ثمنية
};

} // namespace

bool hasDependentOpening(std::string_view verseText)
{
    std::size_t pos = 0;
    std::u32string word;
    while (pos < verseText.size()) {
        const char32_t c = nextCodePoint(verseText, pos);
        if (isWhiteSpace(c)) {
            if (!word.empty())
                break;
            continue;
        }
        word.push_back(c);
    }
    if (word.empty())
        return false;
    // This test has to run on the raw word: fathatan lies in the range isIgnoredMark removes, so
    // it would be gone after normalising.
    if (word.find(kFathatan) != std::u32string::npos)
        return true;

    std::u32string normalised;
    normalised.reserve(word.size());
    for (char32_t c : word) {
        if (isIgnoredMark(c))
            continue;
        if (c == 0x0671)
            c = 0x0627;
        else if (c == 0x0649)
            c = 0x064A;
        if (c == kTatweel)
            continue;
        normalised.push_back(c);
    }
    // Only a whole word matches. For example U+0623 U+064E U+0646 U+0652 loses its two marks and
    // becomes U+0623 U+0646, the first entry.
    for (std::u32string_view candidate : kDependentWords) {
        if (normalised == candidate)
            return true;
    }
    return false;
}

} // namespace nivora
