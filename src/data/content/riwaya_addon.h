#pragma once

#include <QByteArray>
#include <QString>

#include "engine/errors.h"

namespace nivora {

// An installed narration add-on as its reader hands it over: the text file as
// stored (gzip JSON), the font, and the family the add-on announces.
struct QuranRiwayaAddon {
    QString riwayaCode;
    QByteArray textBytes;
    QByteArray fontBytes;
    QString fontFamily;
};

// A narration is needed that is not installed.
class RiwayaNotInstalledException : public NivoraError {
public:
    explicit RiwayaNotInstalledException(const QString &code)
        : NivoraError("RiwayaNotInstalledException: " + code.toStdString()), m_code(code)
    {
    }
    const QString &code() const noexcept { return m_code; }

private:
    QString m_code;
};

} // namespace nivora
