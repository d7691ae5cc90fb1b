#pragma once

#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace nivora {

// The content of a pointer file ("active.json" and its backup): which stored
// release is active and which was active before. No active slot means that
// the build's own content data are active.
struct ReleasePointer {
    std::optional<QString> activeSlot;
    std::optional<QString> previousSlot;

    // Fails with FormatError: malformed JSON, "Invalid update pointer." for a
    // value that is not an object, "Invalid update pointer fields." for a slot
    // that is not a text or for two absent slots.
    static ReleasePointer parse(QByteArrayView bytes);
    // "active_slot" and "previous_slot", each only when it has a value.
    QByteArray serialize() const;

    bool operator==(const ReleasePointer &) const = default;
};

} // namespace nivora
