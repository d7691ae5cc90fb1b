#pragma once

#include <QMargins>
#include <QWidget>

namespace nivora {

// A box that limits one child to a maximum width, centred horizontally and
// at the top, with the box's full height: the list screens' content column.
class ContentWidth : public QWidget {
    Q_OBJECT

public:
    static constexpr int defaultMaximumWidth = 1100;

    // Takes `content` as its child.
    explicit ContentWidth(QWidget *content, int maximumContentWidth = defaultMaximumWidth,
                          QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    int maximumContentWidth() const { return m_maximumWidth; }
    void setMaximumContentWidth(int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void place();

    QWidget *m_content;
    int m_maximumWidth;
};

// The margins around the column of a form page (the plan builder, the
// settings): the column's own width is the ContentWidth's maximum.
inline constexpr QMargins kFormPageMargins{16, 8, 16, 24};

} // namespace nivora
