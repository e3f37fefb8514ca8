// A continuous slider whose track is a rounded box painted with a horizontal gradient; only the gradient
// and a white thumb show. Dragged with the mouse or moved with the arrow keys.
#pragma once

#include <QColor>
#include <QList>
#include <QWidget>
#include <algorithm>

class GradientSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 32;
    static constexpr double kThumb = 24;
    static constexpr double kInset = 4; // between the box's ends and the thumb at either end

    GradientSlider(double minimum, double maximum, QWidget* parent = nullptr);

    // Evenly spaced from left to right.
    void setStops(const QList<QColor>& colors);
    const QList<QColor>& stops() const { return m_stops; }

    // Clamped to the range; moved() is not emitted.
    void setValue(double value);
    double value() const { return m_value; }
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }

    // The value under a horizontal position, and the thumb's centre.
    double valueAt(double x) const;
    QPointF thumbCenter() const;

    QSize sizeHint() const override { return QSize(240, kHeight); }
    QSize minimumSizeHint() const override { return QSize(int(kThumb * 3), kHeight); }

Q_SIGNALS:
    // The person moved the thumb; the value is already set.
    void moved(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void moveTo(double value);
    double travelLeft() const { return kInset + kThumb / 2; }
    double travelWidth() const { return std::max(1.0, width() - 2 * travelLeft()); }

    double m_min;
    double m_max;
    double m_value;
    QList<QColor> m_stops;
    bool m_dragging = false;
};
