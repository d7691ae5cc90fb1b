/*
 * Converts the pair of slot names between JSON text and a ReleasePointer. Parsing rejects whatever
 * does not name at least one slot, and writing leaves out a missing slot, which reads back as no
 * slot.
 */
#include "data/updates/release_pointer.h"

#include "data/updates/unique_key_json.h"
#include "engine/errors.h"
#include "engine/json_access.h"

namespace nivora {

namespace {

const char activeSlotKey[] = "active_slot";
const char previousSlotKey[] = "previous_slot";

// Absent and null both mean no slot; any other non-text is malformed.
std::optional<QString> readSlot(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw FormatError("Invalid update pointer fields.");
    return QString::fromStdString(it->get_ref<const std::string &>());
}

} // namespace

ReleasePointer ReleasePointer::parse(QByteArrayView bytes)
{
    Json document;
    try {
        document = parseJsonWithUniqueKeys(bytes);
    } catch (const FormatError &error) {
        throw FormatError(std::string("Invalid JSON in update pointer: ") + error.what());
    }
    if (!document.is_object())
        throw FormatError("Invalid update pointer.");
    ReleasePointer pointer{readSlot(document, activeSlotKey), readSlot(document, previousSlotKey)};
    // One slot is enough: after the first release is rolled back only the previous slot is set.
    if (!pointer.activeSlot && !pointer.previousSlot)
        throw FormatError("Invalid update pointer fields.");
    return pointer;
}

QByteArray ReleasePointer::serialize() const
{
    // With both slots empty this gives {}, which parse refuses, so at least one must be set before
    // writing.
    Json object = Json::object();
    if (activeSlot)
        object[activeSlotKey] = activeSlot->toStdString();
    if (previousSlot)
        object[previousSlotKey] = previousSlot->toStdString();
    return QByteArray::fromStdString(object.dump());
}

} // namespace nivora
