// The plan settings editor: coupled weights and minimums, slider ranges,
// the tolerance text in both numeral systems, and values outside a slider's
// range kept until that slider moves.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "screen_fixture.h"
#include "support/qt/qt_printers.h"
#include "ui/builder/plan_settings_editor.h"

using namespace nivora;
using namespace nivora::test;

namespace {

TEST(PlanSettingsValues, CoupledFieldsAndSliderPositions)
{
    const PlanSettings defaults;
    const PlanSettings weighted = withQuantityWeight(defaults, 0.3);
    EXPECT_DOUBLE_EQ(weighted.quantityWeight, 0.3);
    EXPECT_NEAR(weighted.semanticWeight, 0.7, 1e-12);

    struct Case {
        const char *what;
        double preferred, minimum;
        bool setPreferred;
        double value;
        double expectedPreferred, expectedMinimum;
    };
    // The minimum may not exceed the preferred minimum. The value being set wins and the other is
    // dragged along when the order would break: from 0.1 and 0.01, a minimum of 0.5 lifts both to
    // 0.5, while 0.05 still fits under 0.1 and moves nothing else.
    const Case cases[] = {
        {"emergency above preferred raises it", 0.1, 0.01, false, 0.5, 0.5, 0.5},
        {"emergency below preferred leaves it", 0.1, 0.01, false, 0.05, 0.1, 0.05},
        {"preferred below emergency lowers it", 0.1, 0.1, true, 0.05, 0.05, 0.05},
        {"preferred above emergency leaves it", 0.1, 0.01, true, 0.4, 0.4, 0.01},
    };
    for (const Case &c : cases) {
        // Designated initializers have to follow the order in which the fields are declared, so
        // the preferred ratio stands first here.
        const PlanSettings start =
            defaults.copyWith({.preferredMinimumQuantityRatio = c.preferred, .minimumQuantityRatio = c.minimum});
        const PlanSettings result =
            c.setPreferred ? withPreferredMinimumQuantity(start, c.value) : withMinimumQuantity(start, c.value);
        EXPECT_DOUBLE_EQ(result.preferredMinimumQuantityRatio, c.expectedPreferred) << c.what;
        EXPECT_DOUBLE_EQ(result.minimumQuantityRatio, c.expectedMinimum) << c.what;
    }

    // Twenty steps over 0 to 1 make a step of 0.05, so 0.3 sits at position 6. Values outside the
    // range are clamped to its ends: 1.5 gives 20 and -0.2 gives 0.
    const SliderRange unit{0.0, 1.0, 20};
    EXPECT_EQ(unit.positionOf(1.5), 20);
    EXPECT_EQ(unit.positionOf(-0.2), 0);
    EXPECT_EQ(unit.positionOf(0.3), 6);
    EXPECT_DOUBLE_EQ(unit.valueAt(20), 1.0);
    // A range that does not start at 0 adds its lower end back: the step is 9 / 90 = 0.1, and
    // position 5 is 1.0 + 0.5 = 1.5.
    const SliderRange maximum{1.0, 10.0, 90};
    EXPECT_EQ(maximum.positionOf(10.0), 90);
    EXPECT_NEAR(maximum.valueAt(5), 1.5, 1e-12);
    // The step is 0.99 / 99 = 0.01, so 0.1 lies (0.1 - 0.01) / 0.01 = 9 steps up. Such a quotient
    // can come out just under the whole number in floating point, which is why a position needs
    // rounding and not truncation.
    const SliderRange minimum{0.01, 1.0, 99};
    EXPECT_EQ(minimum.positionOf(0.1), 9);
}

// The parser returns no list when nothing usable is left, which is different from an empty list:
// the caller then leaves the settings as they are.
TEST(PlanSettingsValues, ToleranceText)
{
    struct Case {
        const char *what;
        QString text;
        std::optional<std::vector<double>> expected;
    };
    // The upper bound of 1000 is itself accepted. The last text holds 71 ones, of which the first
    // 64 are kept, so repeated values are not merged either.
    const Case cases[] = {
        {"pieces that do not read and values not above 0 are dropped", QStringLiteral("0.3, abc, -1, 2"),
         std::vector<double>{0.3, 2.0}},
        {"letters only change nothing", QStringLiteral("abc, def"), std::nullopt},
        {"zero only changes nothing", QStringLiteral("0, 0.0"), std::nullopt},
        {"typed order is kept", QStringLiteral(" 5 ,1,  0.25"), std::vector<double>{5.0, 1.0, 0.25}},
        {"Arabic-Indic digits are read", QStringLiteral("٠.٥, ١٠"), std::vector<double>{0.5, 10.0}},
        {"Extended Arabic-Indic digits are read", QStringLiteral("۲.۵"), std::vector<double>{2.5}},
        // The settings refuse these, so the field never hands them on.
        {"a tolerance above 1000 is dropped", QStringLiteral("0.5, 1000, 1000.5, 1e9"),
         std::vector<double>{0.5, 1000.0}},
        {"past 64 values the rest is dropped", QStringLiteral("1,").repeated(70) + QStringLiteral("1"),
         std::vector<double>(64, 1.0)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseTolerances(c.text), c.expected) << c.what;

    const PlanSettings defaults;
    // At least one decimal is written, so 1 appears as 1.0, while 0.25 keeps both of its digits.
    // Between the two numeral systems just the digits change; the point and the comma stay the
    // same.
    EXPECT_EQ(formatTolerances(defaults.tolerances, AppNumerals(NumeralSystem::arabic)),
              QStringLiteral("0.2, 0.25, 0.3, 0.35, 0.4, 0.5, 1.0, 2.0, 5.0, 10.0"));
    EXPECT_EQ(formatTolerances(defaults.tolerances, AppNumerals(NumeralSystem::indian)),
              QStringLiteral("٠.٢, ٠.٢٥, ٠.٣, ٠.٣٥, ٠.٤, ٠.٥, ١.٠, ٢.٠, ٥.٠, ١٠.٠"));
}

// Plays the owner of an editor: make() builds and shows it, every emitted value is recorded in
// `changes` and handed back, and the tests then compare the record with what the widgets display.
class SettingsEditorWidget : public testing::Test {
protected:
    void SetUp() override { useInterfaceFonts(); }

    void make(const PlanSettings &settings, NumeralSystem numerals = NumeralSystem::arabic)
    {
        editor = std::make_unique<SettingsEditor>(settings, AppStrings::forLocale(u"en"), AppNumerals(numerals));
        editor->resize(600, 900);
        editor->show();
        // Qt gives a widget the keyboard focus when its window is the active one, so the
        // setFocus() calls in the tests depend on this.
        QApplication::setActiveWindow(editor.get());
        // The owner keeps each new value and hands it back.
        QObject::connect(editor.get(), &SettingsEditor::settingsChanged, editor.get(),
                         [this](const PlanSettings &settings) {
                             // This runs while the editor is still emitting. If setSettings()
                             // emitted the signal in turn, the two would call each other without
                             // end.
                             changes.push_back(settings);
                             editor->setSettings(settings);
                         });
        // The expert options start collapsed, and a hidden widget cannot take the focus until it
        // is shown.
        QTest::mouseClick(child<QToolButton>(editor.get(), QStringLiteral("expert-options-toggle")),
                          Qt::LeftButton);
    }
    // Without a recorded change this yields the default settings, so an expectation that matches a
    // default would pass even if nothing was emitted. Check `changes` first where that matters.
    PlanSettings last() const { return changes.empty() ? PlanSettings{} : changes.back(); }
    QString line(const QString &name) const { return child<QLabel>(editor.get(), name)->text(); }

    std::unique_ptr<SettingsEditor> editor;
    std::vector<PlanSettings> changes;
};

TEST_F(SettingsEditorWidget, ExpertOptionsStartCollapsed)
{
    // Builds its own editor because make() already opens the expert options. The slider can be
    // looked up all the same, since findChild() also returns hidden widgets.
    SettingsEditor fresh(PlanSettings{}, AppStrings::forLocale(u"en"), AppNumerals());
    fresh.show();
    EXPECT_FALSE(fresh.expertOptionsOpen());
    EXPECT_FALSE(child<QWidget>(&fresh, QStringLiteral("expert-options"))->isVisible());
    EXPECT_EQ(child<QSlider>(&fresh, QStringLiteral("slider-quantityWeight"))->accessibleName(),
              QStringLiteral("Quantity weight"));
}

TEST_F(SettingsEditorWidget, QuantityWeightSliderMovesTheSemanticWeight)
{
    make(PlanSettings{});
    auto *slider = child<QSlider>(editor.get(), QStringLiteral("slider-quantityWeight"));
    // The default weight of 0.05 is position 1. Five steps to the right reach position 6, which is
    // 6 × 0.05 = 0.30.
    EXPECT_EQ(slider->value(), 1);
    slider->setFocus();
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(slider, Qt::Key_Right);
    ASSERT_FALSE(changes.empty());
    EXPECT_NEAR(last().quantityWeight, 0.3, 1e-12);
    EXPECT_NEAR(last().semanticWeight, 0.7, 1e-12);
    EXPECT_EQ(line(QStringLiteral("semantic-weight")), QStringLiteral("Semantic weight: 0.70"));
    EXPECT_EQ(line(QStringLiteral("slider-quantityWeight-value")), QStringLiteral("Quantity weight: 0.30"));
}

TEST_F(SettingsEditorWidget, MinimumSlidersMoveEachOther)
{
    // Both start at 0.1, position 9 on the scale from 0.01 in steps of 0.01. Five steps left bring
    // the preferred one to position 4, or 0.05, and push the other down with it.
    make(PlanSettings{}.copyWith({.preferredMinimumQuantityRatio = 0.1, .minimumQuantityRatio = 0.1}));
    auto *preferred = child<QSlider>(editor.get(), QStringLiteral("slider-preferredMinimumQuantity"));
    preferred->setFocus();
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(preferred, Qt::Key_Left);
    EXPECT_NEAR(last().preferredMinimumQuantityRatio, 0.05, 1e-9);
    EXPECT_NEAR(last().minimumQuantityRatio, 0.05, 1e-9);
    auto *emergency = child<QSlider>(editor.get(), QStringLiteral("slider-absoluteMinimumQuantity"));
    // This slider was not touched; it moved because the new settings were handed back to the
    // editor.
    EXPECT_EQ(emergency->value(), 4);
    emergency->setFocus();
    // End jumps to the last position, 99, which is 1.0. The preferred minimum must rise too, and
    // its slider follows to 99.
    QTest::keyClick(emergency, Qt::Key_End);
    EXPECT_NEAR(last().minimumQuantityRatio, 1.0, 1e-9);
    EXPECT_NEAR(last().preferredMinimumQuantityRatio, 1.0, 1e-9);
    EXPECT_EQ(preferred->value(), 99);
}

TEST_F(SettingsEditorWidget, ValueOutsideTheRangeIsKeptUntilItsSliderMoves)
{
    make(PlanSettings{}.copyWith({.frontLoadedDeviationWeight = 1.5}));
    auto *front = child<QSlider>(editor.get(), QStringLiteral("slider-frontWeight"));
    // The handle rests at the top of its range while the label shows the real value, 1.50.
    EXPECT_EQ(front->value(), 20);
    EXPECT_EQ(line(QStringLiteral("slider-frontWeight-value")), QStringLiteral("Front-loaded deviation weight: 1.50"));

    auto *weak = child<QSlider>(editor.get(), QStringLiteral("slider-weakThreshold"));
    weak->setFocus();
    QTest::keyClick(weak, Qt::Key_Left);
    // Moving another slider must pass on the stored 1.5. Settings rebuilt from the slider
    // positions would silently turn it into 1.0.
    EXPECT_DOUBLE_EQ(last().frontLoadedDeviationWeight, 1.5);
    EXPECT_NEAR(last().weakBoundaryThreshold, 0.6, 1e-9);

    front->setFocus();
    // The step is counted from the handle, not from the stored value: position 20 goes to 19, so
    // 1.5 becomes 0.95 and not 1.45.
    QTest::keyClick(front, Qt::Key_Left);
    EXPECT_NEAR(last().frontLoadedDeviationWeight, 0.95, 1e-9);
}

TEST_F(SettingsEditorWidget, TypedTolerancesReplaceTheListInTypedOrder)
{
    make(PlanSettings{});
    auto *field = child<QLineEdit>(editor.get(), QStringLiteral("tolerances"));
    EXPECT_EQ(field->text(), QStringLiteral("0.2, 0.25, 0.3, 0.35, 0.4, 0.5, 1.0, 2.0, 5.0, 10.0"));
    field->setFocus();
    // The parsed list comes back through setSettings(). Reformatting the field at that point would
    // replace the typed text with "0.3, 2.0" while the user is still editing.
    typeOver(field, QStringLiteral("0.3, abc, -1, 2"));
    EXPECT_EQ(last().tolerances, (std::vector<double>{0.3, 2.0}));
    // The field keeps what was typed while the list is its own.
    EXPECT_EQ(field->text(), QStringLiteral("0.3, abc, -1, 2"));

    // Emptied so that the next check speaks for the new typing alone. last() would now return the
    // defaults, hence the look at the editor's own settings below.
    changes.clear();
    typeOver(field, QStringLiteral("abc"));
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(editor->settings().tolerances, (std::vector<double>{0.3, 2.0}));

    // A list from outside gives the field fresh text.
    editor->setSettings(PlanSettings{});
    EXPECT_EQ(field->text(), QStringLiteral("0.2, 0.25, 0.3, 0.35, 0.4, 0.5, 1.0, 2.0, 5.0, 10.0"));
}

TEST_F(SettingsEditorWidget, ArabicIndicTolerancesAreShownAndRead)
{
    make(PlanSettings{}, NumeralSystem::indian);
    auto *field = child<QLineEdit>(editor.get(), QStringLiteral("tolerances"));
    EXPECT_TRUE(field->text().startsWith(QStringLiteral("٠.٢, ٠.٢٥, ")));
    EXPECT_EQ(line(QStringLiteral("semantic-weight")), QStringLiteral("Semantic weight: ٠.٩٥"));
    field->setFocus();
    // One text may mix both kinds of digits: ٠.٥ and the ASCII 3 are read into the same list.
    typeOver(field, QStringLiteral("٠.٥, 3"));
    EXPECT_EQ(last().tolerances, (std::vector<double>{0.5, 3.0}));
    // Typed ASCII digits are shown in the user's numerals.
    EXPECT_EQ(field->text(), QStringLiteral("٠.٥, ٣"));

    // A change of localization rewrites the field from the list, so the typed 3 becomes 3.0. The
    // field is looked up again, so the check does not rely on the old widget surviving the change.
    editor->setLocalization(AppStrings::forLocale(u"en"), AppNumerals(NumeralSystem::arabic));
    EXPECT_EQ(child<QLineEdit>(editor.get(), QStringLiteral("tolerances"))->text(), QStringLiteral("0.5, 3.0"));
}

TEST_F(SettingsEditorWidget, ChoicesAndSwitchesEditTheirFields)
{
    make(PlanSettings{});
    auto *metric = child<QComboBox>(editor.get(), QStringLiteral("quantity-metric"));
    EXPECT_EQ(metric->itemText(1), QStringLiteral("Grammatical words"));
    metric->setFocus();
    QTest::keyClick(metric, Qt::Key_Down);
    EXPECT_EQ(last().quantityMetric, QuantityMetric::words);
    auto *forbid = child<QCheckBox>(editor.get(), QStringLiteral("forbid-blocked"));
    forbid->setFocus();
    QTest::keyClick(forbid, Qt::Key_Space);
    EXPECT_FALSE(last().forbidBlockedBoundaries);
    // The check box edits the settings that already hold the chosen metric, so the second change
    // must not undo the first.
    EXPECT_EQ(last().quantityMetric, QuantityMetric::words);
}

} // namespace
