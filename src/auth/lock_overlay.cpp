#include "auth/lock_overlay.h"
#include "auth/passcode_screen.h"
#include "core/app_state.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A right code opens the lock; the root view drops the overlay when the state says so.
QCoro::Task<bool> unlockWith(QString code) {
    AppState& state = AppState::instance();
    const bool right = state.checkPasscode(code);
    if (right) state.unlock(code);
    co_return right;
}

} // namespace

LockOverlay::LockOverlay(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QStringLiteral("lockOverlay"));
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, qOverload<>(&QWidget::update));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    styleScrollArea(scroll);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->addStretch(1);
    m_pad = new PinPad(QString::fromUtf8("Введите код-пароль"), QString::fromUtf8("Quorvane заблокирован"),
                       [](QString code) { return unlockWith(code); });
    m_pad->setWrongText(QString::fromUtf8("Неверный код-пароль"));
    column->addWidget(m_pad, 0, Qt::AlignHCenter);
    column->addStretch(1);
    scroll->setWidget(body);
    body->setAutoFillBackground(false);
    outer->addWidget(scroll);
}

void LockOverlay::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Theme::current().background);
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
void LockOverlay::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}
void LockOverlay::wheelEvent(QWheelEvent* event) {
    event->accept();
}
// The keyboard reaches the pad, and nothing else.
void LockOverlay::keyPressEvent(QKeyEvent* event) {
    m_pad->handleKey(event);
    event->accept();
}

// Tab does not lead out of the lock to the pages below.
bool LockOverlay::focusNextPrevChild(bool) {
    return true;
}
