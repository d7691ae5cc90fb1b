/*
 * Maps an asset path to its update package id, first by exact match in a fixed table, then by two
 * name patterns for narration texts and ready plans. A path that fits none gives nothing, which
 * sends the asset service to the bundle.
 */
#include "data/content/package_ids.h"

#include <array>

namespace nivora {

namespace {

struct FixedPackage {
    const char *path;
    const char *id;
};

constexpr std::array<FixedPackage, 6> kFixedPackages{{
    {"quran/manifest.json", "asset-manifest"},
    {"quran/common.json.gz", "common"},
    {"quran/reader_divisions.json", "reader-divisions"},
    {"quran/ready_plans.json", "ready-plans"},
    {"quran/baseline_hafs.json.gz", "baseline-hafs"},
    {"quran/default_plan_hafs.json.gz", "default-plan-hafs"},
}};

// "quran/<prefix><name>.json.gz" → "<idPrefix><name with '-' for '_'>".
std::optional<QString> slugged(const QString &path, QLatin1String prefix, QLatin1String idPrefix)
{
    const QLatin1String suffix(".json.gz");
    if (!path.startsWith(prefix) || !path.endsWith(suffix) || path.size() < prefix.size() + suffix.size())
        return std::nullopt;
    // "quran/riwaya_douri_abu_amr.json.gz" loses 13 leading and 8 trailing characters, leaving
    // "douri_abu_amr" and the id "riwaya-douri-abu-amr".
    QString name = path.mid(prefix.size(), path.size() - prefix.size() - suffix.size());
    return QString(idPrefix) + name.replace(QLatin1Char('_'), QLatin1Char('-'));
}

} // namespace

std::optional<QString> packageIdForAssetPath(const QString &assetPath)
{
    // Accepts both forms of a path, with or without "assets/", as the tables hold the short one.
    const QString path = assetPath.startsWith(QLatin1String("assets/")) ? assetPath.mid(7) : assetPath;
    for (const FixedPackage &package : kFixedPackages) {
        if (path == QLatin1String(package.path))
            return QString::fromLatin1(package.id);
    }
    if (auto id = slugged(path, QLatin1String("quran/riwaya_"), QLatin1String("riwaya-")))
        return id;
    return slugged(path, QLatin1String("quran/ready_plan_"), QLatin1String("ready-plan-"));
}

} // namespace nivora
