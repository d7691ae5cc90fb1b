// The reference for the start-up benchmark: a Qt Widgets window that quits
// after its first frame.

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>

namespace {

class QuitAfterFirstPaint : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QLabel window(QStringLiteral("Nivora"));
    window.resize(1200, 800);
    QuitAfterFirstPaint probe;
    window.installEventFilter(&probe);
    window.show();
    return application.exec();
}
