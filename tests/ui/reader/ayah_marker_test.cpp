/*
 * Checks that the colour of an ayah marker follows the stopping decision at the ayah's end, and
 * that the legend explains those same colours. The colour tests start from a bare status and
 * confidence, go on to decisions recorded in the content, and end with verses counted differently
 * from Hafs. The legend tests build the widget, find its rows by object name and compare their
 * samples with the appearance function the markers use. A changed colour therefore has to be
 * changed in the expected values here as well.
 */
#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>

#include "page_fixture.h"
#include "ui/reader/accessible_role.h"
#include "ui/reader/ayah_marker_appearance.h"
#include "ui/reader/ayah_marker_legend.h"

namespace nivora {
namespace {

using test::pageStyle;
using S = BoundaryDecisionStatus;

// Returns the colour as one number with alpha first, so it can be compared directly with literals
// such as 0xFF147A3D.
QRgb colorOf(S status, Brightness brightness, double confidence = kDefaultMarkerConfidence)
{
    return ayahMarkerAppearanceForStatus(status, brightness, confidence).color.rgba();
}

TEST(AyahMarkerAppearance, ColourOfEveryStatusInBothThemes)
{
    const struct {
        S status;
        QRgb light;
        QRgb dark;
    } cases[] = {
        {S::preferred, 0xFF147A3D, 0xFF55D98A},
        {S::acceptable, 0xFF1E64B4, 0xFF8AB8F5},
        {S::hardForbidden, 0xFF850018, 0xFFFF1744},
    };
    for (const auto &c : cases) {
        // Both ends of the range and the default are tried, because for these three statuses the
        // confidence must not alter the colour.
        for (double confidence : {0.0, 0.75, 1.0}) {
            EXPECT_EQ(colorOf(c.status, Brightness::light, confidence), c.light) << toWireName(c.status);
            EXPECT_EQ(colorOf(c.status, Brightness::dark, confidence), c.dark) << toWireName(c.status);
        }
    }
}

TEST(AyahMarkerAppearance, PreferredAndAcceptableStopsDifferInHue)
{
    // Two greens could not be told apart at the size of a marker.
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        const QColor preferred = ayahMarkerAppearanceForStatus(S::preferred, brightness).color;
        const QColor acceptable = ayahMarkerAppearanceForStatus(S::acceptable, brightness).color;
        // Hue is an angle, so the shorter way round the circle counts. In the light theme the hues
        // are about 144 and 212, a difference of 68; the other way round would be 292, and the
        // smaller value has to reach 60.
        const int difference = std::abs(preferred.hslHue() - acceptable.hslHue());
        EXPECT_GE(std::min(difference, 360 - difference), 60);
    }
}

TEST(AyahMarkerAppearance, AvoidedStopsGoFromOrangeToRedWithTheConfidence)
{
    // Values outside 0 to 1 are held at the ends: -0.5 gives the colour of 0 and 1.4 that of 1.
    // Halfway in the light theme, red is (233 + 198) / 2 = 215.5, rounded up to 216 or 0xD8, and
    // green is (130 + 40) / 2 = 85 or 0x55.
    const struct {
        double confidence;
        QRgb light;
        QRgb dark;
    } cases[] = {
        {0.0, 0xFFE98216, 0xFFFFB24A},
        {-0.5, 0xFFE98216, 0xFFFFB24A},
        {1.0, 0xFFC62828, 0xFFFF6268},
        {1.4, 0xFFC62828, 0xFFFF6268},
        // Halfway: every channel halfway, rounded.
        {0.5, qRgba(0xD8, 0x55, 0x1F, 0xFF), qRgba(0xFF, 0x8A, 0x59, 0xFF)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(colorOf(S::topicForbidden, Brightness::light, c.confidence), c.light) << c.confidence;
        EXPECT_EQ(colorOf(S::topicForbidden, Brightness::dark, c.confidence), c.dark) << c.confidence;
    }
    // The default confidence is 0.75: redder than halfway, not yet red.
    EXPECT_EQ(ayahMarkerAppearanceForStatus(S::topicForbidden, Brightness::light).color,
              mixColors(QColor(0xFFE98216u), QColor(0xFFC62828u), 0.75));
}

TEST(AyahMarkerAppearance, RecordedDecisionsOfTheContent)
{
    // Uses the real content, so these expectations depend on the recorded decisions and change
    // with them.
    const SemanticData &semantic = test::commonData()->semantic();
    const auto light = [&](AyahRef ref) {
        return ayahMarkerAppearanceForAyah(semantic, ref, Brightness::light).color.rgba();
    };
    EXPECT_EQ(light({2, 1}), 0xFF1E64B4u);  // acceptable
    EXPECT_EQ(light({2, 2}), 0xFF850018u);  // hard forbidden
    EXPECT_EQ(light({2, 7}), 0xFF147A3Du);  // preferred
    // Stops the test before the pointer is used in the next line.
    ASSERT_NE(semantic.boundaryDecisionFor({2, 12}), nullptr);
    // The confidence is taken from the data, so the expected mixture follows a changed value
    // without a new literal here.
    const double confidence = semantic.boundaryDecisionFor({2, 12})->confidence;
    EXPECT_EQ(light({2, 12}), mixColors(QColor(0xFFE98216u), QColor(0xFFC62828u), confidence).rgba());
    // The last ayah has no decision after it: a preferred stop.
    ASSERT_EQ(semantic.boundaryDecisionFor({114, 6}), nullptr);
    EXPECT_EQ(light({114, 6}), 0xFF147A3Du);
    EXPECT_EQ(ayahMarkerAppearanceForAyah(semantic, {114, 6}, Brightness::dark).color.rgba(), 0xFF55D98Au);
}

// al-Duri's 2:1 ends after لِّلۡمُتَّقِينَ, where Hafs ends 2:2: its marker
// tells of that end, not of Hafs's 2:1 after the opening letters.
TEST(AyahMarkerAppearance, AVerseOfAnotherCountReadsTheDecisionOfTheSameHafsEnd)
{
    const SemanticData &semantic = test::commonData()->semantic();
    // Builds a verse with nothing but its own number and the number of the Hafs ayah that ends at
    // the same place.
    const auto light = [&](AyahRef ref, int boundaryAyah) {
        QuranAyah ayah;
        ayah.ref = ref;
        ayah.boundaryAyah = boundaryAyah;
        return ayahMarkerAppearanceForVerseEnd(semantic, ayah, Brightness::light).color.rgba();
    };
    // The verse is numbered 2:1, but the decision is read at 2:2. Using its own number would give
    // the blue of an acceptable stop.
    EXPECT_EQ(light({2, 1}, 2), 0xFF850018u);  // Hafs's 2:2: hard forbidden
    EXPECT_EQ(light({2, 2}, 3), ayahMarkerAppearanceForAyah(semantic, {2, 3}, Brightness::light).color.rgba());
    EXPECT_EQ(light({2, 1}, 1), 0xFF1E64B4u);  // Hafs itself: its own end
    // An end Hafs does not have carries no decision: a preferred stop.
    EXPECT_EQ(light({2, 7}, 0), 0xFF147A3Du);
    // Hafs's 2:1 is an acceptable stop, yet with 0 the preferred colour is expected: the verse's
    // own number must not serve as a fallback.
    EXPECT_EQ(light({2, 1}, 0), 0xFF147A3Du);
}

TEST(AyahMarkerAppearance, MarkerTextJoinsTheNumberWithNarrowNoBreakSpaces)
{
    // The literal is split before the digits because a hexadecimal escape takes in every
    // hexadecimal digit that follows it; joined, 255 would become part of the escape.
    EXPECT_EQ(ayahMarkerText(QStringLiteral("255")), QString::fromUtf8("\xEF\xB4\xBF\xE2\x80\xAF" "255" "\xE2\x80\xAF\xEF\xB4\xBE"));
}

// The title may be null, as for French; the name is then compared only with the string table and
// not with a fixed text.
struct LegendCase {
    const char *language;
    NumeralSystem numerals;
    Brightness brightness;
    const char *title;
    const char *sample;
};

TEST(AyahMarkerLegend, EntriesInOrderWithTheirColoursAndLabels)
{
    const LegendCase cases[] = {
        {"en", NumeralSystem::arabic, Brightness::light, "Stopping-color legend", "\uFD3F\u202F1\u202F\uFD3E"},
        {"ar", NumeralSystem::indian, Brightness::dark, "دليل ألوان الوقف", "\uFD3F\u202F١\u202F\uFD3E"},
        {"fr", NumeralSystem::arabic, Brightness::light, nullptr, "\uFD3F\u202F1\u202F\uFD3E"},
    };
    for (const LegendCase &c : cases) {
        SCOPED_TRACE(c.language);
        // Turning the markers' colours off leaves the legend's colours alone.
        AyahMarkerLegend legend(
            pageStyle(QString::fromLatin1(c.language), c.numerals, c.brightness, /*colorMarkers=*/false));
        const AppStrings strings = AppStrings::forLocale(QString::fromLatin1(c.language));
        EXPECT_EQ(legend.objectName(), QStringLiteral("ayah-marker-legend"));
        EXPECT_EQ(legend.accessibleName(), strings.t(QStringLiteral("boundaryColorLegend")));
        if (c.title) {
            EXPECT_EQ(legend.accessibleName(), QString::fromUtf8(c.title));
        }
        // The grouping role lets assistive technology present the rows as one named unit.
        EXPECT_EQ(accessibleRoleOf(&legend), QAccessible::Grouping);
        EXPECT_EQ(legend.findChild<QLabel *>(QStringLiteral("ayah-marker-legend-description"))->text(),
                  strings.t(QStringLiteral("boundaryColorLegendDescription")));

        // Ties each row's object name to the status that colours it and the key of its text. The
        // order of this table is also the order expected on the screen.
        const struct {
            const char *key;
            S status;
            const char *label;
        } entries[] = {
            {"ayah-marker-legend-preferred", S::preferred, "boundaryPreferred"},
            {"ayah-marker-legend-acceptable", S::acceptable, "boundaryAcceptable"},
            {"ayah-marker-legend-topic-forbidden", S::topicForbidden, "boundaryAvoid"},
            {"ayah-marker-legend-hard-forbidden", S::hardForbidden, "boundaryForbidden"},
        };
        QList<QWidget *> rows;
        for (const auto &entry : entries) {
            auto *row = legend.findChild<QWidget *>(QLatin1String(entry.key));
            ASSERT_NE(row, nullptr) << entry.key;
            rows << row;
            const auto *sample = row->findChild<QLabel *>(QStringLiteral("ayah-marker-legend-sample"));
            const auto *label = row->findChild<QLabel *>(QStringLiteral("ayah-marker-legend-label"));
            EXPECT_EQ(sample->text(), QString::fromUtf8(c.sample));
            // The colour is read from the label's palette. The confidence of 0.75 matters for the
            // avoided stop alone, whose sample shows one shade out of a range.
            EXPECT_EQ(sample->palette().color(QPalette::WindowText),
                      ayahMarkerAppearanceForStatus(entry.status, c.brightness, 0.75).color);
            EXPECT_EQ(label->text(), strings.t(QLatin1String(entry.label)));
        }
        // In the order of the table, top to bottom.
        legend.resize(480, 300);
        // Positions mean nothing until the layout has run, so the legend is shown and events are
        // processed before the rows are compared.
        legend.show();
        QApplication::processEvents();
        // Each row must start strictly below the one before it, so rows placed side by side would
        // fail as well.
        for (qsizetype i = 1; i < rows.size(); ++i)
            EXPECT_GT(rows[i]->y(), rows[i - 1]->y());
    }
}

TEST(AyahMarkerLegend, EnglishLabels)
{
    // Spells the texts out. The test above compares the labels with the same table the legend
    // reads, so it would not notice a changed wording.
    AyahMarkerLegend legend(pageStyle(QStringLiteral("en")));
    const auto label = [&](const char *key) {
        return legend.findChild<QWidget *>(QLatin1String(key))
            ->findChild<QLabel *>(QStringLiteral("ayah-marker-legend-label"))
            ->text();
    };
    EXPECT_EQ(label("ayah-marker-legend-preferred"), QStringLiteral("Preferred stop"));
    EXPECT_EQ(label("ayah-marker-legend-acceptable"), QStringLiteral("Acceptable stop"));
    EXPECT_EQ(label("ayah-marker-legend-topic-forbidden"), QStringLiteral("Avoid stopping"));
    EXPECT_EQ(label("ayah-marker-legend-hard-forbidden"), QStringLiteral("Stopping forbidden"));
    EXPECT_EQ(legend.findChild<QLabel *>(QStringLiteral("ayah-marker-legend-description"))->text(),
              QStringLiteral("The ayah-number color indicates whether stopping at its end is suitable:"));
}

} // namespace
} // namespace nivora
