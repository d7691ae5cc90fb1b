/*
 * Hooks a filter object, owned by the page, onto both page and parent. The page's Show and Hide
 * events drive a cover/uncover pair that shares a list of the widgets it disabled and the earlier
 * focus holder, while the parent's Resize events drive the geometry. The parent has to be set
 * before coverParent is called, because the constructor attaches to it just once.
 */
#include "ui/widgets/cover_parent.h"

#include <vector>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include "ui/widgets/notice_area.h"

namespace nivora {

namespace {

class ParentCover : public QObject {
public:
    explicit ParentCover(QWidget *page) : QObject(page), m_page(page)
    {
        page->installEventFilter(this);
        if (QWidget *parent = page->parentWidget()) {
            parent->installEventFilter(this);
            page->setGeometry(parent->rect());
        }
        if (page->isVisible())
            cover();
    }

    // Runs as the page's children are deleted, so uncover() must not rely on m_page.
    ~ParentCover() override { uncover(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_page)
            return false;
        if (watched == m_page) {
            if (event->type() == QEvent::Show)
                cover();
            else if (event->type() == QEvent::Hide)
                uncover();
        } else if (event->type() == QEvent::Resize && watched == m_page->parentWidget()) {
            m_page->setGeometry(static_cast<QWidget *>(watched)->rect());
        }
        // The events are only observed; returning true would keep them from the page or its
        // parent.
        return false;
    }

private:
    void cover()
    {
        if (m_covering || !m_page || !m_page->parentWidget())
            return;
        m_covering = true;
        // Read before the loop below, since disabling the focused widget makes Qt move the focus
        // away.
        QWidget *focus = QApplication::focusWidget();
        if (focus && !m_page->isAncestorOf(focus) && m_page->parentWidget()->isAncestorOf(focus))
            m_focus = focus;
        for (QObject *child : m_page->parentWidget()->children()) {
            // Widgets that are already disabled are not recorded, so uncover() cannot enable them
            // by mistake. With siblings A enabled and B disabled, only A enters m_disabled.
            auto *widget = qobject_cast<QWidget *>(child);
            if (!widget || widget == m_page || widget->isWindow() || qobject_cast<NoticeArea *>(widget)
                || !widget->isEnabled())
                continue;
            widget->setEnabled(false);
            m_disabled.emplace_back(widget);
        }
        if (!m_page->isAncestorOf(QApplication::focusWidget()))
            m_page->setFocus(Qt::OtherFocusReason);
    }

    void uncover()
    {
        if (!m_covering)
            return;
        m_covering = false;
        for (const QPointer<QWidget> &widget : m_disabled) {
            if (widget)
                widget->setEnabled(true);
        }
        m_disabled.clear();
        // Has to follow the loop above: a widget inside a disabled sibling reports isEnabled()
        // false until that sibling is enabled again.
        if (m_focus && m_focus->isVisible() && m_focus->isEnabled())
            m_focus->setFocus(Qt::OtherFocusReason);
        m_focus = nullptr;
    }

    QPointer<QWidget> m_page;
    bool m_covering = false;
    std::vector<QPointer<QWidget>> m_disabled;
    QPointer<QWidget> m_focus;
};

} // namespace

void coverParent(QWidget *page)
{
    if (page)
        new ParentCover(page);
}

} // namespace nivora
