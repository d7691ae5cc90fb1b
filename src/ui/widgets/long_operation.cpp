/*
 * Shows the progress of a long operation and keeps a modal dialog open until that operation ends.
 * Setters on the indicator store their value and go through refresh(), which rewrites the labels,
 * the bar and the accessible texts together. The animation runs apart from that: a single-shot
 * timer calls tick(), which advances the phrase state by one step and arms the timer again with
 * the delay that step returned. The dialog opens a gate at its first paint, and the coroutine in
 * the header waits for that gate before starting the operation. Reports then reach the indicator
 * through a guarded pointer, and finishLongOperationDialog() must be the one to close the dialog,
 * or it throws.
 */
#include "ui/widgets/long_operation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include "ui/icons/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/progress_indicators.h"

namespace nivora {

namespace {

constexpr int dialogContentWidth = 460;

// Grapheme cluster boundaries of a text: 0, the end of each cluster.
QList<qsizetype> graphemeBoundaries(const QString &text)
{
    // The leading 0 makes the list one longer than the number of clusters: a text of two plain
    // letters gives 0, 1, 2, and an empty text gives just 0. Cluster i spans boundaries[i] to
    // boundaries[i + 1].
    QList<qsizetype> boundaries{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // toNextBoundary() returns -1 once the end has been passed, which ends the loop.
    while (finder.toNextBoundary() > 0)
        boundaries.append(finder.position());
    return boundaries;
}

// Computed once, on first use, since the phrases never change and the animation needs the
// boundaries at each tick. Entry i belongs to phrases().at(i).
const std::vector<QList<qsizetype>> &phraseBoundaries()
{
    static const std::vector<QList<qsizetype>> boundaries = [] {
        std::vector<QList<qsizetype>> all;
        for (const QString &phrase : DhikrAnimation::phrases())
            all.push_back(graphemeBoundaries(phrase));
        return all;
    }();
    return boundaries;
}

// The indicator as assistive technology sees it: a progress bar named by the
// title, valued with the percentage text, announced as it changes.
class IndicatorAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit IndicatorAccessible(LongOperationIndicator *indicator)
        : QAccessibleWidget(indicator, QAccessible::ProgressBar)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: with two base classes the value interface lies at another address than
        // the object, and the caller gets only a void pointer.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text type) const override
    {
        // The texts are read from the indicator on request, so there is no copy here to keep in
        // step with it.
        switch (type) {
        case QAccessible::Name:
            return indicator()->displayedTitle();
        case QAccessible::Value:
            return indicator()->percentageText();
        case QAccessible::Description:
            return indicator()->displayedStatus();
        default:
            return QAccessibleWidget::text(type);
        }
    }

    QVariant currentValue() const override
    {
        // An invalid QVariant stands for unknown progress, so that it is not mistaken for 0.
        const std::optional<int> percent = indicator()->progress().percent();
        return percent ? QVariant(*percent) : QVariant();
    }
    // Progress is read-only for assistive technology; a request to set it is ignored.
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    // The static cast holds because the factory below creates this class just for objects that
    // passed its qobject_cast.
    LongOperationIndicator *indicator() const { return static_cast<LongOperationIndicator *>(widget()); }
};

QAccessibleInterface *indicatorAccessibleFactory(const QString &, QObject *object)
{
    // Qt asks the factory about objects of other classes too; a null result lets it go on to its
    // other factories.
    if (auto *indicator = qobject_cast<LongOperationIndicator *>(object))
        return new IndicatorAccessible(indicator);
    return nullptr;
}

void installAccessibleFactory()
{
    // The static's initialiser runs once per process, so creating several indicators registers the
    // factory a single time.
    static const bool installed = [] {
        QAccessible::installFactory(indicatorAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

QString dhikrBoxStyle()
{
    QColor fill = AppTheme::current().primaryContainer;
    fill.setAlphaF(0.45f);
    return QStringLiteral("QLabel { background-color: %1; color: %2; border-radius: %3px; padding: 8px 12px; }")
        .arg(AppTheme::css(fill), AppTheme::css(AppTheme::current().onPrimaryContainer))
        .arg(AppTheme::fieldRadius);
}

} // namespace

std::optional<double> LongOperationProgress::normalizedValue() const
{
    // NaN has to be caught before the clamp, which would pass it through because comparisons with
    // NaN are false. Infinities do clamp: 1.7 and +infinity give 1.0, -0.2 gives 0.0.
    if (!value || std::isnan(*value))
        return std::nullopt;
    return std::clamp(*value, 0.0, 1.0);
}

std::optional<int> LongOperationProgress::percent() const
{
    // Works from the clamped value, so the result stays within 0 to 100. For example 0.125 becomes
    // 12.5 and then 13, and 1.7 becomes 100.
    const std::optional<double> normalized = normalizedValue();
    if (!normalized)
        return std::nullopt;
    // std::lround rounds halves away from zero.
    return static_cast<int>(std::lround(*normalized * 100.0));
}

const QStringList &DhikrAnimation::phrases()
{
    static const QStringList all = {
        QStringLiteral("سبحان الله."),
        QStringLiteral("الحمد لله."),
        QStringLiteral("لا إله إلا الله."),
        QStringLiteral("الله أكبر."),
        QStringLiteral("لا حول ولا قوة إلا بالله."),
        QStringLiteral("سبحان الله العظيم وبحمده."),
        QStringLiteral("أستغفر الله العظيم وأتوب إليه."),
        QStringLiteral("سبحانك اللهم وبحمدك، أشهد أن لا إله إلا أنت، أستغفرك وأتوب إليك."),
        QStringLiteral("أشهد أن لا إله إلا الله، وأشهد أن محمدًا رسول الله."),
        QStringLiteral("اللهم صل وسلم على نبينا محمد."),
        QStringLiteral("سبحان الله وبحمده، سبحان الله العظيم."),
        QStringLiteral("لا إله إلا أنت سبحانك إني كنت من الظالمين."),
        QStringLiteral("رب اغفر لي وتب علي إنك أنت التواب الرحيم."),
        QStringLiteral("اللهم أعني على ذكرك وشكرك وحسن عبادتك."),
    };
    return all;
}

int DhikrAnimation::characterCount(int phraseIndex)
{
    // One less than the number of boundaries, because of the leading 0. at() throws
    // std::out_of_range for a bad index, a negative one included, as the cast turns it into a huge
    // number.
    return static_cast<int>(phraseBoundaries().at(static_cast<std::size_t>(phraseIndex)).size()) - 1;
}

QString DhikrAnimation::visibleText() const
{
    const QList<qsizetype> &boundaries = phraseBoundaries().at(static_cast<std::size_t>(m_phrase));
    const int count = static_cast<int>(boundaries.size()) - 1;
    // Both counters are clamped to the cluster count before they index the boundary list, whose
    // last valid index is count.
    const int from = std::clamp(m_erased, 0, count);
    const int to = std::clamp(m_typed, 0, count);
    if (to <= from)
        return {};
    // Counters are in clusters, mid() takes UTF-16 positions, and the boundaries translate between
    // them. With 5 typed and 2 erased, clusters 2, 3 and 4 are shown, so a letter is never cut
    // from its diacritics.
    return phrases().at(m_phrase).mid(boundaries[from], boundaries[to] - boundaries[from]);
}

// Moves the state first, then picks the delay from the new phase. A phrase of three clusters takes
// eight ticks: typing returns 90, 90 and 250 ms, the pause ends with 55, erasing returns 55, 55
// and 300, and the last tick selects the next phrase and returns 90.
std::chrono::milliseconds DhikrAnimation::step()
{
    const int count = characterCount(m_phrase);
    switch (m_phase) {
    case DhikrAnimationPhase::typing:
        m_typed = std::min(m_typed + 1, count);
        m_phase = m_typed >= count ? DhikrAnimationPhase::completed : DhikrAnimationPhase::typing;
        break;
    case DhikrAnimationPhase::completed:
        // Leaving the pause erases nothing yet; the first cluster goes at the following tick.
        m_phase = DhikrAnimationPhase::erasing;
        break;
    case DhikrAnimationPhase::erasing:
        m_erased = std::min(m_erased + 1, count);
        m_phase = m_erased >= count ? DhikrAnimationPhase::betweenPhrases : DhikrAnimationPhase::erasing;
        break;
    case DhikrAnimationPhase::betweenPhrases:
        // Wraps from the last phrase to the first. Both counters must restart with it, as they
        // count clusters of the current phrase.
        m_phrase = (m_phrase + 1) % static_cast<int>(phrases().size());
        m_typed = 0;
        m_erased = 0;
        m_phase = DhikrAnimationPhase::typing;
        break;
    }
    switch (m_phase) {
    case DhikrAnimationPhase::typing:
        return typingDelay;
    case DhikrAnimationPhase::completed:
        return completedDelay;
    case DhikrAnimationPhase::erasing:
        return erasingDelay;
    case DhikrAnimationPhase::betweenPhrases:
        return betweenPhrasesDelay;
    }
    // The switch above returns for each of the four phases; this covers a value outside the
    // enumeration.
    return typingDelay;
}

QtAnimationTimer::QtAnimationTimer()
{
    m_timer.setSingleShot(true);
    // The default coarse timer may be off by about five percent, which would make the typing
    // rhythm uneven.
    m_timer.setTimerType(Qt::PreciseTimer);
    // The callback is moved out before it runs, because tick() calls start() again from inside it.
    // Clearing m_callback afterwards would drop the newly stored call, and replacing it during the
    // call would destroy the function being run.
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (std::function<void()> callback = std::exchange(m_callback, nullptr))
            callback();
    });
}

void QtAnimationTimer::start(std::chrono::milliseconds delay, std::function<void()> callback)
{
    m_callback = std::move(callback);
    // Starting a running QTimer restarts it, so the replaced call cannot fire at its old time.
    m_timer.start(delay);
}

void QtAnimationTimer::stop()
{
    m_timer.stop();
    // Dropping the callback also releases whatever it captured.
    m_callback = nullptr;
}

LongOperationIndicator::LongOperationIndicator(const AppStrings &strings, AppNumerals numerals,
                                               LongOperationProgress progress, std::optional<QString> title,
                                               std::optional<QString> statusText, QWidget *parent)
    : QWidget(parent),
      m_strings(strings),
      m_numerals(numerals),
      m_progress(std::move(progress)),
      m_title(std::move(title)),
      m_statusText(std::move(statusText)),
      m_timer(std::make_shared<QtAnimationTimer>())
{
    // Must come before assistive technology first asks for this widget's interface, or Qt would
    // answer with a generic one.
    installAccessibleFactory();
    const AppColorScheme &colors = AppTheme::current();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *icon = new QLabel(this);
    icon->setPixmap(appIcon(AppIcon::hourglass, colors.primary).pixmap(QSize(40, 40), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);

    m_titleLabel = new QLabel(this);
    setThemeRole(m_titleLabel, AppThemeRole::title);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setWordWrap(true);
    layout->addWidget(m_titleLabel);

    m_statusLabel = new QLabel(this);
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_statusLabel->setWordWrap(true);
    layout->addWidget(m_statusLabel);

    m_bar = new LinearProgressBar(this);
    layout->addWidget(m_bar);

    m_percentLabel = new QLabel(this);
    setThemeRole(m_percentLabel, AppThemeRole::titleSmall);
    m_percentLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_percentLabel);

    m_messageLabel = new QLabel(m_strings.t(QStringLiteral("longOperationMessage")), this);
    setThemeRole(m_messageLabel, AppThemeRole::bodySmall);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    layout->addWidget(m_messageLabel);

    m_dhikrLabel = new QLabel(this);
    m_dhikrLabel->setObjectName(QStringLiteral("dhikr"));
    // Fixed, whatever the direction of the rest of the interface, because the phrases are Arabic.
    m_dhikrLabel->setLayoutDirection(Qt::RightToLeft);
    m_dhikrLabel->setAlignment(Qt::AlignCenter);
    m_dhikrLabel->setWordWrap(true);
    // Keeps the box from shrinking to nothing much while few characters are shown; a wrapped
    // phrase may still need more.
    m_dhikrLabel->setMinimumHeight(58);
    QFont dhikrFont = m_dhikrLabel->font();
    dhikrFont.setFamilies({QStringLiteral("Amiri"), QStringLiteral("Roboto")});
    dhikrFont.setPixelSize(20);
    m_dhikrLabel->setFont(dhikrFont);
    m_dhikrLabel->setStyleSheet(dhikrBoxStyle());
    // The animation is decoration: assistive technology reads the title and
    // the percentage instead.
    m_dhikrLabel->setAccessibleName(QStringLiteral(" "));
    layout->addWidget(m_dhikrLabel);

    // Comes last because refresh() dereferences the labels and the bar created above.
    refresh();
}

LongOperationIndicator::~LongOperationIndicator()
{
    // The timer is shared and may outlive the indicator, while its pending callback holds a bare
    // `this`.
    m_timer->stop();
}

void LongOperationIndicator::setProgress(const LongOperationProgress &progress)
{
    m_progress = progress;
    refresh();
}

void LongOperationIndicator::setTitle(std::optional<QString> title)
{
    m_title = std::move(title);
    // The accessible name has to be updated before the event below, since a listener may read it
    // in response.
    refresh();
    if (isVisible()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void LongOperationIndicator::setStatusText(std::optional<QString> statusText)
{
    // Has no visible effect while the progress carries a non-empty message, which takes precedence
    // in displayedStatus().
    m_statusText = std::move(statusText);
    refresh();
}

QString LongOperationIndicator::displayedTitle() const
{
    if (m_title && !m_title->isEmpty())
        return *m_title;
    return m_strings.t(QStringLiteral("longOperationTitle"));
}

QString LongOperationIndicator::displayedStatus() const
{
    // An empty message counts as none, so it falls back to the status text instead of blanking the
    // line.
    if (m_progress.message && !m_progress.message->isEmpty())
        return *m_progress.message;
    return m_statusText.value_or(QString());
}

QString LongOperationIndicator::percentageText() const
{
    const std::optional<int> percent = m_progress.percent();
    if (!percent)
        return {};
    return m_numerals.format(QString::number(*percent) + QLatin1Char('%'));
}

QString LongOperationIndicator::dhikrText() const
{
    const QString visible = m_animation.visibleText();
    return visible.isEmpty() ? QStringLiteral(" ") : visible;
}

void LongOperationIndicator::setAnimationTimer(std::shared_ptr<AnimationTimer> timer)
{
    // The old timer must be stopped first, or its pending tick would run beside those of the new
    // one. The new timer must not be null: showing, hiding and ticking dereference it.
    m_timer->stop();
    m_timer = std::move(timer);
    if (isVisible())
        scheduleTick(m_everShown ? m_nextDelay : DhikrAnimation::firstTickDelay);
}

// Brings the whole widget in line with the stored state. Safe to repeat: nothing is announced
// unless the percentage text differs from the last one recorded.
void LongOperationIndicator::refresh()
{
    m_titleLabel->setText(displayedTitle());
    const QString status = displayedStatus();
    m_statusLabel->setText(status);
    m_statusLabel->setVisible(!status.isEmpty());
    m_bar->setFraction(m_progress.normalizedValue());
    const QString percentage = percentageText();
    m_percentLabel->setText(percentage);
    m_percentLabel->setVisible(!percentage.isEmpty());
    m_dhikrLabel->setText(dhikrText());
    setAccessibleName(displayedTitle());
    setAccessibleDescription(status);
    // The bar paints its new value at once (a progress bar repaints itself
    // in setValue); the percentage beside it must not wait for the next
    // frame, which a busy event loop may not give before the next step.
    if (isVisible())
        repaint();

    // Compares the text, not the fraction: going from 0.421 to 0.424 stays at "42%" and sends no
    // event. The value is recorded even while hidden, so the constructor's first refresh() is
    // silent.
    if (percentage != m_announcedValue) {
        m_announcedValue = percentage;
        if (isVisible()) {
            QAccessibleValueChangeEvent event(this, percentage);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void LongOperationIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first show begins the animation with its own delay. Later shows resume the phrase where
    // it stopped, waiting the full last delay again, and the isActive() check keeps a pending tick
    // from being postponed.
    if (!m_everShown) {
        m_everShown = true;
        scheduleTick(DhikrAnimation::firstTickDelay);
    } else if (!m_timer->isActive()) {
        scheduleTick(m_nextDelay);
    }
}

void LongOperationIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Nothing to animate while the indicator is not seen.
    m_timer->stop();
}

void LongOperationIndicator::scheduleTick(std::chrono::milliseconds delay)
{
    // Remembered so that a show after a hide, or a replaced timer, can continue with the same
    // delay.
    m_nextDelay = delay;
    m_timer->start(delay, [this] { tick(); });
}

void LongOperationIndicator::tick()
{
    // One round of the loop: the state moves first so that the label shows the new step, then the
    // next tick is armed. It ends when hideEvent() or the destructor stops the timer.
    const std::chrono::milliseconds delay = m_animation.step();
    m_dhikrLabel->setText(dhikrText());
    scheduleTick(delay);
}

LongOperationDialog::LongOperationDialog(const AppStrings &strings, AppNumerals numerals,
                                         const LongOperationProgress &progress, std::optional<QString> title,
                                         std::optional<QString> statusText, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_indicator(new LongOperationIndicator(strings, numerals, progress, std::move(title), std::move(statusText)))
{
    setObjectName(QStringLiteral("longOperationDialog"));
    setModal(true);
    setWindowTitle(m_indicator->displayedTitle());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    m_indicator->setParent(this);
    m_indicator->setFixedWidth(dialogContentWidth);
    layout->addWidget(m_indicator);
    // The dialog follows its layout's size hint, so it grows and shrinks as the status and
    // percentage lines come and go.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Should the platform never paint the dialog (a minimised window), the
    // operation still starts.
    QTimer::singleShot(250, this, [gate = m_firstFrame] { gate->open(); });
}

void LongOperationDialog::finish()
{
    // Set before done(), because closeEvent() and reject() turn away anything that arrives while
    // the flag is false.
    m_finished = true;
    done(QDialog::Accepted);
    // Deletion waits for the event loop, so the dialog is still valid for the rest of the current
    // call; guarded pointers to it become null afterwards.
    deleteLater();
}

void LongOperationDialog::reject()
{
    // Escape and the window's close button end up here: only the operation's
    // end closes the dialog.
    if (m_finished)
        QDialog::reject();
}

void LongOperationDialog::closeEvent(QCloseEvent *event)
{
    // Applies to the window system's requests and to calls of close() alike.
    if (!m_finished) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void LongOperationDialog::keyPressEvent(QKeyEvent *event)
{
    // Accepting the key stops it here; other keys keep their usual QDialog handling.
    if (event->key() == Qt::Key_Escape && !m_finished) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void LongOperationDialog::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    // Runs at each repaint, and the gate is also opened by the 250 ms timer and on destruction, so
    // open() has to accept repeated calls.
    m_firstFrame->open();
}

namespace detail {

QPointer<LongOperationDialog> openLongOperationDialog(QWidget *context, const LongOperationSetup &setup)
{
    // The context's top-level window becomes the parent and thus the owner; without a context the
    // dialog has no parent and finish() is what deletes it.
    QWidget *window = context ? context->window() : nullptr;
    auto *dialog = new LongOperationDialog(setup.strings, setup.numerals, setup.initialProgress, setup.title,
                                           setup.statusText, window);
    // Should the dialog go before its first frame, the run goes on (and
    // finds it gone).
    QObject::connect(dialog, &QObject::destroyed, [gate = dialog->firstFrame()] { gate->open(); });
    // Has to be set before show(), as a change of modality does not affect a window already
    // visible.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    return dialog;
}

LongOperationReporter longOperationReporter(QPointer<LongOperationDialog> dialog)
{
    // Captures a guarded pointer, so a reporter kept by the operation may be called after the
    // dialog is gone and then does nothing.
    return [dialog](const LongOperationProgress &progress) {
        if (dialog && !dialog->isFinished())
            dialog->indicator()->setProgress(progress);
    };
}

void finishLongOperationDialog(QPointer<LongOperationDialog> dialog)
{
    // Must be read before finish(), which hides the dialog. A dialog that something else hid is
    // still finished, so that it gets deleted, and then reported as closed unexpectedly; a
    // destroyed one is just reported. The caller in the header rethrows the operation's own
    // failure after this call, so this error comes first.
    const bool stillOpen = dialog && !dialog->isFinished() && dialog->isVisible();
    if (dialog && !dialog->isFinished())
        dialog->finish();
    if (!stillOpen)
        throw StateError("The long operation dialog closed unexpectedly.");
}

} // namespace detail

} // namespace nivora
