/*
 * Draws one checkable chip per row of a constant table and keeps the checked chip in step with
 * m_currentCode. A click goes through choose(), which first puts the checks back and then hands
 * the code to the action. With a controller, the action starts setLocale() and the new check
 * arrives later through the changed signal; without one, the owner of the picker has to call
 * setCurrentCode() itself. Texts, tooltips and style are filled in separately by retranslate(), so
 * they can be renewed without making the chips again.
 */
#include "ui/onboarding/language_picker.h"

#include <utility>

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>

#include "l10n/app_strings.h"
#include "l10n/language_code.h"
#include "state/controller/app_controller.h"
#include "ui/onboarding/choice_style.h"
#include "ui/riwaya/detached_task.h"
#include "ui/widgets/accessible_roles.h"

namespace nivora {

namespace {

struct LanguageOption {
    const char *code;
    const char *label; // the language's own name
    const char *tooltipKey;
};

// The row order matters twice: build() makes the chips in it, and later loops pair m_chips[i] with
// kLanguages[i]. A new language needs just a row here, as long as both keep the same order.
constexpr LanguageOption kLanguages[] = {
    {"ar", "العربية", "arabic"},
    {"en", "English", "english"},
    {"fr", "Français", "french"},
};

} // namespace

LanguagePicker::LanguagePicker(AppController &controller, QWidget *parent)
    : LanguagePicker(QString::fromStdString(controller.session().localeCode), {}, Qt::AlignLeading, parent)
{
    // The delegated constructor has already run with m_controller null and an empty action, so its
    // first retranslate() read the code passed in, which is the session's own.
    m_controller = &controller;
    m_onSelected = [this](const QString &code) {
        startDetached(m_controller->setLocale(code), QStringLiteral("Failed to change the language"));
    };
    connect(&controller, &AppController::changed, this, [this] {
        setCurrentCode(QString::fromStdString(m_controller->session().localeCode));
        retranslate();
    });
}

LanguagePicker::LanguagePicker(QString currentCode, Action onSelected, Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent), m_currentCode(std::move(currentCode)), m_onSelected(std::move(onSelected))
{
    // The row and chips must exist before the next two calls, which write to them.
    build();
    setAlignment(alignment);
    retranslate();
}

void LanguagePicker::build()
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(8);
    m_row->addStretch(0);
    for (const LanguageOption &option : kLanguages) {
        const QString code = QString::fromLatin1(option.code);
        auto *chip = new QPushButton(QString::fromUtf8(option.label), this);
        chip->setObjectName(QStringLiteral("language-option-") + code);
        chip->setProperty("chip", true);
        chip->setCheckable(true);
        setAccessibleRole(chip, QAccessible::RadioButton);
        chip->setChecked(code == m_currentCode);
        chip->setAccessibleName(chip->text());
        chip->setCursor(Qt::PointingHandCursor);
        // A checkable button would uncheck itself when clicked again; the
        // chip shows the current code whatever the click did.
        connect(chip, &QPushButton::clicked, this, [this, code] { choose(code); });
        m_row->addWidget(chip);
        m_chips.push_back(chip);
    }
    m_row->addStretch(0);
    setObjectName(QStringLiteral("language-picker"));
}

void LanguagePicker::setAlignment(Qt::Alignment alignment)
{
    const bool centred = alignment & Qt::AlignHCenter;
    // The first and last items are the stretches from build(). With three chips the row holds five
    // items: stretches 1 and 1 centre the chips, 0 and 1 push them to the leading edge.
    m_row->setStretch(0, centred ? 1 : 0);
    m_row->setStretch(m_row->count() - 1, 1);
}

void LanguagePicker::setCurrentCode(const QString &code)
{
    // A code outside the table leaves every chip unchecked. setChecked() does not emit clicked, so
    // the action is not called from here.
    m_currentCode = code;
    for (std::size_t i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChecked(QString::fromLatin1(kLanguages[i].code) == code);
}

void LanguagePicker::retranslate()
{
    // The tooltips follow the interface language, which is the session's
    // when a controller is at hand and the chosen code otherwise.
    const QString locale = m_controller ? QString::fromStdString(m_controller->session().localeCode) : m_currentCode;
    const AppStrings strings = AppStrings::forLocale(isSupportedLanguage(locale) ? locale : QStringLiteral("ar"));
    setAccessibleName(strings.t(QStringLiteral("language")));
    const QString style = choiceButtonStyle(8);
    for (std::size_t i = 0; i < m_chips.size(); ++i) {
        m_chips[i]->setToolTip(strings.t(QString::fromLatin1(kLanguages[i].tooltipKey)));
        if (m_chips[i]->styleSheet() != style)
            m_chips[i]->setStyleSheet(style);
    }
}

void LanguagePicker::choose(const QString &code)
{
    // With "ar" current, a click on "en" has already checked "en"; this checks "ar" again before
    // the action runs, so a language change that fails leaves the row correct.
    setCurrentCode(m_currentCode); // undo the click's own toggle
    if (m_onSelected)
        m_onSelected(code);
}

void LanguagePicker::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

} // namespace nivora
