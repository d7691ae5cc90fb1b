#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include "data/content/font_loader.h"

namespace nivora {

// Qt's application font database (Qt Gui). Needs a QGuiApplication.
class ApplicationFontLoader : public FontLoader {
public:
    QCoro::Task<QString> registerFont(QString family, QByteArray bytes) override;
};

} // namespace nivora
