/*
 * Builds the sample update manifest that tests parse or edit into broken variants. Each call
 * returns a fresh value, so a test can change its copy without affecting another. The byte form is
 * the dumped object form, which is assembled from three package objects and a header of release
 * fields.
 */
#include "manifest_samples.h"

namespace nivora::test {

Json samplePackageJson(const char *id, const char *path, const char *role)
{
    Json package = Json::object();
    package["id"] = id;
    package["role"] = role;
    package["path"] = path;
    package["bytes"] = 1234;
    package["sha256"] = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    package["compression"] = "gzip";
    package["required"] = true;
    return package;
}

Json sampleManifestJson(const QString &releaseVersion)
{
    Json riwaya = samplePackageJson("riwaya-warsh", "riwaya/warsh.json.gz", "riwaya");
    riwaya["riwaya_code"] = "warsh";
    Json plan = samplePackageJson("ready-plans", "ready_plans.json", "plan");
    // The package helper presets gzip, which goes with a .gz path. This path ends in .json, so its
    // compression has to change as well.
    plan["compression"] = "none";
    plan["required"] = false;

    Json manifest = Json::object();
    manifest["schema_version"] = 1;
    manifest["app_id"] = "nivora";
    manifest["release_version"] = releaseVersion.toStdString();
    manifest["published_at"] = "2025-03-01T08:30:00Z";
    manifest["minimum_app_version"] = "1.0.0";
    manifest["notes"] = {{"ar", "تحديث البيانات"}, {"en", "Data update"}, {"fr", "Mise à jour des données"}};
    manifest["packages"] = Json::array({samplePackageJson(), riwaya, plan});
    return manifest;
}

QByteArray sampleManifestBytes()
{
    return QByteArray::fromStdString(sampleManifestJson().dump(2));
}

} // namespace nivora::test
