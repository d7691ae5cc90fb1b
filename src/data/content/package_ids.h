#pragma once

#include <optional>

#include <QString>

namespace nivora {

// The content package id under which an update may replace the file at an
// asset path ("assets/quran/common.json.gz" → "common"); nothing for files
// that updates never replace.
std::optional<QString> packageIdForAssetPath(const QString &assetPath);

} // namespace nivora
