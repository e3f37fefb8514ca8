/*
 * Draws a turning arc whose position follows a clock, while a timer that runs between the show and
 * hide events does no more than ask for repaints.
 */
#include "ui/spinner.h"
#include "ui/buttons.h"
#include "ui/theme.h"

#include <QPainter>
#include <QTimer>
#include <cmath>

Spinner::Spinner(QWidget* parent)
    : Spinner(Options{}, parent) {}

Spinner::Spinner(const Options& options, QWidget* parent)
    : QWidget(parent)
    , m_options(options)
    , m_ticks(new QTimer(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // About 60 repaints a second.
    m_ticks->setInterval(16);
    connect(m_ticks, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_clock.start();
    resize(sizeHint());
}

void Spinner::setColour(const QColor& colour) {
    m_options.colour = colour;
    update();
}

bool Spinner::isTurning() const {
    return m_ticks->isActive();
}

QSize Spinner::sizeHint() const {
    // A size of 32 with a padding of 8 asks for 48 × 48; fractions round up so the arc is not cut.
    const int side = int(std::ceil(m_options.size + 2 * m_options.padding));
    return {side, side};
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_options.disc) {
        p.setPen(Qt::NoPen);
        p.setBrush(cardColor());
        p.drawEllipse(rect().adjusted(1, 1, -1, -1));
    }
    const double size = m_options.size;
    const QRectF box((width() - size) / 2, (height() - size) / 2, size, size);
    // The arc follows elapsed time, not a count of ticks, so late ticks do not slow it.
    paintSpinner(p, box, m_options.colour.value_or(accentColor()), m_options.lineWidth, m_clock.elapsed());
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each appearance starts on the long arc, so the first frames already read as a spinner.
    m_clock.restart();
    m_ticks->start();
}

void Spinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_ticks->stop();
}
