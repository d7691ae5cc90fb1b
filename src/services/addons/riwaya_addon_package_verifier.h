#pragma once

#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "data/addons/riwaya_catalog.h"

namespace nivora {

// The usable bytes of a verified package: the decompressed JSON of a text
// package, the font file of a font package.
struct VerifiedRiwayaPackage {
    QByteArray payload;
};

// The number of verses of a narration with a complete text, or nothing for
// any other code.
std::optional<qint64> expectedRiwayaVerseCount(const QString &code);

// Decides whether the bytes of one add-on package are exactly the package
// that the signed catalog describes, and whether they can be used: a text
// package must be gzip holding the narration's complete verse table, a font
// package a structurally sound TrueType/OpenType file. Runs on every
// download and again on every read of a stored package. Keeps no state.
class RiwayaAddonPackageVerifier {
public:
    // Bounds of a text package's uncompressed size and of a font file.
    static constexpr qint64 maximumUncompressedTextBytes = 33'554'432;
    static constexpr qint64 maximumFontBytes = 16'777'216;

    // Fails with UpdateException on the first rule that does not hold.
    VerifiedRiwayaPackage verify(const QString &code, const RiwayaAddonPackage &package,
                                 const QByteArray &bytes) const;

    // The structure checks of a font file alone; fails with FormatError
    // naming the rule.
    static void verifySfnt(QByteArrayView bytes);
    // The content rules of a narration text document alone; fails with
    // FormatError naming the rule.
    static void verifyNarrationText(const QString &code, const Json &document);

private:
    VerifiedRiwayaPackage verifyText(const QString &code, const RiwayaAddonPackage &package,
                                     const QByteArray &bytes) const;
    VerifiedRiwayaPackage verifyFont(const RiwayaAddonPackage &package, const QByteArray &bytes) const;
};

} // namespace nivora
