/*
 * Checks the reader's Quran page from its smallest parts up to the whole widget: the text column
 * with its surah banners and ayah runs, the unit range label, the prayer prompts, then the page
 * with its header, scrolling, mouse input and fonts. A test names a range of ayahs, which becomes
 * a unit for a text column directly, or goes into a page input that is built and shown as a full
 * page. Results are read back through accessors, or by finding child widgets under their object
 * names, so those names are part of what is tested. Geometry and line breaks mean something once a
 * layout has run, so tests that measure them show, resize or lay out the widget first.
 */
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "data/content/asset_bundle.h"
#include "data/content/quran_asset_service.h"
#include "page_fixture.h"
#include "support/qt/wait_for_task.h"
#include "support/test_paths.h"
#include "services/reader/real_content.h"
#include "support/qt/wait_for_task.h"
#include "ui/reader/accessible_role.h"
#include "ui/reader/ayah_marker_appearance.h"
#include "ui/reader/ayah_run_view.h"
#include "ui/reader/quran_text_column.h"
#include "ui/reader/surah_header_banner.h"
#include "ui/reader/unit_range_label.h"
#include "ui/theme/application_font_loader.h"

namespace nivora {
namespace {

using namespace test;

// U+202F stands between the brackets and the number of an ayah marker. Being a no-break space, it
// gives the line breaker no place to split a marker such as the one for 255.
const QString kNarrowNoBreakSpace(QChar(0x202F));

// Builds a page and shows it at the given size, so that its children have been laid out when a
// test looks at them. The input is taken by value: a test can pass the same input again after
// changing one field. The caller owns the page, and pointers to its children are valid only as
// long as the returned pointer lives.
std::unique_ptr<QuranPageWidget> makePage(QuranPageInput input, QuranPageStyle style = pageStyle(),
                                          QSize size = {900, 900})
{
    auto page = std::make_unique<QuranPageWidget>(std::move(input), commonData(), std::move(style));
    showAt(*page, size);
    return page;
}

// "banner:<surah>" or "run:<first key>-<last key>" for each piece, in order.
QStringList pieceSummary(const QuranTextColumn &column)
{
    QStringList summary;
    // A piece of any other type adds nothing to the summary. A run must hold at least one ayah,
    // because its first and last are read without a check.
    for (QWidget *piece : column.pieces()) {
        if (auto *banner = dynamic_cast<SurahHeaderBanner *>(piece)) {
            summary << QStringLiteral("banner:%1").arg(banner->surahNumber());
        } else if (auto *run = dynamic_cast<AyahRunView *>(piece)) {
            summary << QStringLiteral("run:%1-%2")
                           .arg(QString::fromStdString(run->ayahs().front().ref.key()),
                                QString::fromStdString(run->ayahs().back().ref.key()));
        }
    }
    return summary;
}

TEST(QuranPageText, BannersOnlyBeforeTheFirstAyahOfASurah)
{
    // Both the start of the unit and a change of surah inside it matter. The unit 2:280 to 3:3
    // begins in the middle of surah 2, so it opens with a run and no banner; the run ends at
    // 2:286, then come the banner of surah 3 and a second run from 3:1.
    const struct {
        AyahRef start;
        AyahRef end;
        QStringList pieces;
    } cases[] = {
        {{1, 1}, {1, 7}, {"banner:1", "run:1:1-1:7"}},
        {{1, 5}, {2, 7}, {"run:1:5-1:7", "banner:2", "run:2:1-2:7"}},
        {{2, 6}, {2, 16}, {"run:2:6-2:16"}},
        {{2, 280}, {3, 3}, {"run:2:280-2:286", "banner:3", "run:3:1-3:3"}},
        {{112, 1}, {114, 6}, {"banner:112", "run:112:1-112:4", "banner:113", "run:113:1-113:5", "banner:114",
                              "run:114:1-114:6"}},
    };
    for (const auto &c : cases) {
        QuranTextColumn column(hafsUnit(c.start, c.end), *commonData(), pageStyle(), true);
        EXPECT_EQ(pieceSummary(column), c.pieces) << c.start.key() << " " << c.end.key();
    }
}

TEST(QuranPageText, FirstAyahIsShownAsTheTextGivesIt)
{
    QuranTextColumn column(hafsUnit({1, 5}, {2, 2}), *commonData(), pageStyle(), true);
    const auto runs = column.runs();
    ASSERT_EQ(runs.size(), 2u);
    const QString second = runs[1]->document()->toRawText();
    // Index 7 is 2:1, since the seven ayahs of surah 1 take indexes 0 to 6. The unit gives two
    // runs, 1:5-1:7 and 2:1-2:2, so the second must open with that text, with nothing added or
    // removed in front.
    EXPECT_TRUE(second.startsWith(QString::fromStdString(realContent().hafs->ayahs()[7].text)));
}

TEST(QuranPageText, EveryAyahIsFollowedByItsMarkerOnTheSameLine)
{
    QuranTextColumn column(hafsUnit({2, 253}, {2, 256}), *commonData(), pageStyle(), true);
    AyahRunView *run = column.runs().front();
    // The raw text is needed here: toPlainText() would turn U+00A0 into an ordinary space, and the
    // check for the no-break space before a marker could not succeed.
    const QString raw = run->document()->toRawText();
    for (const QuranAyah &ayah : run->ayahs()) {
        // The no-break space ties the marker to the last word of its ayah, and the ordinary space
        // after the marker is where a line may break. Swapping the two would let a marker start a
        // line.
        const QString expected = QString::fromStdString(ayah.text) + QChar(0x00A0)
                                 + ayahMarkerText(QString::number(ayah.ref.ayah)) + QLatin1Char(' ');
        EXPECT_TRUE(raw.contains(expected)) << ayah.ref.key();
    }
    const auto markers = run->markers();
    ASSERT_EQ(markers.size(), 4u);
    // The unit starts at 2:253, so index 2 is 2:255.
    EXPECT_EQ(markers[2].ayahKey, QStringLiteral("2:255"));
    EXPECT_EQ(markers[2].text, QStringLiteral("\uFD3F") + kNarrowNoBreakSpace + QStringLiteral("255")
                                   + kNarrowNoBreakSpace + QStringLiteral("\uFD3E"));

    // Whatever the width, no line begins with a marker.
    for (int width : {180, 260, 333, 480, 776}) {
        // Line breaks belong to one width, so the run is laid out again before its lines are read.
        run->layoutForWidth(width);
        const QTextBlock block = run->document()->firstBlock();
        const QTextLayout *layout = block.layout();
        for (int i = 1; i < layout->lineCount(); ++i)
            ASSERT_NE(block.text().at(layout->lineAt(i).textStart()), QChar(0xFD3F)) << width << " line " << i;
    }
}

TEST(QuranPageText, MarkerFontAndSize)
{
    QuranTextColumn column(hafsUnit({1, 1}, {1, 2}), *commonData(), pageStyle(), true);
    AyahRunView *run = column.runs().front();
    bool sawMarker = false;
    bool sawText = false;
    // A fragment is a stretch of text with one character format, so markers and ayah text arrive
    // separately. The two flags prove that both kinds were met; without them the loop could pass
    // having checked only one.
    for (auto it = run->document()->firstBlock().begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        const QStringList families = format.fontFamilies().toStringList();
        ASSERT_FALSE(families.isEmpty());
        // Markers are told apart by a custom property on their format, not by their characters.
        if (format.hasProperty(AyahRunView::kMarkerAyahProperty)) {
            sawMarker = true;
            EXPECT_EQ(families.front(), pageFonts().marker);
            EXPECT_EQ(format.font().pixelSize(), 23);
            EXPECT_EQ(format.fontWeight(), QFont::DemiBold);
        } else {
            sawText = true;
            EXPECT_EQ(families.front(), pageFonts().text);
            EXPECT_EQ(format.font().pixelSize(), 25);
        }
        // The Quran font has no Latin letters: the interface families follow.
        EXPECT_EQ(families.mid(1), pageFonts().interface);
    }
    EXPECT_TRUE(sawMarker);
    EXPECT_TRUE(sawText);
    const QTextBlockFormat block = run->document()->firstBlock().blockFormat();
    EXPECT_EQ(block.lineHeightType(), QTextBlockFormat::FixedHeight);
    // With the text at 25 px this is 51.25 px for each line. A fixed height keeps lines evenly
    // spaced even though the text and the markers use different fonts and sizes.
    EXPECT_DOUBLE_EQ(block.lineHeight(), 25 * 2.05);
    EXPECT_EQ(block.layoutDirection(), Qt::RightToLeft);
    // Never Qt's own justification: it pulls Arabic letters apart.
    EXPECT_FALSE(block.alignment() & Qt::AlignJustify);
}

TEST(QuranPageText, MarkersTakeTheColourOfTheDecisionAfterTheirAyah)
{
    const SemanticData &semantic = commonData()->semantic();
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        QuranTextColumn column(hafsUnit({2, 1}, {2, 20}), *commonData(),
                               pageStyle(QStringLiteral("en"), NumeralSystem::arabic, brightness), true);
        const auto markers = column.runs().front()->markers();
        ASSERT_EQ(markers.size(), 20u);
        // The unit starts at 2:1, so marker i belongs to ayah i + 1.
        for (int i = 0; i < 20; ++i) {
            const AyahRef ref{2, i + 1};
            EXPECT_EQ(markers[static_cast<std::size_t>(i)].color,
                      ayahMarkerAppearanceForAyah(semantic, ref, brightness).color)
                << ref.key();
        }
        // The loop above takes its expected colours from ayahMarkerAppearanceForAyah, so it would
        // also agree with a wrong colour from there. These literals, with alpha in the top byte,
        // pin the actual value for each brightness.
        const QRgb hard = brightness == Brightness::light ? 0xFF850018u : 0xFFFF1744u;
        EXPECT_EQ(markers[1].color.rgba(), hard); // 2:2 must not be a stop
    }
    // The ayah without a decision (the last one) is a preferred stop.
    QuranTextColumn last(hafsUnit({114, 5}, {114, 6}), *commonData(), pageStyle(), true);
    EXPECT_EQ(last.runs().back()->markers().back().color.rgba(), 0xFF147A3Du);
}

TEST(QuranPageText, UncolouredMarkersTakeTheTextColour)
{
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        // The last argument switches marker colouring off. The same ayahs as in the coloured test
        // are used, so any decision colour that still came through would show.
        const QuranPageStyle style = pageStyle(QStringLiteral("en"), NumeralSystem::arabic, brightness, false);
        QuranTextColumn column(hafsUnit({2, 1}, {2, 20}), *commonData(), style, true);
        for (const auto &marker : column.runs().front()->markers())
            EXPECT_EQ(marker.color, style.colors.onSurface) << marker.ayahKey.toStdString();
    }
}

TEST(QuranPageText, JustifiedByWideningTheSpacesBetweenWords)
{
    QuranTextColumn column(hafsUnit({2, 142}, {2, 150}), *commonData(), pageStyle(), true);
    AyahRunView *run = column.runs().front();
    // The three widths cover different line breaks of the same text. Each one lays out the same
    // run again, so spacing left over from the previous width would show up in the checks below.
    for (int width : {320, 560, 776}) {
        SCOPED_TRACE(width);
        run->layoutForWidth(width);
        const QTextBlock block = run->document()->firstBlock();
        const QTextLayout *layout = block.layout();
        // At least three lines are needed, so that there are several filled lines as well as a
        // last one that must stay unfilled.
        ASSERT_GT(layout->lineCount(), 2);
        int filled = 0;
        for (int i = 0; i + 1 < layout->lineCount(); ++i) {
            const qreal natural = layout->lineAt(i).naturalTextWidth();
            // The bounds allow for glyphs that reach past their line or stop short of its edge: at
            // width 560 a line may measure from 548 to 561.
            EXPECT_LE(natural, width + 1.0) << "line " << i;
            // Filled up to the overhang of the glyph that ends the line.
            EXPECT_GE(natural, width - 12.0) << "line " << i;
            // The lower bound above is loose enough for lines that were barely widened, so at
            // least one line must also come within 2 px of the full width.
            filled += natural >= width - 2.0 ? 1 : 0;
        }
        EXPECT_GT(filled, 0);
        // The last line keeps its natural spaces, the no-break spaces that
        // hold a marker together never widen, and letters are never spaced.
        const QTextLine last = layout->lineAt(layout->lineCount() - 1);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            EXPECT_EQ(format.fontLetterSpacing(), 0.0);
            // Widened spaces are found by their word spacing. A fragment's position counts from
            // the start of the document and a line's textStart() from the start of its block, so
            // the block's position is subtracted before the two are compared.
            if (format.fontWordSpacing() != 0.0) {
                EXPECT_FALSE(fragment.text().contains(QChar(0x00A0)));
                EXPECT_FALSE(fragment.text().contains(QChar(0x202F)));
                EXPECT_LT(fragment.position() - block.position(), last.textStart());
            }
        }
        // A last line stretched to the full width would mean that it had been justified like the
        // others.
        EXPECT_LT(last.naturalTextWidth(), width);
    }
}

TEST(QuranPageText, HeightFollowsTheWidth)
{
    QuranTextColumn column(hafsUnit({2, 142}, {2, 176}), *commonData(), pageStyle(), true);
    // The same text wraps into more lines at 500 than at 900, so it must ask for more height.
    const int narrow = column.heightForWidth(500);
    const int wide = column.heightForWidth(900);
    EXPECT_GT(narrow, wide);
    // The column gets exactly the height it asked for, and events are processed so that the pieces
    // take their places. A piece reaching below that height would mean that heightForWidth() and
    // the real layout disagree.
    column.resize(900, wide);
    column.show();
    QApplication::processEvents();
    for (QWidget *piece : column.pieces()) {
        EXPECT_LE(piece->geometry().bottom(), wide);
        EXPECT_LE(piece->width(), QuranTextColumn::kMaximumWidth);
    }
}

// One banner in one language. The strings are UTF-8; the spoken text joins the title, surah
// number, ayah count and place, with the language's own comma and the chosen digits. Language and
// digits are independent: Arabic appears with both digit forms.
struct BannerCase {
    const char *language;
    NumeralSystem numerals;
    int surah;
    const char *title;
    const char *place;
    const char *spoken;
};

TEST(SurahHeaderBanner, TitlePlaceAndSpokenSummary)
{
    const BannerCase cases[] = {
        {"en", NumeralSystem::arabic, 2, "Surah Al-Baqarah (The Cow)", "Medinan",
         "Surah Al-Baqarah (The Cow), Surah number: 2, Ayahs: 286, Medinan"},
        {"en", NumeralSystem::arabic, 1, "Surah Al-Fatihah (The Opening)", "Meccan",
         "Surah Al-Fatihah (The Opening), Surah number: 1, Ayahs: 7, Meccan"},
        {"ar", NumeralSystem::indian, 2, "سورة البقرة", "مدنية", "سورة البقرة، ترتيب السورة: ٢، عدد الآيات: ٢٨٦، مدنية"},
        {"ar", NumeralSystem::arabic, 114, "سورة الناس", "مكية", "سورة الناس، ترتيب السورة: 114، عدد الآيات: 6، مكية"},
        {"fr", NumeralSystem::arabic, 2, "Sourate Al-Baqarah", "Médinoise",
         "Sourate Al-Baqarah, Numéro de la sourate: 2, Nombre de versets: 286, Médinoise"},
    };
    for (const BannerCase &c : cases) {
        SCOPED_TRACE(c.language);
        // Surahs are stored from index 0, so surah 114 is at index 113.
        const SurahInfo &info = commonData()->surahs()[static_cast<std::size_t>(c.surah - 1)];
        // Covers just the surahs in the table above, with 6 standing for surah 114. A case for
        // another surah needs its own count here, because the spoken text contains it.
        const int count = c.surah == 2 ? 286 : c.surah == 1 ? 7 : 6;
        SurahHeaderBanner banner(info, count, pageStyle(QString::fromLatin1(c.language), c.numerals));
        EXPECT_EQ(banner.title(), QString::fromUtf8(c.title));
        EXPECT_EQ(banner.place(), QString::fromUtf8(c.place));
        EXPECT_EQ(banner.accessibleName(), QString::fromUtf8(c.spoken));
        EXPECT_EQ(accessibleRoleOf(&banner), QAccessible::Heading);
        // Object names keep Western digits whatever the display digits are: the Arabic case that
        // speaks of surah ٢ is still found as surah-header-2.
        const QString n = QString::number(c.surah);
        EXPECT_EQ(banner.objectName(), QStringLiteral("surah-header-") + n);
        for (const char *part : {"surah-order-", "surah-title-", "surah-ayah-count-", "surah-place-"})
            EXPECT_NE(banner.findChild<QWidget *>(QLatin1String(part) + n), nullptr) << part;
    }
}

TEST(SurahHeaderBanner, PlaceOtherThanMeccanReadsMedinan)
{
    // A copy, because the shared surah list must not change for other tests. Surah 1 normally
    // reads Meccan, so Medinan can only come from the changed field.
    SurahInfo info = commonData()->surahs()[0];
    info.revelationPlaceEn = "madinah";
    SurahHeaderBanner banner(info, 7, pageStyle(QStringLiteral("en")));
    EXPECT_EQ(banner.place(), QStringLiteral("Medinan"));
}

TEST(SurahHeaderBanner, PartsInTheRatioThreeFourThreeFromTheStart)
{
    const SurahInfo &info = commonData()->surahs()[1];
    for (const char *language : {"en", "ar"}) {
        SurahHeaderBanner banner(info, 286, pageStyle(QString::fromLatin1(language)));
        // The parts have no useful widths until the banner is shown and laid out.
        showAt(banner, {700, 96});
        const QWidget *order = banner.findChild<QWidget *>(QStringLiteral("surah-order-2"));
        const QWidget *title = banner.findChild<QWidget *>(QStringLiteral("surah-title-2"));
        const QWidget *count = banner.findChild<QWidget *>(QStringLiteral("surah-ayah-count-2"));
        // The third part is measured through the parent of the count label, since the label itself
        // need not fill its part.
        const QWidget *end = count->parentWidget();
        // For widths of 180, 240 and 180 the ratios are 240 / 180 = 1.33 and 180 / 180 = 1. The
        // tolerance leaves room for rounding to whole pixels.
        EXPECT_NEAR(static_cast<double>(title->width()) / order->width(), 4.0 / 3.0, 0.05);
        EXPECT_NEAR(static_cast<double>(end->width()) / order->width(), 1.0, 0.05);
        // The order medallion at the start: left in English, right in Arabic.
        if (QString::fromLatin1(language) == QStringLiteral("ar")) {
            EXPECT_GT(order->x(), title->x());
        } else {
            EXPECT_LT(order->x(), title->x());
        }
    }
}

TEST(SurahHeaderBanner, BannerCountsTheAyahsOfTheWholeSurah)
{
    // A unit that holds only the start of al-Baqara still shows 286 ayahs.
    QuranTextColumn column(hafsUnit({1, 7}, {2, 5}), *commonData(), pageStyle(), true);
    auto *banner = column.findChild<SurahHeaderBanner *>(QStringLiteral("surah-header-2"));
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->accessibleName().contains(QStringLiteral("Ayahs: 286")));
}

TEST(SurahHeaderBanner, AccentIsThePrimaryMixedTowardsTheTertiary)
{
    QuranPageColors colors = QuranPageColors::light();
    EXPECT_EQ(colors.accent(), mixColors(colors.primary, colors.tertiary, 0.35));
    // A default-constructed QColor is invalid and stands for a theme without a tertiary colour;
    // the secondary then takes its place in the mix, with the same share.
    colors.tertiary = QColor();
    EXPECT_EQ(colors.accent(), mixColors(colors.primary, colors.secondary, 0.35));
}

// A unit's two ends with the expected label texts in reading order and the sentence for screen
// readers. The second surah name is present only when the surah changes: 2:142 to 2:176 gives four
// pieces, 1:5 to 2:5 gives five.
struct RangeCase {
    AyahRef start;
    AyahRef end;
    const char *language;
    NumeralSystem numerals;
    QStringList pieces;
    const char *spoken;
};

TEST(UnitRangeLabel, NamesTheFirstAndLastAyah)
{
    const RangeCase cases[] = {
        {{1, 1}, {1, 7}, "ar", NumeralSystem::arabic, {"الفاتحة", "1:1", "—", "1:7"}, "الفاتحة 1:1 — 1:7"},
        {{1, 5}, {2, 5}, "en", NumeralSystem::arabic,
         {"Al-Fatihah (The Opening)", "1:5", "—", "Al-Baqarah (The Cow)", "2:5"},
         "Al-Fatihah (The Opening) 1:5 — Al-Baqarah (The Cow) 2:5"},
        {{2, 142}, {2, 176}, "ar", NumeralSystem::indian, {"البقرة", "٢:١٤٢", "—", "٢:١٧٦"}, "البقرة ٢:١٤٢ — ٢:١٧٦"},
        {{2, 255}, {3, 1}, "fr", NumeralSystem::indian, {"Al-Baqarah (The Cow)", "٢:٢٥٥", "—", "Ali 'Imran (The Family of Imraan)", "٣:١"},
         "Al-Baqarah (The Cow) ٢:٢٥٥ — Ali 'Imran (The Family of Imraan) ٣:١"},
    };
    for (const RangeCase &c : cases) {
        SCOPED_TRACE(c.spoken);
        const QuranPageStyle style = pageStyle(QString::fromLatin1(c.language), c.numerals);
        UnitRangeLabel label(c.start, c.end, commonData()->surahs(), style);
        EXPECT_EQ(label.pieces(), c.pieces);
        EXPECT_EQ(label.accessibleName(), QString::fromUtf8(c.spoken));
        // The label as a whole follows the language, while a reference keeps its own direction, so
        // that surah and ayah do not trade places around the colon.
        EXPECT_EQ(label.layoutDirection(), style.direction());
        // References read left to right in every language.
        EXPECT_EQ(label.findChild<QLabel *>(QStringLiteral("reader-unit-range-start"))->layoutDirection(),
                  Qt::LeftToRight);
    }
}

TEST(UnitRangeLabel, ReadsRightToLeftInArabic)
{
    // The range crosses from surah 1 to surah 2, so the label has an end name and all five parts
    // can be compared.
    UnitRangeLabel label({1, 5}, {2, 5}, commonData()->surahs(), pageStyle(QStringLiteral("ar")));
    showAt(label, {600, 40});
    const auto x = [&](const char *name) { return label.findChild<QLabel *>(QLatin1String(name))->x(); };
    EXPECT_GT(x("reader-unit-range-start-name"), x("reader-unit-range-start"));
    EXPECT_GT(x("reader-unit-range-start"), x("reader-unit-range-dash"));
    EXPECT_GT(x("reader-unit-range-dash"), x("reader-unit-range-end-name"));
    EXPECT_GT(x("reader-unit-range-end-name"), x("reader-unit-range-end"));
}

TEST(PrayerFocus, PromptAfterEachRakah)
{
    // n rakahs are done out of m. The end of the night wins over the other rules: 8 of 8 and 1 of
    // 1 are both complete. Before that, a multiple of four brings a rest (12 of 20), another even
    // number a taslim (10 of 20), and an odd number a call to stand.
    const struct {
        int n;
        int m;
        const char *key;
    } cases[] = {
        {1, 8, "prayerStandForNextRakah"}, {2, 8, "prayerTaslim"},       {3, 8, "prayerStandForNextRakah"},
        {4, 8, "prayerTaslimAndRest"},     {6, 8, "prayerTaslim"},       {8, 8, "prayerNightComplete"},
        {4, 4, "prayerNightComplete"},     {10, 20, "prayerTaslim"},     {12, 20, "prayerTaslimAndRest"},
        {1, 1, "prayerNightComplete"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(prayerPromptKey(c.n, c.m), QLatin1String(c.key)) << c.n << " of " << c.m;
}

// Input that meets every condition for the rakah bands: focus mode, a prayer plan, its last level
// and a number of rakahs. Tests take this and spoil one condition at a time. The ayahs stay the
// same whatever the index, so the bands depend on unitIndex and rakahs alone.
QuranPageInput prayerInput(int unitIndex, int rakahs = 8)
{
    QuranPageInput input = pageInput(hafsUnit({2, 30}, {2, 33}));
    input.unitIndex = unitIndex;
    input.unitCount = 232;
    input.focusMode = true;
    input.plan = QuranPagePlan{.type = PlanType::prayer, .sessionsPerDay = rakahs, .showsLastLevel = true};
    return input;
}

// Gives a marker text when the label does not exist, so a failed comparison tells a missing label
// from an empty one. The text is returned by value and outlives the page, which lets callers pass
// a temporary page.
QString labelText(const QWidget &page, const char *name)
{
    const auto *label = page.findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<none>");
}

TEST(PrayerFocus, RakahCounterAndPromptInFocusMode)
{
    // The index counts units through the whole plan, and the rakah is its place within the night:
    // 3 % 8 + 1 = 4, while 8 % 8 + 1 = 1 starts the next night. The prompt follows from that
    // rakah, so index 3 gives the one for 4 of 8.
    const struct {
        int index;
        const char *rakah;
        const char *prompt;
    } cases[] = {
        {3, "Rakah 4 of 8", "Taslim and rest"},
        {7, "Rakah 8 of 8", "Tonight’s prayer is complete. We meet tomorrow, God willing."},
        {8, "Rakah 1 of 8", "Stand for the next rakah"},
        {9, "Rakah 2 of 8", "Taslim"},
    };
    for (const auto &c : cases) {
        auto page = makePage(prayerInput(c.index));
        EXPECT_EQ(labelText(*page, "reader-prayer-rakah"), QString::fromUtf8(c.rakah)) << c.index;
        EXPECT_EQ(labelText(*page, "reader-prayer-prompt"), QString::fromUtf8(c.prompt)) << c.index;
    }
    auto arabic = makePage(prayerInput(3), pageStyle(QStringLiteral("ar"), NumeralSystem::indian));
    EXPECT_EQ(labelText(*arabic, "reader-prayer-rakah"), QStringLiteral("الركعة ٤ من ٨"));
    EXPECT_EQ(labelText(*arabic, "reader-prayer-prompt"), QStringLiteral("تسليم وترويحة"));
}

TEST(PrayerFocus, NoBandsOutsideAPrayerPlanInFocusModeAtItsLastLevel)
{
    // Each input below is a separate copy that differs from the working one in a single condition,
    // so a failure points to the condition that was not respected.
    QuranPageInput notFocused = prayerInput(3);
    notFocused.focusMode = false;
    QuranPageInput upperLevel = prayerInput(3);
    upperLevel.plan->showsLastLevel = false;
    QuranPageInput khatma = prayerInput(3);
    khatma.plan->type = PlanType::khatma;
    QuranPageInput noPlan = prayerInput(3);
    noPlan.plan.reset();
    // A stored plan without rakahs has nothing to count.
    QuranPageInput noRakahs = prayerInput(3, 0);
    for (const QuranPageInput &input : {notFocused, upperLevel, khatma, noPlan, noRakahs}) {
        // The calculation and the widget are both checked: an empty result here must also mean
        // that neither label is created, not merely that it is hidden or blank.
        EXPECT_FALSE(prayerRakahFor(input).has_value());
        auto page = makePage(input);
        EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("reader-prayer-rakah")), nullptr);
        EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("reader-prayer-prompt")), nullptr);
    }
}

TEST(QuranPageWidget, HeaderShowsThePageExceptInMushafPages)
{
    QuranPageInput input = pageInput(hafsUnit({2, 6}, {2, 16}));
    input.displayMode = ReaderDisplayMode::traditional;
    input.granularity = ReaderGranularity::eighthHizb;
    EXPECT_EQ(labelText(*makePage(input), "reader-unit-page"), QStringLiteral("Page 3"));
    EXPECT_EQ(labelText(*makePage(input, pageStyle(QStringLiteral("ar"), NumeralSystem::indian)), "reader-unit-page"),
              QStringLiteral("الصفحة ٣"));

    // Leaving out the page label must not take the rest of the header with it: the slot for the
    // position selector still has to be there.
    auto mushaf = makePage(pageInput(mushafPage(3)));
    EXPECT_EQ(mushaf->findChild<QLabel *>(QStringLiteral("reader-unit-page")), nullptr);
    ASSERT_NE(mushaf->positionSelectorSlot(), nullptr);
    EXPECT_EQ(mushaf->positionSelectorSlot()->objectName(), QStringLiteral("reader-position-slot"));
}

TEST(QuranPageWidget, CheckMarkForAUnitCompletedInThePlan)
{
    QuranPageInput input = pageInput(mushafPage(3));
    // Having a plan is not enough for the check mark. The first page has one with unitCompleted
    // left at its default, and the second differs in that flag alone.
    input.plan = QuranPagePlan{.type = PlanType::khatma, .sessionsPerDay = 1, .showsLastLevel = true};
    EXPECT_EQ(makePage(input)->findChild<QWidget *>(QStringLiteral("reader-unit-completed")), nullptr);
    input.plan->unitCompleted = true;
    EXPECT_NE(makePage(input)->findChild<QWidget *>(QStringLiteral("reader-unit-completed")), nullptr);
}

TEST(QuranPageWidget, FocusModeShowsOnlyTheText)
{
    QuranPageInput input = pageInput(hafsUnit({2, 6}, {2, 16}));
    input.displayMode = ReaderDisplayMode::surah;
    for (bool focus : {false, true}) {
        input.focusMode = focus;
        auto page = makePage(input);
        // Comparing presence with !focus tests both directions in one line: the part must exist in
        // normal mode and be absent, not just hidden, in focus mode.
        EXPECT_EQ(page->findChild<QWidget *>(QStringLiteral("reader-unit-header")) != nullptr, !focus);
        EXPECT_EQ(page->findChild<QWidget *>(QStringLiteral("reader-unit-range")) != nullptr, !focus);
        EXPECT_EQ(page->positionSelectorSlot() != nullptr, !focus);
        ASSERT_NE(page->textArea(), nullptr);
        // The name is built from the first and last ayah of the unit and is the same in both
        // modes.
        EXPECT_EQ(page->textArea()->objectName(), QStringLiteral("reader-unit-2:6-2:16"));
    }
}

TEST(QuranPageWidget, TextIsAtMostEightHundredTwentyWideAndCentred)
{
    // The window is much wider than the text may be, so the limit really takes effect and leaves
    // margins to compare.
    auto page = makePage(pageInput(mushafPage(50)), pageStyle(), {1400, 900});
    QuranTextColumn *column = page->textColumn();
    const int viewport = page->textArea()->viewport()->width();
    for (QWidget *piece : column->pieces()) {
        EXPECT_LE(piece->width(), QuranTextColumn::kMaximumWidth);
        const int left = piece->x();
        // QRect::right() is the last column inside the rectangle, hence the extra 1. For a piece
        // 800 wide at x = 300 in a column of 1400, right() is 1099 and the margin 1400 - 1099 - 1
        // = 300. The check below allows 2 px, because an odd remainder cannot be halved evenly.
        const int right = column->width() - piece->geometry().right() - 1;
        EXPECT_NEAR(left, right, 2);
        EXPECT_LT(piece->width(), viewport);
    }
}

TEST(QuranPageWidget, TextScrollsVertically)
{
    auto page = makePage(pageInput(hafsUnit({2, 142}, {2, 176})), pageStyle(), {800, 600});
    QScrollArea *area = page->textArea();
    // A maximum above 0 means that the text is taller than the window, without which the wheel
    // check below would have nothing to scroll. The horizontal maximum of 0 shows that the text
    // wraps to the width.
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0);
    // The wheel over the text scrolls the page.
    AyahRunView *run = page->textColumn()->runs().front();
    const QPoint inside = run->viewport()->rect().center();
    // An angle delta of -120 is one wheel notch downwards. It is sent to the run's own viewport,
    // because the run is a scrollable view itself and could swallow the event instead of letting
    // the page move.
    QWheelEvent wheel(inside, run->viewport()->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(run->viewport(), &wheel);
    EXPECT_GT(area->verticalScrollBar()->value(), 0);
}

TEST(QuranPageWidget, BecomingCurrentScrollsBackToTheTop)
{
    auto page = makePage(pageInput(hafsUnit({2, 142}, {2, 176})), pageStyle(), {800, 600});
    QScrollBar *bar = page->textArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    // The page is made not current first, so that the next call is a real change; leaving must not
    // move the text.
    page->setCurrent(false);
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
    // The scroll is deferred: the position is still at the bottom right after the call and reaches
    // 0 once events are processed. Code that reads the position straight after setCurrent(true)
    // sees the old value.
    page->setCurrent(true);
    EXPECT_EQ(bar->value(), bar->maximum()) << "not before the next frame";
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
    // Only on a change to current.
    bar->setValue(bar->maximum());
    page->setCurrent(true);
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST(QuranPageWidget, EveryPressOnTheTextIsReportedOnce)
{
    // This unit crosses into surah 2, so the page has a banner to press as well as runs. The last
    // run is the one below that banner.
    auto page = makePage(pageInput(hafsUnit({1, 7}, {2, 5})), pageStyle(), {800, 700});
    QSignalSpy spy(page.get(), &QuranPageWidget::textPointerPressed);
    AyahRunView *run = page->textColumn()->runs().back();
    QTest::mousePress(run->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 20));
    QTest::mouseRelease(run->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 20));
    ASSERT_EQ(spy.count(), 1);
    // The signal carries the position in global coordinates, so a receiver need not know which
    // child was pressed. The release before the count shows that letting go is not reported.
    EXPECT_EQ(spy.at(0).at(0).toPointF(), QPointF(run->viewport()->mapToGlobal(QPoint(40, 20))));

    // A press the banner leaves unhandled travels to its parents: still once.
    auto *title = page->findChild<QWidget *>(QStringLiteral("surah-title-2"));
    QTest::mousePress(title, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseRelease(title, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(spy.count(), 2);
    // The margin around the card belongs to the text area too.
    QTest::mousePress(page->textArea()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_EQ(spy.count(), 3);
}

TEST(QuranPageWidget, TextCanBeSelectedButNotEdited)
{
    auto page = makePage(pageInput(hafsUnit({2, 1}, {2, 5})), pageStyle(), {800, 700});
    AyahRunView *run = page->textColumn()->runs().front();
    EXPECT_TRUE(run->isReadOnly());
    EXPECT_TRUE(run->textInteractionFlags() & Qt::TextSelectableByMouse);
    QWidget *viewport = run->viewport();
    const int y = 25;
    // Right-to-left text starts at the right edge, so the drag begins 5 px from there and moves
    // left to the middle, across the words of one line.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(viewport->width() - 5, y));
    QTest::mouseMove(viewport, QPoint(viewport->width() / 2, y));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(viewport->width() / 2, y));
    EXPECT_TRUE(run->textCursor().hasSelection());
    const QString before = run->document()->toRawText();
    // Typing with a selection active is the hardest case: in an editable view the first key would
    // replace the selected text.
    QTest::keyClicks(run, QStringLiteral("abc"));
    EXPECT_EQ(run->document()->toRawText(), before);
}

TEST(QuranPageWidget, EveryNumberInTheUsersDigits)
{
    const QRegularExpression westernDigit(QStringLiteral("[0-9]"));
    // The two inputs bring different numbers: this one has a banner, the unit range, the page
    // header and many markers, while the prayer input adds the rakah counter.
    QuranPageInput input = pageInput(hafsUnit({1, 5}, {2, 12}));
    input.displayMode = ReaderDisplayMode::tadabbur;
    input.granularity = ReaderGranularity::eighthHizb;
    QuranPageInput prayer = prayerInput(9);
    for (const QuranPageInput &page : {input, prayer}) {
        auto widget = makePage(page, pageStyle(QStringLiteral("ar"), NumeralSystem::indian));
        QStringList texts;
        for (const QLabel *label : widget->findChildren<QLabel *>())
            texts << label->text();
        // Accessible names are read aloud and never drawn, so a Western digit there would not be
        // noticed on screen. Object names are left out on purpose of the check, since they do
        // contain Western digits.
        for (const QWidget *child : widget->findChildren<QWidget *>())
            texts << child->accessibleName();
        for (const SurahHeaderBanner *banner : widget->findChildren<SurahHeaderBanner *>())
            texts << banner->title() << banner->place();
        for (const AyahRunView *run : widget->textColumn()->runs()) {
            for (const auto &marker : run->markers())
                texts << marker.text;
        }
        // Makes sure that texts were collected at all; with an empty list the loop below would
        // pass without checking anything.
        EXPECT_GT(texts.size(), 5);
        for (const QString &text : texts)
            EXPECT_FALSE(text.contains(westernDigit)) << text.toStdString();
    }
}

TEST(QuranPageFonts, FamiliesRegisteredByTheContentService)
{
    const QString assets = QString::fromStdString((test::sourceDir() / "assets").string());
    QuranAssetService content(std::make_shared<FolderAssetBundle>(assets), std::make_shared<ApplicationFontLoader>());
    // Registration is asynchronous, so the test waits for the family name it gives. Both fonts are
    // registered before the page fonts are requested from the same service.
    const QString hafs =
        waitForTask(content.registerBundledFont(QStringLiteral("UthmanicHafs"), QStringLiteral("fonts/hafs.18.ttf")));
    const QString markers =
        waitForTask(content.registerBundledFont(QStringLiteral("UthmanTN"), QStringLiteral("fonts/AmiriQuran.ttf")));
    const QuranPageFonts fonts = QuranPageFonts::forRiwaya(content, QStringLiteral("hafs"), {QStringLiteral("Roboto")});
    EXPECT_EQ(fonts.text, hafs);
    EXPECT_EQ(fonts.marker, markers);
    EXPECT_EQ(fonts.text, pageFonts().text); // Qt knows the file by its own family name
    // The interface families are passed through unchanged; they do not come from the content
    // service.
    EXPECT_EQ(fonts.interface, QStringList{QStringLiteral("Roboto")});
}

} // namespace
} // namespace nivora
