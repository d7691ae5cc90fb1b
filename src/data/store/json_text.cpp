#include "data/store/json_text.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "data/bytes/utf8.h"
#include "engine/json_access.h"

namespace nivora::json_text {

namespace {

// Bytes a string holds as they are: printable ASCII but the quote and the
// backslash.
constexpr std::array<bool, 256> plainStringBytes()
{
    std::array<bool, 256> table{};
    for (int c = 0x20; c < 0x80; ++c)
        table[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    return table;
}

constexpr std::array<bool, 256> kPlain = plainStringBytes();

// Whether any of the eight bytes in `word` is not a plain string byte: a
// quote, a backslash, a control character or a byte of a multi-byte
// sequence. Exact for "any", which is all the scan needs.
bool hasSpecialByte(std::uint64_t word)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    auto hasZeroByte = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
    const std::uint64_t quote = hasZeroByte(word ^ (ones * '"'));
    const std::uint64_t backslash = hasZeroByte(word ^ (ones * '\\'));
    const std::uint64_t control = (word - ones * 0x20) & ~word & highs;
    return (quote | backslash | control | (word & highs)) != 0;
}

bool isWhitespace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

int hexDigit(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

class Checker {
public:
    Checker(std::string_view text, std::vector<MemberSpan> *members)
        : m_begin(reinterpret_cast<const unsigned char *>(text.data())),
          m_end(m_begin + text.size()),
          m_p(m_begin),
          m_members(members)
    {
    }

    bool run();

private:
    void skipWhitespace()
    {
        while (m_p < m_end && isWhitespace(*m_p))
            ++m_p;
    }
    bool scanString();
    bool scanEscape();
    bool scanUtf8();
    bool scanNumber();
    bool scanLiteral(std::string_view word);
    // Four hexadecimal digits after "\u"; -1 when they are not.
    int codeUnit();
    std::uint32_t offset() const { return static_cast<std::uint32_t>(m_p - m_begin); }
    bool recordsMembers() const { return m_members && m_stack.size() == 1 && m_stack.front() == '{'; }

    const unsigned char *m_begin;
    const unsigned char *m_end;
    const unsigned char *m_p;
    std::vector<MemberSpan> *m_members;
    std::string m_stack; // the open containers, '{' or '['
};

bool Checker::run()
{
    // The parser skips a byte order mark at the very start.
    if (m_p < m_end && *m_p == 0xEF) {
        if (m_end - m_p < 3 || m_p[1] != 0xBB || m_p[2] != 0xBF)
            return false;
        m_p += 3;
    }

    MemberSpan member;
    enum class Next { value, key, afterValue } next = Next::value;
    for (;;) {
        switch (next) {
        case Next::value:
            skipWhitespace();
            if (m_p == m_end)
                return false;
            switch (*m_p) {
            case '{':
                ++m_p;
                skipWhitespace();
                if (m_p < m_end && *m_p == '}') {
                    ++m_p;
                    next = Next::afterValue;
                } else {
                    m_stack.push_back('{');
                    next = Next::key;
                }
                break;
            case '[':
                ++m_p;
                skipWhitespace();
                if (m_p < m_end && *m_p == ']') {
                    ++m_p;
                    next = Next::afterValue;
                } else {
                    m_stack.push_back('[');
                    next = Next::value;
                }
                break;
            case '"':
                if (!scanString())
                    return false;
                next = Next::afterValue;
                break;
            case 't':
                if (!scanLiteral("true"))
                    return false;
                next = Next::afterValue;
                break;
            case 'f':
                if (!scanLiteral("false"))
                    return false;
                next = Next::afterValue;
                break;
            case 'n':
                if (!scanLiteral("null"))
                    return false;
                next = Next::afterValue;
                break;
            default:
                if (!scanNumber())
                    return false;
                next = Next::afterValue;
                break;
            }
            break;

        case Next::key:
            skipWhitespace();
            if (m_p == m_end || *m_p != '"')
                return false;
            if (recordsMembers())
                member.keyBegin = offset();
            if (!scanString())
                return false;
            if (recordsMembers())
                member.keyEnd = offset();
            skipWhitespace();
            if (m_p == m_end || *m_p != ':')
                return false;
            ++m_p;
            skipWhitespace();
            if (recordsMembers())
                member.valueBegin = offset();
            next = Next::value;
            break;

        case Next::afterValue: {
            const std::uint32_t valueEnd = offset();
            skipWhitespace();
            if (m_stack.empty()) // the parser takes a NUL byte for the end of its input
                return m_p == m_end || *m_p == '\0';
            if (m_p == m_end)
                return false;
            const unsigned char c = *m_p++;
            if (m_stack.back() == '{') {
                if (c != ',' && c != '}')
                    return false;
                if (recordsMembers()) {
                    member.valueEnd = valueEnd;
                    m_members->push_back(member);
                }
                if (c == ',') {
                    next = Next::key;
                } else {
                    m_stack.pop_back();
                    next = Next::afterValue;
                }
            } else {
                if (c == ',') {
                    next = Next::value;
                } else if (c == ']') {
                    m_stack.pop_back();
                    next = Next::afterValue;
                } else {
                    return false;
                }
            }
            break;
        }
        }
    }
}

bool Checker::scanLiteral(std::string_view word)
{
    if (static_cast<std::size_t>(m_end - m_p) < word.size()
        || std::string_view(reinterpret_cast<const char *>(m_p), word.size()) != word)
        return false;
    m_p += word.size();
    return true;
}

bool Checker::scanString()
{
    ++m_p; // the opening quote
    for (;;) {
        // Eight bytes at a time through the long runs of plain text.
        while (m_end - m_p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, m_p, sizeof word);
            if (hasSpecialByte(word))
                break;
            m_p += 8;
        }
        while (m_p < m_end && kPlain[*m_p])
            ++m_p;
        if (m_p == m_end)
            return false;
        const unsigned char c = *m_p;
        if (c == '"') {
            ++m_p;
            return true;
        }
        if (c == '\\') {
            if (!scanEscape())
                return false;
        } else if (c < 0x20) {
            return false; // control characters must be escaped
        } else if (!scanUtf8()) {
            return false;
        }
    }
}

int Checker::codeUnit()
{
    if (m_end - m_p < 4)
        return -1;
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hexDigit(m_p[i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    m_p += 4;
    return value;
}

bool Checker::scanEscape()
{
    ++m_p; // the backslash
    if (m_p == m_end)
        return false;
    switch (*m_p++) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
        return true;
    case 'u': {
        const int unit = codeUnit();
        if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF))
            return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate must be followed by an escaped low one.
            if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                return false;
            m_p += 2;
            const int low = codeUnit();
            return low >= 0xDC00 && low <= 0xDFFF;
        }
        return true;
    }
    default:
        return false;
    }
}

// One multi-byte UTF-8 sequence, well formed as Unicode's table 3-7 says.
bool Checker::scanUtf8()
{
    const int length = utf8SequenceLength(m_p, static_cast<std::size_t>(m_end - m_p));
    m_p += length;
    return length != 0;
}

bool Checker::scanNumber()
{
    const unsigned char *start = m_p;
    if (*m_p == '-')
        ++m_p;
    if (m_p == m_end || !isDigit(*m_p))
        return false;
    if (*m_p == '0') {
        ++m_p;
    } else {
        while (m_p < m_end && isDigit(*m_p))
            ++m_p;
    }
    const std::ptrdiff_t integerDigits = m_p - start;
    if (m_p < m_end && *m_p == '.') {
        ++m_p;
        if (m_p == m_end || !isDigit(*m_p))
            return false;
        while (m_p < m_end && isDigit(*m_p))
            ++m_p;
    }
    bool exponent = false;
    if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
        exponent = true;
        ++m_p;
        if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
            ++m_p;
        if (m_p == m_end || !isDigit(*m_p))
            return false;
        while (m_p < m_end && isDigit(*m_p))
            ++m_p;
    }
    // Without an exponent and with at most 300 integer digits the number is
    // finite; anything else is rare and left to the parser, which refuses
    // numbers beyond the range of a double.
    if (exponent || integerDigits > 300) {
        const std::string_view token(reinterpret_cast<const char *>(start), static_cast<std::size_t>(m_p - start));
        return Json::accept(token.begin(), token.end());
    }
    return true;
}

} // namespace

bool accept(std::string_view text, std::vector<MemberSpan> *members)
{
    if (members) {
        members->clear();
        if (text.size() >= std::numeric_limits<std::uint32_t>::max())
            return false;
    }
    Checker checker(text, members);
    const bool accepted = checker.run();
    if (!accepted && members)
        members->clear();
    return accepted;
}

} // namespace nivora::json_text
