#include "ui/builder/plan_builder_screen.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStandardItemModel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "engine/errors.h"
#include "l10n/numeral_text_input_formatter.h"
#include "ui/builder/plan_settings_editor.h"
#include "ui/icons/app_icons.h"
#include "ui/plans/plan_type_icon.h"
#include "ui/riwaya/detached_task.h"
#include "ui/riwaya/riwaya_flow.h"
#include "ui/widgets/accessible_roles.h"
#include "ui/widgets/content_width.h"
#include "ui/widgets/cover_parent.h"
#include "ui/widgets/frameless_scroll_area.h"
#include "ui/widgets/long_operation.h"
#include "ui/widgets/notice_area.h"
#include "ui/widgets/segment_row.h"
#include "ui/theme/app_theme.h"

namespace nivora {

namespace {

// The fractions are fixed marks for each phase, not measured progress: saving shows 0.8 however
// long generating took. The last return serves opening; without a default label a compiler can
// point out a phase that is added later and forgotten here.
LongOperationProgress creationProgress(PlanCreationPhase phase, const AppStrings &strings)
{
    switch (phase) {
    case PlanCreationPhase::loadingAssets:
        return {0.1, strings.t(QStringLiteral("planCreationLoadingAssets"))};
    case PlanCreationPhase::generating:
        return {0.35, strings.t(QStringLiteral("planCreationGenerating"))};
    case PlanCreationPhase::saving:
        return {0.8, strings.t(QStringLiteral("planCreationSaving"))};
    case PlanCreationPhase::opening:
        break;
    }
    return {0.95, strings.t(QStringLiteral("planCreationOpening"))};
}

QString typeKey(PlanType type)
{
    switch (type) {
    case PlanType::khatma:
        return QStringLiteral("khatma");
    case PlanType::prayer:
        return QStringLiteral("prayer");
    case PlanType::nivora:
        break;
    }
    return QStringLiteral("nivoraPlan");
}

// The count of a level or field text: digits of any set, 0 when it does not
// read as a whole number that fits.
int parsedCount(const QString &text)
{
    const std::optional<qint64> value = AppNumerals::tryParseInt(text);
    // Checked before the narrowing cast: 3000000000 reads as a qint64 but does not fit an int, so
    // it gives 0. Negative numbers that fit come back as they are; positiveNumberError() is what
    // turns them away.
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(*value);
}

// Plain text is set explicitly, because QLabel otherwise guesses the format and would render a
// text that contains markup.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QLabel *titleLabel(const QString &text, QWidget *parent, qreal scale = 1.15)
{
    auto *label = plainLabel(text, parent);
    QFont font = label->font();
    font = AppTheme::scaled(font, scale);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

QLabel *errorLabel(QWidget *parent, const QString &name)
{
    auto *label = plainLabel(QString(), parent);
    label->setObjectName(name + QStringLiteral("-error"));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0xBA, 0x1A, 0x1A));
    label->setPalette(palette);
    label->hide();
    return label;
}

// Digits are left-to-right text, which a line edit would align to the left
// even on a right-to-left page: number fields start where the page is read.
void alignToReadingDirection(QLineEdit *edit, bool rightToLeft)
{
    // Qt mirrors AlignLeft and AlignRight on a right-to-left widget. AlignAbsolute turns that off,
    // so AlignRight here really means the right edge.
    edit->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft));
}

constexpr int kSummaryIconSize = 24;

// Walks the layout tree depth first and collects the widgets that take Tab focus, in the order in
// which they are laid out. Visibility is not tested, so the pages of hidden steps are in the chain
// as well; Qt passes over hidden widgets when Tab is pressed.
void collectFocusChain(QLayout *layout, QList<QWidget *> &chain)
{
    if (!layout)
        return;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *widget = item->widget()) {
            // The content of a scroll area hangs on its own widget rather than on a layout of the
            // area, so the walk has to step in by hand, through the ContentWidth wrapper if there
            // is one. The area itself is left out of the chain.
            if (auto *scroll = qobject_cast<QScrollArea *>(widget)) {
                QWidget *inner = scroll->widget();
                if (auto *box = qobject_cast<ContentWidth *>(inner))
                    inner = box->content();
                if (inner)
                    collectFocusChain(inner->layout(), chain);
                continue;
            }
            if (widget->focusPolicy() & Qt::TabFocus)
                chain.append(widget);
            collectFocusChain(widget->layout(), chain);
        } else {
            collectFocusChain(item->layout(), chain);
        }
    }
}

// Tab follows the layouts, also for widgets made after the others.
void orderFocusChain(QWidget *root)
{
    QList<QWidget *> chain;
    collectFocusChain(root->layout(), chain);
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

// Creates the plan, then opens it. The shared flag is set between the two steps, so that after an
// exception the caller can tell a plan that was saved but did not open from one that was never
// created. The parameters are taken by value because they must live in the coroutine frame until
// the work ends.
QCoro::Task<SavedPlan> createAndOpen(AppController *controller, PlanCreationRequest request,
                                     std::function<void(PlanCreationPhase)> onPhase, std::shared_ptr<bool> created)
{
    const bool activate = request.activate;
    SavedPlan plan = co_await controller->createPlan(std::move(request), onPhase);
    *created = true;
    onPhase(PlanCreationPhase::opening);
    const std::string id = plan.id();
    co_await controller->openPlan(id, activate);
    co_return plan;
}

// A named coroutine instead of a coroutine lambda: captures live in the lambda object, which may
// be gone while the work is still waiting, whereas templateId here is part of the frame.
QCoro::Task<SavedPlan> addReadyPlanOperation(AppController *controller, QString templateId)
{
    SavedPlan plan = co_await controller->addReadyPlan(templateId);
    co_return plan;
}

} // namespace

// The page brings itself up to date on every change the controller announces. The direct call at
// the end covers data that are already loaded; otherwise the page stays blank until a later signal
// finds them.
PlanBuilderScreen::PlanBuilderScreen(AppController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("plan-builder"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape works only while the focus is on the page or one of its children, which is why
    // openPlanBuilder() gives the page the focus.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { requestClose(); });
    connect(&m_controller, &AppController::changed, this, &PlanBuilderScreen::refresh);
    refresh();
}

PlanBuilderScreen::~PlanBuilderScreen() = default;

// A session without a locale gets Arabic; a locale that AppStrings rejects with ArgumentError gets
// English. Callers therefore need not handle a rejected locale.
AppStrings PlanBuilderScreen::strings() const
{
    try {
        return AppStrings::forLocale(m_controller.session().localeCode.empty()
                                         ? QStringLiteral("ar")
                                         : QString::fromStdString(m_controller.session().localeCode));
    } catch (const ArgumentError &) {
        return AppStrings::forLocale(u"en");
    }
}

QString PlanBuilderScreen::text(const QString &key) const { return numerals().format(strings().t(key)); }

bool PlanBuilderScreen::isBusy() const { return m_controller.isCreatingPlan() || !m_addingReadyPlans.isEmpty(); }

// Asks to close; both the back button and Escape come through here. False means that work is still
// running and nothing was emitted. The page does not remove itself: whoever listens to closed()
// does that.
bool PlanBuilderScreen::requestClose()
{
    if (isBusy())
        return false;
    emit closed();
    return true;
}

void PlanBuilderScreen::showMessage(const QString &text)
{
    showNotice(this, text);
    // The page covers the window: the notices float above it.
    if (auto *area = window()->findChild<NoticeArea *>(QString(), Qt::FindDirectChildrenOnly))
        area->raise();
    emit messageShown(text);
}

// Picks the smallest amount of work that fits the change. A new language rebuilds all widgets,
// since their texts and direction were fixed when they were made; a new numeral system rewrites
// digits; anything else, such as a changed busy flag, goes straight to updateDynamic().
void PlanBuilderScreen::refresh()
{
    if (!m_initialised) {
        if (!m_controller.commonOrNull())
            return; // nothing to show until the Quran data are loaded
        initialise();
        return;
    }
    const QString locale = QString::fromStdString(m_controller.session().localeCode);
    if (locale != m_localeCode) {
        m_localeCode = locale;
        m_numeralSystem = m_controller.session().numeralSystem;
        buildUi();
        return;
    }
    if (m_controller.session().numeralSystem != m_numeralSystem)
        reformatDigits(m_controller.session().numeralSystem);
    updateDynamic();
}

// Runs once, when the Quran data are there. Narration and settings start from the session and the
// controller and belong to the draft from then on, so later changes elsewhere do not overwrite the
// user's choice. The first level is a count of 30 whose name is not marked as edited, so the name
// still follows the count.
void PlanBuilderScreen::initialise()
{
    m_initialised = true;
    m_localeCode = QString::fromStdString(m_controller.session().localeCode);
    m_numeralSystem = m_controller.session().numeralSystem;
    m_riwayaCode = QString::fromStdString(m_controller.session().riwayaCode);
    m_settings = m_controller.settings();
    if (m_levels.empty())
        m_levels.push_back({numerals().format(QStringLiteral("30")), strings().t(QStringLiteral("partName")), false});
    m_days = numerals().format(m_days);
    m_sessions = numerals().format(m_sessions);
    m_startAyah = numerals().format(m_startAyah);
    m_endAyah = numerals().format(m_endAyah);
    buildUi();
}

// Rewrites the drafts and the fields in the new digits without building the whole page again.
// setText() fires textChanged, whose handlers write the same text back to the drafts.
void PlanBuilderScreen::reformatDigits(NumeralSystem system)
{
    m_numeralSystem = system;
    const AppNumerals digits(system);
    auto reformat = [&digits](QString &state, QLineEdit *edit) {
        state = digits.format(state);
        if (edit) {
            edit->setText(state);
            edit->setCursorPosition(static_cast<int>(state.size()));
        }
    };
    // The pointers of deleted fields have turned null and are skipped. rebuildLevelsEditor() adds
    // formatters without removing old entries, so such gaps are normal until buildUi() clears the
    // list.
    for (const QPointer<NumeralTextInputFormatter> &formatter : m_formatters) {
        if (formatter)
            formatter->setNumerals(digits);
    }
    reformat(m_name, m_nameEdit);
    reformat(m_days, m_daysField.edit);
    reformat(m_sessions, m_sessionsField.edit);
    reformat(m_startAyah, m_startAyahField.edit);
    reformat(m_endAyah, m_endAyahField.edit);
    for (std::size_t i = 0; i < m_levels.size(); ++i)
        reformat(m_levels[i].count, i < m_levelRows.size() ? m_levelRows[i].count.edit : nullptr);
    if (m_settingsEditor)
        m_settingsEditor->setLocalization(strings(), digits);
    // Labels carrying digits (step numbers, level numbers) follow.
    rebuildLevelsEditor();
}

// ---- building -----------------------------------------------------------

void PlanBuilderScreen::buildUi()
{
    m_formatters.clear();
    m_levelRows.clear();
    m_stepTitles.clear();
    m_stepPages.clear();
    delete m_content;
    const AppStrings texts = strings();
    setLayoutDirection(texts.isArabic() ? Qt::RightToLeft : Qt::LeftToRight);

    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    auto *outer = new QVBoxLayout(m_content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Title bar.
    auto *bar = new QWidget(m_content);
    bar->setObjectName(QStringLiteral("builder-bar"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 8, 16, 8);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("builder-back"));
    // The arrow points against the reading direction: the icon is made in
    // the builder's own direction.
    {
        const Qt::LayoutDirection applicationDirection = QApplication::layoutDirection();
        QApplication::setLayoutDirection(layoutDirection());
        back->setIcon(appIcon(AppIcon::arrowBack, AppTheme::current().primary));
        QApplication::setLayoutDirection(applicationDirection);
    }
    back->setIconSize(QSize(appIconSize, appIconSize));
    back->setText(text(QStringLiteral("back")));
    back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    back->setAutoRaise(true);
    back->setFocusPolicy(Qt::StrongFocus);
    back->setAccessibleName(text(QStringLiteral("back")));
    back->setToolTip(back->accessibleName());
    connect(back, &QToolButton::clicked, this, [this] { requestClose(); });
    barLayout->addWidget(back);
    barLayout->addWidget(titleLabel(text(QStringLiteral("createPlan")), bar, 1.35), 1);
    outer->addWidget(bar);

    auto *scroll = createFramelessScrollArea(m_content);
    outer->addWidget(scroll, 1);

    // The form: a column at most 900 wide inside the page's margins, centred.
    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(kFormPageMargins);
    columnLayout->setSpacing(16);

    columnLayout->addWidget(buildReadyPlansPanel());
    columnLayout->addWidget(buildStepHeader());

    auto *steps = new QWidget(column);
    auto *stepsLayout = new QVBoxLayout(steps);
    stepsLayout->setContentsMargins(0, 0, 0, 0);
    m_stepPages = {buildTypeStep(), buildRangeStep(), buildOptionsStep(), buildSummaryStep()};
    for (const QPointer<QWidget> &stepPage : m_stepPages) {
        stepPage->setParent(steps);
        stepsLayout->addWidget(stepPage);
    }
    columnLayout->addWidget(steps);

    auto *buttons = new QWidget(column);
    auto *buttonsLayout = new QHBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    m_primary = new QPushButton(buttons);
    m_primary->setObjectName(QStringLiteral("step-primary"));
    m_primary->setFocusPolicy(Qt::StrongFocus);
    m_primary->setMinimumWidth(140);
    connect(m_primary, &QPushButton::clicked, this, &PlanBuilderScreen::onPrimary);
    m_primaryProgress = new QProgressBar(buttons);
    m_primaryProgress->setObjectName(QStringLiteral("step-primary-progress"));
    m_primaryProgress->setRange(0, 0);
    m_primaryProgress->setTextVisible(false);
    m_primaryProgress->setFixedSize(24, 8);
    m_primaryProgress->hide();
    m_previous = new QPushButton(text(QStringLiteral("previous")), buttons);
    m_previous->setObjectName(QStringLiteral("step-previous"));
    m_previous->setAccessibleName(text(QStringLiteral("previous")));
    m_previous->setFocusPolicy(Qt::StrongFocus);
    connect(m_previous, &QPushButton::clicked, this, [this] { setStep(m_step - 1); });
    buttonsLayout->addWidget(m_primary);
    buttonsLayout->addWidget(m_primaryProgress);
    buttonsLayout->addWidget(m_previous);
    buttonsLayout->addStretch(1);
    columnLayout->addWidget(buttons);
    columnLayout->addStretch(1);

    scroll->setWidget(new ContentWidth(column, 900 + kFormPageMargins.left() + kFormPageMargins.right()));
    rebuildLevelsEditor();
    setStep(m_step);
}

QWidget *PlanBuilderScreen::buildReadyPlansPanel()
{
    auto *panel = new QFrame(m_content);
    panel->setObjectName(QStringLiteral("ready-plans"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(12, 8, 12, 12);

    m_readyToggle = new QToolButton(panel);
    m_readyToggle->setObjectName(QStringLiteral("ready-plans-toggle"));
    m_readyToggle->setCheckable(true);
    setAccessibleExpander(m_readyToggle);
    m_readyToggle->setChecked(m_readyOpen);
    m_readyToggle->setAutoRaise(true);
    m_readyToggle->setFocusPolicy(Qt::StrongFocus);
    m_readyToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_readyToggle->setIcon(appIcon(AppIcon::bolt));
    m_readyToggle->setText(text(QStringLiteral("readyPlans")));
    m_readyToggle->setAccessibleName(text(QStringLiteral("readyPlans")));
    m_readyToggle->setAccessibleDescription(text(QStringLiteral("readyPlansHint")));
    QFont font = m_readyToggle->font();
    font.setWeight(QFont::DemiBold);
    m_readyToggle->setFont(font);
    layout->addWidget(m_readyToggle, 0, Qt::AlignLeading);
    auto *hint = plainLabel(text(QStringLiteral("readyPlansHint")), panel);
    layout->addWidget(hint);

    auto *scroll = createFramelessScrollArea(panel);
    m_readyBody = scroll;
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(150);
    m_readyCards = new QWidget(scroll);
    auto *cardsLayout = new QHBoxLayout(m_readyCards);
    cardsLayout->setContentsMargins(0, 4, 0, 4);
    cardsLayout->setSpacing(12);
    // Wider than the panel, the row scrolls rather than squeezing its cards.
    cardsLayout->setSizeConstraint(QLayout::SetMinimumSize);
    scroll->setWidget(m_readyCards);
    layout->addWidget(scroll);
    connect(m_readyToggle, &QToolButton::toggled, this, [this, scroll](bool open) {
        m_readyOpen = open;
        scroll->setVisible(open);
    });
    scroll->setVisible(m_readyOpen);
    rebuildReadyPlanCards();
    return panel;
}

// Shows each ready plan in one of three states: already added, being added, or on offer. The first
// two disable the button, so a plan cannot be started twice from its card. It runs again through
// updateDynamic() and when addReadyPlan() begins and ends, as the cards hold no state of their
// own.
void PlanBuilderScreen::rebuildReadyPlanCards()
{
    if (!m_readyCards)
        return;
    auto *layout = m_readyCards->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const AppStrings texts = strings();
    const AppNumerals digits = numerals();
    for (const ReadyPlanTemplate &plan : m_controller.readyPlans()) {
        auto *card = new QFrame(m_readyCards);
        card->setObjectName(QStringLiteral("ready-plan-card"));
        card->setFrameShape(QFrame::StyledPanel);
        card->setFixedWidth(220);
        auto *cardLayout = new QVBoxLayout(card);
        const QString name = digits.format(plan.localizedName(texts.languageCode()));
        auto *title = plainLabel(name, card);
        title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
        title->setAlignment(Qt::AlignLeading | Qt::AlignTop);
        cardLayout->addWidget(title, 1);
        auto *button = new QPushButton(card);
        button->setObjectName(QStringLiteral("ready-plan-") + plan.id);
        button->setFocusPolicy(Qt::StrongFocus);
        if (m_controller.hasReadyPlan(plan.id)) {
            button->setText(QStringLiteral("✓ ") + text(QStringLiteral("readyPlanAdded")));
            button->setEnabled(false);
        } else if (m_addingReadyPlans.contains(plan.id)) {
            button->setText(QStringLiteral("…"));
            button->setEnabled(false);
        } else {
            button->setText(QStringLiteral("+ ") + text(QStringLiteral("add")));
        }
        button->setAccessibleName(name);
        button->setAccessibleDescription(button->text());
        const QString id = plan.id;
        connect(button, &QPushButton::clicked, this,
                [this, id] { startDetached(addReadyPlan(id), QStringLiteral("Ready plan")); });
        cardLayout->addWidget(button, 0, Qt::AlignLeading);
        layout->addWidget(card);
    }
    static_cast<QHBoxLayout *>(layout)->addStretch(1);
}

QWidget *PlanBuilderScreen::buildStepHeader()
{
    auto *header = new QWidget(m_content);
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    const QStringList keys{QStringLiteral("planType"), QStringLiteral("range"), QStringLiteral("simpleOptions"),
                           QStringLiteral("confirm")};
    for (int k = 0; k < keys.size(); ++k) {
        auto *title = new QPushButton(header);
        title->setObjectName(QStringLiteral("step-%1").arg(k));
        title->setFlat(true);
        title->setFocusPolicy(Qt::StrongFocus);
        title->setText(numerals().format(k + 1) + QStringLiteral("  ") + text(keys[k]));
        title->setAccessibleName(text(keys[k]));
        setAccessibleRole(title, QAccessible::PageTab);
        title->setAccessibleDescription(
            numerals().format(text(QStringLiteral("stepOf")).arg(k + 1).arg(keys.size())));
        connect(title, &QPushButton::clicked, this, [this, k] { setStep(k); });
        layout->addWidget(title);
        if (k + 1 < keys.size()) {
            auto *line = new QFrame(header);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Plain);
            layout->addWidget(line, 1);
        }
        m_stepTitles.push_back(title);
    }
    return header;
}

// Ties four things together: label, field, hidden error line and the draft string. state has to
// point to a member of the page, because the handler writes to it on every change for as long as
// the field exists. The label must be added first, as buildTypeStep() picks it out of the layout
// by position.
PlanBuilderScreen::Field PlanBuilderScreen::makeNumberField(QWidget *parent, QVBoxLayout *layout, const QString &name,
                                                            const QString &labelKey, QString *state)
{
    auto *label = plainLabel(text(labelKey), parent);
    auto *edit = new QLineEdit(*state, parent);
    edit->setObjectName(name);
    edit->setAccessibleName(text(labelKey));
    edit->setInputMethodHints(Qt::ImhDigitsOnly);
    alignToReadingDirection(edit, strings().isArabic());
    auto *formatter =
        new NumeralTextInputFormatter(numerals(), NumeralTextInputFormatter::Accepts::digitsOnly, edit);
    edit->setValidator(formatter);
    m_formatters.push_back(formatter);
    label->setBuddy(edit);
    Field field{edit, errorLabel(parent, name)};
    // While typing, the step is checked again only if this field already shows an error. So a
    // message goes away once the input is right, but plain typing in a field without one raises
    // none.
    connect(edit, &QLineEdit::textChanged, this, [this, state, field](const QString &value) {
        *state = value;
        if (field.error && field.error->isVisible())
            validateStep(m_step);
        updateSummary();
    });
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(field.error);
    return field;
}

// An empty text clears the error. The message is also set as the field's accessible description,
// so that a screen reader can give it along with the field.
void PlanBuilderScreen::setFieldError(const Field &field, const QString &error)
{
    if (field.error) {
        field.error->setText(error);
        field.error->setVisible(!error.isEmpty());
    }
    if (field.edit)
        field.edit->setAccessibleDescription(error);
}

// The page of wizard step `index` ("step-page-<index>") and its column.
QWidget *PlanBuilderScreen::newStepPage(int index, QVBoxLayout *&layout)
{
    auto *page = new QWidget(m_content);
    page->setObjectName(QStringLiteral("step-page-%1").arg(index));
    layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    return page;
}

QWidget *PlanBuilderScreen::buildTypeStep()
{
    QVBoxLayout *layout = nullptr;
    QWidget *page = newStepPage(0, layout);

    // The position of a segment doubles as its id and is cast to and from PlanType, so the three
    // entries have to stand in the order of the enum's values.
    m_typeGroup = addSegmentRow(page, layout,
                                {{QStringLiteral("plan-type-khatma"), text(QStringLiteral("khatma")),
                                  planTypeIcon(PlanType::khatma)},
                                 {QStringLiteral("plan-type-prayer"), text(QStringLiteral("prayer")),
                                  planTypeIcon(PlanType::prayer)},
                                 {QStringLiteral("plan-type-nivora"), text(QStringLiteral("nivoraPlan")),
                                  planTypeIcon(PlanType::nivora)}},
                                static_cast<int>(m_type));
    connect(m_typeGroup, &SegmentRow::chosen, this,
            [this](int id) { choosePlanType(static_cast<PlanType>(id)); });

    auto *riwayaLabel = plainLabel(text(QStringLiteral("selectRiwaya")), page);
    m_riwaya = new QComboBox(page);
    m_riwaya->setObjectName(QStringLiteral("plan-riwaya"));
    m_riwaya->setAccessibleName(text(QStringLiteral("selectRiwaya")));
    // updateNarrationChoices() casts the model to this type and disables single entries, so the
    // type is fixed here and not left to the combo box.
    m_riwaya->setModel(new QStandardItemModel(m_riwaya));
    riwayaLabel->setBuddy(m_riwaya);
    // activated comes only from the user, unlike currentIndexChanged. Refilling the list on a
    // controller change moves the index too and would otherwise overwrite the chosen narration.
    connect(m_riwaya, &QComboBox::activated, this, [this](int index) {
        const QString code = m_riwaya->itemData(index).toString();
        if (!code.isEmpty())
            m_riwayaCode = code;
        updateSummary();
    });
    layout->addWidget(riwayaLabel);
    layout->addWidget(m_riwaya);
    updateNarrationChoices();

    auto *nameLabel = plainLabel(text(QStringLiteral("planName")), page);
    m_nameEdit = new QLineEdit(m_name, page);
    m_nameEdit->setObjectName(QStringLiteral("plan-name"));
    m_nameEdit->setAccessibleName(text(QStringLiteral("planName")));
    m_nameFormatter = new NumeralTextInputFormatter(numerals(), NumeralTextInputFormatter::Accepts::anyText, m_nameEdit);
    m_nameEdit->setValidator(m_nameFormatter);
    m_formatters.push_back(m_nameFormatter);
    nameLabel->setBuddy(m_nameEdit);
    connect(m_nameEdit, &QLineEdit::textChanged, this, [this](const QString &value) { m_name = value; });
    layout->addWidget(nameLabel);
    layout->addWidget(m_nameEdit);

    // The day and session fields and the level editor are both built; updateDynamic() shows the
    // one that fits the plan type. Switching types therefore keeps the levels entered so far.
    m_daysSessions = new QWidget(page);
    auto *row = new QHBoxLayout(m_daysSessions);
    row->setContentsMargins(0, 0, 0, 0);
    auto *daysColumn = new QVBoxLayout;
    auto *sessionsColumn = new QVBoxLayout;
    row->addLayout(daysColumn, 1);
    row->addLayout(sessionsColumn, 1);
    m_daysField = makeNumberField(m_daysSessions, daysColumn, QStringLiteral("plan-days"), QStringLiteral("days"),
                                  &m_days);
    m_sessionsField = makeNumberField(m_daysSessions, sessionsColumn, QStringLiteral("plan-sessions"),
                                      QStringLiteral("readingsPerDay"), &m_sessions);
    // makeNumberField() puts the label first in its column. It is kept because its text changes
    // with the type: rakats for prayer, readings per day otherwise.
    m_sessionsLabel = qobject_cast<QLabel *>(sessionsColumn->itemAt(0)->widget());
    daysColumn->addStretch(1);
    sessionsColumn->addStretch(1);
    layout->addWidget(m_daysSessions);

    m_levelsEditor = new QWidget(page);
    m_levelsEditor->setObjectName(QStringLiteral("nivora-levels"));
    m_levelsLayout = new QVBoxLayout(m_levelsEditor);
    m_levelsLayout->setContentsMargins(0, 8, 0, 0);
    layout->addWidget(m_levelsEditor);
    layout->addStretch(1);
    return page;
}

// Makes the cards anew from m_levels after a level is added or removed or the digits change. The
// handlers hold a fixed index, so after a removal the old cards would write to the wrong level;
// m_levelRows is refilled in the same order to keep row i and level i together.
void PlanBuilderScreen::rebuildLevelsEditor()
{
    if (!m_levelsLayout)
        return;
    QWidget *focused = QApplication::focusWidget();
    const bool hadFocus = focused && m_levelsEditor->isAncestorOf(focused);
    // The old cards leave the page at once; a button among them may be the
    // one whose click is being handled, so they are deleted later.
    while (QLayoutItem *item = m_levelsLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    m_levelRows.clear();
    m_levelsLayout->addWidget(titleLabel(text(QStringLiteral("nivoraLevels")), m_levelsEditor));
    m_levelsLayout->addWidget(plainLabel(text(QStringLiteral("nivoraLevelsHelp")), m_levelsEditor));
    for (std::size_t i = 0; i < m_levels.size(); ++i) {
        const int index = static_cast<int>(i);
        auto *card = new QFrame(m_levelsEditor);
        card->setObjectName(QStringLiteral("nivora-level-%1").arg(index));
        card->setFrameShape(QFrame::StyledPanel);
        auto *cardLayout = new QHBoxLayout(card);
        auto *number = new QLabel(numerals().format(index + 1), card);
        number->setAlignment(Qt::AlignCenter);
        number->setFixedSize(32, 32);
        number->setStyleSheet(QStringLiteral("QLabel { border: 1px solid palette(mid); border-radius: 16px; }"));
        cardLayout->addWidget(number, 0, Qt::AlignTop);

        auto *countColumn = new QVBoxLayout;
        auto *nameColumn = new QVBoxLayout;
        cardLayout->addLayout(countColumn, 1);
        cardLayout->addLayout(nameColumn, 2);

        auto *countLabel = plainLabel(text(QStringLiteral("levelCount")), card);
        auto *count = new QLineEdit(m_levels[i].count, card);
        count->setObjectName(QStringLiteral("nivora-level-count-%1").arg(index));
        count->setAccessibleName(text(QStringLiteral("levelCount")) + QStringLiteral(" ") + numerals().format(index + 1));
        alignToReadingDirection(count, strings().isArabic());
        auto *countFormatter =
            new NumeralTextInputFormatter(numerals(), NumeralTextInputFormatter::Accepts::digitsOnly, count);
        count->setValidator(countFormatter);
        m_formatters.push_back(countFormatter);
        countLabel->setBuddy(count);
        auto *countError = errorLabel(card, count->objectName());
        countColumn->addWidget(countLabel);
        countColumn->addWidget(count);
        countColumn->addWidget(countError);
        countColumn->addStretch(1);

        auto *nameLabel = plainLabel(text(QStringLiteral("levelName")), card);
        auto *name = new QLineEdit(m_levels[i].name, card);
        name->setObjectName(QStringLiteral("nivora-level-name-%1").arg(index));
        name->setAccessibleName(text(QStringLiteral("levelName")) + QStringLiteral(" ") + numerals().format(index + 1));
        nameLabel->setBuddy(name);
        auto *nameError = errorLabel(card, name->objectName());
        nameColumn->addWidget(nameLabel);
        nameColumn->addWidget(name);
        nameColumn->addWidget(nameError);
        nameColumn->addStretch(1);

        LevelRow row{{count, countError}, {name, nameError}};
        m_levelRows.push_back(row);
        // Connected after the field got its text, so building a card counts as no edit. The
        // handlers test the index against m_levels again, because an old card may still exist for
        // a moment after its level is gone.
        connect(count, &QLineEdit::textChanged, this, [this, index](const QString &value) {
            levelCountEdited(index, value);
        });
        // textEdited fires for typing but not for setText(). That is how a name chosen by the user
        // is told apart from one that levelCountEdited() suggests; once the mark is set, the count
        // no longer changes the name.
        connect(name, &QLineEdit::textEdited, this, [this, index](const QString &) {
            if (index < static_cast<int>(m_levels.size()))
                m_levels[static_cast<std::size_t>(index)].nameEdited = true;
        });
        connect(name, &QLineEdit::textChanged, this, [this, index](const QString &value) {
            if (index >= static_cast<int>(m_levels.size()))
                return;
            m_levels[static_cast<std::size_t>(index)].name = value;
            if (index < static_cast<int>(m_levelRows.size()) && m_levelRows[static_cast<std::size_t>(index)].name.error &&
                m_levelRows[static_cast<std::size_t>(index)].name.error->isVisible())
                validateStep(0);
            updateSummary();
        });

        // The last remaining level gets no remove button, so the plan keeps at least one.
        if (m_levels.size() >= 2) {
            auto *remove = new QToolButton(card);
            remove->setObjectName(QStringLiteral("nivora-remove-level-%1").arg(index));
            remove->setText(QStringLiteral("✕"));
            remove->setAutoRaise(true);
            remove->setFocusPolicy(Qt::StrongFocus);
            remove->setToolTip(text(QStringLiteral("removeLevel")));
            remove->setAccessibleName(text(QStringLiteral("removeLevel")) + QStringLiteral(" ") +
                                      numerals().format(index + 1));
            connect(remove, &QToolButton::clicked, this, [this, index] { removeLevel(index); });
            cardLayout->addWidget(remove, 0, Qt::AlignTop);
        }
        m_levelsLayout->addWidget(card);
    }
    auto *add = new QPushButton(QStringLiteral("+ ") + text(QStringLiteral("addLevel")), m_levelsEditor);
    add->setObjectName(QStringLiteral("nivora-add-level"));
    add->setAccessibleName(text(QStringLiteral("addLevel")));
    add->setFocusPolicy(Qt::StrongFocus);
    connect(add, &QPushButton::clicked, this, &PlanBuilderScreen::addLevel);
    m_levelsLayout->addWidget(add, 0, Qt::AlignLeading);
    // Shown now rather than by the layout's queued call, so that Tab and the
    // focus below reach them at once.
    if (m_levelsEditor->isVisible())
        for (QWidget *child : m_levelsEditor->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            child->show();
    if (m_content)
        orderFocusChain(m_content);
    // The focused widget left with its card. The add button is there after every rebuild, so the
    // focus goes to it instead of getting lost.
    if (hadFocus)
        add->setFocus(Qt::TabFocusReason);
    updateSummary();
}

QWidget *PlanBuilderScreen::buildRangeStep()
{
    QVBoxLayout *layout = nullptr;
    QWidget *page = newStepPage(1, layout);
    m_rangeGroup = addSegmentRow(page, layout,
                                 {{QStringLiteral("range-full"), text(QStringLiteral("fullQuran"))},
                                  {QStringLiteral("range-partial"), text(QStringLiteral("partialRange"))}},
                                 m_fullRange ? 0 : 1);
    // Id 0 is the full range. Choosing it hides the custom fields but leaves their values, so
    // switching back brings them up again; validateStep() skips them in the meantime.
    connect(m_rangeGroup, &SegmentRow::chosen, this, [this](int id) {
        m_fullRange = id == 0;
        if (m_customRange)
            m_customRange->setVisible(!m_fullRange);
        updateSummary();
    });

    m_customRange = new QWidget(page);
    auto *rows = new QVBoxLayout(m_customRange);
    rows->setContentsMargins(0, 0, 0, 0);
    // Builds one line of surah and verse for either end of the range. surah and ayah point to
    // members, since the handlers go on writing through them after this function has returned.
    auto makeRow = [&](const QString &surahName, const QString &surahKey, int *surah, const QString &ayahName,
                       const QString &ayahKey, QString *ayah, Field *field) -> QComboBox * {
        auto *row = new QHBoxLayout;
        auto *surahColumn = new QVBoxLayout;
        auto *ayahColumn = new QVBoxLayout;
        row->addLayout(surahColumn, 2);
        row->addLayout(ayahColumn, 1);
        auto *surahLabel = plainLabel(text(surahKey), m_customRange);
        auto *box = new QComboBox(m_customRange);
        box->setObjectName(surahName);
        box->setAccessibleName(text(surahKey));
        surahLabel->setBuddy(box);
        // Surahs count from 1 and list entries from 0, so the first entry stores 1.
        // updateSurahChoices() subtracts the 1 again.
        connect(box, &QComboBox::activated, this, [this, surah](int index) {
            *surah = index + 1;
            updateSummary();
        });
        surahColumn->addWidget(surahLabel);
        surahColumn->addWidget(box);
        surahColumn->addStretch(1);
        *field = makeNumberField(m_customRange, ayahColumn, ayahName, ayahKey, ayah);
        ayahColumn->addStretch(1);
        rows->addLayout(row);
        return box;
    };
    m_startSurahBox = makeRow(QStringLiteral("start-surah"), QStringLiteral("startSurah"), &m_startSurah,
                              QStringLiteral("start-ayah"), QStringLiteral("startAyah"), &m_startAyah,
                              &m_startAyahField);
    m_endSurahBox = makeRow(QStringLiteral("end-surah"), QStringLiteral("endSurah"), &m_endSurah,
                            QStringLiteral("end-ayah"), QStringLiteral("endAyah"), &m_endAyah, &m_endAyahField);
    m_customRange->setVisible(!m_fullRange);
    layout->addWidget(m_customRange);
    layout->addStretch(1);
    updateSurahChoices();
    return page;
}

QWidget *PlanBuilderScreen::buildOptionsStep()
{
    QVBoxLayout *layout = nullptr;
    QWidget *page = newStepPage(2, layout);
    const bool open = m_settingsEditor && m_settingsEditor->expertOptionsOpen();
    m_settingsEditor = new SettingsEditor(m_settings, strings(), numerals(), page);
    m_settingsEditor->setExpertOptionsOpen(open);
    // The editor hands over a complete set of settings with each change. The copy in m_settings
    // goes into the request and is given to the editor when the page is rebuilt.
    connect(m_settingsEditor, &SettingsEditor::settingsChanged, this,
            [this](const PlanSettings &settings) { m_settings = settings; });
    layout->addWidget(m_settingsEditor);
    layout->addStretch(1);
    return page;
}

QWidget *PlanBuilderScreen::buildSummaryStep()
{
    QVBoxLayout *layout = nullptr;
    QWidget *page = newStepPage(3, layout);
    // Makes a row with icon, title and subtitle and stores the labels through the given pointers.
    // The texts stay empty until updateSummary() fills them; that function also takes the type
    // title as the sign that this step exists.
    auto line = [&](const QString &name, QPointer<QLabel> *icon, QPointer<QLabel> *title, QPointer<QLabel> *subtitle) {
        auto *row = new QWidget(page);
        row->setObjectName(name);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 4, 0, 4);
        *icon = new QLabel(row);
        (*icon)->setObjectName(name + QStringLiteral("-icon"));
        (*icon)->setFixedWidth(32);
        (*icon)->setAlignment(Qt::AlignCenter);
        rowLayout->addWidget(*icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        *title = titleLabel(QString(), row, 1.0);
        (*title)->setObjectName(name + QStringLiteral("-title"));
        *subtitle = plainLabel(QString(), row);
        (*subtitle)->setObjectName(name + QStringLiteral("-subtitle"));
        texts->addWidget(*title);
        texts->addWidget(*subtitle);
        rowLayout->addLayout(texts, 1);
        layout->addWidget(row);
    };
    line(QStringLiteral("plan-summary-type"), &m_summaryTypeIcon, &m_summaryTypeTitle, &m_summaryTypeSubtitle);
    line(QStringLiteral("plan-summary-layout"), &m_summaryLayoutIcon, &m_summaryLayoutTitle, &m_summaryLayoutSubtitle);
    m_summaryLayoutIcon->setPixmap(appIcon(AppIcon::gridView).pixmap(kSummaryIconSize, kSummaryIconSize));

    m_activateSwitch = new QCheckBox(text(QStringLiteral("activatePlan")), page);
    m_activateSwitch->setObjectName(QStringLiteral("activate-plan"));
    m_activateSwitch->setAccessibleName(text(QStringLiteral("activatePlan")));
    m_activateSwitch->setChecked(m_activate);
    connect(m_activateSwitch, &QCheckBox::toggled, this, [this](bool on) { m_activate = on; });
    layout->addWidget(m_activateSwitch);

    m_generating = new QWidget(page);
    m_generating->setObjectName(QStringLiteral("plan-generating"));
    auto *generatingLayout = new QVBoxLayout(m_generating);
    generatingLayout->setContentsMargins(0, 8, 0, 0);
    auto *bar = new QProgressBar(m_generating);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    generatingLayout->addWidget(bar);
    generatingLayout->addWidget(plainLabel(text(QStringLiteral("generating")), m_generating));
    m_generating->hide();
    layout->addWidget(m_generating);
    layout->addStretch(1);
    return page;
}

// ---- updating -------------------------------------------------------------

void PlanBuilderScreen::updateNarrationChoices()
{
    if (!m_riwaya)
        return;
    auto *model = static_cast<QStandardItemModel *>(m_riwaya->model());
    const AppStrings texts = strings();
    const std::shared_ptr<const QuranCommonData> common = m_controller.commonOrNull();
    if (!common)
        return;
    const auto &catalog = common->catalog();
    const QSet<QString> &installed = m_controller.installedRiwayaCodes();
    // The refill loses the selection, so it is found again by code and not by position. If the
    // catalog lacks the code, current stays -1 and nothing is selected, while m_riwayaCode keeps
    // its value.
    model->clear();
    int current = -1;
    for (const RiwayaCatalogEntry &entry : catalog) {
        const QString code = QString::fromStdString(entry.code);
        QString label = texts.riwayaName(entry);
        // A narration without full text is listed but cannot be chosen. One that is merely not
        // installed can be, since createPlan() deals with that through ensureRiwayaAvailable().
        // Hafs is bundled and never gets the download note.
        if (!entry.hasFullText)
            label += QStringLiteral(" (") + texts.t(QStringLiteral("inPreparation")) + QStringLiteral(")");
        else if (code != kHafsCode && !installed.contains(code))
            label += QStringLiteral(" (") + texts.t(QStringLiteral("riwayaDownloadRequired")) + QStringLiteral(")");
        auto *item = new QStandardItem(numerals().format(label));
        item->setData(code, Qt::UserRole);
        item->setEnabled(entry.hasFullText);
        model->appendRow(item);
        if (code == m_riwayaCode)
            current = model->rowCount() - 1;
    }
    m_riwaya->setCurrentIndex(current);
}

void PlanBuilderScreen::updateSurahChoices()
{
    const std::shared_ptr<const QuranCommonData> common = m_controller.commonOrNull();
    if (!common)
        return;
    const auto &surahs = common->surahs();
    for (QComboBox *box : {m_startSurahBox.data(), m_endSurahBox.data()}) {
        if (!box)
            continue;
        // Clearing and filling a box moves its current entry, so both selections are set again
        // below from the drafts: surah 2 selects entry 1.
        box->clear();
        for (std::size_t i = 0; i < surahs.size(); ++i)
            box->addItem(numerals().format(static_cast<int>(i + 1)) + QStringLiteral(". ") +
                         QString::fromStdString(surahs[i].nameAr));
    }
    if (m_startSurahBox)
        m_startSurahBox->setCurrentIndex(m_startSurah - 1);
    if (m_endSurahBox)
        m_endSurahBox->setCurrentIndex(m_endSurah - 1);
}

void PlanBuilderScreen::updateSummary()
{
    if (!m_summaryTypeTitle)
        return;
    const AppStrings texts = strings();
    const AppNumerals digits = numerals();
    QString riwayaTitle = m_riwayaCode;
    if (const std::shared_ptr<const QuranCommonData> common = m_controller.commonOrNull()) {
        try {
            riwayaTitle = texts.riwayaName(common->riwaya(m_riwayaCode.toStdString()));
        } catch (const std::exception &) {
        }
    }
    m_summaryTypeIcon->setPixmap(appIcon(planTypeIcon(m_type)).pixmap(kSummaryIconSize, kSummaryIconSize));
    m_summaryTypeTitle->setText(digits.format(riwayaTitle));
    m_summaryTypeSubtitle->setText(text(typeKey(m_type)));

    QString layoutText;
    // The number of sections is the product of all counts: 30 parts of 2 halves make 60. A count
    // that cannot be read is 0 and makes the whole product 0.
    qint64 product = 1;
    if (m_type == PlanType::nivora) {
        QStringList pieces;
        for (const LevelDraft &level : m_levels) {
            pieces.append(level.count + QStringLiteral(" ") + level.name);
            product *= parsedCount(level.count);
        }
        layoutText = pieces.join(QStringLiteral(" × "));
    } else {
        layoutText = m_days + QStringLiteral(" × ") + m_sessions;
        // Widened before multiplying: 100000 × 100000 is 10000000000, more than an int holds.
        product = static_cast<qint64>(parsedCount(m_days)) * parsedCount(m_sessions);
    }
    m_summaryLayoutTitle->setText(digits.format(layoutText + QStringLiteral(" = ") + QString::number(product) +
                                                QStringLiteral(" ") + texts.t(QStringLiteral("sections"))));
    m_summaryLayoutSubtitle->setText(text(m_fullRange ? QStringLiteral("fullQuran") : QStringLiteral("partialRange")));
}

void PlanBuilderScreen::updateDynamic()
{
    if (!m_content)
        return;
    const bool creating = m_controller.isCreatingPlan();
    for (std::size_t k = 0; k < m_stepTitles.size(); ++k) {
        if (!m_stepTitles[k])
            continue;
        const int position = static_cast<int>(k);
        m_stepTitles[k]->setProperty("active", position <= m_step);
        // The theme marks the current step, and the done ones apart from those to come.
        const QString stepState = position == m_step ? QStringLiteral("current")
                                  : position < m_step ? QStringLiteral("done")
                                                      : QStringLiteral("todo");
        if (m_stepTitles[k]->property("stepState").toString() != stepState) {
            m_stepTitles[k]->setProperty("stepState", stepState);
            m_stepTitles[k]->style()->unpolish(m_stepTitles[k]);
            m_stepTitles[k]->style()->polish(m_stepTitles[k]);
        }
        setAccessibleCurrent(m_stepTitles[k], position == m_step);
    }
    if (m_primary) {
        const QString label = text(m_step == 3 ? QStringLiteral("createPlan") : QStringLiteral("continue"));
        const bool ring = m_step == 3 && creating;
        m_primary->setText(ring ? QString() : label);
        m_primary->setAccessibleName(label);
        m_primary->setEnabled(!creating);
        m_primaryProgress->setVisible(ring);
    }
    if (m_previous)
        m_previous->setVisible(m_step > 0);
    if (m_generating)
        m_generating->setVisible(creating);
    const bool nivora = m_type == PlanType::nivora;
    if (m_daysSessions)
        m_daysSessions->setVisible(!nivora);
    if (m_levelsEditor)
        m_levelsEditor->setVisible(nivora);
    if (m_sessionsLabel) {
        const QString key = m_type == PlanType::prayer ? QStringLiteral("rakats") : QStringLiteral("readingsPerDay");
        m_sessionsLabel->setText(text(key));
        if (m_sessionsField.edit)
            m_sessionsField.edit->setAccessibleName(text(key));
    }
    if (m_activateSwitch && m_activateSwitch->isChecked() != m_activate)
        m_activateSwitch->setChecked(m_activate);
    updateNarrationChoices();
    rebuildReadyPlanCards();
    updateSummary();
}

// Any number is accepted and limited to 0 to 3, so callers can pass m_step - 1 or m_step + 1
// without a test. Nothing is validated here; onPrimary() does that before it moves on.
void PlanBuilderScreen::setStep(int step)
{
    m_step = std::clamp(step, 0, 3);
    for (std::size_t k = 0; k < m_stepPages.size(); ++k) {
        if (m_stepPages[k])
            m_stepPages[k]->setVisible(static_cast<int>(k) == m_step);
    }
    if (m_content)
        orderFocusChain(m_content);
    updateDynamic();
}

// ---- editing --------------------------------------------------------------

void PlanBuilderScreen::choosePlanType(PlanType type)
{
    // Set first: the setText() calls below fire handlers that validate and sum up by the current
    // type.
    m_type = type;
    auto set = [](QString &state, const Field &field, const QString &value) {
        state = value;
        if (field.edit)
            field.edit->setText(value);
    };
    // Each of these types brings its own starting values, 29 × 8 for prayer and 7 × 1 for khatma,
    // which replace what was typed. The nivora type touches neither field.
    if (type == PlanType::prayer) {
        set(m_days, m_daysField, numerals().format(29));
        set(m_sessions, m_sessionsField, numerals().format(8));
    } else if (type == PlanType::khatma) {
        set(m_days, m_daysField, numerals().format(7));
        set(m_sessions, m_sessionsField, numerals().format(1));
    }
    // Old messages may rest on a rule of the previous type, such as the even number for prayer.
    setFieldError(m_daysField, {});
    setFieldError(m_sessionsField, {});
    updateDynamic();
}

// Stores the count and, until the user has typed a name, lets the name follow it. The draft is
// changed first and the field after it, so the name is right even when the level has no row yet.
void PlanBuilderScreen::levelCountEdited(int index, const QString &value)
{
    if (index >= static_cast<int>(m_levels.size()))
        return;
    LevelDraft &level = m_levels[static_cast<std::size_t>(index)];
    level.count = value;
    if (!level.nameEdited) {
        level.name = strings().suggestedNivoraLevelName(parsedCount(value));
        if (index < static_cast<int>(m_levelRows.size()) && m_levelRows[static_cast<std::size_t>(index)].name.edit)
            m_levelRows[static_cast<std::size_t>(index)].name.edit->setText(level.name);
    }
    if (index < static_cast<int>(m_levelRows.size()) && m_levelRows[static_cast<std::size_t>(index)].count.error &&
        m_levelRows[static_cast<std::size_t>(index)].count.error->isVisible())
        validateStep(0);
    updateSummary();
}

void PlanBuilderScreen::addLevel()
{
    m_levels.push_back({numerals().format(2), strings().t(QStringLiteral("halfName")), false});
    rebuildLevelsEditor();
}

void PlanBuilderScreen::removeLevel(int index)
{
    if (index < 0 || index >= static_cast<int>(m_levels.size()))
        return;
    m_levels.erase(m_levels.begin() + index);
    // Names typed by the user stay. The others from the gap onward are suggested again from their
    // counts, and the rebuild gives every card its new index.
    for (std::size_t i = static_cast<std::size_t>(index); i < m_levels.size(); ++i) {
        if (!m_levels[i].nameEdited)
            m_levels[i].name = strings().suggestedNivoraLevelName(parsedCount(AppNumerals::normalize(m_levels[i].count)));
    }
    rebuildLevelsEditor();
}

// ---- checking -------------------------------------------------------------

QString PlanBuilderScreen::positiveNumberError(const QString &value, bool even) const
{
    const std::optional<qint64> number = AppNumerals::tryParseInt(value);
    // The upper limit matters as much as the lower one: parsedCount() turns a number beyond int
    // into 0, so it has to be refused here before a request is made. Empty or unreadable input
    // ends up with the same message.
    if (!number || *number <= 0 || *number > std::numeric_limits<int>::max())
        return text(QStringLiteral("positiveNumber"));
    // For prayer plans the value counts rakats: 8 passes, 7 does not.
    if (even && *number % 2 != 0)
        return text(QStringLiteral("evenRakats"));
    return {};
}

// Checks one step, shows or clears the error under each field it looks at and returns whether all
// were right. Only the type and range steps have rules; options and summary pass as they are.
bool PlanBuilderScreen::validateStep(int step)
{
    bool valid = true;
    // The error is set before valid is combined, so every field gets its message in one go and not
    // just the first wrong one.
    auto check = [&](const Field &field, const QString &error) {
        setFieldError(field, error);
        valid = valid && error.isEmpty();
    };
    if (step == 0) {
        if (m_type == PlanType::nivora) {
            for (std::size_t i = 0; i < m_levels.size() && i < m_levelRows.size(); ++i) {
                check(m_levelRows[i].count, positiveNumberError(m_levels[i].count, false));
                check(m_levelRows[i].name,
                      m_levels[i].name.trimmed().isEmpty() ? text(QStringLiteral("levelNameRequired")) : QString());
            }
        } else {
            check(m_daysField, positiveNumberError(m_days, false));
            check(m_sessionsField, positiveNumberError(m_sessions, m_type == PlanType::prayer));
        }
    } else if (step == 1 && !m_fullRange) {
        check(m_startAyahField, positiveNumberError(m_startAyah, false));
        check(m_endAyahField, positiveNumberError(m_endAyah, false));
    }
    return valid;
}

// Both checks run before either result is used. A stop at step 0 therefore leaves the errors on
// step 1 marked too, ready when the user gets there.
std::optional<int> PlanBuilderScreen::firstInvalidStep()
{
    const bool first = validateStep(0);
    const bool second = validateStep(1);
    if (!first)
        return 0;
    if (!second)
        return 1;
    return std::nullopt;
}

// On the last step starts the creation, otherwise moves one step on if the current one is valid.
// The creation is started detached because a slot cannot wait for a coroutine.
void PlanBuilderScreen::onPrimary()
{
    if (m_controller.isCreatingPlan())
        return;
    if (m_step == 3) {
        startDetached(createPlan(), QStringLiteral("Plan creation"));
        return;
    }
    if ((m_step == 0 || m_step == 1) && !validateStep(m_step))
        return;
    setStep(m_step + 1);
    if (m_primary)
        m_primary->setFocus(Qt::OtherFocusReason);
}

// ---- creating ---------------------------------------------------------------

PlanCreationRequest PlanBuilderScreen::creationRequest() const
{
    // Turns the drafts into numbers. Type and range must have been validated before, since an
    // unreadable count silently becomes 0 here.
    PlanCreationRequest request;
    const AppStrings texts = strings();
    const AppNumerals digits = numerals();
    std::vector<int> counts;
    std::vector<QString> labels;
    for (const LevelDraft &level : m_levels) {
        counts.push_back(parsedCount(AppNumerals::normalize(level.count)));
        labels.push_back(level.name.trimmed());
    }
    request.type = m_type;
    request.riwayaCode = m_riwayaCode;
    if (m_type == PlanType::nivora) {
        // The first level stands for the days and the second for the sessions of a day: 30 and 2
        // give 30 days of 2 sessions, and a single level of 30 gives 1 session a day. The full
        // lists go along in levelCounts and levelLabels.
        request.days = counts.empty() ? 0 : counts[0];
        request.sessionsPerDay = counts.size() > 1 ? counts[1] : 1;
        request.levelCounts = counts;
        request.levelLabels = labels;
    } else {
        request.days = parsedCount(m_days);
        request.sessionsPerDay = parsedCount(m_sessions);
    }
    if (m_fullRange)
        request.range = QuranRange{kFirstAyah, kLastAyah};
    else
        request.range = QuranRange{AyahRef{m_startSurah, parsedCount(m_startAyah)},
                                   AyahRef{m_endSurah, parsedCount(m_endAyah)}};
    QString defaultName;
    if (m_type == PlanType::nivora) {
        QStringList pieces;
        for (int count : counts)
            pieces.append(QString::number(count));
        defaultName = texts.t(QStringLiteral("nivoraPlan")) + QStringLiteral(" ") + pieces.join(QStringLiteral("×"));
    } else {
        defaultName = texts.t(typeKey(m_type)) + QStringLiteral(" ") + QString::number(request.days) +
                      QStringLiteral("×") + QString::number(request.sessionsPerDay);
    }
    // A name of spaces alone counts as none. Only the default, such as the khatma name with 7×1,
    // is put into the chosen digits here; a typed name is taken as it stands apart from the
    // trimming.
    const QString name = m_name.trimmed();
    request.name = name.isEmpty() ? digits.format(defaultName) : name;
    request.settings = m_settings;
    request.activate = m_activate;
    return request;
}

// Validates, makes sure of the narration, then runs creation and opening behind the progress
// dialog. The page may be deleted during a wait, so self is tested after each one, and what the
// operation needs is captured as copies or as the controller pointer rather than reached through
// this.
QCoro::Task<> PlanBuilderScreen::createPlan()
{
    QPointer<PlanBuilderScreen> self(this);
    if (const std::optional<int> invalid = firstInvalidStep()) {
        setStep(*invalid);
        co_return;
    }
    AppController *controller = &m_controller;
    const QString code = m_riwayaCode;
    const bool available = co_await ensureRiwayaAvailable(this, *controller, code);
    if (!self || !available)
        co_return;

    PlanCreationRequest request = creationRequest();
    const AppStrings texts = strings();
    const AppNumerals digits = numerals();
    auto created = std::make_shared<bool>(false);
    std::function<QCoro::Task<SavedPlan>(LongOperationReporter)> operation =
        [controller, request, created, self, texts](LongOperationReporter report) {
            std::function<void(PlanCreationPhase)> onPhase = [report, self, texts](PlanCreationPhase phase) {
                report(creationProgress(phase, texts));
                if (self)
                    emit self->phaseReported(phase);
            };
            return createAndOpen(controller, request, onPhase, created);
        };
    const LongOperationProgress initial = creationProgress(PlanCreationPhase::loadingAssets, texts);
    QString failure;
    try {
        QCoro::Task<SavedPlan> running = runLongOperationDialog(this, texts, digits, operation, initial);
        (void)co_await running;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("?");
    }
    if (!self)
        co_return;
    // A null string means that no exception came, while one with an empty message is still a
    // failure. There are three endings: success closes the page; a plan that was saved but not
    // opened also closes it, after a message, since trying again would create a second one; a
    // failed creation keeps the page and its input.
    if (failure.isNull()) {
        emit closed();
    } else if (*created) {
        showMessage(digits.format(texts.t(QStringLiteral("planSavedOpenFailed"))));
        emit closed();
    } else {
        showMessage(digits.format(texts.t(QStringLiteral("planGenerationFailed")) + QStringLiteral(": ") + failure));
        updateDynamic();
    }
}

// Adds one ready plan behind the progress dialog. Its id sits in m_addingReadyPlans for the whole
// time, which makes isBusy() true, so the page refuses to close, and disables the button on its
// card.
QCoro::Task<> PlanBuilderScreen::addReadyPlan(QString templateId)
{
    QPointer<PlanBuilderScreen> self(this);
    m_addingReadyPlans.insert(templateId);
    rebuildReadyPlanCards();
    AppController *controller = &m_controller;
    const AppStrings texts = strings();
    const AppNumerals digits = numerals();
    std::function<QCoro::Task<SavedPlan>(LongOperationReporter)> operation = [controller, templateId](LongOperationReporter) {
        return addReadyPlanOperation(controller, templateId);
    };
    QString failure;
    try {
        QCoro::Task<SavedPlan> running = runLongOperationDialog(
            this, texts, digits, operation, LongOperationProgress{}, texts.t(QStringLiteral("loadingReadyPlan")));
        (void)co_await running;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("?");
    }
    if (!self)
        co_return;
    if (failure.isNull())
        showMessage(digits.format(texts.t(QStringLiteral("readyPlanAddedMessage"))));
    else
        showMessage(digits.format(texts.t(QStringLiteral("readyPlanLoadFailed")) + QStringLiteral(": ") + failure));
    // Removed after success and failure alike. The rebuild then shows the card as added or on
    // offer, depending on hasReadyPlan().
    m_addingReadyPlans.remove(templateId);
    rebuildReadyPlanCards();
}

// ---- the page over the window ------------------------------------------------

void openPlanBuilder(QWidget *anyWidgetInWindow, AppController &controller)
{
    if (!anyWidgetInWindow)
        return;
    QWidget *window = anyWidgetInWindow->window();
    if (auto *open = window->findChild<PlanBuilderScreen *>(QString(), Qt::FindDirectChildrenOnly)) {
        open->raise();
        return;
    }
    auto *page = new PlanBuilderScreen(controller, window);
    // Keeps the window's size; what it covers leaves the focus chain.
    coverParent(page);
    QObject::connect(page, &PlanBuilderScreen::closed, page, [page] {
        page->hide();
        page->deleteLater();
    });
    page->show();
    page->raise();
    page->setFocus(Qt::OtherFocusReason);
}

} // namespace nivora
