#pragma once

// JSON texts nested more deeply than any reader of outside text accepts.

#include <cstddef>
#include <string>

namespace nivora::test {

// An object whose member "deep" holds `depth` objects inside one another,
// followed by another member: {"deep":{"a":{"a":…1…}},"after":1}. The outer
// object makes the nesting depth + 1.
inline std::string deeplyNestedObject(std::size_t depth)
{
    std::string text = R"({"deep":)";
    text.reserve(depth * 6 + 32);
    for (std::size_t i = 0; i < depth; ++i)
        text += R"({"a":)";
    text += '1';
    text.append(depth, '}');
    text += R"(,"after":1})";
    return text;
}

// `depth` arrays inside one another around `inner`.
inline std::string nestedArrays(std::size_t depth, const std::string &inner = "1")
{
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// Deep enough to overflow the stack of a recursive parser.
inline constexpr std::size_t kHostileDepth = 300000;

} // namespace nivora::test
