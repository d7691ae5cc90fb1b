#include "data/updates/unique_key_json.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/errors.h"

namespace nivora {

namespace {

// Raised inside the parser's callback and turned into a FormatError once the
// parser has unwound.
struct DuplicateKey {
    std::string name;
};

} // namespace

Json parseJsonWithUniqueKeys(QByteArrayView bytes)
{
    // One set of member names per object that is open at the current depth.
    std::vector<std::set<std::string>> openObjects;
    const Json::parser_callback_t refuseDuplicates = [&openObjects](int, Json::parse_event_t event, Json &parsed) {
        switch (event) {
        case Json::parse_event_t::object_start:
            openObjects.emplace_back();
            break;
        case Json::parse_event_t::object_end:
            if (!openObjects.empty())
                openObjects.pop_back();
            break;
        case Json::parse_event_t::key:
            if (!openObjects.empty() && !openObjects.back().insert(parsed.get<std::string>()).second)
                throw DuplicateKey{parsed.get<std::string>()};
            break;
        default:
            break;
        }
        return true;
    };
    if (json::nestsTooDeeply(std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size()))))
        throw FormatError(json::nestedTooDeeplyReason());
    try {
        return Json::parse(bytes.begin(), bytes.end(), refuseDuplicates);
    } catch (const DuplicateKey &duplicate) {
        throw FormatError("duplicate key \"" + duplicate.name + "\"");
    } catch (const nlohmann::json::exception &error) {
        throw FormatError(error.what());
    }
}

} // namespace nivora
