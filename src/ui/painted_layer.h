// A widget that only paints, through a function, and lets every click through: marks laid over a
// card, small painted pictures in rows.
#pragma once

#include <QPainter>
#include <QWidget>
#include <functional>

class PaintedLayer : public QWidget {
public:
    using Paint = std::function<void(QPainter&, const QRectF&)>;

    explicit PaintedLayer(Paint paint, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_paint(std::move(paint)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // A fixed size is also the size it asks for (rows place their trailing marks by it).
    QSize sizeHint() const override {
        return minimumSize() == maximumSize() ? minimumSize() : QWidget::sizeHint();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_paint(p, QRectF(rect()));
    }

private:
    Paint m_paint;
};
