/*
 * Turns JSON text into a Json document in one forward pass, or gives nothing when it declines the
 * text. A Reader holds a cursor into the caller's text; readValue looks at one byte and hands over
 * to the matching read function, and objects and arrays call it again for their contents. Finished
 * values wait on two stacks shared by the open containers until their own container closes. A
 * false from any step goes straight up to the free readDocument, which drops the half-built
 * document, so failing paths clean up nothing.
 */
#include "engine/json_reader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/json_lexing.h"

namespace nivora::json {

namespace {

using json_lexing::Byte;

constexpr int kMaxDepth = static_cast<int>(json_lexing::kMaxNestingDepth);

// A member read but not yet placed in its object.
using Member = std::pair<std::string, Json>;

// Repeated names are left to the library (the last value wins, in the
// place of the first), so the reader only has to notice them.
bool hasRepeatedNames(const Member *members, std::size_t count)
{
    // Up to 16 names, comparing pairs takes at most 120 comparisons and no allocation; larger
    // objects sort views of the names so that equal ones become neighbours.
    if (count <= 16) {
        for (std::size_t i = 1; i < count; ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (members[i].first == members[j].first)
                    return true;
            }
        }
        return false;
    }
    std::vector<std::string_view> names;
    names.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        names.emplace_back(members[i].first);
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) != names.end();
}

class Reader {
public:
    explicit Reader(std::string_view text)
        : m_p(reinterpret_cast<const Byte *>(text.data())),
          m_end(m_p + text.size())
    {
    }

    bool readDocument(Json &out)
    {
        skipWhitespace();
        if (!readValue(out, 0))
            return false;
        skipWhitespace();
        // Anything left after the value declines the text, as in "1 2".
        return m_p == m_end;
    }

private:
    void skipWhitespace() { m_p = json_lexing::skipWhitespace(m_p, m_end); }
    // Past the opening bracket: whether the container closes at once (and
    // if so, moves past `close`).
    bool closesEmpty(Byte close)
    {
        skipWhitespace();
        // Any other byte stays unread, so the caller's loop takes it as the start of the first
        // item; the end of the text fails there too.
        if (m_p == m_end || *m_p != close)
            return false;
        ++m_p;
        return true;
    }
    enum class Next { item, closed, malformed };
    // Past a member or an element: a comma or the closing bracket.
    Next afterItem(Byte close)
    {
        skipWhitespace();
        if (m_p == m_end)
            return Next::malformed;
        const Byte c = *m_p++;
        if (c == ',')
            return Next::item;
        return c == close ? Next::closed : Next::malformed;
    }
    bool readValue(Json &out, int depth);
    bool readObject(Json &out, int depth);
    bool readArray(Json &out, int depth);
    bool readString(std::string &out) { return json_lexing::readString(m_p, m_end, &out); }
    bool readNumber(Json &out);
    bool readLiteral(std::string_view word) { return json_lexing::readLiteral(m_p, m_end, word); }

    const Byte *m_p;
    const Byte *m_end;
    // The values of the open containers, kept here until each container is
    // complete and then moved into it at its final size: one allocation per
    // container instead of one per doubling.
    std::vector<Json> m_elements;
    std::vector<Member> m_members;
};

bool Reader::readValue(Json &out, int depth)
{
    if (m_p == m_end)
        return false;
    switch (*m_p) {
    case '{':
        // depth counts the containers already open. With a limit of 3, "[[[" opens at depths 0, 1
        // and 2, and a fourth bracket at depth 3 is declined.
        return depth < kMaxDepth && readObject(out, depth + 1);
    case '[':
        return depth < kMaxDepth && readArray(out, depth + 1);
    case '"': {
        std::string text;
        if (!readString(text))
            return false;
        out = std::move(text);
        return true;
    }
    case 't':
        // Set before the word is checked; if it is misspelt, the false result makes the value
        // irrelevant.
        out = true;
        return readLiteral("true");
    case 'f':
        out = false;
        return readLiteral("false");
    case 'n':
        out = nullptr;
        return readLiteral("null");
    default:
        return readNumber(out);
    }
}

bool Reader::readObject(Json &out, int depth)
{
    ++m_p; // {
    out = Json::object();
    if (closesEmpty('}'))
        return true;
    // An index, not a pointer, because nested objects push onto the same vector and may reallocate
    // it. Entries below it belong to the enclosing objects.
    const std::size_t first = m_members.size();
    for (;;) {
        skipWhitespace();
        // Also declines a comma before the closing brace, as in {"a":1,}.
        if (m_p == m_end || *m_p != '"')
            return false;
        std::string name;
        if (!readString(name))
            return false;
        skipWhitespace();
        if (m_p == m_end || *m_p != ':')
            return false;
        ++m_p;
        skipWhitespace();
        Json value;
        if (!readValue(value, depth))
            return false;
        m_members.emplace_back(std::move(name), std::move(value));
        const Next next = afterItem('}');
        if (next == Next::item)
            continue;
        if (next == Next::malformed)
            return false;
        const std::size_t count = m_members.size() - first;
        if (hasRepeatedNames(m_members.data() + first, count))
            return false;
        // Appending to the underlying vector skips the ordered map's own search for an equal key
        // on each insertion, which is why repeats must be ruled out first.
        Json::object_t::Container &members = out.get_ref<Json::object_t &>();
        members.reserve(count);
        for (std::size_t i = first; i < m_members.size(); ++i)
            members.emplace_back(std::move(m_members[i].first), std::move(m_members[i].second));
        // Drops the moved-out entries, so that the enclosing object finds its own members on top
        // again.
        m_members.resize(first);
        return true;
    }
}

bool Reader::readArray(Json &out, int depth)
{
    ++m_p; // [
    out = Json::array();
    if (closesEmpty(']'))
        return true;
    // In [1,[2,3],4] the outer array starts at 0 and the inner one at 1. The inner one takes 2 and
    // 3 off the stack, leaving one element, and the outer one then pushes [2,3] and 4.
    const std::size_t first = m_elements.size();
    for (;;) {
        skipWhitespace();
        Json value;
        if (!readValue(value, depth))
            return false;
        m_elements.push_back(std::move(value));
        const Next next = afterItem(']');
        if (next == Next::item)
            continue;
        if (next == Next::malformed)
            return false;
        const auto begin = m_elements.begin() + static_cast<std::ptrdiff_t>(first);
        out.get_ref<Json::array_t &>().assign(std::make_move_iterator(begin), std::make_move_iterator(m_elements.end()));
        m_elements.erase(begin, m_elements.end());
        return true;
    }
}

bool Reader::readNumber(Json &out)
{
    const Byte *start = m_p;
    json_lexing::NumberShape shape;
    if (!json_lexing::readNumber(m_p, m_end, shape))
        return false;
    const char *first = reinterpret_cast<const char *>(start);
    const char *last = reinterpret_cast<const char *>(m_p);
    // As the library does: integers without a sign are unsigned, those with
    // one are signed ("-0" too), everything else is a double.
    auto convert = [&](auto value) {
        const auto [end, error] = std::from_chars(first, last, value);
        // Out-of-range numbers fail here: 18446744073709551616, one above the unsigned 64-bit
        // maximum, is declined rather than turned into a double.
        if (error != std::errc() || end != last)
            return false;
        out = value;
        return true;
    };
    // The zeros only choose the type to parse into.
    if (shape.integral)
        return shape.negative ? convert(std::int64_t{0}) : convert(std::uint64_t{0});
    return convert(0.0);
}

} // namespace

std::optional<Json> readDocument(std::string_view text)
{
    Json document;
    if (!Reader(text).readDocument(document))
        return std::nullopt;
    return document;
}

} // namespace nivora::json
