#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

namespace nivora {

// Registers font bytes with the window toolkit. The toolkit names a font by
// the family inside the file; the application names it by a family of its
// own. registerFont returns the toolkit's family to draw with. The toolkit's
// own loader needs Qt Gui and lives with the interface
// (ui/theme/application_font_loader.h).
class FontLoader {
public:
    virtual ~FontLoader() = default;
    virtual QCoro::Task<QString> registerFont(QString family, QByteArray bytes) = 0;
};

} // namespace nivora
