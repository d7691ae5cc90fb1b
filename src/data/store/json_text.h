#pragma once

// A fast check of JSON text, for the database file's record values: a
// heavy user's file holds tens of megabytes of them, and every one is checked
// when the file is opened.

#include <cstdint>
#include <string_view>
#include <vector>

namespace nivora::json_text {

// Where one member of an object lies in the text: [keyBegin, keyEnd) is the
// member name with its quotes, [valueBegin, valueEnd) the value.
struct MemberSpan {
    std::uint32_t keyBegin = 0;
    std::uint32_t keyEnd = 0;
    std::uint32_t valueBegin = 0;
    std::uint32_t valueEnd = 0;
};

// Whether `text` is one JSON value, judged exactly as nlohmann::json::accept
// judges it (strict UTF-8 in strings, paired surrogate escapes, numbers that
// fit a double, an optional byte order mark at the start, and a NUL byte
// after the value taken for the end of the text), except that a value nested
// more than json_lexing::kMaxNestingDepth levels deep is refused: the parser
// would accept it but overflow the stack reading it. When the value is an
// object and `members` is given, it receives the spans of the object's own
// members, in text order; texts of 4 GB and more are refused.
bool accept(std::string_view text, std::vector<MemberSpan> *members = nullptr);

} // namespace nivora::json_text
