/*
 * Builds three modal dialogs that ask for a position: a drop-down of numbers, a typed page number
 * and a scrolling list of surahs. Helpers shared between them set up title, direction and buttons,
 * and the widgets become children of their dialog, which deletes them with itself. The drop-down's
 * value is read when asked for, while the other two store m_value just before accept(), so whoever
 * reacts to the accepted signal finds it filled. Cancelling goes through reject() and stores
 * nothing.
 */
#include "ui/reader/position_pickers.h"

#include <algorithm>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "l10n/numeral_text_input_formatter.h"

namespace nivora {

namespace {

// "Cancel" and "Confirm" in the platform's order, with the interface's texts.
QDialogButtonBox *cancelConfirmButtons(const AppStrings &strings, QDialog *dialog)
{
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *cancel = buttons->addButton(strings.t(QStringLiteral("cancel")), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("reader-position-cancel"));
    cancel->setAccessibleName(cancel->text());
    QPushButton *confirm = buttons->addButton(strings.t(QStringLiteral("confirm")), QDialogButtonBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("reader-position-confirm"));
    confirm->setAccessibleName(confirm->text());
    confirm->setDefault(true);
    // Rejecting is wired here, accepting is left to the caller: the number picker accepts straight
    // away, the page dialog has to check its field first.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// The direction follows the interface language and passes down to the child widgets, so rows and
// buttons mirror with it. setModal() does not block the caller; it takes effect when the dialog is
// shown.
void prepareDialog(QDialog *dialog, const AppStrings &strings, const QString &title)
{
    dialog->setWindowTitle(title);
    dialog->setAccessibleName(title);
    dialog->setLayoutDirection(strings.isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    dialog->setModal(true);
}

QLabel *titleLabel(const QString &text, QWidget *parent)
{
    auto *title = new QLabel(text, parent);
    title->setObjectName(QStringLiteral("reader-dialog-title"));
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setPixelSize(20);
    font.setWeight(QFont::Medium);
    title->setFont(font);
    return title;
}

} // namespace

// ---- number picker ----------------------------------------------------------

NumberPickerDialog::NumberPickerDialog(int current, const QString &label, int maximum, const AppStrings &strings,
                                       const AppNumerals &numerals, QWidget *parent)
    : QDialog(parent)
{
    const QString title = strings.t(QStringLiteral("choose")) + QLatin1Char(' ') + label;
    prepareDialog(this, strings, title);
    setObjectName(QStringLiteral("reader-position-number-dialog"));
    // At least one row must exist: std::clamp below is undefined when its upper bound lies under
    // its lower one. A maximum of 0 gives a list holding just 1.
    maximum = std::max(1, maximum);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(14);
    layout->addWidget(titleLabel(title, this));

    auto *caption = new QLabel(label, this);
    caption->setTextFormat(Qt::PlainText);
    m_field = new QComboBox(this);
    m_field->setObjectName(QStringLiteral("reader-position-picker"));
    m_field->setAccessibleName(label);
    caption->setBuddy(m_field);
    // Each row shows the number in the chosen digits and carries the plain int as its data, so
    // value() has no text to parse. Number n sits at index n - 1.
    for (int number = 1; number <= maximum; ++number)
        m_field->addItem(numerals.format(number), number);
    // The menu is at most 420 pixels high.
    const int rowHeight = std::max(1, m_field->fontMetrics().height() + 10);
    // The row height is an estimate, the text height plus 10: a font 18 high gives rows of 28 and
    // 420 / 28 = 15 visible rows. The outer max keeps one row when a huge font makes the division
    // 0.
    m_field->setMaxVisibleItems(std::max(1, 420 / rowHeight));
    // With a maximum of 60, a current of 99 opens at index 59 and a current of 0 at index 0.
    m_field->setCurrentIndex(std::clamp(current, 1, maximum) - 1);
    m_field->setMinimumWidth(220);
    layout->addWidget(caption);
    layout->addWidget(m_field);

    QDialogButtonBox *buttons = cancelConfirmButtons(strings, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    m_field->setFocus();
}

// Returns the selection whether or not the dialog was confirmed, so the caller has to look at the
// dialog's result as well.
int NumberPickerDialog::value() const
{
    return m_field->currentData().toInt();
}

// ---- page number ------------------------------------------------------------

PageNumberDialog::PageNumberDialog(int current, int maximum, const AppStrings &strings, const AppNumerals &numerals,
                                   QWidget *parent)
    : QDialog(parent), m_maximum(std::max(1, maximum))
{
    const QString title = strings.t(QStringLiteral("goToPage"));
    prepareDialog(this, strings, title);
    setObjectName(QStringLiteral("reader-page-dialog"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(8);
    layout->addWidget(titleLabel(title, this));
    layout->addSpacing(6);

    auto *caption = new QLabel(strings.t(QStringLiteral("page")), this);
    caption->setTextFormat(Qt::PlainText);
    layout->addWidget(caption);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("reader-page-input"));
    m_field->setAccessibleName(strings.t(QStringLiteral("page")));
    m_field->setInputMethodHints(Qt::ImhDigitsOnly);
    // setValidator() does not take ownership; the field is given as parent so that the validator
    // is deleted with it.
    m_field->setValidator(
        new NumeralTextInputFormatter(numerals, NumeralTextInputFormatter::Accepts::digitsOnly, m_field));
    // The current page is shown as given, without clamping, since submit() checks the range
    // anyway. Selecting it lets the first digit typed replace it.
    m_field->setText(numerals.format(current));
    m_field->selectAll();
    m_field->setMinimumWidth(260);
    caption->setBuddy(m_field);
    layout->addWidget(m_field);

    // The range is put together with QString::number() and the finished line then goes through
    // numerals.format(), so its numbers follow the chosen digits like the field's.
    m_helper = new QLabel(numerals.format(strings.labelled(QStringLiteral("availableRange"),
                                                           QStringLiteral("1–") + QString::number(m_maximum))),
                          this);
    m_helper->setObjectName(QStringLiteral("reader-page-helper"));
    m_helper->setTextFormat(Qt::PlainText);
    QPalette muted = m_helper->palette();
    muted.setColor(QPalette::WindowText, muted.color(QPalette::PlaceholderText));
    m_helper->setPalette(muted);
    layout->addWidget(m_helper);

    m_error = new QLabel(strings.t(QStringLiteral("numberOutsideRange")), this);
    m_error->setObjectName(QStringLiteral("reader-page-error"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, QColor(0xBA, 0x1A, 0x1A));
    m_error->setPalette(errorPalette);
    // The error starts hidden and takes the helper's place on the first rejected number. Nothing
    // swaps them back: the next valid number closes the dialog.
    m_error->setVisible(false);
    layout->addWidget(m_error);
    layout->addSpacing(8);

    QDialogButtonBox *buttons = cancelConfirmButtons(strings, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &PageNumberDialog::submit);
    layout->addWidget(buttons);
    // Enter in the field submits; the default button must not accept on its
    // own.
    connect(m_field, &QLineEdit::returnPressed, this, &PageNumberDialog::submit);
    m_field->setFocus();
}

void PageNumberDialog::submit()
{
    const std::optional<qint64> number = AppNumerals::tryParseInt(m_field->text());
    // The range is checked on the 64-bit number, before the cast to int below: 4294967297 cast
    // first would become 1 and pass.
    if (!number || *number < 1 || *number > m_maximum) {
        m_value.reset();
        m_helper->setVisible(false);
        m_error->setVisible(true);
        // The message may wrap onto more lines than the helper it replaces:
        // the dialog grows so that its buttons stay inside.
        layout()->activate();
        // The wrapped message's height depends on the width, so the height is asked for at the
        // present width. The dialog only grows here: at 300 with 322 needed it becomes 322, at 340
        // it stays.
        const int needed = layout()->totalHeightForWidth(width());
        if (height() < needed)
            resize(width(), needed);
        m_field->setAccessibleDescription(m_error->text());
        // A click on the button may have taken the focus; the field gets it back for another try.
        m_field->setFocus();
        return;
    }
    m_value = static_cast<int>(*number);
    accept();
}

// ---- surah picker -----------------------------------------------------------

namespace {

// What a list row shows. The surah's number for the choice and the accessible text are kept on the
// list item, not here.
class SurahRow : public QWidget {
public:
    SurahRow(const QString &number, const QString &name, bool current, QWidget *parent) : QWidget(parent)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 0, 16, 0);
        layout->setSpacing(14);
        auto *numberLabel = new QLabel(number, this);
        numberLabel->setObjectName(QStringLiteral("reader-surah-number"));
        // The minimum width lines the names up, whether the number has one digit or more, as long
        // as it fits in 28 pixels.
        numberLabel->setMinimumWidth(28);
        numberLabel->setAlignment(Qt::AlignCenter);
        auto *nameLabel = new QLabel(name, this);
        nameLabel->setObjectName(QStringLiteral("reader-surah-name"));
        nameLabel->setTextFormat(Qt::PlainText);
        QFont font = nameLabel->font();
        font.setPixelSize(16);
        if (current)
            font.setWeight(QFont::DemiBold);
        nameLabel->setFont(font);
        layout->addWidget(numberLabel);
        layout->addWidget(nameLabel, 1);
        if (current) {
            auto *check = new QLabel(QStringLiteral("✓"), this);
            check->setObjectName(QStringLiteral("reader-surah-current"));
            QFont checkFont = check->font();
            checkFont.setPixelSize(18);
            checkFont.setWeight(QFont::Bold);
            check->setFont(checkFont);
            layout->addWidget(check);
        }
        // Clicks go through to the list's row.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
};

} // namespace

SurahPickerDialog::SurahPickerDialog(int current, const std::vector<SurahInfo> &surahs, const AppStrings &strings,
                                     const AppNumerals &numerals, int windowHeight, QWidget *parent)
    : QDialog(parent), m_current(current)
{
    const QString title = strings.t(QStringLiteral("choose")) + QLatin1Char(' ') + strings.t(QStringLiteral("surah"));
    prepareDialog(this, strings, title);
    setObjectName(QStringLiteral("reader-surah-dialog"));
    // A window 600 high gives a dialog of 390; from 800 on the cap of 520 holds.
    setFixedSize(kWidth, std::min(kMaxHeight, static_cast<int>(windowHeight * 0.65)));

    auto *layout = new QVBoxLayout(this);
    // No side margins, so that the list reaches both edges; the heading and the buttons bring
    // their own.
    layout->setContentsMargins(0, 16, 0, 8);
    layout->setSpacing(8);
    QLabel *heading = titleLabel(title, this);
    heading->setContentsMargins(24, 0, 24, 0);
    layout->addWidget(heading);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("reader-surah-list"));
    m_list->setAccessibleName(title);
    m_list->setUniformItemSizes(true);
    // scrollToInitialRow() sets the scroll bar in pixels; scrolling per item would make its value
    // count rows instead.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFrameShape(QFrame::NoFrame);
    for (const SurahInfo &surah : surahs) {
        const QString number = numerals.format(surah.surahNumber);
        const QString name = QString::fromStdString(strings.isArabic() ? surah.nameAr : surah.nameEn);
        auto *item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, surah.surahNumber);
        // The item has no text of its own, as the row widget draws it, so assistive tools get
        // number and name from this role.
        item->setData(Qt::AccessibleTextRole, number + QLatin1Char(' ') + name);
        item->setData(Qt::UserRole + 1, QStringLiteral("reader-surah-option-") + QString::number(surah.surahNumber));
        // The height must stay kRowHeight, because scrollToInitialRow() computes its offset from
        // it.
        item->setSizeHint(QSize(kWidth - 24, kRowHeight));
        m_list->setItemWidget(item, new SurahRow(number, name, surah.surahNumber == current, m_list));
        if (surah.surahNumber == current)
            m_list->setCurrentItem(item);
    }
    layout->addWidget(m_list, 1);

    // There is no confirm button: picking a row is the confirmation, and value() stays empty after
    // a cancel.
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *cancel = buttons->addButton(strings.t(QStringLiteral("cancel")), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("reader-position-cancel"));
    cancel->setAccessibleName(cancel->text());
    buttons->setContentsMargins(16, 0, 16, 0);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        m_value = item->data(Qt::UserRole).toInt();
        accept();
    });
    // Whether a single click counts as activation depends on the platform's style, so clicks are
    // handled on their own too.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        m_value = item->data(Qt::UserRole).toInt();
        accept();
    });
    m_list->setFocus();
    scrollToInitialRow();
}

void SurahPickerDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The list's range is known once it is laid out.
    scrollToInitialRow();
}

// Leaves one row visible above the current one, provided the surahs are listed in order from 1.
// Surah 18 starts at 17 × 52 = 884 and the list scrolls to 16 × 52 = 832; surahs 1 and 2 give 0.
// Near the end the scroll bar limits the value to its range.
void SurahPickerDialog::scrollToInitialRow()
{
    m_list->verticalScrollBar()->setValue(std::max(0, (m_current - 2) * kRowHeight));
}

} // namespace nivora
