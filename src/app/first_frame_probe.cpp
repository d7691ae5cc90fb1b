#include "app/first_frame_probe.h"

#include <QApplication>
#include <QEvent>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include "ui/shell/app_root.h"
#include "ui/shell/nivora_app.h"

namespace nivora {

FirstFrameProbe *FirstFrameProbe::startIfRequested(NivoraApp &app)
{
    if (!qEnvironmentVariableIsSet("NIVORA_FIRST_FRAME"))
        return nullptr;
    auto *probe = new FirstFrameProbe(app, qEnvironmentVariable("NIVORA_FIRST_FRAME"));
    qApp->installEventFilter(probe);
    return probe;
}

FirstFrameProbe::FirstFrameProbe(NivoraApp &app, QString target)
    : QObject(&app), m_app(app), m_target(std::move(target))
{
}

bool FirstFrameProbe::eventFilter(QObject *watched, QEvent *event)
{
    if (m_done || event->type() != QEvent::Paint)
        return false;
    // The first page after the loading card: onboarding on a new profile,
    // else the shell; either comes once the content is loaded.
    AppRoot *root = m_app.root();
    QWidget *page = root && root->page() != AppRoot::Page::loading ? root->pageWidget() : nullptr;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (page && widget && (widget == page || page->isAncestorOf(widget))) {
        m_done = true;
        // After this paint has finished.
        QTimer::singleShot(0, this, &FirstFrameProbe::finish);
    }
    return false;
}

void FirstFrameProbe::finish()
{
    qApp->removeEventFilter(this);
    if (m_target != QLatin1String("-"))
        m_app.window()->grab().save(m_target, "PNG");
    QCoreApplication::quit();
}

} // namespace nivora
