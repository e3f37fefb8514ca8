#include "auth/lock_overlay.h"
#include "core/app_state.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

LockOverlay::LockOverlay(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QStringLiteral("lockOverlay"));
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, qOverload<>(&QWidget::update));
}

void LockOverlay::paintEvent(QPaintEvent*) {
    const Theme& t = Theme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), t.background);

    const QPointF centre = rect().center();
    const QRectF plate(centre.x() - 36, centre.y() - 90, 72, 72);
    p.fillPath(roundedPath(plate, Corners::all(24)), accentGradient(accentColor(), plate));
    paintGlyph(p, plate, bold(0xE2FA), Qt::white, 32);

    p.setFont(uiFont(21, 800));
    p.setPen(t.onSurface);
    const QRectF titleRect(0, plate.bottom() + 20, width(), 30);
    p.drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop, QString::fromUtf8("Введите код-пароль"));
    p.setFont(uiFont(14));
    p.setPen(subtleText(t));
    p.drawText(QRectF(0, titleRect.bottom() + 6, width(), 24), Qt::AlignHCenter | Qt::AlignTop,
               QString::fromUtf8("Quorvane заблокирован"));
}

// Nothing below the lock may be reached while it is closed: no shortcut of a page fires either.
bool LockOverlay::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void LockOverlay::mousePressEvent(QMouseEvent* event) {
    event->accept();
}
void LockOverlay::wheelEvent(QWheelEvent* event) {
    event->accept();
}
void LockOverlay::keyPressEvent(QKeyEvent* event) {
    event->accept();
}

// Tab does not lead out of the lock to the pages below.
bool LockOverlay::focusNextPrevChild(bool) {
    return true;
}
