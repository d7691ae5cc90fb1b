#pragma once

#include <QAbstractButton>

namespace nivora {

// A card that is one button: the theme's card fill, border and corners, a
// focus ring, and children laid out inside it that let clicks through.
// Assistive technology sees a push button named after its title; Enter and
// Space press it like any button.
class CardButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit CardButton(QWidget *parent = nullptr);

    // Makes a child ignore the pointer so that the card gets the click.
    static void passClicksThrough(QWidget *child);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace nivora
