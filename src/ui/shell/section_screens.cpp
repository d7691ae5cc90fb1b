/*
 * Maps a section to the widget that shows it and to the string key of its label. The factory's
 * switch returns a real screen for each section it names, and any other value falls through to a
 * placeholder. The placeholder takes its title from the same key function and renews its text and
 * menu button when the controller changes. The parent passed in owns the new widget.
 */
#include "ui/shell/section_screens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "l10n/app_strings.h"
#include "state/controller/app_controller.h"
#include "ui/home/home_screen.h"
#include "ui/plans/plans_screen.h"
#include "ui/reader/reader_screen.h"
#include "ui/settings/settings_screen.h"
#include "ui/shell/app_shell.h"
#include "ui/surahs/surah_index_screen.h"
#include "ui/theme/app_theme.h"

namespace nivora {

namespace {

// A section whose screen is still to come: its title bar (with the drawer's
// menu button on narrow windows) and its title.
class SectionPlaceholder : public QWidget {
public:
    SectionPlaceholder(AppSection section, AppController &controller, QWidget *parent)
        : QWidget(parent), m_section(section), m_controller(controller)
    {
        auto *layout = new QVBoxLayout(this);
        m_titleBar = new QHBoxLayout;
        m_title = new QLabel(this);
        QFont titleFont = m_title->font();
        titleFont = AppTheme::scaled(titleFont, 1.5);
        m_title->setFont(titleFont);
        // Together with the tab focus below, this lets the keyboard reach the title, although a
        // label normally takes no focus.
        m_title->setTextInteractionFlags(Qt::TextSelectableByKeyboard);
        m_title->setFocusPolicy(Qt::TabFocus);
        m_titleBar->addWidget(m_title, 1);
        layout->addLayout(m_titleBar);
        layout->addStretch(1);
        connect(&controller, &AppController::changed, this, [this] { rebuild(); });
        rebuild();
    }

private:
    // Runs once at construction and again on each controller change, so the title follows the
    // language and the menu button follows what the shell offers at that moment.
    void rebuild()
    {
        const AppStrings strings = AppStrings::forLocale(QString::fromStdString(m_controller.session().localeCode));
        m_title->setText(strings.t(sectionLabelKey(m_section)));
        m_title->setAccessibleName(m_title->text());
        // Deleting a widget also takes it out of its layout, so the bar never holds two buttons.
        // On the first run the pointer is null and the delete does nothing. When appMenuButton()
        // returns null, the title leads the bar.
        delete m_menuButton;
        m_menuButton = appMenuButton(this);
        if (m_menuButton)
            m_titleBar->insertWidget(0, m_menuButton);
    }

    AppSection m_section;
    AppController &m_controller;
    QHBoxLayout *m_titleBar;
    QLabel *m_title;
    QPointer<QToolButton> m_menuButton;
};

} // namespace

QString sectionLabelKey(AppSection section)
{
    // There is no default case, so a compiler can warn about a new section that has no key yet.
    switch (section) {
    case AppSection::home:
        return QStringLiteral("home");
    case AppSection::reader:
        return QStringLiteral("reader");
    case AppSection::plans:
        return QStringLiteral("plans");
    case AppSection::surahs:
        return QStringLiteral("surahIndex");
    case AppSection::settings:
        return QStringLiteral("settings");
    }
    return {};
}

QWidget *createSectionScreen(AppSection section, AppController &controller, QWidget *parent)
{
    switch (section) {
    case AppSection::home:
        return new HomeScreen(controller, parent);
    case AppSection::plans:
        return new PlansScreen(controller, parent);
    case AppSection::reader:
        return new ReaderScreen(controller, parent);
    case AppSection::surahs:
        return new SurahIndexScreen(controller, parent);
    case AppSection::settings:
        return new SettingsScreen(controller, parent);
    }
    return new SectionPlaceholder(section, controller, parent);
}

} // namespace nivora
