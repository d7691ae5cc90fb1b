#pragma once

#include <QObject>
#include <QString>

namespace nivora {

class NivoraApp;

// For scripts and the start-up benchmark, switched on by the environment
// variable NIVORA_FIRST_FRAME: once the first page after the loading card
// (onboarding on a new profile, else the shell) has painted, with the content
// loaded, the window is saved as a PNG to the file the variable
// names (nothing is saved when it is "-") and the application quits.
class FirstFrameProbe : public QObject {
    Q_OBJECT

public:
    // None when the variable is not set.
    static FirstFrameProbe *startIfRequested(NivoraApp &app);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FirstFrameProbe(NivoraApp &app, QString target);
    void finish();

    NivoraApp &m_app;
    QString m_target;
    bool m_done = false;
};

} // namespace nivora
