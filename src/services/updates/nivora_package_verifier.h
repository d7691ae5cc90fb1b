#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include "data/updates/update_package.h"

namespace nivora {

// Proves that downloaded or stored bytes are exactly the content file that a
// signed update manifest announced, and that the file is of the expected
// kind and shape. The checks are structural guards against a wrong or
// truncated file; the content service's loaders check the full content again
// when they use it.
class NivoraPackageVerifier {
public:
    // 64 MiB: what the update service allows one decompressed package.
    static constexpr qint64 defaultMaxUncompressedBytes = 64 * 1024 * 1024;

    explicit NivoraPackageVerifier(qint64 maxUncompressedBytes = defaultMaxUncompressedBytes);

    qint64 maxUncompressedBytes() const noexcept { return m_maxUncompressedBytes; }

    // The verified content bytes, decompressed for a gzip package. In order:
    // length (packageSizeMismatch), SHA-256 (packageHashMismatch), gzip and
    // the size bound (decompressionFailed), then the content rules
    // (corpusInvariantFailed, with the failed check as cause). Every failure
    // is an UpdateException; nothing else is changed.
    QByteArray verify(const UpdatePackage &package, QByteArrayView bytes) const;

private:
    QByteArray decompress(const UpdatePackage &package, QByteArrayView bytes) const;
    void verifyCorpus(const UpdatePackage &package, QByteArrayView content) const;

    qint64 m_maxUncompressedBytes;
};

} // namespace nivora
