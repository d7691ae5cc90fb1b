/*
 * Takes a picture of the window, switches the look underneath at once, then fades the picture out
 * on top.
 */
#include "ui/theme/theme_transition.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QWidget>

namespace nivora {

void ThemeTransition::run(QWidget *window, const std::function<void()> &apply)
{
    // With nothing on screen to fade, even with a null window, the change itself still runs.
    if (!window || !window->isVisible() || window->size().isEmpty()) {
        apply();
        return;
    }
    // A change during a fade starts from what is on screen now.
    if (auto *previous = window->findChild<QLabel *>(QLatin1String(overlayName), Qt::FindDirectChildrenOnly))
        delete previous;
    // Must come before apply(), or the picture would already show the new look and the fade would
    // be invisible.
    const QPixmap before = window->grab();
    apply();

    auto *overlay = new QLabel(window);
    overlay->setObjectName(QLatin1String(overlayName));
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    overlay->setFocusPolicy(Qt::NoFocus);
    overlay->setPixmap(before);
    overlay->setGeometry(window->rect());
    overlay->show();
    overlay->raise();

    // The effect and the animation belong to the overlay, so deleting the overlay at the end of
    // the fade frees both.
    auto *effect = new QGraphicsOpacityEffect(overlay);
    effect->setOpacity(1.0);
    overlay->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", overlay);
    fade->setDuration(static_cast<int>(duration.count()));
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    QObject::connect(fade, &QPropertyAnimation::finished, overlay, &QObject::deleteLater);
    fade->start();
}

} // namespace nivora
