#pragma once

// The lexical pieces of JSON text, judged exactly as nlohmann/json's parser
// judges them: whitespace, the bytes a string holds as they are, escapes,
// strict UTF-8 and the grammar of numbers. The fast reader and the store's
// check of its records are built on them.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/utf8.h"

namespace nivora::json_lexing {

using Byte = unsigned char;

// The deepest nesting of arrays and objects that any reader of outside text
// accepts. nlohmann/json's parser builds, copies and destroys documents by
// recursion, so a deeper value would overflow the stack.
inline constexpr std::size_t kMaxNestingDepth = 512;

inline bool isWhitespace(Byte c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

inline bool isDigit(Byte c)
{
    return c >= '0' && c <= '9';
}

inline const Byte *skipWhitespace(const Byte *p, const Byte *end)
{
    while (p < end && isWhitespace(*p))
        ++p;
    return p;
}

namespace detail {

// Bytes a string holds as they are: printable ASCII but the quote and the
// backslash.
constexpr std::array<bool, 256> plainStringBytes()
{
    std::array<bool, 256> table{};
    for (int c = 0x20; c < 0x80; ++c)
        table[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    return table;
}

inline constexpr std::array<bool, 256> kPlain = plainStringBytes();

// The bytes of `word` that are not plain string bytes (a quote, a
// backslash, a control character or a byte of a multi-byte sequence), as
// the high bit of each: exact for the lowest one, which is all the scan
// needs (a borrow can mark bytes above a marked one).
inline std::uint64_t specialBytes(std::uint64_t word)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    auto zeroBytes = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
    const std::uint64_t quote = zeroBytes(word ^ (ones * '"'));
    const std::uint64_t backslash = zeroBytes(word ^ (ones * '\\'));
    const std::uint64_t control = (word - ones * 0x20) & ~word & highs;
    return quote | backslash | control | (word & highs);
}

} // namespace detail

// The first byte at or after `p` that a string does not hold as it is (a
// quote, a backslash, a control character or a non-ASCII byte), or `end`.
inline const Byte *skipPlainText(const Byte *p, const Byte *end)
{
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time; the first special byte is the lowest marked.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            if (const std::uint64_t special = detail::specialBytes(word))
                return p + (std::countr_zero(special) / 8);
            p += 8;
        }
    }
    while (p < end && detail::kPlain[*p])
        ++p;
    return p;
}

// Reads `word` (true, false, null) at `p` and moves `p` past it; false when
// the text there is something else.
inline bool readLiteral(const Byte *&p, const Byte *end, std::string_view word)
{
    if (static_cast<std::size_t>(end - p) < word.size()
        || std::string_view(reinterpret_cast<const char *>(p), word.size()) != word)
        return false;
    p += word.size();
    return true;
}

// Reads the escape whose backslash is at `p` and moves `p` past it; appends
// the character it stands for, in UTF-8, to `out` unless that is null.
// False for an unknown escape, a malformed \u and a surrogate that is not
// half of an escaped pair.
bool readEscape(const Byte *&p, const Byte *end, std::string *out);

// Reads one multi-byte UTF-8 sequence at `p` and moves `p` past it; false
// when none that is well formed starts there.
inline bool readUtf8Sequence(const Byte *&p, const Byte *end)
{
    const int length = utf8SequenceLength(p, static_cast<std::size_t>(end - p));
    p += length;
    return length != 0;
}

// Reads the string whose opening quote is at `p` and moves `p` past its
// closing quote; appends its characters, in UTF-8, to `out` unless that is
// null. False for an unterminated string, a raw control character, a
// malformed escape and bytes that are not strict UTF-8.
inline bool readString(const Byte *&p, const Byte *end, std::string *out)
{
    ++p; // the opening quote
    const Byte *run = p; // plain text not yet copied to `out`
    auto copyRun = [&] {
        if (out)
            out->append(reinterpret_cast<const char *>(run), static_cast<std::size_t>(p - run));
    };
    for (;;) {
        p = skipPlainText(p, end);
        if (p == end)
            return false;
        const Byte c = *p;
        if (c == '"') {
            copyRun();
            ++p;
            return true;
        }
        if (c == '\\') {
            copyRun();
            if (!readEscape(p, end, out))
                return false;
            run = p;
        } else if (c < 0x20) {
            return false; // control characters must be escaped
        } else if (!readUtf8Sequence(p, end)) {
            return false;
        }
    }
}

// What a number's text looked like.
struct NumberShape {
    bool negative = false;
    bool integral = false;          // no fraction and no exponent
    bool exponent = false;
    std::ptrdiff_t integerDigits = 0; // with the sign
};

// Reads a number by JSON's grammar (no leading zeros, no '+', digits after
// '.' and 'e') from `p` and moves `p` past it; false when it is malformed.
// Whether its value fits is left to the caller.
inline bool readNumber(const Byte *&p, const Byte *end, NumberShape &shape)
{
    const Byte *start = p;
    shape = {};
    if (*p == '-') {
        shape.negative = true;
        ++p;
    }
    if (p == end || !isDigit(*p))
        return false;
    if (*p == '0') {
        ++p;
    } else {
        while (p < end && isDigit(*p))
            ++p;
    }
    shape.integerDigits = p - start;
    bool fraction = false;
    if (p < end && *p == '.') {
        fraction = true;
        ++p;
        if (p == end || !isDigit(*p))
            return false;
        while (p < end && isDigit(*p))
            ++p;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        shape.exponent = true;
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        if (p == end || !isDigit(*p))
            return false;
        while (p < end && isDigit(*p))
            ++p;
    }
    shape.integral = !fraction && !shape.exponent;
    return true;
}

// Whether `text` opens more than `limit` arrays and objects inside one
// another anywhere. Brackets inside strings do not count; the text need not
// be well formed (a deeper malformed text is refused as too deep as well).
bool nestsDeeperThan(std::string_view text, std::size_t limit = kMaxNestingDepth);

} // namespace nivora::json_lexing
