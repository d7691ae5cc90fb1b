/*
 * Decodes string escapes into UTF-8 and measures how deeply JSON text nests, working on raw bytes
 * without building a document. The escape reader moves the caller's cursor as it goes and may
 * leave it partway through a bad escape, so a caller must stop on false.
 */
#include "engine/json_lexing.h"

namespace nivora::json_lexing {

namespace {

int hexDigit(Byte c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Four hexadecimal digits after "\u"; -1 when they are not.
int readCodeUnit(const Byte *&p, const Byte *end)
{
    // Checked before any digit is read, so the loop stays inside the text; on failure `p` does not
    // move.
    if (end - p < 4)
        return -1;
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hexDigit(p[i]);
        if (digit < 0)
            return -1;
        // "00e9" runs through 0, 0, 14 and 233.
        value = value * 16 + digit;
    }
    p += 4;
    return value;
}

// U+00E9 takes the two-byte branch and gives C3 A9. Surrogates are not filtered here; readEscape
// refuses or combines them first.
void appendUtf8(std::string &out, std::uint32_t codePoint)
{
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

char simpleEscape(Byte c)
{
    switch (c) {
    case '"':
        return '"';
    case '\\':
        return '\\';
    case '/':
        return '/';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    default:
        return 0;
    }
}

} // namespace

bool readEscape(const Byte *&p, const Byte *end, std::string *out)
{
    ++p; // the backslash
    if (p == end)
        return false;
    const Byte kind = *p++;
    if (kind != 'u') {
        const char character = simpleEscape(kind);
        if (character == 0)
            return false;
        if (out)
            out->push_back(character);
        return true;
    }
    const int unit = readCodeUnit(p, end);
    // Refuses bad digits (-1) and a low surrogate with no high one before it.
    if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF))
        return false;
    std::uint32_t codePoint = static_cast<std::uint32_t>(unit);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        // A high surrogate must be followed by an escaped low one.
        if (end - p < 2 || p[0] != '\\' || p[1] != 'u')
            return false;
        p += 2;
        const int low = readCodeUnit(p, end);
        // The lower bound also catches the -1 of malformed digits.
        if (low < 0xDC00 || low > 0xDFFF)
            return false;
        // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
        codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + static_cast<std::uint32_t>(low - 0xDC00);
    }
    if (out)
        appendUtf8(*out, codePoint);
    return true;
}

// Uses a counter and no recursion, so the depth of the text cannot exhaust the stack. Bracket
// kinds are not matched: "[}" returns to depth 0.
bool nestsDeeperThan(std::string_view text, std::size_t limit)
{
    const Byte *p = reinterpret_cast<const Byte *>(text.data());
    const Byte *const end = p + text.size();
    std::size_t depth = 0;
    while (p < end) {
        const Byte c = *p++;
        if (c == '"') {
            while (p < end) {
                const Byte inString = *p++;
                if (inString == '\\') {
                    // Steps over the escaped byte, so that \" does not end the string and expose
                    // its brackets to the count.
                    if (p < end)
                        ++p;
                } else if (inString == '"') {
                    break;
                }
            }
        } else if (c == '[' || c == '{') {
            // With a limit of 2, "[[]]" passes and the third bracket of "[[[" returns true.
            if (++depth > limit)
                return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The guard above keeps a stray closing bracket from wrapping the unsigned depth below
            // zero.
            --depth;
        }
    }
    return false;
}

} // namespace nivora::json_lexing
