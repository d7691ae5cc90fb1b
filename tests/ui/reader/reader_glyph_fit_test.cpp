// Every glyph of the Quran text is drawn inside the view that shows it, and
// every view inside its card: a glyph that reaches past its view is cut off
// there (the last letters of a line's last word), whatever the lines' own
// boxes say. Here for the units such a cut was seen in and a broad sample
// of every unit list, at narrow, medium and wide windows, in both digit
// forms, both directions and both themes; with NIVORA_GLYPH_STRIDE=1 the
// same test goes through every unit of every list.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include <QApplication>

#include "glyph_fit.h"
#include "reader_screen_fixture.h"
#include "page_fixture.h"
#include "services/reader/reader_unit_builder.h"
#include "ui/reader/reader_page_setup.h"

namespace nivora {
namespace {

using namespace test;

struct GlyphCase {
    const char *language;
    AppThemeMode theme;
};

class ReaderGlyphFit : public ReaderScreenTest, public testing::WithParamInterface<GlyphCase> {};

constexpr int kWindowWidths[] = {640, 1000, 1500};

// One unit in this many of every list, starting at a place that moves with
// the list, the width and the digits; NIVORA_GLYPH_STRIDE=1 goes through
// every unit of every list (some minutes a case).
std::size_t sampleStride()
{
    bool ok = false;
    const int stride = qEnvironmentVariableIntValue("NIVORA_GLYPH_STRIDE", &ok);
    return ok && stride > 0 ? static_cast<std::size_t>(stride) : 61;
}

const UnitSet &setNamed(const std::vector<UnitSet> &sets, const std::string &name)
{
    const auto found = std::find_if(sets.begin(), sets.end(), [&](const UnitSet &set) { return set.name == name; });
    if (found == sets.end()) {
        std::string names;
        for (const UnitSet &set : sets)
            names += " " + set.name;
        throw std::runtime_error("no unit list " + name + " among" + names);
    }
    return *found;
}

std::string faultText(const GlyphFit &fit)
{
    std::string text;
    for (const std::string &fault : fit.faults)
        text += "\n  " + fault;
    return text;
}

TEST_P(ReaderGlyphFit, EveryGlyphInsideItsView)
{
    const std::vector<UnitSet> sets = readerUnitSets(*controller);
    const std::size_t stride = sampleStride();
    ASSERT_GE(sets.size(), 10u);

    // Where the cut was seen: surahs 18 and 20, the companions' first group,
    // a day of 2:168-2:286, the rakahs of a prayer night in focus mode.
    const UnitSet &surahs = setNamed(sets, "surah/surah");
    const UnitSet &companions = setNamed(sets, "companions/hizb");
    UnitSet seen;
    seen.name = "seen";
    seen.mode = ReaderDisplayMode::surah;
    seen.units = {surahs.units.at(17), surahs.units.at(19), companions.units.at(0)};
    const auto &riwaya = controller->runtimeRiwaya();
    seen.units.emplace_back(QStringLiteral("day"), riwaya, riwaya->indexOf({2, 168}), riwaya->indexOf({2, 286}));
    const UnitSet &rakahs = setNamed(sets, "ramadan_29x8/level 1");
    ASSERT_TRUE(rakahs.plan && rakahs.plan->showsLastLevel);

    GlyphFit fit;
    int caseIndex = GetParam().theme == AppThemeMode::dark ? 1 : 0;
    caseIndex += QString::fromLatin1(GetParam().language) == QStringLiteral("ar") ? 2 : 0;
    for (std::size_t w = 0; w < std::size(kWindowWidths); ++w) {
        useInterface(QString::fromLatin1(GetParam().language), GetParam().theme, QSize(kWindowWidths[w], 860));
        for (const NumeralSystem digits : {NumeralSystem::arabic, NumeralSystem::indian}) {
            SCOPED_TRACE(kWindowWidths[w]);
            SCOPED_TRACE(digits == NumeralSystem::arabic ? "0-9" : "Indian digits");
            controller->setNumeralSystem(digits);
            settle();
            // The screen's pages draw with the families the controller
            // reports; the others, in the light theme, with the content
            // package's text and marker fonts (what the families stand for
            // once the content service has registered them), in the dark
            // theme with the controller's families too.
            QuranPageStyle style = readerPageStyle(*controller);
            if (GetParam().theme == AppThemeMode::light) {
                style.fonts.text = pageFonts().text;
                style.fonts.marker = pageFonts().marker;
            }
            // The reader's own page, with and without focus mode.
            const int current = controller->session().unitIndex;
            ASSERT_TRUE(screen->pageWidget(current));
            fit.add(pageGlyphFit(*screen->pageWidget(current)));
            const QSize size = screen->pageWidget(current)->size();
            controller->toggleReaderFocusMode();
            settle();
            ASSERT_TRUE(screen->pageWidget(current));
            fit.add(pageGlyphFit(*screen->pageWidget(current)));
            const QSize focusSize = screen->pageWidget(current)->size();
            controller->toggleReaderFocusMode();
            settle();

            const auto common = controller->commonOrNull();
            for (std::size_t i = 0; i < seen.units.size(); ++i)
                fit.add(pageGlyphFit(*shownPage(seen, i, common, style, size, false)));
            for (std::size_t i = 0; i < static_cast<std::size_t>(rakahs.plan->sessionsPerDay); ++i)
                fit.add(pageGlyphFit(*shownPage(rakahs, i, common, style, focusSize, true)));

            const std::size_t shift = w * 3 + (digits == NumeralSystem::indian ? 1 : 0) + 5 * caseIndex;
            for (std::size_t s = 0; s < sets.size(); ++s) {
                const UnitSet &set = sets[s];
                const bool focus = set.plan && set.plan->type == PlanType::prayer && set.plan->showsLastLevel;
                for (std::size_t i = (s * 7 + shift) % stride; i < set.units.size(); i += stride)
                    fit.add(pageGlyphFit(*shownPage(set, i, common, style, focus ? focusSize : size, focus)));
            }
        }
    }
    EXPECT_GT(fit.glyphs, 1'000'000);
    EXPECT_TRUE(fit.faults.empty()) << faultText(fit);
}

INSTANTIATE_TEST_SUITE_P(Interfaces, ReaderGlyphFit,
                         testing::Values(GlyphCase{"en", AppThemeMode::light}, GlyphCase{"ar", AppThemeMode::light},
                                         GlyphCase{"en", AppThemeMode::dark}, GlyphCase{"ar", AppThemeMode::dark}),
                         [](const testing::TestParamInfo<GlyphCase> &info) {
                             return std::string(info.param.language)
                                    + (info.param.theme == AppThemeMode::dark ? "Dark" : "Light");
                         });

// Surah 18 from its start, 18:8 included, with Western digits, in the
// screen (the families the controller reports) and on a page drawn with
// the content package's fonts: set NIVORA_SCREENSHOT_DIR to write them.
TEST_F(ReaderScreenTest, GlyphFitScreenshots)
{
    if (screenshotDir().isEmpty())
        GTEST_SKIP() << "NIVORA_SCREENSHOT_DIR is not set";
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        for (const AppThemeMode theme : {AppThemeMode::light, AppThemeMode::dark}) {
            const QString name = QStringLiteral("fix-18-8-western-digits-%1-%2")
                                     .arg(language, theme == AppThemeMode::dark ? QStringLiteral("dark")
                                                                                : QStringLiteral("light"));
            useInterface(language, theme, QSize(1100, 860));
            controller->setNumeralSystem(NumeralSystem::arabic);
            controller->setReaderMode(ReaderDisplayMode::surah);
            controller->setReaderIndex(17);
            settle();
            save(*screen, name);
            QuranPageStyle style = readerPageStyle(*controller);
            style.fonts.text = pageFonts().text;
            style.fonts.marker = pageFonts().marker;
            const auto page = shownPage(setNamed(readerUnitSets(*controller), "surah/surah"), 17,
                                        controller->commonOrNull(), style, QSize(900, 860), false);
            save(*page, name + QStringLiteral("-package-fonts"));
        }
    }
}

} // namespace
} // namespace nivora
