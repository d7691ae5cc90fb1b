/*
 * Builds a form of combo boxes, check boxes, sliders and one text field around a single settings
 * value and keeps the two in step. A user edit runs a control's slot, which derives a new value
 * from m_settings and passes it to emitChange(); that stores it, refreshes the controls through
 * syncControls() and then signals the owner. The m_syncing flag silences the slots while code
 * moves the controls, so a refresh does not come back as an edit. A change of language or numerals
 * discards the widgets and builds them again from m_settings and the remembered open state.
 */
#include "ui/builder/plan_settings_editor.h"
#include "ui/theme/app_theme.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "l10n/numeral_text_input_formatter.h"
#include "ui/widgets/accessible_roles.h"

namespace nivora {

namespace {

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text is forced because QLabel otherwise guesses the format and would render markup
    // found in a string.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font = AppTheme::scaled(font, 1.15);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Copies the settings, strings and numerals, so the caller's objects need not outlive the form.
SettingsEditor::SettingsEditor(const PlanSettings &settings, const AppStrings &strings, const AppNumerals &numerals,
                               QWidget *parent)
    : QWidget(parent), m_settings(settings), m_strings(strings), m_numerals(numerals)
{
    setObjectName(QStringLiteral("settings-editor"));
    // This outer layout is made once and survives rebuilds; build() reaches it through layout()
    // and needs it to exist by then.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    build();
}

QString SettingsEditor::text(const QString &key) const { return m_numerals.format(m_strings.t(key)); }

void SettingsEditor::setLocalization(const AppStrings &strings, const AppNumerals &numerals)
{
    // Nothing is rebuilt when both the language and the numeral system are unchanged, which keeps
    // focus and half-typed tolerance text.
    if (strings.languageCode() == m_strings.languageCode() && numerals.system() == m_numerals.system())
        return;
    m_strings = strings;
    m_numerals = numerals;
    build();
}

bool SettingsEditor::expertOptionsOpen() const { return m_expertOpen; }

// Reached from the toggle's own signal, from callers and from the end of build(). The state is
// stored first, so it outlives the widgets and can be applied to the next set.
void SettingsEditor::setExpertOptionsOpen(bool open)
{
    m_expertOpen = open;
    if (m_expertBody)
        m_expertBody->setVisible(open);
    if (m_expertToggle) {
        // Without the blocker, setChecked() would emit toggled(), whose slot calls this method
        // again.
        const QSignalBlocker blocker(m_expertToggle);
        m_expertToggle->setChecked(open);
        // The closed arrow points the way the text runs: right in a left-to-right layout, left in
        // a right-to-left one.
        m_expertToggle->setArrowType(open ? Qt::DownArrow : (layoutDirection() == Qt::RightToLeft ? Qt::LeftArrow
                                                                                                 : Qt::RightArrow));
    }
}

void SettingsEditor::setSettings(const PlanSettings &settings)
{
    // The typed text counts as current only while the incoming list equals the one parsed from it.
    // Once another list arrives the mark is dropped, which lets resetTolerancesText() overwrite
    // the field.
    if (m_tolerancesFromField && *m_tolerancesFromField != settings.tolerances)
        m_tolerancesFromField.reset();
    m_settings = settings;
    syncControls();
}

// The common end of the edit slots. It does nothing while m_syncing is set, because the change
// then comes from build() or syncControls() and not from the user.
void SettingsEditor::emitChange(const PlanSettings &settings)
{
    if (m_syncing)
        return;
    // The form is brought up to date before the signal goes out, so coupled controls already agree
    // when the owner's slot runs. An owner that hands the same value straight back finds nothing
    // left to move.
    setSettings(settings);
    emit settingsChanged(m_settings);
}

// Adds a labelled combo box whose row number is the setting. The callers cast that number to an
// enumeration, so itemKeys must stand in the order of the enumerators.
QComboBox *SettingsEditor::addChoice(QVBoxLayout *layout, const QString &name, const QString &labelKey,
                                     const QStringList &itemKeys, int current,
                                     std::function<PlanSettings(int)> onChoice)
{
    auto *label = fieldLabel(text(labelKey), m_content);
    auto *box = new QComboBox(m_content);
    box->setObjectName(name);
    for (const QString &key : itemKeys)
        box->addItem(text(key));
    // The items and the current row are set before the signal is connected; adding the first item
    // to an empty combo box already changes its index.
    box->setCurrentIndex(current);
    box->setAccessibleName(text(labelKey));
    label->setBuddy(box);
    connect(box, &QComboBox::currentIndexChanged, this, [this, onChoice](int index) {
        // An index of -1 means no selection and must not reach the cast to an enumeration.
        if (index >= 0)
            emitChange(onChoice(index));
    });
    layout->addWidget(label);
    layout->addWidget(box);
    return box;
}

// The state is set before toggled() is connected, so creating the box does not count as an edit.
// onToggle builds the new settings from the checked state.
QCheckBox *SettingsEditor::addSwitch(QVBoxLayout *layout, const QString &name, const QString &labelKey, bool on,
                                     std::function<PlanSettings(bool)> onToggle)
{
    auto *box = new QCheckBox(text(labelKey), m_content);
    box->setObjectName(name);
    box->setChecked(on);
    box->setAccessibleName(text(labelKey));
    connect(box, &QCheckBox::toggled, this, [this, onToggle](bool checked) { emitChange(onToggle(checked)); });
    layout->addWidget(box);
    return box;
}

// Adds a caption and a slider that moves in whole positions, while the settings hold a double.
// read and write are kept with the range in m_sliders, so syncControls() can treat the sliders
// alike. The caption stays empty and the slider at 0 until that method runs.
void SettingsEditor::addSlider(QVBoxLayout *layout, const QString &labelKey, SliderRange range,
                               std::function<double(const PlanSettings &)> read,
                               std::function<PlanSettings(const PlanSettings &, double)> write)
{
    Slider slider;
    slider.labelKey = labelKey;
    slider.range = range;
    slider.read = std::move(read);
    slider.write = std::move(write);
    auto *valueLine = fieldLabel(QString(), m_content);
    valueLine->setObjectName(QStringLiteral("slider-") + slider.labelKey + QStringLiteral("-value"));
    auto *control = new QSlider(Qt::Horizontal, m_content);
    control->setObjectName(QStringLiteral("slider-") + slider.labelKey);
    control->setRange(0, slider.range.steps);
    control->setSingleStep(1);
    // A page step is a tenth of the range, at least one position: 2 of 20, 9 of 99.
    control->setPageStep(std::max(1, slider.range.steps / 10));
    control->setAccessibleName(text(slider.labelKey));
    valueLine->setBuddy(control);
    slider.valueLine = valueLine;
    slider.slider = control;
    // The slot keeps the index of the entry pushed at the end of this method, not its address,
    // because m_sliders may move its entries as it grows.
    const std::size_t index = m_sliders.size();
    connect(control, &QSlider::valueChanged, this, [this, index](int position) {
        // The bounds test covers a rebuild, during which the list has been emptied.
        if (m_syncing || index >= m_sliders.size())
            return;
        const Slider &changed = m_sliders[index];
        // write starts from the settings as they are at this moment, so edits made since the
        // slider was built are kept.
        emitChange(changed.write(m_settings, changed.range.valueAt(position)));
    });
    layout->addWidget(valueLine);
    layout->addWidget(control);
    m_sliders.push_back(std::move(slider));
}

// Replaces the whole content with fresh widgets made from m_settings. Used for the first display
// and again for each change of language or numerals.
void SettingsEditor::build()
{
    // Held until the widgets stand, so that setting them up is not reported as an edit.
    m_syncing = true;
    // The entries go before the widgets they point to are deleted.
    m_sliders.clear();
    // Deleting the content takes its child widgets with it, and the QPointer members that referred
    // to them become null.
    if (m_content)
        delete m_content;
    // A key made by tolerancesFieldKey() contains at least a colon, so the empty one matches no
    // list and the new field is certain to be filled.
    m_tolerancesKey.clear();
    m_tolerancesFromField.reset();

    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    auto *layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    layout->addWidget(heading(text(QStringLiteral("simpleOptions")), m_content));
    // The choice callbacks read m_settings when they run, not when they are made, so one edit does
    // not undo another.
    m_quantityMetric = addChoice(layout, QStringLiteral("quantity-metric"), QStringLiteral("quantityMetric"),
                                 {QStringLiteral("tokens"), QStringLiteral("words"), QStringLiteral("letters")},
                                 static_cast<int>(m_settings.quantityMetric), [this](int index) {
                                     return m_settings.copyWith({.quantityMetric = static_cast<QuantityMetric>(index)});
                                 });
    m_rangeAdjustment = addChoice(
        layout, QStringLiteral("range-adjustment"), QStringLiteral("rangeAdjustment"),
        {QStringLiteral("expand"), QStringLiteral("nearest"), QStringLiteral("contract"), QStringLiteral("exact")},
        static_cast<int>(m_settings.rangeAdjustmentMode), [this](int index) {
            return m_settings.copyWith({.rangeAdjustmentMode = static_cast<RangeAdjustmentMode>(index)});
        });
    // Both minimum choices share these rows because both cast to RangeMinimumStatus.
    const QStringList statuses{QStringLiteral("acceptable"), QStringLiteral("preferred")};
    m_rangeMinimum = addChoice(layout, QStringLiteral("range-minimum-status"), QStringLiteral("rangeMinimumStatus"),
                               statuses, static_cast<int>(m_settings.rangeMinimumStatus), [this](int index) {
                                   return m_settings.copyWith(
                                       {.rangeMinimumStatus = static_cast<RangeMinimumStatus>(index)});
                               });
    m_boundaryMinimum = addChoice(layout, QStringLiteral("boundary-minimum-status"),
                                  QStringLiteral("boundaryMinimumStatus"), statuses,
                                  static_cast<int>(m_settings.boundaryMinimumStatus), [this](int index) {
                                      return m_settings.copyWith(
                                          {.boundaryMinimumStatus = static_cast<RangeMinimumStatus>(index)});
                                  });
    m_excludeFatiha = addSwitch(layout, QStringLiteral("exclude-fatiha"), QStringLiteral("excludeFatiha"),
                                m_settings.excludeFatiha,
                                [this](bool on) { return m_settings.copyWith({.excludeFatiha = on}); });
    m_boundaryScope = addChoice(layout, QStringLiteral("boundary-scope"), QStringLiteral("boundaryScope"),
                                {QStringLiteral("commonAcrossAdad"), QStringLiteral("selectedAdad")},
                                static_cast<int>(m_settings.boundaryScope), [this](int index) {
                                    return m_settings.copyWith({.boundaryScope = static_cast<BoundaryScope>(index)});
                                });

    m_expertToggle = new QToolButton(m_content);
    m_expertToggle->setObjectName(QStringLiteral("expert-options-toggle"));
    m_expertToggle->setText(text(QStringLiteral("expertOptions")));
    m_expertToggle->setAccessibleName(text(QStringLiteral("expertOptions")));
    m_expertToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_expertToggle->setCheckable(true);
    // Marks the button for assistive technology as something that opens and closes a section.
    setAccessibleExpander(m_expertToggle);
    m_expertToggle->setAutoRaise(true);
    m_expertToggle->setFocusPolicy(Qt::StrongFocus);
    connect(m_expertToggle, &QToolButton::toggled, this, [this](bool open) { setExpertOptionsOpen(open); });
    layout->addWidget(m_expertToggle, 0, Qt::AlignLeading);

    m_expertBody = new QWidget(m_content);
    m_expertBody->setObjectName(QStringLiteral("expert-options"));
    auto *expert = new QVBoxLayout(m_expertBody);
    expert->setContentsMargins(12, 0, 12, 0);
    expert->setSpacing(6);
    layout->addWidget(m_expertBody);

    // The slider's own widgets are parented to m_content; the expert layout
    // places them.
    auto *previous = m_content.data();
    // addSlider(), addChoice() and addSwitch() parent their widgets to m_content, so it points to
    // the expert section for a while; hiding that section then hides them too.
    m_content = m_expertBody;
    // Twenty steps over 0 to 1 move the weight by 0.05. withQuantityWeight also changes the
    // semantic weight.
    addSlider(expert, QStringLiteral("quantityWeight"), {0.0, 1.0, 20},
                       [](const PlanSettings &s) { return s.quantityWeight; }, withQuantityWeight);
    // A caption without a slider: the semantic weight follows from the quantity weight and is not
    // edited by itself.
    m_semanticWeight = fieldLabel(QString(), m_expertBody);
    m_semanticWeight->setObjectName(QStringLiteral("semantic-weight"));
    expert->addWidget(m_semanticWeight);
    // Ninety-nine steps from 0.01 to 1 are 0.01 each, and the range leaves out 0. This slider and
    // the next can push each other, since their write functions keep the two minimums in order.
    addSlider(expert, QStringLiteral("preferredMinimumQuantity"), {0.01, 1.0, 99},
                       [](const PlanSettings &s) { return s.preferredMinimumQuantityRatio; },
                       withPreferredMinimumQuantity);
    addSlider(expert, QStringLiteral("absoluteMinimumQuantity"), {0.01, 1.0, 99},
                       [](const PlanSettings &s) { return s.minimumQuantityRatio; }, withMinimumQuantity);
    // Ninety steps from 1 to 10 are 0.1 each.
    addSlider(expert, QStringLiteral("maximumQuantity"), {1.0, 10.0, 90},
                       [](const PlanSettings &s) { return s.maximumQuantityRatio; },
                       [](const PlanSettings &s, double v) { return s.copyWith({.maximumQuantityRatio = v}); });
    addSlider(expert, QStringLiteral("fallbackLexical"), {0.0, 0.5, 50},
               [](const PlanSettings &s) { return s.fallbackMaximumLexicalSimilarity; },
               [](const PlanSettings &s, double v) { return s.copyWith({.fallbackMaximumLexicalSimilarity = v}); });
    addSlider(expert, QStringLiteral("hierarchySemanticBoost"), {0.0, 1.0, 20},
               [](const PlanSettings &s) { return s.hierarchyBoundarySemanticBoost; },
               [](const PlanSettings &s, double v) { return s.copyWith({.hierarchyBoundarySemanticBoost = v}); });
    addSlider(expert, QStringLiteral("weakThreshold"), {0.0, 1.0, 20},
                       [](const PlanSettings &s) { return s.weakBoundaryThreshold; },
                       [](const PlanSettings &s, double v) { return s.copyWith({.weakBoundaryThreshold = v}); });
    addSlider(expert, QStringLiteral("frontWeight"), {0.0, 1.0, 20},
               [](const PlanSettings &s) { return s.frontLoadedDeviationWeight; },
               [](const PlanSettings &s, double v) { return s.copyWith({.frontLoadedDeviationWeight = v}); });
    addSlider(expert, QStringLiteral("surahIntegrityTolerance"), {0.0, 1.0, 20},
                       [](const PlanSettings &s) { return s.surahIntegrityTolerance; },
                       [](const PlanSettings &s, double v) { return s.copyWith({.surahIntegrityTolerance = v}); });
    m_strategy = addChoice(expert, QStringLiteral("hierarchy-strategy"), QStringLiteral("strategy"),
                           {QStringLiteral("topDown"), QStringLiteral("atomic")},
                           static_cast<int>(m_settings.hierarchyStrategy), [this](int index) {
                               return m_settings.copyWith({.hierarchyStrategy = static_cast<HierarchyStrategy>(index)});
                           });

    auto *tolerancesLabel = fieldLabel(text(QStringLiteral("tolerances")), m_expertBody);
    m_tolerances = new QLineEdit(m_expertBody);
    m_tolerances->setObjectName(QStringLiteral("tolerances"));
    // Numbers are left-to-right text; the field still starts where the page is read.
    m_tolerances->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter
                               | (m_strings.isArabic() ? Qt::AlignRight : Qt::AlignLeft));
    m_tolerances->setAccessibleName(text(QStringLiteral("tolerances")));
    // The field is the formatter's parent and so deletes it; setValidator() does not take
    // ownership.
    m_tolerancesFormatter = new NumeralTextInputFormatter(m_numerals, NumeralTextInputFormatter::Accepts::anyText,
                                                          m_tolerances);
    m_tolerances->setValidator(m_tolerancesFormatter);
    tolerancesLabel->setBuddy(m_tolerances);
    // textEdited() reports typing but not setText(), so filling the field from code does not run
    // this slot.
    connect(m_tolerances, &QLineEdit::textEdited, this, [this](const QString &typed) {
        // Text without one usable number, such as an emptied field, leaves the settings as they
        // were and the text as typed.
        const std::optional<std::vector<double>> values = parseTolerances(typed);
        if (!values)
            return;
        // Set before emitChange(), so setSettings() finds the same list and leaves the text alone.
        // After typing "0.2," the list is {0.2}; rewriting the field from it would remove the
        // comma just typed.
        m_tolerancesFromField = *values;
        emitChange(m_settings.copyWith({.tolerances = *values}));
    });
    expert->addWidget(tolerancesLabel);
    expert->addWidget(m_tolerances);

    m_forbidBlocked = addSwitch(expert, QStringLiteral("forbid-blocked"), QStringLiteral("forbidBlocked"),
                                m_settings.forbidBlockedBoundaries,
                                [this](bool on) { return m_settings.copyWith({.forbidBlockedBoundaries = on}); });
    m_requireAcceptable =
        addSwitch(expert, QStringLiteral("require-acceptable"), QStringLiteral("requireAcceptable"),
                  m_settings.requireAcceptableBoundaries,
                  [this](bool on) { return m_settings.copyWith({.requireAcceptableBoundaries = on}); });
    // Points back to the whole content. Otherwise the next build() would delete just the expert
    // section and leave the basic choices standing.
    m_content = previous;

    // From here user edits count again; with the flag left set, emitChange() would drop them.
    m_syncing = false;
    // Gives the new widgets the open state kept from before the rebuild.
    setExpertOptionsOpen(m_expertOpen);
    // Fills in what creation left blank: slider positions and captions, the semantic weight and
    // the tolerance text.
    syncControls();
}

// Rewrites the tolerance field when its list or numerals changed, unless the text was typed by the
// user and already stands for this list.
void SettingsEditor::resetTolerancesText()
{
    const QString key = tolerancesFieldKey(m_settings.tolerances, m_numerals.system());
    if (key == m_tolerancesKey || !m_tolerances)
        return;
    // Recorded even if the text is kept. Say typing turns {0.5} into {0.2} and the owner then
    // returns to {0.5}: with the old key still stored, the lists would seem equal and the typed
    // text would stay.
    m_tolerancesKey = key;
    if (m_tolerancesFromField)
        return; // the field's own text already says this list
    m_tolerances->setText(formatTolerances(m_settings.tolerances, m_numerals));
    m_tolerances->setCursorPosition(static_cast<int>(m_tolerances->text().size()));
}

// Moves the controls to m_settings without reporting edits. Controls already in place are not
// touched.
void SettingsEditor::syncControls()
{
    if (!m_content)
        return;
    // The earlier value is put back at the end instead of false, so a caller that had set the flag
    // keeps it.
    const bool wasSyncing = m_syncing;
    m_syncing = true;
    auto setIndex = [](QComboBox *box, int index) {
        if (box && box->currentIndex() != index)
            box->setCurrentIndex(index);
    };
    auto setChecked = [](QCheckBox *box, bool on) {
        if (box && box->isChecked() != on)
            box->setChecked(on);
    };
    setIndex(m_quantityMetric, static_cast<int>(m_settings.quantityMetric));
    setIndex(m_rangeAdjustment, static_cast<int>(m_settings.rangeAdjustmentMode));
    setIndex(m_rangeMinimum, static_cast<int>(m_settings.rangeMinimumStatus));
    setIndex(m_boundaryMinimum, static_cast<int>(m_settings.boundaryMinimumStatus));
    setIndex(m_boundaryScope, static_cast<int>(m_settings.boundaryScope));
    setIndex(m_strategy, static_cast<int>(m_settings.hierarchyStrategy));
    setChecked(m_excludeFatiha, m_settings.excludeFatiha);
    setChecked(m_forbidBlocked, m_settings.forbidBlockedBoundaries);
    setChecked(m_requireAcceptable, m_settings.requireAcceptableBoundaries);
    for (Slider &slider : m_sliders) {
        const double value = slider.read(m_settings);
        // The caption shows the stored value, not the one at the slider's position. With 20 steps
        // over 0 to 1, a stored 0.52 puts the slider at 10, which stands for 0.5, while the
        // caption is still made from 0.52.
        const QString line = text(slider.labelKey) + QStringLiteral(": ") + m_numerals.formatFixed(value);
        if (slider.valueLine)
            slider.valueLine->setText(line);
        if (slider.slider) {
            // The slider itself counts positions from 0 to steps; the description gives assistive
            // technology the real value.
            slider.slider->setAccessibleDescription(m_numerals.formatFixed(value));
            const int position = slider.range.positionOf(value);
            // Only the position moves: a stored value outside the range is
            // kept until the user moves this slider.
            if (slider.slider->value() != position)
                slider.slider->setValue(position);
        }
    }
    if (m_semanticWeight)
        m_semanticWeight->setText(text(QStringLiteral("semanticWeight")) + QStringLiteral(": ") +
                                  m_numerals.formatFixed(m_settings.semanticWeight));
    resetTolerancesText();
    m_syncing = wasSyncing;
}

} // namespace nivora
