#pragma once

// The licences of what ships with Nivora, and the page that shows them: the
// application's name and version, one entry per licence naming what it
// covers, each opening its full text. The texts are assets of the package.

#include <memory>
#include <vector>

#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include "l10n/app_strings.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace nivora {

class AssetBundle;

struct LicenseEntry {
    // What the licence covers ("Roboto", "Amiri").
    QStringList packages;
    // The asset holding its full text ("assets/licenses/UI_FONT_OFL.txt").
    QString textAsset;
};

// Registers the entries once, in this order: the interface fonts, the Quran
// fonts, the Quran data, the icon font. Later calls do nothing.
void registerNivoraLicenses();
// The registered entries (empty before registerNivoraLicenses()).
const std::vector<LicenseEntry> &registeredLicenses();

class LicensePage : public QWidget {
    Q_OBJECT

public:
    // Texts from the resources compiled into the application (":/"), in the
    // language of the widget's locale (English when it is not supported).
    explicit LicensePage(QWidget *parent = nullptr);
    LicensePage(std::shared_ptr<AssetBundle> bundle, const AppStrings &strings, QWidget *parent = nullptr);

    // The list of entries, in registration order.
    QListWidget *entryList() const { return m_list; }
    // Shows the full text of entry `index`; textShown() follows once it is
    // read.
    void openEntry(int index);
    // Back to the list.
    void showList();

    // The entry whose text is showing, or -1 on the list.
    int openedEntry() const { return m_opened; }
    QString shownText() const;

signals:
    void textShown(int index);

private:
    void build(const AppStrings &strings);
    QCoro::Task<QString> readText(int index);

    std::shared_ptr<AssetBundle> m_bundle;
    QStackedWidget *m_stack = nullptr;
    QListWidget *m_list = nullptr;
    QLabel *m_textTitle = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QPushButton *m_back = nullptr;
    int m_opened = -1;
    int m_requested = -1;
    QString m_unreadable;
};

// Opens the licence page in a window of its own over `parent`'s window.
void showLicensePage(QWidget *parent);
void showLicensePage(QWidget *parent, const AppStrings &strings);

} // namespace nivora
