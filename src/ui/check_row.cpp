/*
 * Flips a tick on each press and repaints the box and label by hand in the current theme's
 * colours. No signal is sent, so the owner reads checked() when it needs the answer.
 */
#include "ui/check_row.h"

#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QPainter>

CheckRow::CheckRow(const QString& label, QWidget* parent)
    : QWidget(parent)
    , m_label(label) {
    setObjectName(QStringLiteral("checkRow"));
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(40);
}

void CheckRow::mousePressEvent(QMouseEvent*) {
    m_checked = !m_checked;
    update();
}

void CheckRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(2, (height() - 20) / 2.0, 20, 20);
    if (m_checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(accentColor());
        p.drawRoundedRect(box, 5, 5);
        paintGlyph(p, box, bold(icons::check), Qt::white, 14);
    } else {
        p.setPen(QPen(subtleText(), 2));
        p.setBrush(Qt::NoBrush);
        // The 2 px pen straddles its path, so an inset of 1 px keeps the outline within the same
        // 20 px square that the ticked box fills.
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 5, 5);
    }
    p.setPen(Theme::current().onSurface);
    p.setFont(uiFont(14.5, 500));
    p.drawText(QRectF(32, 0, width() - 32, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
}
