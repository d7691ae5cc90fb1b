#pragma once

// The text of the database file: one compact JSON object per line. The first
// line is the header; every later line sets or removes one record of one
// store, or replaces the header.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "data/store/json_text.h"
#include "engine/json_access.h"

namespace nivora {

// Record keys are JSON strings in this application; the format also allows
// integers. Integers sort before strings.
using RecordKey = std::variant<std::int64_t, std::string>;

namespace database_format {

inline constexpr std::string_view kDefaultStore = "_main";

// The header of a database at `version`: {"version":1,"kestrum":1}.
Json header(std::int64_t version);

// A record value as the file holds it: compact JSON in which every object
// with exactly one member whose name begins with "@" is wrapped as
// {"@": object}, so that such objects are never read back as custom values.
std::string encodeValue(const Json &value);
// The reverse of encodeValue. Fails with a FormatError on text that is not
// JSON.
Json decodeValue(std::string_view text);

Json keyToJson(const RecordKey &key);

// Lines without their line end. `valueText` is already encoded.
std::string recordLine(const RecordKey &key, std::string_view store, std::string_view valueText);
std::string deletionLine(const RecordKey &key, std::string_view store);
// Appends the record line to `out`, avoiding a copy of a large value.
void appendRecordLine(std::string &out, const RecordKey &key, std::string_view store, std::string_view valueText);

struct Line {
    enum Kind {
        header,   // the first line, or a later one with "version" and no "key"
        record,   // sets (store, key) to valueText
        deletion, // removes (store, key)
        damaged,  // skipped: not JSON, or not a line this format knows
    };
    Kind kind = damaged;
    Json headerObject;     // header lines
    RecordKey key;         // record and deletion lines
    std::string store;     // record and deletion lines
    std::string valueText; // record lines: the value exactly as stored
    // readLineInPlace: a record line as this application writes it leaves
    // its value here, a part of the text read, and valueText empty.
    std::string_view valueSlice;
    bool sliced = false;
    // Record lines as this application writes them whose value is an
    // object: where the value's members lie in valueText. Empty otherwise.
    std::vector<json_text::MemberSpan> members;
    // Damaged lines: false when skipping the line loses nothing that a
    // writer stored (an empty line, a record line without a value).
    bool holdsData = true;
};

// Reads one line. `first` says whether it is the file's first line, which
// must be a header (anything else there comes back damaged). A line that is
// valid JSON but not an object is damaged too.
Line readLine(std::string_view text, bool first);
// As readLine, without copying the value of a record line as this
// application writes it: it is left as valueSlice, a part of `text`.
Line readLineInPlace(std::string_view text, bool first);

} // namespace database_format
} // namespace nivora
