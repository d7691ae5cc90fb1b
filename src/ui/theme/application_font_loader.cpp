/*
 * Registers font bytes with Qt and returns the first family name Qt reports for them; the
 * requested name serves only the error text.
 */
#include "ui/theme/application_font_loader.h"

#include <QFontDatabase>

#include "engine/errors.h"

namespace nivora {

QCoro::Task<QString> ApplicationFontLoader::registerFont(QString family, QByteArray bytes)
{
    const int id = QFontDatabase::addApplicationFontFromData(bytes);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        throw FormatError("Font could not be registered: " + family.toStdString());
    co_return families.first();
}

} // namespace nivora
