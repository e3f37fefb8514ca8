/*
 * Measures and paints two tappable buttons: an accent-coloured icon with a label, and a pill on
 * the accent gradient. The constructors hand the tap action to Pressable. In both classes sizeHint
 * and paintEvent use the same paddings, icon size, gap and labelFont, so a change to one of the
 * two must be made in the other, or the label no longer fits the width it was measured for.
 */
#include "settings/profile_widgets.h"

#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr double kProfileButtonGap = 6;
constexpr double kProfilePillHeight = 42;
constexpr double kProfilePillSidePad = 18;
} // namespace

AccentTextButton::AccentTextButton(Glyph icon, double iconSize, const QString& label,
                                   std::function<void()> onTap, QWidget* parent)
    : Pressable(parent)
    , m_icon(icon)
    , m_iconSize(iconSize)
    , m_label(label) {
    setTapAction(std::move(onTap));
    setPressScale(0.96);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint on pointer enter and leave, so the tint in paintEvent follows the hover
    // state.
    setAttribute(Qt::WA_Hover);
}

QFont AccentTextButton::labelFont() const {
    return uiFont(14, 700);
}

QSize AccentTextButton::sizeHint() const {
    const double text = QFontMetricsF(labelFont()).horizontalAdvance(m_label);
    // Rounded up so a fractional text width is not cut: an 18 icon and a 60.3 label give 108.3, so
    // 109.
    return {int(std::ceil(12 + m_iconSize + kProfileButtonGap + text + 12)), 36};
}

void AccentTextButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = accentColor();
    if (isHovered() || isPressed()) {
        QColor tint = accent;
        // A press wins over a hover, as both can hold at once.
        tint.setAlphaF(isPressed() ? 0.16 : 0.08);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
    const QRectF icon(12, (height() - m_iconSize) / 2, m_iconSize, m_iconSize);
    paintGlyph(p, icon, m_icon, accent, m_iconSize);
    p.setFont(labelFont());
    p.setPen(accent);
    p.drawText(QRectF(icon.right() + kProfileButtonGap, 0, width(), height()),
               Qt::AlignLeft | Qt::AlignVCenter, m_label);
}

FilledPillButton::FilledPillButton(Glyph icon, const QString& label, std::function<void()> onTap,
                                   QWidget* parent)
    : Pressable(parent)
    , m_icon(icon)
    , m_label(label) {
    setTapAction(std::move(onTap));
    setPressScale(0.96);
    setCursor(Qt::PointingHandCursor);
}

QFont FilledPillButton::labelFont() const {
    return uiFont(14.5, 700);
}

QSize FilledPillButton::sizeHint() const {
    const double text = QFontMetricsF(labelFont()).horizontalAdvance(m_label);
    // A label 80.2 wide gives 36 + 18 + 6 + 80.2 = 140.2, so 141.
    return {int(std::ceil(kProfilePillSidePad * 2 + 18 + kProfileButtonGap + text)), int(kProfilePillHeight)};
}

void FilledPillButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(accentGradient(accentColor(), box));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QRectF icon(kProfilePillSidePad, (height() - 18) / 2.0, 18, 18);
    paintGlyph(p, icon, m_icon, Qt::white, 18);
    p.setFont(labelFont());
    p.setPen(Qt::white);
    p.drawText(QRectF(icon.right() + kProfileButtonGap, 0, width(), height()),
               Qt::AlignLeft | Qt::AlignVCenter, m_label);
}
