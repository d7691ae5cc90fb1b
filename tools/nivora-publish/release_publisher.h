#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "data/updates/update_manifest.h"
#include "signing_key.h"

namespace nivora::publishing {

// What a content release is built from.
struct ReleaseRequest {
    // An assets folder as nivora-content writes it: its "quran" folder holds
    // the content files, including the content manifest.
    QString contentDirectory;
    // The site folder that the update server serves.
    QString outputDirectory;
    QString version;
    QString minimumAppVersion;
    // Language code -> text; "ar", "en" and "fr" are required.
    ReleaseNotes notes;
    // UTC, ending in "Z"; now (to the second) when absent.
    std::optional<QString> publishedAt;
};

struct PublishedRelease {
    UpdateManifest manifest;
    QString manifestFile;
    QString signatureFile;
    QString releaseDirectory;
};

// Builds and publishes a content release:
//   v1/apps/nivora/releases/<version>/quran/<file>   every content file
//   v1/apps/nivora/latest.json (+ ".sig")             the signed manifest
// Every content file of the folder becomes a required package under its
// content package id. Nothing is written unless the manifest passes the
// application's own parser, every package passes the application's package
// checks, and every file matches the digest that the content manifest gives
// it. A version is published once; publishing it again is refused.
// Failures are ArgumentError, FormatError or StateError with a message for
// the publisher.
PublishedRelease publishRelease(const ReleaseRequest &request, const SigningKey &key);

} // namespace nivora::publishing
