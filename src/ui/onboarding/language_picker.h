#pragma once

#include <functional>
#include <vector>

#include <QString>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;

namespace nivora {

class AppController;

// The row of interface languages: one chip per language in the order
// Arabic, English, French, each showing the language's own name with a
// tooltip in the interface language. Choosing a chip calls the action with
// its code, also when that chip is already the selected one.
//
// The controller form shows the session's language, calls setLocale and
// follows the controller's changes. Chips are named "language-option-<code>"
// (objectName) and the row "language-picker".
class LanguagePicker : public QWidget {
    Q_OBJECT

public:
    using Action = std::function<void(const QString &code)>;

    LanguagePicker(AppController &controller, QWidget *parent = nullptr);
    LanguagePicker(QString currentCode, Action onSelected, Qt::Alignment alignment = Qt::AlignLeading,
                   QWidget *parent = nullptr);

    // Where the chips stand in the row: the start (settings) or the centre
    // (onboarding).
    void setAlignment(Qt::Alignment alignment);
    void setCurrentCode(const QString &code);
    const QString &currentCode() const { return m_currentCode; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void build();
    void retranslate();
    void choose(const QString &code);

    AppController *m_controller = nullptr;
    QString m_currentCode;
    Action m_onSelected;
    QHBoxLayout *m_row = nullptr;
    std::vector<QAbstractButton *> m_chips;
};

} // namespace nivora
