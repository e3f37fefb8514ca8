/*
 * Makes a list row that slides sideways to uncover action buttons and still handles taps, long
 * presses and the context menu. The position is one number, m_offset: positive shows the start
 * actions, negative the end actions, zero is closed. Drags and wheel swipes move it directly
 * within clampOffset, settle then picks open or closed, and paintEvent draws the actions in the
 * strip the content has left. Rows sharing a SwipeGroup report to it on opening, and it closes the
 * one that was open before.
 */
#include "chats/swipe_row.h"

#include "ui/fonts.h"
#include "ui/haptics.h"
#include "ui/motion.h"
#include "ui/painting.h"
#include "ui/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

void SwipeGroup::closeAll() {
    if (m_open) m_open->close();
    m_open = nullptr;
}

// Closing the old row clears m_open through its close(), so the new row is recorded after that.
void SwipeGroup::opened(SwipeRow* row) {
    if (m_open && m_open != row) m_open->close();
    m_open = row;
}

SwipeRow::SwipeRow(SwipeGroup* group, QWidget* parent)
    : QWidget(parent)
    , m_group(group)
    , m_longPress(new QTimer(this))
    , m_wheelSettle(new QTimer(this)) {
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(Pressable::kLongPressMs);
    connect(m_longPress, &QTimer::timeout, this, [this] {
        if (!m_pressed || m_dragging) return;
        m_longPressed = true;
        Haptics::medium();
        if (onLongPress) onLongPress();
    });
    m_wheelSettle->setSingleShot(true);
    // A wheel swipe has no release event here, so 150 ms without a further step counts as its end.
    m_wheelSettle->setInterval(150);
    connect(m_wheelSettle, &QTimer::timeout, this, &SwipeRow::settle);
}

void SwipeRow::setContent(QWidget* content) {
    // The row owns its content and deletes the former one, so the widget passed must be a new one,
    // not the current one, and not null.
    delete m_content;
    m_content = content;
    content->setParent(this);
    content->setGeometry(int(m_offset), 0, width(), height());
    content->show();
}

void SwipeRow::setActions(QList<SwipeAction> start, QList<SwipeAction> end, double paneFraction) {
    m_start = std::move(start);
    m_end = std::move(end);
    m_fraction = paneFraction;
    // If the open side has just lost its actions, this brings the row back to zero.
    setOffset(clampOffset(m_offset));
}

void SwipeRow::setSwipeEnabled(bool enabled) {
    m_enabled = enabled;
    if (!enabled) close(false);
}

SwipeRow::Side SwipeRow::openSide() const {
    if (m_offset > 0.5) return Side::Start;
    if (m_offset < -0.5) return Side::End;
    return Side::None;
}

double SwipeRow::clampOffset(double offset) const {
    // A side without actions gets a limit of 0. With a pane of 160 and only end actions, 40
    // becomes 0 and -200 becomes -160.
    const double max = m_start.isEmpty() ? 0 : paneWidth();
    const double min = m_end.isEmpty() ? 0 : -paneWidth();
    return std::clamp(offset, min, max);
}

void SwipeRow::openTo(Side side, bool animated) {
    if (!m_enabled || side == Side::None) return close(animated);
    const double target = clampOffset(side == Side::Start ? paneWidth() : -paneWidth());
    if (target == 0) return;
    if (m_group) m_group->opened(this);
    if (animated)
        animateTo(target);
    else
        setOffset(target);
}

void SwipeRow::close(bool animated) {
    if (m_group && m_group->m_open == this) m_group->m_open = nullptr;
    if (animated && m_offset != 0)
        animateTo(0);
    else
        setOffset(0);
}

void SwipeRow::setOffset(double offset) {
    if (m_animation && offset == m_offset) return;
    m_offset = offset;
    if (m_content) m_content->move(int(std::lround(offset)), 0);
    update();
}

void SwipeRow::animateTo(double target) {
    if (m_animation) m_animation->stop();
    if (!motionEnabled()) return setOffset(target);
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setDuration(kSnapMs);
        m_animation->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_animation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& v) { setOffset(v.toDouble()); });
    }
    // Starting from the current offset lets a reversed or interrupted slide go on without a jump.
    m_animation->setStartValue(m_offset);
    m_animation->setEndValue(target);
    m_animation->start();
}

void SwipeRow::settle() {
    // With a pane of 160, an offset of 81 opens the start side, while 80 closes the row.
    const double half = paneWidth() / 2;
    if (m_offset > half)
        openTo(Side::Start);
    else if (m_offset < -half)
        openTo(Side::End);
    else
        close();
}

QList<QRectF> SwipeRow::actionRects(Side side) const {
    QList<QRectF> rects;
    const QList<SwipeAction>& actions = side == Side::Start ? m_start : m_end;
    if (actions.isEmpty() || openSide() != side) return rects;
    const double pane = std::abs(m_offset);
    const double left = side == Side::Start ? 0 : width() - pane;
    // The buttons share the uncovered strip and widen as it grows. In a row 400 wide at offset
    // -160, two end actions get 80 each from x 240, drawn 72 wide after the margins.
    const double each = pane / actions.size();
    for (int i = 0; i < actions.size(); ++i)
        rects.append(QRectF(left + i * each, 0, each, height()).adjusted(4, 6, -4, -6));
    return rects;
}

void SwipeRow::runAction(Side side, int index) {
    const QList<SwipeAction>& actions = side == Side::Start ? m_start : m_end;
    if (index < 0 || index >= actions.size()) return;
    // The copy keeps the function alive if the action replaces the row's actions or deletes the
    // row; it runs last for the same reason.
    const std::function<void()> action = actions[index].onTap;
    Haptics::selection();
    close();
    if (action) action();
}

void SwipeRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // Accepting the press keeps the release coming to this row, where the menu opens.
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // A press on another row closes the open one: a tap then does nothing more, a drag goes on.
    m_swallowTap = m_group && m_group->openRow() && m_group->openRow() != this;
    if (m_swallowTap) m_group->closeAll();
    m_pressed = true;
    m_dragging = false;
    m_moved = false;
    m_longPressed = false;
    m_pressPos = event->position().toPoint();
    m_pressOffset = m_offset;
    if (m_animation) m_animation->stop();
    m_longPress->start();
    event->accept();
}

void SwipeRow::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressed) return;
    const QPoint delta = event->position().toPoint() - m_pressPos;
    // Movement in any direction ends the tap and the long press; only a mainly horizontal one
    // starts a drag, so vertical movement alone does not shift the row.
    if (delta.manhattanLength() > kDragThreshold) {
        m_moved = true;
        m_longPress->stop();
    }
    if (!m_dragging && m_enabled && std::abs(delta.x()) > kDragThreshold &&
        std::abs(delta.x()) > std::abs(delta.y())) {
        m_dragging = true;
        m_longPress->stop();
    }
    // Counts from the offset at the press, so an open row follows the pointer: from -160, a move
    // of 50 to the right gives -110.
    if (m_dragging) setOffset(clampOffset(m_pressOffset + delta.x()));
}

void SwipeRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        if (onContextMenu) onContextMenu(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    if (!m_pressed || event->button() != Qt::LeftButton) return;
    m_pressed = false;
    m_longPress->stop();
    if (m_dragging) {
        m_dragging = false;
        settle();
        return;
    }
    // A press that wandered off is no tap, also where swiping is off.
    if (m_longPressed || m_moved || m_swallowTap) return;
    // On an open row a tap either runs the action under it or closes the row; the ordinary tap
    // handlers are not reached.
    if (isOpen()) {
        const Side side = openSide();
        const QList<QRectF> rects = actionRects(side);
        for (int i = 0; i < rects.size(); ++i) {
            if (rects[i].contains(event->position())) return runAction(side, i);
        }
        close();
        return;
    }
    if (onTapAt && onTapAt(event->position().toPoint())) return;
    if (onTap) onTap();
}

void SwipeRow::wheelEvent(QWheelEvent* event) {
    // A sideways touchpad swipe moves the row; anything else scrolls the list.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 4 : event->pixelDelta();
    // Without pixel data the angle is divided by 4, so a sideways notch of 120 moves the row by
    // 30. Equal sideways and vertical parts go to the list.
    if (!m_enabled || std::abs(delta.x()) <= std::abs(delta.y())) return QWidget::wheelEvent(event);
    if (m_group && m_group->openRow() != this) m_group->opened(this);
    if (m_animation) m_animation->stop();
    setOffset(clampOffset(m_offset + delta.x()));
    m_wheelSettle->start();
    event->accept();
}

void SwipeRow::paintEvent(QPaintEvent*) {
    if (openSide() == Side::None) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Side side = openSide();
    const QList<SwipeAction>& actions = side == Side::Start ? m_start : m_end;
    const QList<QRectF> rects = actionRects(side);
    for (int i = 0; i < rects.size(); ++i) {
        const SwipeAction& action = actions[i];
        const QRectF box = rects[i];
        // The margins take 8, so with two actions at offset 30 each box is 15 - 8 = 7 wide and is
        // left out until more is uncovered.
        if (box.width() < 8) continue;
        BoxDecoration look;
        look.fill = {QColor::fromRgba(action.from), QColor::fromRgba(action.to)};
        look.corners = Corners::all(18);
        look.shadows = {BoxShadow{withAlpha(QColor::fromRgba(action.from), 0.35), QPointF(0, 4), 12, 0}};
        paintBox(p, box, look);
        paintGlyph(p, box, action.icon, Qt::white, 26);
    }
}

void SwipeRow::hideEvent(QHideEvent*) {
    // A row put away (scrolled off, reused for another chat) starts closed.
    if (m_animation) m_animation->stop();
    close(false);
}

void SwipeRow::resizeEvent(QResizeEvent*) {
    // An open row goes to the full pane for the new size, even if it was caught half way, and
    // keeps its side by the sign of the offset.
    if (isOpen()) setOffset(clampOffset(m_offset > 0 ? paneWidth() : -paneWidth()));
    if (m_content) m_content->setGeometry(int(std::lround(m_offset)), 0, width(), height());
}
