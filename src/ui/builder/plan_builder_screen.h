#pragma once

#include <optional>
#include <vector>

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include "domain/app_enums.h"
#include "engine/documents/plan_settings.h"
#include "l10n/app_numerals.h"
#include "l10n/app_strings.h"
#include "state/controller/app_controller.h"
#include "state/controller/plan_creation_phase.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace nivora {

class SegmentRow;

class NumeralTextInputFormatter;
class SettingsEditor;

// The full page in which the user creates a reading plan: ready plans to add
// at the top, then a four-step wizard (plan type, range, basic options,
// confirmation). Creating runs the engine through the controller inside the
// long-operation dialog and opens the new plan in the reader.
//
// Object names of the fields: "plan-type-khatma", "plan-type-prayer",
// "plan-type-nivora", "plan-riwaya", "plan-name", "plan-days",
// "plan-sessions", "nivora-level-count-<i>", "nivora-level-name-<i>",
// "nivora-remove-level-<i>", "nivora-add-level", "range-full",
// "range-partial", "start-surah", "start-ayah", "end-surah", "end-ayah",
// "activate-plan", "plan-summary-type", "plan-summary-layout", "step-<k>"
// (the step titles), "step-previous", "step-primary", "builder-back",
// "ready-plans-toggle", "ready-plan-<template id>" (the add buttons).
// A field's error line is "<field name>-error"; the same text is the
// field's accessible description.
class PlanBuilderScreen : public QWidget {
    Q_OBJECT

public:
    explicit PlanBuilderScreen(AppController &controller, QWidget *parent = nullptr);
    ~PlanBuilderScreen() override;

    int currentStep() const { return m_step; }
    // A plan is being created or a ready plan added: the page stays open.
    bool isBusy() const;

    // Closes the page unless something runs; true when it closes.
    bool requestClose();

    // What "Create" sends to the controller for the current inputs (after
    // they passed their checks): counts, labels, days, sessions, range and
    // the default name when the name is empty.
    PlanCreationRequest creationRequest() const;

signals:
    // The page is done (back, Escape or a plan created); its owner removes it.
    void closed();
    // Each phase of a creation, as the progress dialog is told about it.
    void phaseReported(nivora::PlanCreationPhase phase);
    // Each short message the page shows (also sent to the window's notices).
    void messageShown(const QString &text);

private:
    struct LevelDraft {
        QString count;
        QString name;
        bool nameEdited = false;
    };
    struct Field {
        QPointer<QLineEdit> edit;
        QPointer<QLabel> error;
    };
    struct LevelRow {
        Field count;
        Field name;
    };

    void refresh();
    void initialise();
    void buildUi();
    QWidget *buildReadyPlansPanel();
    QWidget *buildStepHeader();
    QWidget *newStepPage(int index, QVBoxLayout *&layout);
    QWidget *buildTypeStep();
    QWidget *buildRangeStep();
    QWidget *buildOptionsStep();
    QWidget *buildSummaryStep();
    void rebuildLevelsEditor();
    void rebuildReadyPlanCards();
    void updateDynamic();
    void updateNarrationChoices();
    void updateSurahChoices();
    void updateSummary();
    void reformatDigits(NumeralSystem system);

    Field makeNumberField(QWidget *parent, QVBoxLayout *layout, const QString &name, const QString &labelKey,
                          QString *state);
    void setFieldError(const Field &field, const QString &error);
    QString positiveNumberError(const QString &text, bool even) const;
    bool validateStep(int step);
    // The first step with an invalid field, or none.
    std::optional<int> firstInvalidStep();

    void setStep(int step);
    void choosePlanType(PlanType type);
    void addLevel();
    void removeLevel(int index);
    void levelCountEdited(int index, const QString &text);
    void onPrimary();
    void showMessage(const QString &text);

    QCoro::Task<> createPlan();
    QCoro::Task<> addReadyPlan(QString templateId);

    QString text(const QString &key) const;
    AppStrings strings() const;
    AppNumerals numerals() const { return AppNumerals(m_numeralSystem); }

    AppController &m_controller;
    bool m_initialised = false;
    QString m_localeCode;
    NumeralSystem m_numeralSystem = NumeralSystem::arabic;

    int m_step = 0;
    PlanType m_type = PlanType::khatma;
    QString m_riwayaCode;
    bool m_fullRange = true;
    bool m_activate = true;
    int m_startSurah = 1;
    int m_endSurah = 114;
    QString m_name;
    QString m_days = QStringLiteral("7");
    QString m_sessions = QStringLiteral("1");
    QString m_startAyah = QStringLiteral("1");
    QString m_endAyah = QStringLiteral("6");
    std::vector<LevelDraft> m_levels;
    QSet<QString> m_addingReadyPlans;
    PlanSettings m_settings;

    QPointer<QWidget> m_content;
    QPointer<QToolButton> m_readyToggle;
    QPointer<QWidget> m_readyBody;
    QPointer<QWidget> m_readyCards;
    bool m_readyOpen = true;
    std::vector<QPointer<QPushButton>> m_stepTitles;
    std::vector<QPointer<QWidget>> m_stepPages;
    QPointer<QPushButton> m_previous;
    QPointer<QPushButton> m_primary;
    QPointer<QProgressBar> m_primaryProgress;
    SegmentRow *m_typeGroup = nullptr;
    QPointer<QComboBox> m_riwaya;
    QPointer<QLineEdit> m_nameEdit;
    QPointer<NumeralTextInputFormatter> m_nameFormatter;
    QPointer<QWidget> m_daysSessions;
    QPointer<QLabel> m_sessionsLabel;
    Field m_daysField;
    Field m_sessionsField;
    QPointer<QWidget> m_levelsEditor;
    QPointer<QVBoxLayout> m_levelsLayout;
    std::vector<LevelRow> m_levelRows;
    SegmentRow *m_rangeGroup = nullptr;
    QPointer<QWidget> m_customRange;
    QPointer<QComboBox> m_startSurahBox;
    QPointer<QComboBox> m_endSurahBox;
    Field m_startAyahField;
    Field m_endAyahField;
    QPointer<SettingsEditor> m_settingsEditor;
    QPointer<QLabel> m_summaryTypeIcon;
    QPointer<QLabel> m_summaryTypeTitle;
    QPointer<QLabel> m_summaryTypeSubtitle;
    QPointer<QLabel> m_summaryLayoutIcon;
    QPointer<QLabel> m_summaryLayoutTitle;
    QPointer<QLabel> m_summaryLayoutSubtitle;
    QPointer<QCheckBox> m_activateSwitch;
    QPointer<QWidget> m_generating;
    std::vector<QPointer<NumeralTextInputFormatter>> m_formatters;
};

// Shows the plan builder as a page covering the window of
// `anyWidgetInWindow`, kept at the window's size; it goes away when it
// closes.
void openPlanBuilder(QWidget *anyWidgetInWindow, AppController &controller);

} // namespace nivora
