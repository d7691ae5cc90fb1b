/*
 * Supplies the reader tests with fonts, page styles, verse ranges of the real text and helpers
 * that show a widget and save its picture. The first call that needs fonts registers them and sets
 * the application font, so a QApplication has to exist before pageStyle() or pageFonts() is
 * called. The style and unit helpers build fresh values for each test, while the fonts and the
 * list of pages are kept for the whole run. A widget goes through showAt() before it is measured
 * or saved, because its layout is settled there.
 */
#include "page_fixture.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QFontDatabase>

#include "services/reader/reader_unit_builder.h"
#include "services/reader/real_content.h"
#include "support/test_paths.h"

namespace nivora::test {

namespace {

QString registerFont(const QString &path)
{
    // Qt answers -1 for a file it cannot load. Throwing here stops the test from measuring text in
    // a fallback font.
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0)
        throw std::runtime_error("cannot load font " + path.toStdString());
    return QFontDatabase::applicationFontFamilies(id).value(0);
}

QuranPageFonts loadFonts()
{
    const QString amiri = QStringLiteral("/usr/share/fonts/opentype/fonts-hosny-amiri/");
    const QString roboto = QStringLiteral("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/");
    QuranPageFonts fonts;
    // The package's fonts: the Complex's Hafs font for the text ("UthmanicHafs"),
    // Amiri Quran for the markers ("UthmanTN").
    fonts.text = registerFont(QString::fromStdString((sourceDir() / "assets/fonts/hafs.18.ttf").string()));
    fonts.marker = registerFont(amiri + QStringLiteral("AmiriQuran.ttf"));
    const QString interface = registerFont(roboto + QStringLiteral("Roboto-Regular.ttf"));
    registerFont(roboto + QStringLiteral("Roboto-Medium.ttf"));
    registerFont(roboto + QStringLiteral("Roboto-Bold.ttf"));
    const QString arabic = registerFont(amiri + QStringLiteral("Amiri-Regular.ttf"));
    // The order is the lookup order: letters missing from the first family are taken from the
    // Arabic one.
    fonts.interface = QStringList{interface, arabic};

    QFont application;
    application.setFamilies(fonts.interface);
    application.setPixelSize(14);
    QApplication::setFont(application);
    return fonts;
}

} // namespace

const QuranPageFonts &pageFonts()
{
    // Built on the first call only. If loading throws, nothing is stored and the next call tries
    // again.
    static const QuranPageFonts fonts = loadFonts();
    return fonts;
}

QuranPageStyle pageStyle(const QString &language, NumeralSystem numerals, Brightness brightness, bool colorMarkers)
{
    QuranPageStyle style;
    style.fonts = pageFonts();
    style.colors = QuranPageColors::forBrightness(brightness);
    style.numerals = AppNumerals(numerals);
    style.strings = AppStrings::forLocale(language);
    style.colorAyahMarkers = colorMarkers;
    return style;
}

std::shared_ptr<const QuranCommonData> commonData()
{
    return realContent().common;
}

ReaderUnit hafsUnit(const AyahRef &start, const AyahRef &end, const QString &label)
{
    const auto &hafs = realContent().hafs;
    return ReaderUnit(label, hafs, hafs->indexOf(start), hafs->indexOf(end));
}

ReaderUnit mushafPage(int page)
{
    static const std::vector<ReaderUnit> pages = ReaderUnitBuilder::pages(realContent().hafs);
    // Pages count from 1 and the list from 0. Page 0 becomes a huge index, so at() throws instead
    // of reading outside the list.
    return pages.at(static_cast<std::size_t>(page - 1));
}

QuranPageInput pageInput(ReaderUnit unit)
{
    return QuranPageInput(std::move(unit));
}

void showAt(QWidget &widget, QSize size)
{
    widget.resize(size);
    widget.show();
    // The second round handles events that were posted while the first one ran, such as a layout
    // caused by a resize.
    QApplication::processEvents();
    QApplication::processEvents();
}

QString screenshotDir()
{
    return qEnvironmentVariable("NIVORA_SCREENSHOT_DIR");
}

void save(QWidget &widget, const QString &name)
{
    // An empty folder name would mean the current directory, so callers test screenshotDir()
    // first, as expectDrawn() does.
    const QString dir = screenshotDir();
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    // Smallest file: these pictures are kept as references.
    ASSERT_TRUE(widget.grab().toImage().convertToFormat(QImage::Format_RGB32).save(path, "PNG", 0))
        << path.toStdString();
}

} // namespace nivora::test
