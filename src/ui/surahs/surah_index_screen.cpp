/*
 * Shows the surahs as a searchable column of cards, with a button for choosing the narration. The
 * constructor builds the widgets without their texts; refresh, run on each controller change,
 * fills these in and compares a key of everything the cards depend on. When the key differs,
 * rebuildCards replaces the cards and ends with applySearch, which also runs on each edit of the
 * search field. Filtering only shows or hides existing cards, so a card's own hidden flag is the
 * record of the search result that listedSurahs reads.
 */
#include "ui/surahs/surah_index_screen.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoroTask>

#include "l10n/app_numerals.h"
#include "l10n/app_strings.h"
#include "l10n/numeral_text_input_formatter.h"
#include "state/controller/app_controller.h"
#include "ui/icons/app_icons.h"
#include "ui/shell/app_shell.h"
#include "ui/reader/accessible_role.h"
#include "ui/riwaya/detached_task.h"
#include "ui/riwaya/riwaya_flow.h"
#include "ui/surahs/surah_search.h"
#include "ui/widgets/frameless_scroll_area.h"

namespace nivora {

namespace {

constexpr int kMaxContentWidth = 1100;

// Plain text format keeps Qt from detecting markup in the text, so characters such as < appear as
// they are.
QLabel *plainLabel(const QString &text, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// A list row for one surah; a click, Enter or Space opens it.
class SurahCard : public QFrame {
public:
    // All texts are fixed at construction, with no way to update them; a change of language,
    // numerals or narration therefore needs a new card.
    SurahCard(const SurahInfo &surah, const AppStrings &strings, const AppNumerals &numerals, int ayahCount,
              int firstPage, std::function<void(int)> open, QWidget *parent)
        : QFrame(parent), m_surah(surah), m_open(std::move(open))
    {
        setObjectName(QStringLiteral("surah-card-") + QString::number(surah.surahNumber));
        setProperty("themeRole", QStringLiteral("card"));
        setFrameShape(QFrame::StyledPanel);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // Opened like a button, and announced as one.
        setAccessibleRole(this, QAccessible::PushButton);

        const bool arabic = strings.isArabic();
        const QString name =
            strings.surahName(QString::fromStdString(surah.nameAr), QString::fromStdString(surah.nameEn));
        // Arabic takes the place as stored with the surah. Other languages translate a key:
        // "meccan" selects that string, and every other stored value, an empty one included, gives
        // "medinan".
        QString place;
        if (arabic)
            place = QString::fromStdString(surah.revelationPlaceAr);
        else
            place = strings.t(surah.revelationPlaceEn == "meccan" ? QStringLiteral("meccan") : QStringLiteral("medinan"));
        // The digits are formatted after place, label and count are joined, so the whole line
        // follows one numeral system.
        const QString subtitle = numerals.format(
            place + QStringLiteral(" • ") + strings.labelled(QStringLiteral("ayahCount"), QString::number(ayahCount)));
        const QString page = numerals.format(strings.t(QStringLiteral("firstPage")) + QLatin1Char(' ')
                                             + QString::number(firstPage));

        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(14, 10, 16, 10);
        layout->setSpacing(14);
        auto *number = plainLabel(numerals.format(surah.surahNumber), QStringLiteral("surah-number"), this);
        number->setAlignment(Qt::AlignCenter);
        number->setFixedSize(40, 40);
        const QColor accent = palette().color(QPalette::Highlight);
        // The radius of 20 is half the fixed size of 40, which makes the badge a circle. An alpha
        // of 40 out of 255 leaves about 16 percent of the highlight colour as a tint.
        number->setStyleSheet(QStringLiteral("QLabel { border-radius: 20px; background: rgba(%1, %2, %3, 40); "
                                             "font-weight: 600; }")
                                  .arg(accent.red())
                                  .arg(accent.green())
                                  .arg(accent.blue()));
        layout->addWidget(number);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = plainLabel(name, QStringLiteral("surah-name"), this);
        QFont titleFont = title->font();
        titleFont.setPixelSize(17);
        titleFont.setWeight(QFont::Medium);
        title->setFont(titleFont);
        texts->addWidget(title);
        auto *sub = plainLabel(subtitle, QStringLiteral("surah-details"), this);
        QPalette muted = sub->palette();
        muted.setColor(QPalette::WindowText, muted.color(QPalette::PlaceholderText));
        sub->setPalette(muted);
        texts->addWidget(sub);
        layout->addLayout(texts, 1);

        auto *first = plainLabel(page, QStringLiteral("surah-first-page"), this);
        layout->addWidget(first);

        // The row takes the focus as one control, so its name has to carry what the separate
        // labels show: number and name, then details, then first page.
        setAccessibleName(joinedForSpeech({numerals.format(surah.surahNumber) + QLatin1Char(' ') + name, subtitle, page},
                                          strings.languageCode()));
    }

    const SurahInfo &surah() const { return m_surah; }

protected:
    // Opens on release and only inside the card, so a user who pressed by mistake can drag off the
    // card and let go without opening anything.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            m_open(m_surah.surahNumber);
            return;
        }
        QFrame::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            m_open(m_surah.surahNumber);
            return;
        }
        // The base class ignores keys it does not use, which lets them travel on to the parent
        // widgets.
        QFrame::keyPressEvent(event);
    }

private:
    // A copy, so that searching and opening do not depend on the controller's catalog staying in
    // place while the card exists.
    SurahInfo m_surah;
    std::function<void(int)> m_open;
};

// Creates each widget once. Texts that depend on the language are left to refresh, so a language
// change needs no new screen.
SurahIndexScreen::SurahIndexScreen(AppController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("surah-index-screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *titleBar = new QWidget(this);
    titleBar->setObjectName(QStringLiteral("surah-index-title-bar"));
    auto *titleLayout = new QHBoxLayout(titleBar);
    titleLayout->setContentsMargins(8, 6, 8, 6);
    m_title = new QLabel(titleBar);
    m_title->setObjectName(QStringLiteral("surah-index-title"));
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(22);
    m_title->setFont(titleFont);
    titleLayout->addSpacing(8);
    titleLayout->addWidget(m_title, 1);
    m_riwaya = new QToolButton(titleBar);
    m_riwaya->setObjectName(QStringLiteral("surah-index-riwaya"));
    m_riwaya->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_riwaya->setAutoRaise(true);
    m_riwaya->setFocusPolicy(Qt::StrongFocus);
    connect(m_riwaya, &QToolButton::clicked, this, &SurahIndexScreen::openNarrationSelection);
    titleLayout->addWidget(m_riwaya);
    layout->addWidget(titleBar);

    // The content, at most 1,100 pixels wide and centred.
    auto *scroll = createFramelessScrollArea(this);
    scroll->setObjectName(QStringLiteral("surah-index-scroll"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *outer = new QWidget(scroll);
    auto *outerLayout = new QHBoxLayout(outer);
    outerLayout->setContentsMargins(16, 8, 16, 16);
    auto *column = new QWidget(outer);
    column->setMaximumWidth(kMaxContentWidth);
    // The column has the only stretch factor and takes the full width until it reaches its
    // maximum; the rest is then split between the two sides. With a viewport of 1500, the margins
    // leave 1468, the column takes 1100 and each side gets 184.
    outerLayout->addStretch(0);
    outerLayout->addWidget(column, 1);
    outerLayout->addStretch(0);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(12);

    m_search = new QLineEdit(column);
    m_search->setObjectName(QStringLiteral("surah-search"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(appIcon(AppIcon::search), QLineEdit::LeadingPosition);
    // textChanged also fires when code sets the text, so the rewriting of digits in refresh
    // filters the list again too.
    connect(m_search, &QLineEdit::textChanged, this, &SurahIndexScreen::applySearch);
    columnLayout->addWidget(m_search);

    m_loading = new QLabel(column);
    m_loading->setObjectName(QStringLiteral("surah-index-loading"));
    m_loading->setAlignment(Qt::AlignCenter);
    columnLayout->addWidget(m_loading);

    m_list = new QWidget(column);
    m_list->setObjectName(QStringLiteral("surah-list"));
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(6);
    columnLayout->addWidget(m_list);
    // What a search that matches no surah shows instead of an empty page.
    m_noMatch = new QLabel(column);
    m_noMatch->setObjectName(QStringLiteral("surah-search-no-match"));
    m_noMatch->setAlignment(Qt::AlignCenter);
    m_noMatch->setWordWrap(true);
    // The message repeats what the user typed, which must not be read as markup.
    m_noMatch->setTextFormat(Qt::PlainText);
    m_noMatch->setContentsMargins(16, 32, 16, 32);
    m_noMatch->hide();
    columnLayout->addWidget(m_noMatch);
    // Takes up the spare height, so that a search leaving a few cards keeps them at the top.
    columnLayout->addStretch(1);
    scroll->setWidget(outer);
    layout->addWidget(scroll, 1);

    // The menu button, when the shell has a drawer, starts the title bar.
    m_menuButton = appMenuButton(this);
    if (m_menuButton)
        titleLayout->insertWidget(0, m_menuButton);

    // Connected last, when all the widgets refresh touches exist. The direct call shows the state
    // the controller already has, without waiting for a change.
    connect(&m_controller, &AppController::changed, this, &SurahIndexScreen::refresh);
    refresh();
}

// Runs on every controller change, whatever changed, so the simple texts are just set again while
// the costly cards are guarded by the key.
void SurahIndexScreen::refresh()
{
    const AppSessionState &session = m_controller.session();
    const AppStrings strings = AppStrings::forLocale(QString::fromStdString(session.localeCode));
    const AppNumerals numerals(session.numeralSystem);
    m_title->setText(strings.t(QStringLiteral("surahIndex")));
    m_title->setAccessibleName(m_title->text());
    m_search->setPlaceholderText(strings.t(QStringLiteral("surahIndex")));
    m_search->setAccessibleName(strings.t(QStringLiteral("surahIndex")));
    nameLineEditButtons(m_search, strings.t(QStringLiteral("clearSearch")), strings.t(QStringLiteral("surahIndex")));

    // Digits typed from now on follow the numeral system; what is there
    // already is rewritten once.
    auto *formatter = qobject_cast<NumeralTextInputFormatter *>(const_cast<QValidator *>(m_search->validator()));
    // True on the first run, when the field has no validator yet. The formatter belongs to the
    // field and is reused by later runs.
    if (!formatter) {
        formatter = new NumeralTextInputFormatter(numerals, NumeralTextInputFormatter::Accepts::anyText, m_search);
        m_search->setValidator(formatter);
    } else if (formatter->numerals().system() != numerals.system()) {
        // The formatter switches first, so the rewritten text already meets the numeral system it
        // checks against.
        formatter->setNumerals(numerals);
        m_search->setText(numerals.format(m_search->text()));
    }

    // Not while the content data are reloaded either: the catalog and the
    // surahs are read again once they are back.
    if (!m_controller.hasReadableContent()) {
        // The cards are kept, merely hidden with their list. If the content comes back with the
        // same key, they are shown again without a rebuild.
        m_loading->setText(strings.t(QStringLiteral("loading")));
        m_loading->show();
        m_list->hide();
        m_riwaya->hide();
        return;
    }
    m_loading->hide();
    m_list->show();
    m_riwaya->show();
    m_riwaya->setIcon(appIcon(AppIcon::menuBook));
    m_riwaya->setText(strings.riwayaName(m_controller.selectedRiwaya()));
    m_riwaya->setAccessibleName(m_riwaya->text());
    m_riwaya->setToolTip(strings.t(QStringLiteral("selectRiwaya")));

    // Names everything the cards' texts are made from. The two addresses identify the loaded
    // narration and catalog objects, so a different object leads to a rebuild even when the codes
    // are equal. A change to anything else in the session keeps the cards.
    const QString key = QStringList{QString::fromStdString(session.localeCode),
                                    QString::number(static_cast<int>(session.numeralSystem)),
                                    QString::fromStdString(session.riwayaCode),
                                    QString::number(reinterpret_cast<quintptr>(m_controller.runtimeRiwaya().get())),
                                    QString::number(reinterpret_cast<quintptr>(&m_controller.common()))}
                            .join(QLatin1Char('|'));
    if (key != m_key) {
        m_key = key;
        rebuildCards();
    }
}

void SurahIndexScreen::rebuildCards()
{
    for (SurahCard *card : m_cards) {
        // Deletion waits for the event loop because this can run inside a card's own click
        // handler, when opening a surah changes the controller. Hiding takes the old cards out of
        // the layout at once, before the new ones are added.
        card->hide();
        card->deleteLater();
    }
    m_cards.clear();
    const AppSessionState &session = m_controller.session();
    const AppStrings strings = AppStrings::forLocale(QString::fromStdString(session.localeCode));
    const AppNumerals numerals(session.numeralSystem);
    // Lets a card's callback notice that the screen is gone instead of calling into a deleted
    // object.
    QPointer<SurahIndexScreen> self(this);
    for (const SurahInfo &surah : m_controller.common().surahs()) {
        auto *card = new SurahCard(
            surah, strings, numerals, m_controller.ayahCountForSurah(surah.surahNumber),
            m_controller.firstPageForSurah(surah.surahNumber),
            [self](int number) {
                if (self)
                    self->open(number);
            },
            m_list);
        m_listLayout->addWidget(card);
        m_cards.push_back(card);
    }
    // New cards know nothing of the text in the search field; without this call they would all
    // appear despite an active search.
    applySearch();
}

void SurahIndexScreen::applySearch()
{
    const QString query = normalizedSurahQuery(m_search->text());
    bool any = false;
    for (SurahCard *card : m_cards) {
        const bool matches = surahMatches(card->surah(), query);
        card->setVisible(matches);
        any = any || matches;
    }
    // With no cards at all there was nothing to search, so the message is held back until at least
    // one card exists and none matches.
    const bool nothing = !any && !m_cards.empty();
    if (nothing) {
        const AppStrings strings = AppStrings::forLocale(QString::fromStdString(m_controller.session().localeCode));
        // Shows the text as typed, only trimmed, not the normalised query. Plain replacement does
        // not scan the inserted text, so a typed "%1" stays as it is.
        m_noMatch->setText(strings.t(QStringLiteral("surahNoMatch")).replace(QStringLiteral("%1"), m_search->text().trimmed()));
        m_noMatch->setAccessibleName(m_noMatch->text());
    }
    m_noMatch->setVisible(nothing);
}

std::vector<int> SurahIndexScreen::listedSurahs() const
{
    std::vector<int> listed;
    for (SurahCard *card : m_cards) {
        // isHidden tells whether the card itself was hidden. isVisible would be false for every
        // card while the list or the window is not shown.
        if (!card->isHidden())
            listed.push_back(card->surah().surahNumber);
    }
    return listed;
}

// Also finds a card that the search has hidden; null means that no card was built for this number.
QWidget *SurahIndexScreen::card(int surah) const
{
    for (SurahCard *card : m_cards) {
        if (card->surah().surahNumber == surah)
            return card;
    }
    return nullptr;
}

void SurahIndexScreen::open(int surah)
{
    startDetached(m_controller.openSurah(surah), QStringLiteral("Opening a surah failed"));
}

void SurahIndexScreen::openNarrationSelection()
{
    // The lambda captures nothing and gets its values as parameters, which the coroutine keeps
    // across suspensions. Captures would live in the temporary lambda object, gone once this
    // statement ends. The controller is passed by reference and must outlive the flow, while the
    // guarded pointer allows the screen to be destroyed in the meantime.
    startDetached([](QPointer<QWidget> screen, AppController &controller) -> QCoro::Task<> {
        co_await showRiwayaSelectionFlow(screen, controller);
    }(this, m_controller),
                  QStringLiteral("Narration selection failed"));
}

} // namespace nivora
