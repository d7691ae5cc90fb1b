#pragma once

// JSON reading for the documents whose meaning must not depend on the
// parser: the signed update manifest and narration catalog, and the pointer
// and index files that the storages keep beside them.

#include <QByteArrayView>

#include "engine/json_access.h"

namespace nivora {

// Parses the bytes as one JSON value. A member name that occurs twice in
// the same object, at any depth, is refused rather than letting one of the
// values win. Fails with FormatError whose message is the parser's text or
// `duplicate key "<name>"`.
Json parseJsonWithUniqueKeys(QByteArrayView bytes);

} // namespace nivora
