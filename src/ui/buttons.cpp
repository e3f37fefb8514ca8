#include "ui/buttons.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/halo.h"
#include "ui/ui_common.h"

#include <QMouseEvent>
#include <QDateTime>
#include <QPainter>
#include <QTimer>
#include <cmath>
#include <numbers>

void paintSpinner(QPainter& painter, const QRectF& rect, const QColor& color, double strokeWidth, qint64 ms) {
    const double side = std::min(rect.width(), rect.height()) - strokeWidth;
    const QRectF box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    // The arc turns steadily while its length swells and shrinks, like the usual busy indicator.
    const double turn = std::fmod(ms / 1400.0, 1.0) * 360.0;
    // Starts with a long arc, so the first frames already read as a spinner.
    const double phase = std::fmod(ms / 1333.0 + 0.4, 1.0);
    const double sweep = 20 + 250 * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * phase));
    const double lead = phase * 180.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(box, int(-(turn + lead) * 16), int(-sweep * 16));
    painter.restore();
}

// ------------------------------------------------------------------ PrimaryButton

PrimaryButton::PrimaryButton(const QString& label, std::function<void()> onTap, QWidget* parent)
    : Pressable(parent)
    , m_label(label)
    , m_opacity(new AnimatedValue(this, 1, 180, QEasingCurve::InOutQuad))
    , m_spinnerShare(new AnimatedValue(this, 0, 200, QEasingCurve::InOutQuad)) {
    setPressScale(0.96);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(label);
    followLook(this);
    m_spinnerClock = new QTimer(this);
    m_spinnerClock->setInterval(16);
    connect(m_spinnerClock, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    // The shadow dims with the button and shrinks with it while pressed.
    m_halo = new Halo(this, [this] {
        const QColor shadow = withAlpha(accentColor(), 0.35 * m_opacity->value());
        return QList<ShadowShape>{{QRectF(rect()),
                                   Corners::all(18),
                                   {BoxShadow{shadow, QPointF(0, kShadowOffset), kShadowBlur, 0}}}};
    });
    connect(m_opacity, &AnimatedValue::changed, m_halo, &Halo::refresh);
    connect(m_spinnerShare, &AnimatedValue::finished, this, &PrimaryButton::updateSpinnerClock);
    setTapAction(std::move(onTap));
}

PrimaryButton::~PrimaryButton() = default;

QMargins PrimaryButton::shadowRoom() {
    const int reach = blurReach(blurSigma(kShadowBlur));
    const int offset = int(kShadowOffset);
    return QMargins(reach, std::max(0, reach - offset), reach, reach + offset);
}

void PrimaryButton::setLabel(const QString& label) {
    m_label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void PrimaryButton::setTapAction(std::function<void()> action) {
    m_action = std::move(action);
    applyTap();
    m_opacity->setTarget(m_action ? 1 : 0.5);
}

void PrimaryButton::setLoading(bool loading) {
    if (loading == m_loading) return;
    m_loading = loading;
    if (loading) m_spinnerStart = QDateTime::currentMSecsSinceEpoch();
    applyTap();
    m_spinnerShare->setTarget(loading ? 1 : 0);
    updateSpinnerClock();
}

// While the spinner shows, presses end here: passed on, they would start a drag of the sheet around it.
void PrimaryButton::mousePressEvent(QMouseEvent* event) {
    if (m_loading) {
        event->accept();
        return;
    }
    Pressable::mousePressEvent(event);
}

void PrimaryButton::mouseDoubleClickEvent(QMouseEvent* event) {
    if (m_loading) {
        event->accept();
        return;
    }
    Pressable::mouseDoubleClickEvent(event);
}

void PrimaryButton::applyTap() {
    // A loading button neither reacts nor shrinks.
    Pressable::setTapAction(m_loading ? std::function<void()>{} : m_action);
    update();
}

void PrimaryButton::setIcon(std::optional<Glyph> icon) {
    m_icon = icon;
    updateGeometry();
    update();
}

void PrimaryButton::setGradient(std::optional<QList<QColor>> colors) {
    m_gradient = std::move(colors);
    update();
}

void PrimaryButton::updateSpinnerClock() {
    if ((m_loading || m_spinnerShare->value() > 0) && isVisible())
        m_spinnerClock->start();
    else
        m_spinnerClock->stop();
}

void PrimaryButton::showEvent(QShowEvent* event) {
    Pressable::showEvent(event);
    updateSpinnerClock();
}

void PrimaryButton::hideEvent(QHideEvent* event) {
    Pressable::hideEvent(event);
    m_spinnerClock->stop();
}

QList<QColor> PrimaryButton::colors() const {
    if (m_gradient && !m_gradient->isEmpty()) return *m_gradient;
    return accentGradientColors(accentColor());
}

QSize PrimaryButton::sizeHint() const {
    const QFont font = uiFont(16, 800);
    const double content = textWidth(m_label, font) + (m_icon ? 28 : 0);
    return QSize(int(std::ceil(content + 48)), kHeight);
}

QSize PrimaryButton::minimumSizeHint() const {
    return QSize(std::min(sizeHint().width(), 120), kHeight);
}

void PrimaryButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double opacity = m_opacity->value(), share = m_spinnerShare->value();
    p.setOpacity(opacity);
    const QRectF box(rect());
    BoxDecoration background;
    background.fill = colors();
    background.corners = Corners::all(18);
    paintBox(p, box, background);
    if (hasTapAction() && isHovered())
        p.fillPath(roundedPath(box, background.corners), withAlpha(Qt::white, 0.08));

    if (share < 1) {
        p.save();
        p.setOpacity(opacity * (1 - share));
        const QFont font = uiFont(16, 800);
        const double labelW = textWidth(m_label, font);
        const double contentW = std::min(box.width() - 32, labelW + (m_icon ? 28 : 0));
        double x = box.center().x() - contentW / 2;
        if (m_icon) {
            paintGlyph(p, QRectF(x, box.center().y() - 10, 20, 20), *m_icon, Qt::white, 20);
            x += 28;
        }
        const TextBox text(m_label, font, contentW - (m_icon ? 28 : 0), 1);
        text.paint(p, QPointF(x, box.center().y() - text.height() / 2), Qt::white);
        p.restore();
    }
    if (share > 0) {
        p.setOpacity(opacity * share);
        const QRectF spinner(box.center().x() - 12, box.center().y() - 12, 24, 24);
        paintSpinner(p, spinner, Qt::white, 2.6, QDateTime::currentMSecsSinceEpoch() - m_spinnerStart);
    }
}

// ------------------------------------------------------------------ ProfileAction

ProfileAction::ProfileAction(Glyph icon, const QString& label, std::function<void()> onTap, QWidget* parent)
    : ProfileAction(icon, label, std::move(onTap), Options{}, parent) {}

ProfileAction::ProfileAction(Glyph icon, const QString& label, std::function<void()> onTap,
                             const Options& options, QWidget* parent)
    : Pressable(parent)
    , m_icon(icon)
    , m_label(label)
    , m_options(options) {
    setPressScale(0.9);
    setTapAction(std::move(onTap));
    setToolTip(label);
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followLook(this);
    m_halo = new Halo(this, [this] {
        if (!m_options.primary) return QList<ShadowShape>{};
        // The press shrinks the whole column about its centre; the halo shrinks the shadow with it.
        const QRectF circle = circleRect();
        return QList<ShadowShape>{{circle,
                                   Corners::all(circle.width() / 2),
                                   {BoxShadow{withAlpha(color(), 0.35), QPointF(0, 5), 14, 0}}}};
    });
}

QColor ProfileAction::color() const {
    if (m_options.danger) return QColor::fromRgba(kDangerRed);
    return m_options.color.value_or(accentColor());
}

QFont ProfileAction::labelFont() const {
    return uiFont(12, 600);
}

QRectF ProfileAction::circleRect() const {
    return QRectF((width() - kCircle) / 2, 0, kCircle, kCircle);
}

QSize ProfileAction::sizeHint() const {
    double h = kCircle, w = kCircle;
    if (m_options.showLabel) {
        h += 6 + lineHeightOf(labelFont());
        w = std::max(w, textWidth(m_label, labelFont()) + 4);
    }
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

QSize ProfileAction::minimumSizeHint() const {
    return QSize(int(kCircle), sizeHint().height());
}

void ProfileAction::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor c = color();
    const QRectF circle = circleRect();
    BoxDecoration d;
    d.corners = Corners::all(kCircle / 2);
    if (m_options.primary)
        d.fill = accentGradientColors(c);
    else if (theme.isDark())
        d.fill = {withAlpha(c, 0.24), withAlpha(c, 0.12)};
    else
        d.fill = {withAlpha(c, 0.16), withAlpha(c, 0.08)};
    paintBox(p, circle, d);
    if (hasTapAction() && (isHovered() || isPressed()))
        p.fillPath(roundedPath(circle, d.corners),
                   m_options.primary ? withAlpha(Qt::white, 0.10) : withAlpha(c, 0.10));
    paintGlyph(p, circle, m_icon, m_options.primary ? QColor(Qt::white) : c, 26);
    if (m_options.showLabel) {
        const TextBox text(m_label, labelFont(), width(), 1, 0, Qt::AlignHCenter);
        text.paint(p, QPointF(0, kCircle + 6),
                   m_options.danger ? QColor::fromRgba(kDangerRed) : subtleText(theme));
    }
}

// ------------------------------------------------------------------ IconButton

IconButton::IconButton(Glyph icon, std::function<void()> onTap, double iconSize, QWidget* parent)
    : Pressable(parent)
    , m_icon(icon)
    , m_iconSize(iconSize) {
    setPressScale(0.9);
    setTapAction(std::move(onTap));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followLook(this);
}

void IconButton::setIcon(Glyph icon) {
    m_icon = icon;
    update();
}

void IconButton::setColor(std::optional<QColor> color) {
    m_color = color;
    update();
}

QSize IconButton::sizeHint() const {
    const int side = int(std::ceil(m_iconSize + 20));
    return QSize(side, side);
}

void IconButton::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    if (hasTapAction() && (isHovered() || isPressed())) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(theme.onSurface, isPressed() ? 0.12 : 0.07));
        const double side = std::min(box.width(), box.height());
        p.drawEllipse(box.center(), side / 2, side / 2);
    }
    paintGlyph(p, box, m_icon, m_color.value_or(subtleText(theme)), m_iconSize);
}
