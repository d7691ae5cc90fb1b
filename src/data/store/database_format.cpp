#include "data/store/database_format.h"

#include <limits>
#include <optional>

#include "engine/errors.h"

namespace nivora::database_format {

namespace {

bool isReserved(const Json &object)
{
    if (object.size() != 1)
        return false;
    const std::string &name = object.begin().key();
    return !name.empty() && name.front() == '@';
}

bool needsWrapping(const Json &value)
{
    if (value.is_object()) {
        if (isReserved(value))
            return true;
        for (const auto &member : value)
            if (needsWrapping(member))
                return true;
    } else if (value.is_array()) {
        for (const auto &element : value)
            if (needsWrapping(element))
                return true;
    }
    return false;
}

Json wrapped(const Json &value)
{
    if (value.is_object()) {
        Json object = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            object[it.key()] = wrapped(it.value());
        if (!isReserved(object))
            return object;
        Json wrapper = Json::object();
        wrapper["@"] = std::move(object);
        return wrapper;
    }
    if (value.is_array()) {
        Json array = Json::array();
        for (const auto &element : value)
            array.push_back(wrapped(element));
        return array;
    }
    return value;
}

void unwrap(Json &value);

// The contents of a value, but not the value itself, are decoded: the held
// object of an "@" wrapper is never taken for a wrapper or a custom value.
void unwrapContents(Json &value)
{
    if (value.is_object() || value.is_array()) {
        for (auto &member : value)
            unwrap(member);
    }
}

void unwrap(Json &value)
{
    if (value.is_object() && isReserved(value) && value.begin().key() == "@") {
        Json held = std::move(value.begin().value());
        unwrapContents(held);
        value = std::move(held);
        return;
    }
    // Other one-member "@" objects stand for the format's custom values (a
    // timestamp, a byte string), which this application never stores; they
    // are handed over in their stored form.
    unwrapContents(value);
}

std::string dump(const Json &value)
{
    try {
        return value.dump();
    } catch (const nlohmann::json::exception &error) {
        throw FormatError(std::string("Cannot store a value: ") + error.what());
    }
}

// Sets `key` when the value is a key the format allows: a string or an
// integer.
bool readKey(const Json &value, RecordKey &key)
{
    if (value.is_string())
        key = value.get<std::string>();
    else if (value.is_number_integer())
        key = value.get<std::int64_t>();
    else if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        key = static_cast<std::int64_t>(value.get<std::uint64_t>());
    else
        return false;
    return true;
}

// End of the JSON string token starting at `pos`, or npos.
std::size_t stringTokenEnd(std::string_view text, std::size_t pos)
{
    if (pos >= text.size() || text[pos] != '"')
        return std::string_view::npos;
    for (std::size_t i = pos + 1; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i + 1;
    }
    return std::string_view::npos;
}

std::size_t integerTokenEnd(std::string_view text, std::size_t pos)
{
    std::size_t i = pos;
    if (i < text.size() && text[i] == '-')
        ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    return i == pos ? std::string_view::npos : i;
}

Json parseToken(std::string_view token)
{
    return Json::parse(token.begin(), token.end(), nullptr, false);
}

bool skip(std::string_view text, std::size_t &pos, std::string_view expected)
{
    if (text.substr(pos, expected.size()) != expected)
        return false;
    pos += expected.size();
    return true;
}

// Lines as this application writes them are read without building the
// value: the value is only checked and kept as text. Anything unexpected
// returns false and the line is read in full instead.
bool readWrittenRecord(std::string_view text, Line &line)
{
    std::size_t pos = 0;
    if (!skip(text, pos, R"({"key":)"))
        return false;
    const std::size_t keyEnd = pos < text.size() && text[pos] == '"' ? stringTokenEnd(text, pos) : integerTokenEnd(text, pos);
    if (keyEnd == std::string_view::npos)
        return false;
    if (!readKey(parseToken(text.substr(pos, keyEnd - pos)), line.key))
        return false;
    pos = keyEnd;

    const bool deleted = skip(text, pos, R"(,"deleted":true)");
    std::string store(kDefaultStore);
    if (skip(text, pos, R"(,"store":)")) {
        const std::size_t storeEnd = stringTokenEnd(text, pos);
        if (storeEnd == std::string_view::npos)
            return false;
        const Json name = parseToken(text.substr(pos, storeEnd - pos));
        if (!name.is_string())
            return false;
        store = name.get<std::string>();
        pos = storeEnd;
    }

    if (deleted) {
        if (text.substr(pos) != "}")
            return false;
        line.kind = Line::deletion;
    } else {
        if (!skip(text, pos, R"(,"value":)") || text.size() <= pos || text.back() != '}')
            return false;
        const std::string_view value = text.substr(pos, text.size() - pos - 1);
        if (!json_text::accept(value, &line.members))
            return false;
        line.kind = Line::record;
        line.valueSlice = value;
        line.sliced = true;
    }
    line.store = std::move(store);
    return true;
}

// The value of the four hexadecimal digits at `pos`, or -1.
int hexQuad(std::string_view text, std::size_t pos)
{
    if (pos + 4 > text.size())
        return -1;
    int value = 0;
    for (std::size_t i = pos; i < pos + 4; ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// JSON allows a string to escape one half of a surrogate pair on its own
// ("\ud83d"), as a writer that cut a name inside an emoji leaves it; the
// parser refuses such text. Every lone half becomes "\ufffd" (U+FFFD).
// Returns nothing when the text has none.
std::optional<std::string> withLoneSurrogatesReplaced(std::string_view text)
{
    std::optional<std::string> out;
    std::size_t copied = 0;
    std::size_t pos = text.find('\\');
    while (pos != std::string_view::npos && pos + 1 < text.size()) {
        std::size_t next = pos + 2; // past a two-character escape
        const int unit = text[pos + 1] == 'u' ? hexQuad(text, pos + 2) : -1;
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            next = pos + 6;
            const bool paired = unit <= 0xDBFF && text.substr(next, 2) == "\\u"
                                && hexQuad(text, next + 2) >= 0xDC00 && hexQuad(text, next + 2) <= 0xDFFF;
            if (paired) {
                next += 6;
            } else {
                if (!out)
                    out.emplace();
                out->append(text.substr(copied, pos - copied));
                out->append("\\ufffd");
                copied = next;
            }
        }
        pos = text.find('\\', next);
    }
    if (out)
        out->append(text.substr(copied));
    return out;
}

bool hasVersion(const Json &object)
{
    const Json *version = json::find(object, "version");
    return version && version->is_number();
}

} // namespace

Json header(std::int64_t version)
{
    Json object = Json::object();
    object["version"] = version;
    object["kestrum"] = 1;
    return object;
}

std::string encodeValue(const Json &value)
{
    return needsWrapping(value) ? dump(wrapped(value)) : dump(value);
}

Json decodeValue(std::string_view text)
{
    Json value = json::parse(text, "a stored record");
    // Only text that names an "@" member can hold a wrapper.
    if (text.find("\"@") != std::string_view::npos || text.find("\"\\u0040") != std::string_view::npos)
        unwrap(value);
    return value;
}

Json keyToJson(const RecordKey &key)
{
    return std::visit([](const auto &value) { return Json(value); }, key);
}

void appendRecordLine(std::string &out, const RecordKey &key, std::string_view store, std::string_view valueText)
{
    out += R"({"key":)";
    out += dump(keyToJson(key));
    if (store != kDefaultStore) {
        out += R"(,"store":)";
        out += dump(Json(store));
    }
    out += R"(,"value":)";
    out += valueText;
    out += '}';
}

std::string recordLine(const RecordKey &key, std::string_view store, std::string_view valueText)
{
    std::string out;
    appendRecordLine(out, key, store, valueText);
    return out;
}

std::string deletionLine(const RecordKey &key, std::string_view store)
{
    std::string out = R"({"key":)" + dump(keyToJson(key)) + R"(,"deleted":true)";
    if (store != kDefaultStore)
        out += R"(,"store":)" + dump(Json(store));
    out += '}';
    return out;
}

Line readLine(std::string_view text, bool first)
{
    Line line = readLineInPlace(text, first);
    if (line.sliced) {
        line.valueText.assign(line.valueSlice);
        line.valueSlice = {};
        line.sliced = false;
    }
    return line;
}

Line readLineInPlace(std::string_view text, bool first)
{
    if (const std::optional<std::string> repaired = withLoneSurrogatesReplaced(text))
        return readLine(*repaired, first); // the value is copied out of the repaired text

    Line line;
    if (!first && readWrittenRecord(text, line))
        return line;

    // A line nested too deeply for the parser is damaged like any other.
    Json object = json::nestsTooDeeply(text) ? Json(Json::value_t::discarded)
                                             : Json::parse(text.begin(), text.end(), nullptr, false);
    if (object.is_discarded()) {
        line.holdsData = text.find_first_not_of(" \t") != std::string_view::npos;
        return line;
    }
    if (!object.is_object())
        return line; // damaged: no line of this format is anything but an object

    const Json *key = json::find(object, "key");
    if (first || !key) {
        if (hasVersion(object)) {
            line.kind = Line::header;
            line.headerObject = std::move(object);
        }
        return line;
    }

    const Json *store = json::find(object, "store");
    if (!readKey(*key, line.key) || (store && !store->is_string()))
        return line;
    line.store = store ? store->get<std::string>() : std::string(kDefaultStore);

    const Json *deleted = json::find(object, "deleted");
    const Json *value = json::find(object, "value");
    if (deleted && *deleted == true) {
        line.kind = Line::deletion;
    } else if (value) {
        line.kind = Line::record;
        line.valueText = dump(*value); // already in stored form
    } else {
        line.holdsData = false;
    }
    return line;
}

} // namespace nivora::database_format
