#pragma once

// Shared readers of update-manifest members. Each failure is an
// UpdateManifestException with the document's own wording.

#include <QString>

#include "engine/json_access.h"

namespace nivora::manifest_fields {

[[noreturn]] void invalidField(const QString &message);

// A member that must be a text that is not empty after trimming; otherwise
// "<key> must be a non-empty string.". The text is returned untrimmed.
QString requireNonEmptyText(const Json &object, const char *key);

// The member, or a null value when it is missing.
const Json &memberOrNull(const Json &object, const char *key);

// Ids of packages and narration codes: "^[a-z0-9][a-z0-9._-]*$".
bool isPackageId(const QString &text);

// A relative path of letters, digits and "._+-" segments joined by "/",
// with no empty, "." or ".." segment: it cannot leave its base.
bool isSafeRelativePath(const QString &path);

// 64 lower-case hexadecimal digits.
bool isSha256Hex(const QString &digest);

} // namespace nivora::manifest_fields
