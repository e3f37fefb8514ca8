/*
 * Draws a turning crystal and a large balance figure, and computes the running number for a
 * balance that counts towards its target. Both animations run on an AnimController and respect
 * motionEnabled(): without motion the crystal rests face on and the count jumps straight to its
 * target. The crystal's clock also stops while the widget is hidden.
 */
#include "shop/wallet_hero.h"

#include "core/app_state.h"
#include "core/record_readers.h"
#include "ui/anim_clock.h"
#include "ui/coins.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/ui_text.h"

#include <QEasingCurve>
#include <QPainter>
#include <QtMath>

#include <cmath>

// ---------------------------------------------------------------- turning crystal

WalletSpinningCoin::WalletSpinningCoin(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("spinningCoin"));
    setFixedSize(kSize, kSize);
    connect(&AppState::instance(), &AppState::lookChanged, this, [this] { follow(); });
}

void WalletSpinningCoin::showEvent(QShowEvent*) {
    follow();
}

void WalletSpinningCoin::hideEvent(QHideEvent*) {
    follow();
}

void WalletSpinningCoin::follow() {
    // Showing, hiding and a changed look all lead here, so the clock's state is decided in one
    // place. The controller is created on first need and connected once; until then phase()
    // reports 0, which is face on.
    const bool wanted = motionEnabled() && isVisible();
    if (wanted && !m_c) {
        m_c = new AnimController(kPeriodMs, this);
        connect(m_c, &AnimController::changed, this, qOverload<>(&QWidget::update));
    }
    if (!m_c) return;
    if (wanted && !m_c->isRunning()) {
        m_c->repeat();
    } else if (!wanted && m_c->isRunning()) {
        m_c->stop();
    }
    // Motion turned off: the crystal rests face on, not at whatever turn it had.
    if (!motionEnabled() && m_c->value() != 0) m_c->setValue(0);
}

bool WalletSpinningCoin::turning() const {
    return m_c && m_c->isRunning();
}

double WalletSpinningCoin::phase() const {
    return m_c ? m_c->value() : 0.0;
}

QTransform WalletSpinningCoin::turnAt(double phase, double size) {
    const double a = phase * 2 * M_PI;
    const double c = std::cos(a), s = std::sin(a);
    const double half = size / 2;
    // Row-vector form of: perspective (w gains 0.002 per unit of depth) after a turn about the y axis;
    // a point of the flat drawing (x, y, 0) goes to depth −x·sin a.
    const QTransform turn(c, 0, -kPerspective * s, 0, 1, 0, 0, 0, 1);
    // The leftmost matrix applies first: centre the drawing on the origin, turn it, then move it
    // back with the bob. For size 100 at phase 0.125, the right edge lands near x = 88 and the
    // left near 17, so the nearer half looks wider. Between phases 0.25 and 0.75 the cosine is
    // negative and the drawing appears mirrored.
    return QTransform::fromTranslate(-half, -half) * turn * QTransform::fromTranslate(half, half + s * kBob);
}

void WalletSpinningCoin::paintEvent(QPaintEvent*) {
    const double ratio = devicePixelRatioF();
    // The crystal is painted once and reused for each frame; a new pixel ratio, as on another
    // screen, makes it anew so that it stays sharp.
    if (m_drawing.isNull() || m_drawing.devicePixelRatio() != ratio) {
        m_drawing = QPixmap(QSize(kSize, kSize) * ratio);
        m_drawing.setDevicePixelRatio(ratio);
        m_drawing.fill(Qt::transparent);
        QPainter art(&m_drawing);
        art.setRenderHint(QPainter::Antialiasing);
        paintCrystal(art, QRectF(0, 0, kSize, kSize));
    }
    const double v = phase();
    // Edge on, the drawing has no width: nothing to paint.
    if (std::abs(std::cos(v * 2 * M_PI)) < 1e-3) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setTransform(turnAt(v, kSize));
    p.drawPixmap(QPointF(0, 0), m_drawing);
}

// ---------------------------------------------------------------- balance figure

WalletBalanceCount::WalletBalanceCount(QObject* parent)
    : QObject(parent)
    , m_clock(new AnimController(kMs, this)) {
    connect(m_clock, &AnimController::changed, this, &WalletBalanceCount::onFrame);
}

qint64 WalletBalanceCount::shown() const {
    // Held within the exact bound: a double beyond 64 bits has no whole number to round to.
    const double limit = double(records::kExactWholeLimit);
    return qint64(std::llround(std::clamp(m_value, -limit, limit)));
}

void WalletBalanceCount::setTarget(qint64 balance) {
    // m_started lets the first call through even if the balance equals the initial m_to.
    if (m_started && balance == m_to) return;
    m_started = true;
    // Starting from m_value lets a new target take over mid-run without a jump. It must be set
    // before the clock is rewound, since onFrame computes from it.
    m_from = m_value;
    m_to = balance;
    if (!motionEnabled()) {
        m_clock->stop();
        m_value = double(balance);
        Q_EMIT changed();
        return;
    }
    m_clock->stop();
    m_clock->setValue(0);
    m_clock->forward();
}

void WalletBalanceCount::onFrame() {
    // The curve is quick at first and slow at the end. Going from 200 to 1000, half the time gives
    // t = 0.875 and a value of 900.
    const double t = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(m_clock->value());
    m_value = m_from + (double(m_to) - m_from) * t;
    Q_EMIT changed();
}

// ---------------------------------------------------------------- figure

WalletFigure::WalletFigure(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("heroBalance"));
}

void WalletFigure::setAmount(qint64 amount) {
    if (amount == m_amount) return;
    // True for any change in the number of characters, shorter included. It is worked out before
    // m_amount changes because text() reads that field; updateGeometry comes after, so sizeHint
    // measures the new amount.
    const bool wider = text().size() != amountText(amount).size();
    m_amount = amount;
    if (wider) updateGeometry();
    update();
}

QString WalletFigure::text() const {
    return amountText(m_amount);
}

QFont WalletFigure::figureFont() const {
    QFont font = uiFont(40, 900);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -1);
    return font;
}

QSize WalletFigure::sizeHint() const {
    const QFontMetricsF metrics(figureFont());
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 8, int(std::ceil(metrics.height())));
}

void WalletFigure::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(figureFont());
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, text());
}
