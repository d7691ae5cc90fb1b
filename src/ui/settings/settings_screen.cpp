/*
 * Shows the settings page and keeps it in step with the controller. Two kinds of setting meet
 * here: theme, numerals and marker colours go to the controller at once, while the plan settings
 * gather in m_draft until save hands them over. The controller's changed signal leads to refresh,
 * which rebuilds the page when the language or numeral system differs from what is shown and
 * otherwise updates the existing widgets. build ends with the same update methods, so texts and
 * icons that vary are set in one place. Update check, rollback and saving are coroutines that look
 * whether the screen still exists after their wait, then show a notice.
 */
#include "ui/settings/settings_screen.h"

#include <tuple>

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "engine/errors.h"
#include "state/controller/app_controller.h"
#include "ui/builder/plan_settings_editor.h"
#include "ui/icons/app_icons.h"
#include "ui/licenses/nivora_licenses.h"
#include "ui/onboarding/language_picker.h"
#include "ui/reader/ayah_marker_legend.h"
#include "ui/reader/quran_page_style.h"
#include "ui/riwaya/detached_task.h"
#include "ui/shell/app_shell.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/content_width.h"
#include "ui/widgets/frameless_scroll_area.h"
#include "ui/updates/update_dialogs.h"
#include "ui/widgets/notice_area.h"
#include "ui/widgets/segment_row.h"
#include "ui/widgets/session_text.h"

namespace nivora {

namespace {

// A flat button that holds a layout of its own (an icon, two lines of text
// and a chevron): as tall as its content needs at its width.
class LayoutButton : public QPushButton {
public:
    using QPushButton::QPushButton;

    // A push button measures its own text and icon, and this one has neither. Without these
    // overrides it would ask for the size of an empty button and cut off the labels in its layout.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QPushButton::sizeHint(); }
    QSize minimumSizeHint() const override
    {
        return layout() ? layout()->minimumSize() : QPushButton::minimumSizeHint();
    }
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    // Wrapped text needs more height as the width shrinks, so the height is asked of the layout
    // for the width actually given.
    int heightForWidth(int width) const override
    {
        return layout() ? layout()->totalHeightForWidth(width) : QPushButton::heightForWidth(width);
    }
};

// Plain text is set explicitly because QLabel otherwise guesses the format and could read a "<" in
// a text as markup. Without a role the label keeps its default look.
QLabel *label(const QString &text, QWidget *parent, std::optional<AppThemeRole> role = std::nullopt)
{
    auto *result = new QLabel(text, parent);
    result->setTextFormat(Qt::PlainText);
    result->setWordWrap(true);
    if (role)
        setThemeRole(result, *role);
    return result;
}

} // namespace

// The draft is taken from the controller once, here. Later changes do not read the controller's
// settings again, so a refresh or a rebuild never overwrites edits that are not yet saved.
SettingsScreen::SettingsScreen(AppController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_draft(controller.settings())
{
    setObjectName(QStringLiteral("settings-screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&m_controller, &AppController::changed, this, &SettingsScreen::refresh);
    build();
}

SettingsScreen::~SettingsScreen() = default;

// When the session's locale code is refused with an ArgumentError the page falls back to English,
// so the exception does not escape into build or refresh.
AppStrings SettingsScreen::strings() const
{
    try {
        return AppStrings::forLocale(QString::fromStdString(m_controller.session().localeCode));
    } catch (const ArgumentError &) {
        return AppStrings::forLocale(u"en");
    }
}

AppNumerals SettingsScreen::numerals() const { return AppNumerals(m_controller.session().numeralSystem); }

// Looks the key up in the session's language and then passes the result through the numeral
// format. The texts are fixed once set on a label, which is why a change of numerals needs a
// rebuild.
QString SettingsScreen::text(const QString &key) const { return numerals().format(strings().t(key)); }

void SettingsScreen::showMessage(const QString &message)
{
    // The message goes out twice: as a notice for the user and as a signal for whoever listens to
    // the screen.
    showNotice(this, message);
    emit messageShown(message);
}

void SettingsScreen::refresh()
{
    const AppSessionState &session = m_controller.session();
    // Language and numerals are baked into nearly all the labels, so a change of either rebuilds
    // the page. Switching from light to dark, for example, matches on both and only runs the two
    // updates below.
    if (QString::fromStdString(session.localeCode) != m_localeCode || session.numeralSystem != m_numeralSystem) {
        build();
        return;
    }
    updateUpdatesCard();
    updateAppearance();
}

void SettingsScreen::build()
{
    const AppSessionState &session = m_controller.session();
    // What is being built is recorded first; refresh compares the session with these two values to
    // decide whether the page is out of date.
    m_localeCode = QString::fromStdString(session.localeCode);
    m_numeralSystem = session.numeralSystem;
    const AppStrings texts = strings();
    setLayoutDirection(texts.isArabic() ? Qt::RightToLeft : Qt::LeftToRight);

    // A rebuild keeps the place and the focused control.
    const int scrolled = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    QWidget *focused = QApplication::focusWidget();
    // Controls are found again by object name, since the widgets themselves are deleted below. A
    // control without a name loses the focus in a rebuild.
    const QString focusedName = focused && m_content && m_content->isAncestorOf(focused) ? focused->objectName()
                                                                                           : QString();
    // This has to be read before m_content is deleted, because the editor goes with it. The edits
    // need no such care: they are in m_draft.
    const bool expertOpen = m_editor && m_editor->expertOptionsOpen();
    delete m_content;

    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    auto *outer = new QVBoxLayout(m_content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *bar = new QWidget(m_content);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 8, 16, 8);
    // There may be no menu button to show; the bar then holds the title alone.
    if (QToolButton *menu = appMenuButton(this))
        barLayout->addWidget(menu);
    auto *title = label(text(QStringLiteral("settings")), bar, AppThemeRole::headline);
    title->setAccessibleName(title->text());
    barLayout->addWidget(title, 1);
    outer->addWidget(bar);

    m_scroll = createFramelessScrollArea(m_content);
    outer->addWidget(m_scroll, 1);
    // One list at most 760 wide inside the page's margins, centred.
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(kFormPageMargins);
    layout->setSpacing(12);
    auto heading = [&](const QString &key) { layout->addWidget(label(text(key), column, AppThemeRole::title)); };

    heading(QStringLiteral("language"));
    auto *picker = new LanguagePicker(m_controller, column);
    picker->setAlignment(Qt::AlignLeading);
    layout->addWidget(picker);

    // The card exists only with an update service. The four pointers to its widgets are set
    // together here or cleared together in the other branch, so testing one of them is enough.
    if (m_controller.hasUpdateService()) {
        heading(QStringLiteral("dataUpdates"));
        auto *card = new QFrame(column);
        card->setObjectName(QStringLiteral("data-updates-card"));
        setThemeRole(card, AppThemeRole::card);
        auto *cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(16, 16, 16, 16);
        m_dataVersion = label(QString(), card);
        m_dataVersion->setObjectName(QStringLiteral("data-version"));
        cardLayout->addWidget(m_dataVersion);
        m_updateStatus = label(QString(), card, AppThemeRole::bodySmall);
        m_updateStatus->setObjectName(QStringLiteral("update-status"));
        cardLayout->addWidget(m_updateStatus);
        auto *buttons = new QHBoxLayout;
        // Made without a text: updateUpdatesCard, called at the end of build, sets text, icon and
        // enabled state according to what the controller is doing.
        m_checkButton = new QPushButton(card);
        m_checkButton->setObjectName(QStringLiteral("check-for-updates"));
        setThemeRole(m_checkButton, AppThemeRole::tonalButton);
        // A click handler cannot wait for a coroutine, so the task is started detached, with a
        // label naming the operation.
        connect(m_checkButton, &QPushButton::clicked, this,
                [this] { startDetached(checkForUpdates(), QStringLiteral("Update check")); });
        m_rollbackButton = new QPushButton(text(QStringLiteral("rollbackData")), card);
        m_rollbackButton->setObjectName(QStringLiteral("rollback-data"));
        m_rollbackButton->setAccessibleName(m_rollbackButton->text());
        connect(m_rollbackButton, &QPushButton::clicked, this,
                [this] { startDetached(rollback(), QStringLiteral("Data rollback")); });
        buttons->addWidget(m_checkButton);
        buttons->addWidget(m_rollbackButton);
        buttons->addStretch(1);
        cardLayout->addLayout(buttons);
        layout->addWidget(card);
    } else {
        // A null m_checkButton makes updateUpdatesCard return at once, and a null m_rollbackButton
        // makes updateIcons pass it over.
        m_dataVersion = nullptr;
        m_updateStatus = nullptr;
        m_checkButton = nullptr;
        m_rollbackButton = nullptr;
    }

    heading(QStringLiteral("appearance"));
    // The theme mode is cast to a segment number here and back in the handler below, so the
    // segments must stand in the order of AppThemeMode's values. The system segment must also stay
    // first, because updateIcons recolours the first button.
    m_themeGroup = addSegmentRow(column, layout,
                              {{QStringLiteral("theme-mode-system"), text(QStringLiteral("themeSystem")), AppIcon::palette},
                               {QStringLiteral("theme-mode-light"), text(QStringLiteral("themeLight")), std::nullopt},
                               {QStringLiteral("theme-mode-dark"), text(QStringLiteral("themeDark")), std::nullopt}},
                              static_cast<int>(session.themeMode));
    connect(m_themeGroup, &SegmentRow::chosen, this,
            [this](int id) { m_controller.setThemeMode(static_cast<AppThemeMode>(id)); });

    heading(QStringLiteral("numerals"));
    // These two labels skip the numeral format, so they read the same whichever system is chosen.
    // As with the theme, their order has to match the values of NumeralSystem.
    m_numeralGroup =
        addSegmentRow(column, layout,
                   {{QStringLiteral("numerals-arabic"), strings().t(QStringLiteral("arabicNumerals")), std::nullopt},
                    {QStringLiteral("numerals-indian"), strings().t(QStringLiteral("indianNumerals")), std::nullopt}},
                   static_cast<int>(session.numeralSystem));
    connect(m_numeralGroup, &SegmentRow::chosen, this,
            [this](int id) { m_controller.setNumeralSystem(static_cast<NumeralSystem>(id)); });

    auto *switchRow = new QWidget(column);
    auto *switchLayout = new QVBoxLayout(switchRow);
    switchLayout->setContentsMargins(0, 8, 0, 0);
    switchLayout->setSpacing(2);
    m_colorSwitch = new QCheckBox(text(QStringLiteral("colorAyahMarkers")), switchRow);
    m_colorSwitch->setObjectName(QStringLiteral("color-ayah-markers-switch"));
    m_colorSwitch->setAccessibleName(text(QStringLiteral("colorAyahMarkers")));
    m_colorSwitch->setAccessibleDescription(text(QStringLiteral("colorAyahMarkersDescription")));
    // Checked before the signal is connected, so showing the stored state does not write it back
    // to the controller.
    m_colorSwitch->setChecked(session.colorAyahMarkers);
    connect(m_colorSwitch, &QCheckBox::toggled, this, [this](bool on) { m_controller.setColorAyahMarkers(on); });
    switchLayout->addWidget(m_colorSwitch);
    switchLayout->addWidget(label(text(QStringLiteral("colorAyahMarkersDescription")), switchRow,
                                  AppThemeRole::bodySmall));
    layout->addWidget(switchRow);

    m_legendCard = new QFrame(column);
    m_legendCard->setObjectName(QStringLiteral("ayah-marker-legend-card"));
    setThemeRole(m_legendCard, AppThemeRole::card);
    m_legendCard->setMaximumWidth(560);
    m_legendCard->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_legendLayout = new QVBoxLayout(m_legendCard);
    m_legendLayout->setContentsMargins(16, 16, 16, 16);
    // At the leading side and at most 560 wide, and as tall as its wrapped
    // text needs at that width: an alignment in the column's layout would
    // give it its preferred height whatever its width.
    auto *legendRow = new QHBoxLayout;
    legendRow->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1000 against 1 gives the card practically the whole row until its maximum
    // stops it. In a row 760 wide the card gets 560 and the empty stretch about 200; in one 320
    // wide the card fills nearly everything.
    legendRow->addWidget(m_legendCard, 1000);
    legendRow->addStretch(1);
    layout->addLayout(legendRow);
    // The legend is filled here whether or not it will be seen; updateAppearance, further down,
    // decides if the card is visible.
    rebuildLegend();

    // The editor starts from the draft, not from the controller's settings, so unsaved edits
    // survive a change of language or numerals.
    m_editor = new SettingsEditor(m_draft, texts, numerals(), column);
    m_editor->setExpertOptionsOpen(expertOpen);
    // An edit only replaces the draft. Nothing reaches the controller until the save button is
    // used.
    connect(m_editor, &SettingsEditor::settingsChanged, this, [this](const PlanSettings &settings) {
        m_draft = settings;
    });
    layout->addWidget(m_editor);

    auto *actions = new QHBoxLayout;
    auto *saveButton = new QPushButton(text(QStringLiteral("save")), column);
    m_saveButton = saveButton;
    saveButton->setObjectName(QStringLiteral("save-settings"));
    saveButton->setAccessibleName(saveButton->text());
    setThemeRole(saveButton, AppThemeRole::filledButton);
    connect(saveButton, &QPushButton::clicked, this, [this] { startDetached(save(), QStringLiteral("Save settings")); });
    auto *restore = new QPushButton(text(QStringLiteral("restoreDefaults")), column);
    m_restoreButton = restore;
    restore->setObjectName(QStringLiteral("restore-defaults"));
    restore->setAccessibleName(restore->text());
    connect(restore, &QPushButton::clicked, this, [this] {
        // The defaults are those of a value-initialised PlanSettings. The draft is set directly,
        // so it is right whether or not the editor reports the change back; the stored settings
        // stay as they are until saving.
        m_draft = PlanSettings{};
        if (m_editor)
            m_editor->setSettings(m_draft);
    });
    actions->addWidget(saveButton);
    actions->addWidget(restore);
    actions->addStretch(1);
    layout->addLayout(actions);

    heading(QStringLiteral("legalInformation"));
    auto *legal = new QFrame(column);
    setThemeRole(legal, AppThemeRole::card);
    auto *legalLayout = new QVBoxLayout(legal);
    legalLayout->setContentsMargins(4, 4, 4, 4);
    auto *licenses = new LayoutButton(legal);
    licenses->setObjectName(QStringLiteral("licenses-and-attributions"));
    licenses->setFlat(true);
    licenses->setFocusPolicy(Qt::StrongFocus);
    // The button has no text of its own, only labels inside it, so assistive technology needs the
    // name and description given here.
    licenses->setAccessibleName(text(QStringLiteral("licensesAndAttributions")));
    licenses->setAccessibleDescription(text(QStringLiteral("licensesDescription")));
    auto *rowLayout = new QHBoxLayout(licenses);
    rowLayout->setContentsMargins(12, 8, 12, 8);
    m_licensesIcon = new QLabel(licenses);
    rowLayout->addWidget(m_licensesIcon);
    auto *texts2 = new QVBoxLayout;
    texts2->setSpacing(2);
    auto *licensesTitle = label(text(QStringLiteral("licensesAndAttributions")), licenses, AppThemeRole::titleSmall);
    licensesTitle->setObjectName(QStringLiteral("licenses-title"));
    texts2->addWidget(licensesTitle);
    auto *licensesBody = label(text(QStringLiteral("licensesDescription")), licenses, AppThemeRole::bodySmall);
    licensesBody->setObjectName(QStringLiteral("licenses-description"));
    texts2->addWidget(licensesBody);
    rowLayout->addLayout(texts2, 1);
    m_licensesChevron = new QLabel(licenses);
    rowLayout->addWidget(m_licensesChevron);
    // A push button's usual policy fixes its height. Preferred lets this row grow when the
    // description wraps onto more lines.
    QSizePolicy rowPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    rowPolicy.setHeightForWidth(true);
    licenses->setSizePolicy(rowPolicy);
    licenses->setMinimumHeight(56);
    connect(licenses, &QPushButton::clicked, this, [this] { showLicensePage(this, strings()); });
    legalLayout->addWidget(licenses);
    layout->addWidget(legal);
    layout->addStretch(1);

    // The limit counts the side margins on top of the 760 for the content: with margins of 20 on
    // each side it would be 800. Only here does the column, created without a parent, get its
    // place in the page.
    m_scroll->setWidget(new ContentWidth(column, 760 + kFormPageMargins.left() + kFormPageMargins.right()));
    // These two calls need the widgets made above: they fill in the empty version and status
    // labels, the check button and the icons.
    updateUpdatesCard();
    updateAppearance();
    // A scroll bar clamps its value to its range, so the old position is set only after the new
    // content is in place. On the first build it is 0.
    m_scroll->verticalScrollBar()->setValue(scrolled);
    if (!focusedName.isEmpty()) {
        if (auto *again = m_content->findChild<QWidget *>(focusedName))
            again->setFocus(Qt::OtherFocusReason);
    }
}

void SettingsScreen::rebuildLegend()
{
    if (!m_legendLayout)
        return;
    // takeAt only removes the item from the layout, so the widget and the item are both deleted
    // here. Deleting a null widget, for an item that holds none, does nothing.
    while (QLayoutItem *item = m_legendLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Remembers the brightness the legend is drawn for; updateAppearance compares it with the
    // theme to see when the legend must be drawn again.
    m_legendDark = AppTheme::isDark();
    QuranPageStyle style;
    try {
        style.fonts = QuranPageFonts::forRiwaya(m_controller,
                                                QString::fromStdString(m_controller.session().riwayaCode),
                                                AppTheme::fontFamilies());
    } catch (const std::exception &) {
        // When the fonts for the session's narration cannot be had, the legend is still drawn,
        // with only the interface fonts set.
        style.fonts.interface = AppTheme::fontFamilies();
    }
    style.colors = QuranPageColors::forBrightness(m_legendDark ? Brightness::dark : Brightness::light);
    style.numerals = numerals();
    style.strings = strings();
    // The legend explains the colours, so it is drawn coloured regardless of the setting; with the
    // setting off the whole card is hidden.
    style.colorAyahMarkers = true;
    m_legendLayout->addWidget(new AyahMarkerLegend(style, m_legendCard));
}

void SettingsScreen::updateUpdatesCard()
{
    if (!m_checkButton)
        return;
    // An installation or a rollback changes the version.
    m_dataVersion->setText(
        strings().labelled(QStringLiteral("dataVersion"), m_controller.currentDataVersion().toString()));
    const bool checking = m_controller.isCheckingForUpdate();
    const bool installing = m_controller.isInstallingUpdate();
    QString status;
    // An installation takes precedence over a check, and both over the last result, so an old "up
    // to date" does not stand beside work in progress.
    if (installing) {
        status = text(QStringLiteral("installingUpdate"));
    } else if (checking) {
        status = text(QStringLiteral("checkingForUpdates"));
    } else if (const std::optional<UpdateCheckStatus> &result = m_controller.updateCheckStatus()) {
        switch (*result) {
        case UpdateCheckStatus::upToDate:
            status = text(QStringLiteral("dataUpToDate"));
            break;
        case UpdateCheckStatus::applicationUpdateRequired:
            status = text(QStringLiteral("appUpdateRequired"));
            break;
        case UpdateCheckStatus::failed:
            status = text(QStringLiteral("updateCheckFailed"));
            break;
        // These results leave the status empty, which hides the label below. For an offline or
        // timed-out check the user gets the notice from checkForUpdates instead.
        case UpdateCheckStatus::updateAvailable:
        case UpdateCheckStatus::offline:
        case UpdateCheckStatus::timedOut:
            break;
        }
    }
    m_updateStatus->setText(status);
    m_updateStatus->setVisible(!status.isEmpty());
    // The wording follows the check alone. During an installation the button keeps its normal text
    // but is disabled.
    const QString checkText = text(checking ? QStringLiteral("checkingForUpdates") : QStringLiteral("checkForUpdates"));
    m_checkButton->setText(checkText);
    m_checkButton->setAccessibleName(checkText);
    m_checkButton->setIcon(appIcon(checking ? AppIcon::hourglass : AppIcon::refresh,
                                   AppTheme::current().onSecondaryContainer));
    m_checkButton->setEnabled(!checking && !installing);
    // A rollback needs an idle controller and also something to go back to.
    m_rollbackButton->setEnabled(!checking && !installing && m_controller.canRollBackDataUpdate());
}

void SettingsScreen::updateAppearance()
{
    const AppSessionState &session = m_controller.session();
    if (m_themeGroup) {
        // The session may have been changed from somewhere else, so the controls are set from it
        // each time rather than trusted to match.
        m_themeGroup->setChecked(static_cast<int>(session.themeMode));
    }
    if (m_numeralGroup) {
        m_numeralGroup->setChecked(static_cast<int>(session.numeralSystem));
    }
    if (m_colorSwitch && m_colorSwitch->isChecked() != session.colorAyahMarkers) {
        // The toggled signal is connected to the controller's setter. Without the blocker, showing
        // a change would send it straight back.
        const QSignalBlocker blocker(m_colorSwitch);
        m_colorSwitch->setChecked(session.colorAyahMarkers);
    }
    if (m_legendCard) {
        // The legend's colours are fixed when it is made, so a switch between light and dark needs
        // a new one.
        if (AppTheme::isDark() != m_legendDark)
            rebuildLegend();
        m_legendCard->setVisible(session.colorAyahMarkers);
    }
    // Comes last because the palette icon's colour depends on which theme segment is checked, and
    // that is settled above.
    updateIcons();
}

void SettingsScreen::updateIcons()
{
    // Icons are pictures in one colour: made again in the colours of the
    // theme showing, each in the text colour of the control it sits on.
    const AppColorScheme &colors = AppTheme::current();
    // The pointers are tested one by one, as some controls are not there in every build: the
    // rollback button, for instance, needs the update service.
    if (m_saveButton)
        m_saveButton->setIcon(appIcon(AppIcon::check, colors.onPrimary));
    if (m_restoreButton)
        m_restoreButton->setIcon(appIcon(AppIcon::restartAlt, colors.primary));
    if (m_rollbackButton)
        m_rollbackButton->setIcon(appIcon(AppIcon::restartAlt, colors.primary));
    if (m_themeGroup && !m_themeGroup->buttons().isEmpty()) {
        QPushButton *system = m_themeGroup->buttons().first();
        // A checked segment has a filled background, so its icon takes the colour meant for that
        // background instead of the primary one.
        system->setIcon(appIcon(AppIcon::palette, system->isChecked() ? colors.onSecondaryContainer : colors.primary));
    }
    if (m_licensesIcon)
        m_licensesIcon->setPixmap(appIcon(AppIcon::infoOutline, colors.primary).pixmap(24, 24));
    // Forward in the reading direction: the icon set mirrors it for right to left.
    if (m_licensesChevron)
        m_licensesChevron->setPixmap(appIcon(AppIcon::chevronRight, colors.onSurfaceVariant).pixmap(24, 24));
}

QCoro::Task<> SettingsScreen::checkForUpdates()
{
    // The coroutine can outlive the screen. The guard is taken before the wait, and no member may
    // be touched after it until the guard has been tested.
    QPointer<SettingsScreen> self(this);
    const std::optional<UpdateCheckResult> result = co_await m_controller.checkForDataUpdate();
    // A check that yields no result ends quietly, without a notice.
    if (!self || !result)
        co_return;
    switch (result->status()) {
    case UpdateCheckStatus::upToDate:
        showMessage(text(QStringLiteral("dataUpToDate")));
        break;
    case UpdateCheckStatus::applicationUpdateRequired:
        showMessage(text(QStringLiteral("appUpdateRequired")));
        break;
    // Three different causes share one message here, whereas updateUpdatesCard shows a lasting
    // status line only for the failed one.
    case UpdateCheckStatus::offline:
    case UpdateCheckStatus::timedOut:
    case UpdateCheckStatus::failed:
        showMessage(text(QStringLiteral("updateCheckFailed")));
        break;
    // An available update gives no notice from this method.
    case UpdateCheckStatus::updateAvailable:
        break;
    }
}

QCoro::Task<> SettingsScreen::rollback()
{
    QPointer<SettingsScreen> self(this);
    // False means that nothing was restored, and the notice then says that a rollback is
    // unavailable. The version label is not updated here but by refresh, when the controller
    // reports a change.
    const bool restored = co_await m_controller.rollbackDataUpdate();
    if (!self)
        co_return;
    showMessage(withNarrationSwitch(
        text(restored ? QStringLiteral("rollbackSucceeded") : QStringLiteral("rollbackUnavailable")), m_controller,
        stringsOf(m_controller)));
}

QCoro::Task<> SettingsScreen::save()
{
    QPointer<SettingsScreen> self(this);
    // A copy held by the coroutine: the user can go on editing while the settings are stored, and
    // those later edits stay in m_draft for the next save.
    const PlanSettings draft = m_draft;
    co_await m_controller.updateSettings(draft);
    if (!self)
        co_return;
    // Reached only when updateSettings returns normally. An exception skips the notice and passes
    // on to the detached task.
    showMessage(text(QStringLiteral("settingsSaved")));
}

} // namespace nivora
