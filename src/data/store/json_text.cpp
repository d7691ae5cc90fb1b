/*
 * Validates JSON text in one forward pass without building a value, and can note where the
 * outermost object's members lie. accept clears the caller's list and hands the text to a Checker,
 * whose run loop moves between three states: a value is due, a key is due, or a value has just
 * ended. The scan helpers share one cursor and move it forward, while a string of open brackets
 * stands in for recursion. Spans are collected as members end, so a later failure empties the list
 * again.
 */
#include "data/store/json_text.h"

#include <cstdint>
#include <limits>
#include <string>

#include "engine/json_access.h"
#include "engine/json_lexing.h"

namespace nivora::json_text {

namespace {

using namespace json_lexing;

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
    void skipWhitespace() { m_p = json_lexing::skipWhitespace(m_p, m_end); }
    bool scanString() { return readString(m_p, m_end, nullptr); }
    bool scanNumber();
    bool scanLiteral(std::string_view word) { return readLiteral(m_p, m_end, word); }
    // Counts from the start of the text, a byte order mark included, so spans index the caller's
    // view directly. The narrowing is harmless without a member list, because the result is then
    // not used.
    std::uint32_t offset() const { return static_cast<std::uint32_t>(m_p - m_begin); }
    // True only directly inside an outermost object: members of nested objects, or of objects in
    // an outermost array, are not recorded.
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

    // One span is enough: deeper levels leave it alone, so the outer key and value start survive
    // while a nested value is scanned.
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
                if (m_stack.size() >= kMaxNestingDepth)
                    return false; // nested too deeply to be parsed safely
                ++m_p;
                skipWhitespace();
                // An empty container is never pushed. The key state can therefore insist on a
                // quote, which also refuses the trailing comma in {"a":1,}.
                if (m_p < m_end && *m_p == '}') {
                    ++m_p;
                    next = Next::afterValue;
                } else {
                    m_stack.push_back('{');
                    next = Next::key;
                }
                break;
            case '[':
                if (m_stack.size() >= kMaxNestingDepth)
                    return false; // nested too deeply to be parsed safely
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

        case Next::key: {
            skipWhitespace();
            if (m_p == m_end || *m_p != '"')
                return false;
            const bool records = recordsMembers();
            if (records)
                member.keyBegin = offset();
            if (!scanString())
                return false;
            if (records)
                member.keyEnd = offset();
            skipWhitespace();
            if (m_p == m_end || *m_p != ':')
                return false;
            ++m_p;
            skipWhitespace();
            if (records)
                member.valueBegin = offset();
            next = Next::value;
            break;
        }

        case Next::afterValue: {
            // Taken before blanks are skipped, so the span ends with the value. For {"a": 12 } the
            // key is [1, 4) and the value [6, 8).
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
                // Must come before the pop below, while the depth is still one. A nested value has
                // already been popped by now. Repeated names each get their own span.
                if (recordsMembers()) {
                    member.valueEnd = valueEnd;
                    m_members->push_back(member);
                }
                if (c == ',') {
                    next = Next::key;
                } else {
                    m_stack.pop_back();
                    // The closed container is itself a value that has just ended, so its parent's
                    // separator comes next.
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

bool Checker::scanNumber()
{
    const unsigned char *start = m_p;
    NumberShape shape;
    if (!readNumber(m_p, m_end, shape))
        return false;
    // Without an exponent and with at most 300 integer digits the number is
    // finite; anything else is rare and left to the parser, which refuses
    // numbers beyond the range of a double.
    if (shape.exponent || shape.integerDigits > 300) {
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
        // Offsets up to the text's size must fit 32 bits; without a list there is no such limit.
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
