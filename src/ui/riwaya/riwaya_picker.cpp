/*
 * Turns the controller's narration catalog into cards of radio buttons and works out the status
 * shown under a narration's name. riwayaStatusOf decides that status; the icon and the text line
 * are both derived from it. build creates the widgets, and refresh fills in what can change later:
 * status, icon, enabled state and check mark. The controller's changed signal leads to refresh,
 * which builds anew only when the catalog's codes or the language differ from those last built. A
 * user's choice goes out through the action, while m_selectedCode moves only through
 * setSelectedCode.
 */
#include "ui/riwaya/riwaya_picker.h"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/content/narration_fonts.h"
#include "l10n/app_numerals.h"
#include "l10n/app_strings.h"
#include "state/controller/app_controller.h"
#include "ui/icons/app_icons.h"
#include "ui/riwaya/riwaya_flow.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/accessible_roles.h"
#include "ui/widgets/frameless_scroll_area.h"
#include "ui/widgets/session_text.h"

namespace nivora {

namespace {

const QString kSeparator = QStringLiteral(" • ");

} // namespace

// The first test that matches wins, so the order matters: a narration without full text is in
// preparation even if its code is among the installed ones, and one that is installed but being
// fetched again shows as downloading.
RiwayaStatus riwayaStatusOf(const AppController &controller, const RiwayaCatalogEntry &narration)
{
    const QString code = QString::fromStdString(narration.code);
    if (!narration.hasFullText)
        return RiwayaStatus::inPreparation;
    // This narration counts as bundled without asking for the installed codes, so it never shows
    // as needing a download.
    if (code == kHafsCode)
        return RiwayaStatus::bundled;
    if (controller.installingRiwayaCode() == code)
        return RiwayaStatus::downloading;
    if (controller.installedRiwayaCodes().contains(code))
        return RiwayaStatus::installed;
    return RiwayaStatus::downloadRequired;
}

QIcon riwayaStatusIcon(RiwayaStatus status)
{
    // The nearest signs of the application's icon set: a clock, an archive,
    // a download under way, a kept copy and a download.
    switch (status) {
    case RiwayaStatus::inPreparation:
        return appIcon(AppIcon::hourglass);
    case RiwayaStatus::bundled:
        return appIcon(AppIcon::libraryBooks);
    case RiwayaStatus::downloading:
        // The colour is read from the current theme at the time of the call, so an icon already
        // shown keeps its old colour until refresh asks for a new one.
        return appIcon(AppIcon::refresh, AppTheme::current().primary);
    case RiwayaStatus::installed:
        return appIcon(AppIcon::checkCircle, AppTheme::current().primary);
    case RiwayaStatus::downloadRequired:
        return appIcon(AppIcon::download);
    }
    // Reached only by a value outside the enumeration; the result is a null icon.
    return {};
}

QString riwayaStatusLine(const AppController &controller, const RiwayaCatalogEntry &narration)
{
    const AppStrings strings = stringsOf(controller);
    QString status;
    switch (riwayaStatusOf(controller, narration)) {
    case RiwayaStatus::inPreparation:
        status = strings.t(QStringLiteral("inPreparation"));
        break;
    case RiwayaStatus::bundled:
        status = strings.t(QStringLiteral("riwayaBundled"));
        break;
    case RiwayaStatus::downloading:
        status = strings.t(QStringLiteral("riwayaDownloading"));
        break;
    case RiwayaStatus::installed:
        status = strings.t(QStringLiteral("riwayaInstalled"));
        break;
    case RiwayaStatus::downloadRequired: {
        // Without the add-on service nothing can be downloaded: say so.
        if (!controller.hasAddonService()) {
            status = strings.t(QStringLiteral("riwayaDownloadUnavailable"));
            break;
        }
        status = strings.t(QStringLiteral("riwayaDownloadRequired"));
        // The size may be unknown; the line then ends after the status. With a size of 3.4 MB it
        // reads as counting name, status and "3.4 MB", joined by two separators.
        const std::optional<qint64> bytes = controller.riwayaDownloadBytes(QString::fromStdString(narration.code));
        if (bytes)
            status += kSeparator
                      + formatRiwayaDownloadSize(*bytes, numeralsOf(controller));
        break;
    }
    }
    return strings.adadName(narration) + kSeparator + status;
}

RiwayaPicker::RiwayaPicker(AppController &controller, QString selectedCode, Action onSelected, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_selectedCode(std::move(selectedCode)),
      m_onSelected(std::move(onSelected))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);
    m_radios = new QButtonGroup(this);
    m_radios->setExclusive(true);
    // build is called directly rather than through refresh, which swallows exceptions: a failure
    // to read the content data therefore reaches whoever constructs the picker. The signal is
    // connected only once the widgets exist.
    build();
    connect(&controller, &AppController::changed, this, &RiwayaPicker::refresh);
}

std::vector<std::string> RiwayaPicker::narrationCodes() const
{
    std::vector<std::string> codes;
    for (const RiwayaCatalogEntry &narration : m_controller.common().catalog())
        codes.push_back(narration.code);
    return codes;
}

void RiwayaPicker::build()
{
    // Read before any card is deleted, so that a failure here leaves the present cards and
    // m_options as they were.
    const QuranCommonData &common = m_controller.common(); // fails before the content is loaded
    const AppStrings strings = stringsOf(m_controller);

    // Keep the keyboard where it was across a rebuild.
    const QWidget *focused = QApplication::focusWidget();
    // Only the object name is kept, since the focused widget itself is about to be deleted. Focus
    // outside the picker gives an empty name and is left alone at the end.
    const QString focusedName = focused && isAncestorOf(focused) ? focused->objectName() : QString();

    // The toggle's parent is the card, so deleting it takes the toggle, the body and the rows
    // along. The radio buttons leave m_radios as they are destroyed. m_expanded is not cleared: it
    // carries the open and closed cards over to the new build.
    for (Group &group : m_groups)
        if (group.toggle)
            delete group.toggle->parentWidget();
    m_groups.clear();
    m_options.clear();

    // Groups by reading, in the order of first appearance.
    std::vector<std::pair<std::string, std::vector<const RiwayaCatalogEntry *>>> groups;
    // Entries of one reading need not be adjacent: readings A, B, A give group A with the first
    // and third entry, then group B. The groups hold pointers into the catalog, which must not
    // change until the cards are made.
    for (const RiwayaCatalogEntry &narration : common.catalog()) {
        auto found = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto &group) { return group.first == narration.qiraaNameAr; });
        if (found == groups.end())
            groups.push_back({narration.qiraaNameAr, {&narration}});
        else
            found->second.push_back(&narration);
    }

    for (const auto &[qiraaName, narrations] : groups) {
        // The groups are formed by qiraaNameAr, but the card's code and title come from the first
        // entry. Entries that share the name are therefore expected to share the code, which also
        // keys m_expanded and the object names.
        const RiwayaCatalogEntry &first = *narrations.front();
        const QString qiraaCode = QString::fromStdString(first.qiraaCode);
        auto *card = new QFrame(this);
        card->setObjectName(QStringLiteral("riwaya-group-") + qiraaCode);
        setThemeRole(card, AppThemeRole::card);
        auto *cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(12, 6, 12, 8);
        cardLayout->setSpacing(4);

        Group group;
        group.qiraaCode = qiraaCode;
        group.toggle = new QToolButton(card);
        group.toggle->setObjectName(QStringLiteral("riwaya-group-toggle-") + qiraaCode);
        group.toggle->setText(strings.labelled(QStringLiteral("qiraa"), strings.qiraaName(first)));
        group.toggle->setAccessibleName(group.toggle->text());
        group.toggle->setCheckable(true);
        setAccessibleExpander(group.toggle);
        group.toggle->setAutoRaise(true);
        group.toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        group.toggle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QFont toggleFont = group.toggle->font();
        toggleFont.setWeight(QFont::DemiBold);
        group.toggle->setFont(toggleFont);
        cardLayout->addWidget(group.toggle);

        group.body = new QWidget(card);
        auto *bodyLayout = new QVBoxLayout(group.body);
        bodyLayout->setContentsMargins(8, 0, 0, 4);
        bodyLayout->setSpacing(8);
        bool holdsSelected = false;
        for (const RiwayaCatalogEntry *narration : narrations) {
            const QString code = QString::fromStdString(narration->code);
            holdsSelected = holdsSelected || code == m_selectedCode;
            auto *row = new QWidget(group.body);
            auto *rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            auto *texts = new QVBoxLayout();
            texts->setSpacing(0);
            Option option;
            option.code = code;
            option.button = new QRadioButton(strings.riwayaName(*narration), row);
            option.button->setObjectName(QStringLiteral("riwaya-option-") + code);
            option.button->setAccessibleName(option.button->text());
            // The group spans the cards, so checking a narration under one reading unchecks the
            // one chosen under another.
            m_radios->addButton(option.button);
            // Toggled, not clicked: assistive technology checks a radio
            // button through its toggle action, which sends no click.
            connect(option.button, &QRadioButton::toggled, this, [this, code](bool on) {
                // Unchecking the previous button also emits toggled, hence the test of `on`;
                // m_checkingItself keeps out the checks made by refresh and setSelectedCode.
                // m_selectedCode is not touched here: until the owner calls setSelectedCode, the
                // next refresh moves the mark back to the old choice.
                if (on && !m_checkingItself && m_onSelected)
                    m_onSelected(code);
            });
            option.status = new QLabel(row);
            option.status->setObjectName(QStringLiteral("riwaya-status-") + code);
            option.status->setProperty("secondary", true);
            option.status->setContentsMargins(option.button->iconSize().width() + 8, 0, 0, 0);
            texts->addWidget(option.button);
            texts->addWidget(option.status);
            option.icon = new QLabel(row);
            option.icon->setObjectName(QStringLiteral("riwaya-icon-") + code);
            rowLayout->addLayout(texts, 1);
            rowLayout->addWidget(option.icon, 0, Qt::AlignVCenter);
            bodyLayout->addWidget(row);
            m_options.push_back(option);
        }
        cardLayout->addWidget(group.body);
        // A remembered state wins over the default. On the first build only the card with the
        // selected narration opens; setExpanded then records a state for every card, so a later
        // build uses the default only for a reading that is new.
        const bool expanded = m_expanded.contains(qiraaCode) ? m_expanded[qiraaCode] : holdsSelected;
        // The group is looked up by its code at each toggle. A captured reference into m_groups
        // would dangle once push_back moves the elements or a rebuild clears them.
        connect(group.toggle, &QToolButton::toggled, this, [this, qiraaCode](bool on) {
            for (Group &g : m_groups)
                if (g.qiraaCode == qiraaCode)
                    setExpanded(g, on);
        });
        m_groups.push_back(group);
        setExpanded(m_groups.back(), expanded);
        m_layout->addWidget(card);
    }

    // Both values must be stored before refresh runs: it compares them with the controller, and a
    // stale value would make it call build again without end.
    m_builtCodes = narrationCodes();
    m_builtLocale = QString::fromStdString(m_controller.session().localeCode);
    refresh();
    if (!focusedName.isEmpty())
        if (QWidget *again = findChild<QWidget *>(focusedName))
            again->setFocus();
}

void RiwayaPicker::setExpanded(Group &group, bool expanded)
{
    m_expanded[group.qiraaCode] = expanded;
    if (group.toggle) {
        // The toggled handler calls this method, so without the blocker setting the check mark
        // from build would lead back in here.
        const QSignalBlocker blocker(group.toggle);
        group.toggle->setChecked(expanded);
        group.toggle->setIcon(appIcon(expanded ? AppIcon::expandLess : AppIcon::expandMore));
    }
    if (group.body)
        group.body->setVisible(expanded);
}

void RiwayaPicker::refresh()
{
    // While the content data are reloaded there is nothing to show anew;
    // the next change brings them back.
    try {
        // An exception thrown before the comparison is through leaves the cards on screen
        // unchanged.
        refreshFromController();
    } catch (const std::exception &) {
    }
}

void RiwayaPicker::refreshFromController()
{
    if (narrationCodes() != m_builtCodes
        || QString::fromStdString(m_controller.session().localeCode) != m_builtLocale) {
        // build ends with a refresh of its own, so there is nothing left to do after it.
        build();
        return;
    }
    const QuranCommonData &common = m_controller.common();
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
    for (Option &option : m_options) {
        const RiwayaCatalogEntry &narration = common.riwaya(option.code.toStdString());
        const QString line = riwayaStatusLine(m_controller, narration);
        option.status->setText(line);
        option.button->setAccessibleDescription(line);
        option.button->setEnabled(narration.hasFullText);
        // setChecked emits toggled, which would otherwise report a selection nobody made. The flag
        // returns to its former value at the end of each pass, also when an exception leaves the
        // loop.
        const QScopedValueRollback checking(m_checkingItself, true);
        option.button->setChecked(option.code == m_selectedCode);
        option.icon->setPixmap(riwayaStatusIcon(riwayaStatusOf(m_controller, narration)).pixmap(iconSize, iconSize));
    }
}

void RiwayaPicker::setSelectedCode(const QString &code)
{
    m_selectedCode = code;
    const QScopedValueRollback checking(m_checkingItself, true);
    // An exclusive group ignores unchecking its checked button. Going from A to B, the false for A
    // has no effect and the true for B then unchecks A; both signals fall under the flag above.
    for (Option &option : m_options)
        option.button->setChecked(option.code == code);
}

QScrollArea *RiwayaPicker::scrollable(QWidget *parent)
{
    auto *area = createFramelessScrollArea(parent);
    area->setMaximumWidth(520);
    // The scroll area takes ownership: the picker becomes its child and is destroyed with it.
    area->setWidget(this);
    return area;
}

} // namespace nivora
