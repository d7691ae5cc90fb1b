#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "engine/documents/plan_settings.h"
#include "l10n/app_numerals.h"
#include "l10n/app_strings.h"
#include "ui/builder/plan_settings_values.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace nivora {

class NumeralTextInputFormatter;

// The form that edits one PlanSettings value: the basic choices, and the
// expert options in a section that starts collapsed. It shows the value it
// is given; every edit emits settingsChanged() with a new value, which the
// owner keeps and hands back with setSettings(). Values outside a slider's
// range stay as they are until that slider is moved.
//
// Object names: "settings-editor", "expert-options-toggle", "expert-options",
// "quantity-metric", "range-adjustment", "range-minimum-status",
// "boundary-minimum-status", "exclude-fatiha", "boundary-scope",
// "hierarchy-strategy", "tolerances", "forbid-blocked", "require-acceptable",
// "semantic-weight", and for each slider "slider-<label key>" with its value
// line "slider-<label key>-value".
class SettingsEditor : public QWidget {
    Q_OBJECT

public:
    SettingsEditor(const PlanSettings &settings, const AppStrings &strings, const AppNumerals &numerals,
                   QWidget *parent = nullptr);

    const PlanSettings &settings() const { return m_settings; }
    // Shows a value from the owner. The tolerance text is made afresh only
    // when the list is not the one the field itself produced last.
    void setSettings(const PlanSettings &settings);
    // Texts and digits of another language or numeral system.
    void setLocalization(const AppStrings &strings, const AppNumerals &numerals);

    bool expertOptionsOpen() const;
    void setExpertOptionsOpen(bool open);

signals:
    void settingsChanged(const nivora::PlanSettings &settings);

private:
    struct Slider {
        QString labelKey;
        SliderRange range;
        std::function<double(const PlanSettings &)> read;
        std::function<PlanSettings(const PlanSettings &, double)> write;
        QPointer<QLabel> valueLine;
        QPointer<QSlider> slider;
    };

    void build();
    QComboBox *addChoice(QVBoxLayout *layout, const QString &name, const QString &labelKey,
                         const QStringList &itemKeys, int current, std::function<PlanSettings(int)> onChoice);
    QCheckBox *addSwitch(QVBoxLayout *layout, const QString &name, const QString &labelKey, bool on,
                         std::function<PlanSettings(bool)> onToggle);
    void addSlider(QVBoxLayout *layout, const QString &labelKey, SliderRange range,
                   std::function<double(const PlanSettings &)> read,
                   std::function<PlanSettings(const PlanSettings &, double)> write);
    void syncControls();
    void resetTolerancesText();
    void emitChange(const PlanSettings &settings);
    QString text(const QString &key) const;

    PlanSettings m_settings;
    AppStrings m_strings;
    AppNumerals m_numerals;
    bool m_syncing = false;
    // The list the tolerance field produced from its own text, while the
    // shown settings still carry it.
    std::optional<std::vector<double>> m_tolerancesFromField;
    QString m_tolerancesKey;

    QPointer<QWidget> m_content;
    QPointer<QToolButton> m_expertToggle;
    QPointer<QWidget> m_expertBody;
    QPointer<QComboBox> m_quantityMetric;
    QPointer<QComboBox> m_rangeAdjustment;
    QPointer<QComboBox> m_rangeMinimum;
    QPointer<QComboBox> m_boundaryMinimum;
    QPointer<QCheckBox> m_excludeFatiha;
    QPointer<QComboBox> m_boundaryScope;
    QPointer<QComboBox> m_strategy;
    QPointer<QLineEdit> m_tolerances;
    QPointer<NumeralTextInputFormatter> m_tolerancesFormatter;
    QPointer<QCheckBox> m_forbidBlocked;
    QPointer<QCheckBox> m_requireAcceptable;
    QPointer<QLabel> m_semanticWeight;
    std::vector<Slider> m_sliders;
    bool m_expertOpen = false;
};

} // namespace nivora
