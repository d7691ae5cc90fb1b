/*
 * Finds the one declaration of a named constant in TypeScript source and turns the array literal
 * after its equals sign into a JSON array. The search is plain text matching; a recursive descent
 * reader then walks the literal with a single offset that moves only forward. Arrays and values
 * call each other for nesting, and blanks and comments are skipped between tokens. Every refusal
 * ends in a FormatError, so a caller gets a complete array or an exception, never a partial
 * result.
 */
#include "ts_literal.h"

#include <charconv>
#include <string>

#include "engine/errors.h"

namespace nivora::content {

namespace {

// The offset never passes the end of the source: each step forward follows a check that the
// characters are there. The substr calls rely on this, since substr throws std::out_of_range for a
// start beyond the end but returns a shorter view near it.
class LiteralReader {
public:
    LiteralReader(std::string_view source, std::size_t position, std::string_view name)
        : m_source(source), m_position(position), m_name(name) {}

    Json readArray()
    {
        skipBlank();
        expect('[');
        Json array = Json::array();
        for (;;) {
            skipBlank();
            // Testing for the closing bracket before each value accepts both an empty array and a
            // trailing comma: in [1, 2,] the comma after 2 leads back here and the bracket ends
            // the array. In [,] the comma reaches readValue, which refuses it.
            if (peek() == ']') {
                ++m_position;
                return array;
            }
            array.push_back(readValue());
            skipBlank();
            if (peek() == ',') {
                ++m_position;
                continue;
            }
            skipBlank();
            expect(']');
            return array;
        }
    }

    // After the literal only "as const", an optional semicolon and the end of
    // the statement may follow.
    void expectEndOfStatement()
    {
        skipBlank();
        if (m_source.substr(m_position, 2) == "as") {
            m_position += 2;
            skipBlank();
            if (m_source.substr(m_position, 5) != "const")
                fail("expected \"as const\"");
            m_position += 5;
        }
        skipBlank();
        if (peek() == ';')
            ++m_position;
    }

private:
    Json readValue()
    {
        // The first character settles which kind of value follows, so nothing is ever read twice.
        // The end of the input gives '\0', matches no kind and is refused.
        const char c = peek();
        if (c == '[')
            return readArray();
        if (c == '"')
            return readString();
        if (c == '-' || (c >= '0' && c <= '9'))
            return readInteger();
        if (m_source.substr(m_position, 4) == "true") {
            m_position += 4;
            return true;
        }
        if (m_source.substr(m_position, 5) == "false") {
            m_position += 5;
            return false;
        }
        fail("unexpected character");
    }

    Json readInteger()
    {
        const std::size_t begin = m_position;
        if (peek() == '-')
            ++m_position;
        while (m_position < m_source.size() && m_source[m_position] >= '0' && m_source[m_position] <= '9')
            ++m_position;
        // The digits stop at the first other character, so 1.5 would otherwise be taken as 1 and
        // fail later with a less helpful message about a missing bracket.
        const char next = peek();
        if (next == '.' || next == 'e' || next == 'E' || next == 'x' || next == '_')
            fail("only decimal integers are accepted");
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(m_source.data() + begin, m_source.data() + m_position, value);
        // A lone minus sign and a number beyond 64 bits both come back from from_chars as errors
        // and are refused here, not wrapped or cut short.
        if (error != std::errc() || end != m_source.data() + m_position)
            fail("invalid integer");
        return value;
    }

    Json readString()
    {
        expect('"');
        std::string value;
        for (;;) {
            if (m_position >= m_source.size())
                fail("unterminated string");
            const char c = m_source[m_position++];
            if (c == '"')
                return value;
            if (c == '\n')
                fail("line break in string");
            // Other bytes are copied unchanged. UTF-8 text survives this, because no byte of a
            // multi-byte character can equal a quote, a backslash or a line feed.
            if (c != '\\') {
                value += c;
                continue;
            }
            if (m_position >= m_source.size())
                fail("unterminated escape");
            const char escaped = m_source[m_position++];
            switch (escaped) {
            case '"':
            case '\\':
            case '\'':
            case '/':
                value += escaped;
                break;
            case 'n':
                value += '\n';
                break;
            case 't':
                value += '\t';
                break;
            default:
                fail("unsupported escape sequence");
            }
        }
    }

    void skipBlank()
    {
        while (m_position < m_source.size()) {
            const char c = m_source[m_position];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++m_position;
            } else if (m_source.substr(m_position, 2) == "//") {
                const std::size_t end = m_source.find('\n', m_position);
                m_position = end == std::string_view::npos ? m_source.size() : end + 1;
            } else if (m_source.substr(m_position, 2) == "/*") {
                const std::size_t end = m_source.find("*/", m_position + 2);
                if (end == std::string_view::npos)
                    fail("unterminated comment");
                m_position = end + 2;
            } else {
                return;
            }
        }
    }

    // Returns '\0' at the end of the input, so callers can compare without a bounds check of their
    // own.
    char peek() const { return m_position < m_source.size() ? m_source[m_position] : '\0'; }

    void expect(char c)
    {
        if (peek() != c)
            fail(std::string("expected '") + c + "'");
        ++m_position;
    }

    [[noreturn]] void fail(const std::string &what) const
    {
        throw FormatError("Cannot read the list " + std::string(m_name) + ": " + what + " at offset "
                          + std::to_string(m_position));
    }

    // Both views only borrow their text, so the source and the name must outlive the reader.
    std::string_view m_source;
    std::size_t m_position;
    std::string_view m_name;
};

bool isIdentifierChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// Offset just after "export const <name>" followed by a non-identifier
// character, or npos.
std::size_t findDeclaration(std::string_view source, std::string_view name, std::size_t from)
{
    const std::string needle = "export const " + std::string(name);
    for (std::size_t at = source.find(needle, from); at != std::string_view::npos;
         at = source.find(needle, at + 1)) {
        // A longer name that merely starts with the wanted one is passed over: looking for Ruku,
        // the match inside "export const RukuList" is followed by L and the search goes on.
        const std::size_t end = at + needle.size();
        if (end < source.size() && !isIdentifierChar(source[end]))
            return end;
    }
    return std::string_view::npos;
}

} // namespace

Json readTsConstArray(std::string_view source, std::string_view name)
{
    const std::size_t declaration = findDeclaration(source, name, 0);
    if (declaration == std::string_view::npos)
        throw FormatError("Cannot read the list " + std::string(name) + ": it is not declared");
    // Searching on from the first match finds a second declaration, which is refused because
    // nothing says which of the two lists is meant.
    if (findDeclaration(source, name, declaration) != std::string_view::npos)
        throw FormatError("Cannot read the list " + std::string(name) + ": it is declared twice");

    // The literal follows the '=' of the declaration; a type annotation such
    // as AyahId[] or FixedArray<SurahInfo, 116> may come before it.
    const std::size_t equals = source.find('=', declaration);
    if (equals == std::string_view::npos)
        throw FormatError("Cannot read the list " + std::string(name) + ": no array literal");
    LiteralReader reader(source, equals + 1, name);
    Json value = reader.readArray();
    reader.expectEndOfStatement();
    return value;
}

} // namespace nivora::content
