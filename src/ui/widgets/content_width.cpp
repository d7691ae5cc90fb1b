/*
 * Keeps one child centred and no wider than a maximum. The size queries report the child's wishes
 * with the width capped, and place() applies the same cap whenever the box is resized or the
 * maximum changes.
 */
#include "ui/widgets/content_width.h"

#include <algorithm>

#include <QEvent>

namespace nivora {

ContentWidth::ContentWidth(QWidget *content, int maximumContentWidth, QWidget *parent)
    : QWidget(parent), m_content(content), m_maximumWidth(maximumContentWidth)
{
    m_content->setParent(this);
    m_content->show();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts consult the size policy too, so it must announce that the child's height depends on
    // its width.
    policy.setHeightForWidth(m_content->sizePolicy().hasHeightForWidth());
    setSizePolicy(policy);
}

void ContentWidth::setMaximumContentWidth(int width)
{
    m_maximumWidth = width;
    place();
    updateGeometry();
}

QSize ContentWidth::sizeHint() const
{
    QSize hint = m_content->sizeHint();
    hint.setWidth(std::min(hint.width(), m_maximumWidth));
    return hint;
}

QSize ContentWidth::minimumSizeHint() const
{
    QSize hint = m_content->minimumSizeHint();
    hint.setWidth(std::min(hint.width(), m_maximumWidth));
    return hint;
}

bool ContentWidth::hasHeightForWidth() const
{
    return m_content->hasHeightForWidth();
}

int ContentWidth::heightForWidth(int width) const
{
    // The child never gets more than the maximum, so its height is asked for that width, not the
    // box's.
    return m_content->heightForWidth(std::min(width, m_maximumWidth));
}

void ContentWidth::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

bool ContentWidth::event(QEvent *event)
{
    // The child asks for a new size: pass it on to whoever lays this box out.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(event);
}

void ContentWidth::place()
{
    // A box 1400 wide with a maximum of 1100 puts the child at x = 150; a box 800 wide is filled
    // from x = 0.
    const int width = std::min(this->width(), m_maximumWidth);
    m_content->setGeometry((this->width() - width) / 2, 0, width, height());
}

} // namespace nivora
