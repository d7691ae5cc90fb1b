#pragma once

// Material progress indicators drawn in the theme's colours. Both are
// QProgressBars, so assistive technology reads them as progress bars; a range
// of (0, 0) means the progress is unknown (an indeterminate animation).

#include <optional>

#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>

namespace nivora {

// A bar 8 px high (unless told otherwise) with fully rounded ends: the track
// in the secondary container colour, the progress in the primary colour.
class LinearProgressBar : public QProgressBar {
    Q_OBJECT

public:
    static constexpr int barHeight = 8;

    explicit LinearProgressBar(QWidget *parent = nullptr);

    // The bar's height in pixels, at least 1.
    void setThickness(int pixels);
    int thickness() const { return m_thickness; }

    // A value of 0.0 … 1.0 (clamped), or none for an indeterminate bar.
    void setFraction(std::optional<double> fraction);
    std::optional<double> fraction() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateAnimation();

    QTimer m_frames;
    QElapsedTimer m_clock;
    int m_thickness = barHeight;
};

// A spinning arc, 40 px, for work whose progress is unknown.
class CircularProgressIndicator : public QProgressBar {
    Q_OBJECT

public:
    explicit CircularProgressIndicator(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_frames;
    QElapsedTimer m_clock;
};

} // namespace nivora
