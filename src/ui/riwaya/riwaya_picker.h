#pragma once

#include <functional>
#include <map>
#include <vector>

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QRadioButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace nivora {

class AppController;
struct RiwayaCatalogEntry;

// What the picker tells about a narration, tested in this order.
enum class RiwayaStatus { inPreparation, bundled, downloading, installed, downloadRequired };

RiwayaStatus riwayaStatusOf(const AppController &controller, const RiwayaCatalogEntry &narration);
QIcon riwayaStatusIcon(RiwayaStatus status);
// The status line: the verse-counting name, " • " and the status (with the
// download size when it is known).
QString riwayaStatusLine(const AppController &controller, const RiwayaCatalogEntry &narration);

// The narrations of the content data grouped by reading: one expandable
// card per reading (open at first when it holds the selected narration) and
// one radio choice over all cards. A narration without full text cannot be
// chosen. Choosing calls the action; the selection shown is the owner's
// (setSelectedCode). The statuses follow the controller's changes.
//
// Object names: "riwaya-group-<qiraa code>" (the cards),
// "riwaya-group-toggle-<qiraa code>", "riwaya-option-<code>" (the radio
// buttons), "riwaya-status-<code>" and "riwaya-icon-<code>".
class RiwayaPicker : public QWidget {
    Q_OBJECT

public:
    using Action = std::function<void(const QString &code)>;

    // Fails with StateError "Quran assets are not loaded." before the
    // content data are loaded.
    RiwayaPicker(AppController &controller, QString selectedCode, Action onSelected, QWidget *parent = nullptr);

    void setOnSelected(Action onSelected) { m_onSelected = std::move(onSelected); }
    void setSelectedCode(const QString &code);
    const QString &selectedCode() const { return m_selectedCode; }

    // The picker inside a scroll area at most 520 wide, for a dialog.
    QScrollArea *scrollable(QWidget *parent);

private:
    struct Option {
        QString code;
        QPointer<QRadioButton> button;
        QPointer<QLabel> status;
        QPointer<QLabel> icon;
    };
    struct Group {
        QString qiraaCode;
        QPointer<QToolButton> toggle;
        QPointer<QWidget> body;
    };

    void build();
    void refresh();
    void refreshFromController();
    void setExpanded(Group &group, bool expanded);
    std::vector<std::string> narrationCodes() const;

    AppController &m_controller;
    QString m_selectedCode;
    // Set while the picker checks a button itself, which selects nothing.
    bool m_checkingItself = false;
    Action m_onSelected;
    QVBoxLayout *m_layout = nullptr;
    QButtonGroup *m_radios = nullptr;
    std::vector<Option> m_options;
    std::vector<Group> m_groups;
    std::map<QString, bool> m_expanded;
    std::vector<std::string> m_builtCodes;
    QString m_builtLocale;
};

} // namespace nivora
