/*
 * Keeps one list of licence entries for the whole program and shows it as a page with two views,
 * the list and the text of one entry. Choosing a row starts a read in a coroutine, and the view
 * changes when the text arrives. m_requested names the entry last asked for and m_opened the one
 * on display, so late results can be told from wanted ones. The entries must be registered before
 * a page is built, because the rows are made once, at construction.
 */
#include "ui/licenses/nivora_licenses.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "data/content/asset_bundle.h"
#include "l10n/language_code.h"
#include "ui/icons/app_icons.h"
#include "ui/theme/app_theme.h"

namespace nivora {

namespace {

// The single list behind registration and lookup, created on first use. An entry's position is
// also its row in the page, so the order must hold while a page exists.
std::vector<LicenseEntry> &registry()
{
    static std::vector<LicenseEntry> entries;
    return entries;
}

// Takes the language from the widget, or from the default locale when there is none. An
// unsupported language falls back to English.
AppStrings stringsFor(const QWidget *widget)
{
    const QLocale locale = widget ? widget->locale() : QLocale();
    if (isSupportedLanguage(locale))
        return AppStrings::forLocale(locale);
    return AppStrings::forLocale(QStringView(u"en"));
}

} // namespace

// Fills the list on the first call. Later calls find it non-empty and return, so opening the
// dialog again adds no duplicates.
void registerNivoraLicenses()
{
    std::vector<LicenseEntry> &entries = registry();
    if (!entries.empty())
        return;
    entries.push_back({{QStringLiteral("Roboto"), QStringLiteral("Amiri")},
                       QStringLiteral("assets/licenses/UI_FONT_OFL.txt")});
    entries.push_back({{QStringLiteral("KFGQPC Quran fonts"), QStringLiteral("UthmanicBazzi"),
                        QStringLiteral("UthmanicDouri"), QStringLiteral("UthmanicHafs"),
                        QStringLiteral("UthmanicQaloun"), QStringLiteral("UthmanicQunbul"),
                        QStringLiteral("UthmanicShuba"), QStringLiteral("UthmanicSousi"),
                        QStringLiteral("UthmanicWarsh"), QStringLiteral("UthmanTN")},
                       QStringLiteral("assets/licenses/KFGQPC_FONT_EULA.txt")});
    // The further data sources are credited by their repositories, as the
    // notices text of the content package names them.
    entries.push_back({{QStringLiteral("Nivora Quran data"), QStringLiteral("KFGQPC developer data"),
                        QStringLiteral("Tanzil Project"), QStringLiteral("Quranic Arabic Corpus"),
                        QStringLiteral("risan/quran-json"), QStringLiteral("quran-center/quran-meta")},
                       QStringLiteral("assets/licenses/QURAN_DATA_NOTICES.txt")});
    entries.push_back({{QStringLiteral("Material Icons")}, QStringLiteral("assets/icons/MATERIAL_ICONS_LICENSE.txt")});
}

const std::vector<LicenseEntry> &registeredLicenses()
{
    return registry();
}

// Reads the texts from the resources compiled into the program and takes the language from the
// parent.
LicensePage::LicensePage(QWidget *parent)
    : LicensePage(std::make_shared<FolderAssetBundle>(QStringLiteral(":/")), stringsFor(parent), parent)
{
}

LicensePage::LicensePage(std::shared_ptr<AssetBundle> bundle, const AppStrings &strings, QWidget *parent)
    : QWidget(parent), m_bundle(std::move(bundle))
{
    build(strings);
}

// Creates both views. The list must be added to the stack first and the text second, since
// showList() and openEntry() switch to them as 0 and 1.
void LicensePage::build(const AppStrings &strings)
{
    m_unreadable = strings.t(QStringLiteral("licensesDescription"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    // The list: the application, then one entry per licence.
    auto *listPage = new QWidget;
    auto *listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(24, 24, 24, 24);
    listLayout->setSpacing(8);
    auto *name = new QLabel(strings.t(QStringLiteral("appTitle")), listPage);
    setThemeRole(name, AppThemeRole::headline);
    name->setAlignment(Qt::AlignHCenter);
    listLayout->addWidget(name);
    const QString version = QCoreApplication::applicationVersion();
    // Without a version there is no label, rather than an empty line.
    if (!version.isEmpty()) {
        auto *versionLabel = new QLabel(version, listPage);
        versionLabel->setAlignment(Qt::AlignHCenter);
        setThemeRole(versionLabel, AppThemeRole::bodySmall);
        listLayout->addWidget(versionLabel);
    }
    auto *heading = new QLabel(strings.t(QStringLiteral("licensesAndAttributions")), listPage);
    setThemeRole(heading, AppThemeRole::title);
    listLayout->addSpacing(12);
    listLayout->addWidget(heading);
    auto *description = new QLabel(strings.t(QStringLiteral("licensesDescription")), listPage);
    description->setWordWrap(true);
    setThemeRole(description, AppThemeRole::bodySmall);
    listLayout->addWidget(description);

    m_list = new QListWidget(listPage);
    m_list->setObjectName(QStringLiteral("licenseEntries"));
    m_list->setAccessibleName(strings.t(QStringLiteral("licensesAndAttributions")));
    m_list->setSpacing(2);
    m_list->setWordWrap(true);
    m_list->setFrameShape(QFrame::NoFrame);
    // Rows follow the order of the registry, so a row number can serve directly as the index for
    // openEntry().
    for (const LicenseEntry &entry : registeredLicenses()) {
        auto *item = new QListWidgetItem(entry.packages.join(QStringLiteral(", ")), m_list);
        // Rows have a fixed height of 48, so the tooltip repeats the names for rows too small to
        // show them all.
        item->setSizeHint(QSize(0, 48));
        item->setToolTip(entry.packages.join(QStringLiteral(", ")));
    }
    listLayout->addWidget(m_list, 1);
    // Activation covers the Enter key. Clicks are connected as well, because on some platforms a
    // single click does not activate an item.
    connect(m_list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { openEntry(m_list->row(item)); });
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { openEntry(m_list->row(item)); });
    m_stack->addWidget(listPage);

    // The full text of one licence.
    auto *textPage = new QWidget;
    auto *textLayout = new QVBoxLayout(textPage);
    textLayout->setContentsMargins(16, 12, 16, 16);
    auto *bar = new QHBoxLayout;
    m_back = new QPushButton(appIcon(AppIcon::arrowBack), QString(), textPage);
    m_back->setObjectName(QStringLiteral("licenseBack"));
    // The button has an icon and no text, so its meaning comes from this name and the tooltip.
    m_back->setAccessibleName(strings.t(QStringLiteral("back")));
    m_back->setToolTip(strings.t(QStringLiteral("back")));
    setThemeRole(m_back, AppThemeRole::textButton);
    connect(m_back, &QPushButton::clicked, this, &LicensePage::showList);
    bar->addWidget(m_back);
    m_textTitle = new QLabel(textPage);
    m_textTitle->setWordWrap(true);
    setThemeRole(m_textTitle, AppThemeRole::title);
    bar->addWidget(m_textTitle, 1);
    textLayout->addLayout(bar);
    m_text = new QPlainTextEdit(textPage);
    m_text->setObjectName(QStringLiteral("licenseText"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    m_text->setFont(mono);
    // Licence texts are laid out left to right whatever the interface's
    // direction.
    m_text->setLayoutDirection(Qt::LeftToRight);
    textLayout->addWidget(m_text, 1);
    m_stack->addWidget(textPage);
}

// Starts reading an entry and returns at once; the view changes in the callback. An index outside
// the list is ignored.
void LicensePage::openEntry(int index)
{
    const std::vector<LicenseEntry> &entries = registeredLicenses();
    if (index < 0 || index >= static_cast<int>(entries.size()))
        return;
    m_requested = index;
    // The page may be destroyed while the read is running, so the callback tests this pointer
    // before using the page.
    QPointer<LicensePage> self(this);
    QCoro::connect(readText(index), this, [self, index](QString text) {
        // Drops a result nobody waits for any more. If entry 0 is chosen and then entry 2, a late
        // text for 0 finds m_requested at 2 and is discarded; after showList() it finds -1.
        if (!self || self->m_requested != index)
            return;
        self->m_opened = index;
        self->m_textTitle->setText(registeredLicenses()[static_cast<std::size_t>(index)].packages.join(
            QStringLiteral(", ")));
        self->m_text->setAccessibleName(self->m_textTitle->text());
        self->m_text->setPlainText(text);
        self->m_stack->setCurrentIndex(1);
        // Focus moves to the view now visible, so the keyboard can lead straight back to the list.
        self->m_back->setFocus();
        // Sent last, so a slot that calls shownText() gets the new text.
        emit self->textShown(index);
    });
}

// Gives the text of an entry, or the error message if reading throws, so the caller has something
// to show either way. The index must be valid; openEntry() checks it.
QCoro::Task<QString> LicensePage::readText(int index)
{
    const QString asset = registeredLicenses()[static_cast<std::size_t>(index)].textAsset;
    // The path and the bundle are held in locals because the coroutine may resume after the page
    // is gone; nothing after co_await touches a member.
    std::shared_ptr<AssetBundle> bundle = m_bundle;
    QString text;
    try {
        QByteArray bytes = co_await bundle->read(asset);
        text = QString::fromUtf8(bytes);
    } catch (const std::exception &error) {
        text = QString::fromUtf8(error.what());
    }
    co_return text;
}

void LicensePage::showList()
{
    m_opened = -1;
    // Also cancels a read still under way: its result no longer matches and cannot pull the user
    // back to the text.
    m_requested = -1;
    m_stack->setCurrentIndex(0);
    m_list->setFocus();
}

// Empty while the list is showing, although the text widget still holds the licence read last.
QString LicensePage::shownText() const
{
    return m_opened < 0 ? QString() : m_text->toPlainText();
}

void showLicensePage(QWidget *parent)
{
    showLicensePage(parent, stringsFor(parent));
}

void showLicensePage(QWidget *parent, const AppStrings &strings)
{
    // Must come before the page is created, or its list would be empty.
    registerNivoraLicenses();
    // Attached to the parent's top-level window; without a parent the dialog stands alone.
    auto *dialog = new QDialog(parent ? parent->window() : nullptr);
    dialog->setObjectName(QStringLiteral("licenseDialog"));
    // show() returns at once and no pointer is kept here, so the dialog deletes itself when
    // closed, and the page with it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(strings.t(QStringLiteral("licensesAndAttributions")));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->addWidget(new LicensePage(std::make_shared<FolderAssetBundle>(QStringLiteral(":/")), strings, dialog), 1);
    auto *buttons = new QDialogButtonBox(dialog);
    // The reject role makes the button box emit rejected(), which closes the dialog through
    // reject().
    auto *close = buttons->addButton(strings.t(QStringLiteral("close")), QDialogButtonBox::RejectRole);
    setThemeRole(close, AppThemeRole::textButton);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    buttons->setContentsMargins(12, 0, 12, 0);
    dialog->resize(720, 640);
    dialog->show();
}

} // namespace nivora
