#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

namespace nivora {

// Registers font bytes with the window toolkit. The toolkit names a font by
// the family inside the file; the application names it by a family of its
// own. registerFont returns the toolkit's family to draw with.
class FontLoader {
public:
    virtual ~FontLoader() = default;
    virtual QCoro::Task<QString> registerFont(QString family, QByteArray bytes) = 0;
};

// Qt's application font database. Needs a QGuiApplication.
class ApplicationFontLoader : public FontLoader {
public:
    QCoro::Task<QString> registerFont(QString family, QByteArray bytes) override;
};

} // namespace nivora
