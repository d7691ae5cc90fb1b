#pragma once

// Deterministic mutations of valid documents, for tests that feed parsers of
// untrusted bytes with thousands of near-valid inputs. Header-only and free
// of Qt so that any suite can use it.

#include <cstdint>
#include <string>

namespace nivora::test {

class ByteMutator {
public:
    explicit ByteMutator(std::uint64_t seed) : m_state(seed ? seed : 0x9E3779B97F4A7C15ull) {}

    // One to four random edits of `valid`: bit flips, bytes replaced by
    // JSON-significant or arbitrary bytes, truncation, removed, inserted or
    // duplicated runs.
    std::string mutate(const std::string &valid)
    {
        std::string bytes = valid;
        const int edits = 1 + static_cast<int>(below(4));
        for (int i = 0; i < edits; ++i)
            editOnce(bytes);
        return bytes;
    }

    std::uint64_t below(std::uint64_t bound) { return bound == 0 ? 0 : next() % bound; }

private:
    std::uint64_t next()
    {
        // xorshift64*: the same sequence on every platform and library.
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return m_state * 0x2545F4914F6CDD1Dull;
    }

    void editOnce(std::string &bytes)
    {
        static const std::string significant = "{}[]\":,.-+eE0123456789 \\/\ntfnul\x80\xff";
        const std::size_t size = bytes.size();
        const std::size_t at = static_cast<std::size_t>(below(size + 1));
        switch (below(7)) {
        case 0:
            if (at < size)
                bytes[at] = static_cast<char>(bytes[at] ^ (1 << below(8)));
            break;
        case 1:
            if (at < size)
                bytes[at] = significant[below(significant.size())];
            break;
        case 2:
            if (at < size)
                bytes[at] = static_cast<char>(below(256));
            break;
        case 3:
            bytes.resize(at);
            break;
        case 4:
            bytes.erase(at, static_cast<std::size_t>(1 + below(16)));
            break;
        case 5:
            bytes.insert(at, 1, significant[below(significant.size())]);
            break;
        default: {
            const std::size_t length = static_cast<std::size_t>(below(32));
            bytes.insert(at, bytes.substr(static_cast<std::size_t>(below(size + 1)), length));
            break;
        }
        }
    }

    std::uint64_t m_state;
};

} // namespace nivora::test
