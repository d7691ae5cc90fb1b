#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include "domain/app_enums.h"
#include "engine/documents/plan_settings.h"
#include "l10n/app_numerals.h"
#include "l10n/app_strings.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace nivora {

class SegmentRow;

class AppController;
class SettingsEditor;

// The settings destination: interface language, content-data updates (only
// with an update service), theme, numerals, verse-marker colouring with its
// legend, the default plan settings and the licences.
//
// The plan settings are edited on a draft taken from the controller when the
// screen is made; the draft reaches the controller only through "Save" and
// "Restore defaults" only resets the draft.
//
// Object names: "language-picker", "data-updates-card", "data-version",
// "update-status", "check-for-updates", "rollback-data", "theme-mode-system",
// "theme-mode-light", "theme-mode-dark", "numerals-arabic",
// "numerals-indian", "color-ayah-markers-switch", "ayah-marker-legend-card",
// "settings-editor", "save-settings", "restore-defaults",
// "licenses-and-attributions".
class SettingsScreen : public QWidget {
    Q_OBJECT

public:
    explicit SettingsScreen(AppController &controller, QWidget *parent = nullptr);
    ~SettingsScreen() override;

    const PlanSettings &draft() const { return m_draft; }

signals:
    // Each short message the screen shows (also sent to the window's notices).
    void messageShown(const QString &text);

private:
    void refresh();
    void build();
    void updateUpdatesCard();
    void updateAppearance();
    void rebuildLegend();
    void updateIcons();
    void showMessage(const QString &text);
    QString text(const QString &key) const;
    AppStrings strings() const;
    AppNumerals numerals() const;

    QCoro::Task<> checkForUpdates();
    QCoro::Task<> rollback();
    QCoro::Task<> save();

    AppController &m_controller;
    PlanSettings m_draft;
    QString m_localeCode;
    NumeralSystem m_numeralSystem = NumeralSystem::arabic;
    AppThemeMode m_legendTheme = AppThemeMode::system;
    bool m_legendDark = false;

    QPointer<QWidget> m_content;
    QPointer<QScrollArea> m_scroll;
    QPointer<QLabel> m_dataVersion;
    QPointer<QLabel> m_updateStatus;
    QPointer<QPushButton> m_checkButton;
    QPointer<QPushButton> m_rollbackButton;
    QPointer<QPushButton> m_saveButton;
    QPointer<QPushButton> m_restoreButton;
    QPointer<QLabel> m_licensesIcon;
    QPointer<QLabel> m_licensesChevron;
    SegmentRow *m_themeGroup = nullptr;
    SegmentRow *m_numeralGroup = nullptr;
    QPointer<QCheckBox> m_colorSwitch;
    QPointer<QWidget> m_legendCard;
    QPointer<QVBoxLayout> m_legendLayout;
    QPointer<SettingsEditor> m_editor;
};

} // namespace nivora
