/*
 * Shows story authors as full-size pages that turn sideways, close on a downward drag, and fade in
 * and out over a picture of the page below. A live GroupPlayer shows the current author and
 * reports back through callbacks; a second one is made for the neighbour being dragged or turned
 * to. During turns and the opening and closing movement, a layer on top covers the live player and
 * paints from still snapshots. The makeFrames coroutine builds turn frames one at a time, and a
 * counter raised by setShots discards those made from older snapshots. Turns, sideways drags and
 * removals call finishTurn first, so that _page and m_current agree.
 */
#include "stories/story_viewer.h"

#include "core/async.h"
#include "stories/group_player.h"
#include "stories/story_pixels.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

// Paints through the viewer's frame painter: turns and the opening movement.
class FrameLayer : public QWidget {
public:
    FrameLayer(QWidget* parent, std::function<void(QPainter&)> paint)
        : QWidget(parent)
        , m_paint(std::move(paint)) {
        // The layer lies above the player, so without this it would swallow the presses and drags
        // the player reports.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Qt does not clear the background first, so the paint callback has to cover the whole
        // rectangle itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        m_paint(p);
    }

private:
    std::function<void(QPainter&)> m_paint;
};

// Renders the page at its present geometry, so callers size it first. It need not be visible,
// which lets a hidden neighbour be pictured; a null page gives a null image.
QImage snapshotOf(QWidget* page, const QSize& size) {
    if (!page) return {};
    QImage shot(size, QImage::Format_RGB32);
    shot.fill(Qt::black);
    page->render(&shot);
    return shot;
}

} // namespace

// ------------------------------------------------------------------ the screen

StoryViewerScreen::StoryViewerScreen(QList<StoryGroup> groups, int initialIndex, std::optional<int> startAt,
                                     QPixmap below, QWidget* parent)
    : QWidget(parent)
    , m_startAt(startAt)
    , m_below(std::move(below)) {
    setObjectName(QStringLiteral("storiesViewer"));
    // Keys only: a press on the story must not take the focus from the reply field before the story sees
    // it, or the press would read as a tap on the story instead of giving the focus back.
    setFocusPolicy(Qt::TabFocus);
    // Authors without stories would show a black page that never moves on: they are left out, and the
    // start follows its author.
    const StoryGroup* wanted =
        initialIndex >= 0 && initialIndex < groups.size() ? &groups.at(initialIndex) : nullptr;
    const StoryList wantedList = wanted ? wanted->stories : StoryList();
    // Both a null list and an empty one drop the author, so indices in _groups can differ from
    // those in the list passed in.
    for (const StoryGroup& group : groups) {
        if (group.stories && !group.stories->isEmpty()) _groups.append(group);
    }
    int start = 0;
    for (int i = 0; i < _groups.size(); ++i) {
        if (_groups.at(i).stories == wantedList) start = i;
    }
    // The wanted author was empty: the nearest author after it, else the last.
    if (wanted && wantedList->isEmpty()) {
        // Counts the authors with stories ahead of the wanted one, which is the index of the next
        // one in the filtered list. With A empty, B, C empty and wanted, D: only B counts, so
        // start is 1, which is D in [B, D].
        start = 0;
        for (int i = 0; i < initialIndex; ++i) {
            if (!groups.at(i).stories->isEmpty()) ++start;
        }
        // With nobody after the wanted author the count is one past the end, so the last is taken.
        // An empty _groups gives -1, which the max below lifts to 0.
        start = std::min<int>(start, int(_groups.size()) - 1);
        // The starting story was meant for the author that was left out, not for the one now
        // shown.
        m_startAt.reset();
    }
    m_initialIndex = std::max(0, start);
    _page = m_initialIndex;
    m_position = _page;
    // Must exist before the first makePlayer, which stacks its player under this layer.
    m_layer = new FrameLayer(this, [this](QPainter& p) { paintFrame(p); });
    m_layer->hide();
    if (!_groups.isEmpty()) {
        m_current = makePlayer(_page, true);
        m_current->show();
    }
}

StoryViewerScreen::~StoryViewerScreen() = default;

GroupPlayer* StoryViewerScreen::player() const {
    return m_current;
}

// Builds a player that stays hidden until the caller shows it. The requested starting story is
// handed out once, to the first player for the initial index; coming back to that author later
// passes none.
GroupPlayer* StoryViewerScreen::makePlayer(int index, bool active) {
    const StoryGroup group = _groups.at(index);
    std::optional<int> startAt;
    if (index == m_initialIndex && !m_startAtUsed) {
        startAt = m_startAt;
        m_startAtUsed = true;
    }
    // The callbacks hold a guarded pointer, so one that runs after the viewer is gone does
    // nothing.
    QPointer<StoryViewerScreen> self(this);
    GroupPlayer::Callbacks callbacks;
    callbacks.onNextGroup = [self] {
        if (self) self->_nextGroup();
    };
    callbacks.onPrevGroup = [self] {
        if (self) self->_prevGroup();
    };
    callbacks.onClose = [self] {
        if (self) self->_close();
    };
    const StoryList list = group.stories;
    // Keeps the list rather than the index, because removing another author shifts the indices.
    callbacks.onEmpty = [self, list] {
        if (self) self->_removeGroup(list);
    };
    callbacks.onDrag = [self](QPointF delta) {
        if (self) self->onDrag(delta);
    };
    callbacks.onDragEnd = [self](QPointF velocity) {
        if (self) self->onDragEnd(velocity);
    };
    auto* player = new GroupPlayer(group, startAt, std::move(callbacks), active, this);
    player->setGeometry(rect());
    player->stackUnder(m_layer);
    return player;
}

void StoryViewerScreen::showEvent(QShowEvent*) {
    setFocus(Qt::OtherFocusReason);
    // A repeated show must not restart an opening that is running or undo a close.
    if (m_appearAnim || _closing) return;
    runAppear(true);
}

// ------------------------------------------------------------------ pages

void StoryViewerScreen::_nextGroup() {
    if (_page < _groups.size() - 1)
        turnTo(_page + 1);
    else
        _close();
}

void StoryViewerScreen::_prevGroup() {
    if (_page > 0) turnTo(_page - 1);
}

// Settles a turn in progress, then animates from the current page to the target. A player already
// made for the same target by a drag is reused, while one for another page is dropped.
void StoryViewerScreen::turnTo(int target) {
    finishTurn();
    if (target < 0 || target >= _groups.size() || target == _page || !m_current) return;
    if (!m_target || m_targetIndex != target) {
        if (m_target) m_target->deleteLater();
        m_target = makePlayer(target);
        m_targetIndex = target;
    }
    // Sized before the snapshot, since the hidden player is rendered at its own geometry.
    m_target->setGeometry(rect());
    setShots(snapshotOf(m_current, size()), snapshotOf(m_target, size()));
    m_current->setActive(false);
    m_layer->setGeometry(rect());
    m_layer->show();
    m_layer->raise();
    auto* turn = new QVariantAnimation(this);
    // Starts where a released drag left the pages: dragged a quarter of the way from page 2, the
    // turn runs from 2.25 to 3.
    turn->setStartValue(m_position);
    turn->setEndValue(double(target));
    turn->setDuration(kTurnMs);
    turn->setEasingCurve(QEasingCurve::InOutCubic);
    connect(turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_position = v.toDouble();
        requestFrame();
    });
    // Hands over from the snapshots to the live player. The old player goes through deleteLater
    // because finishTurn can bring this about from inside that player's own drag callback.
    connect(turn, &QVariantAnimation::finished, this, [this, target] {
        m_turn = nullptr;
        m_position = target;
        m_layer->hide();
        if (m_current) m_current->deleteLater();
        m_current = m_target;
        m_target = nullptr;
        m_targetIndex = -1;
        _page = target;
        // Frees the pictures and raises the counter, so a frame still being made for this turn is
        // dropped.
        setShots({}, {});
        placeContent();
        if (m_current) {
            m_current->show();
            m_current->setActive(true);
        }
    });
    m_turn = turn;
    turn->start(QAbstractAnimation::DeleteWhenStopped);
}

// Jumping to the end stops the animation and runs its finished handler before returning, so
// afterwards _page is the target and m_target is null. The local pointer is needed because that
// handler clears m_turn.
void StoryViewerScreen::finishTurn() {
    if (!m_turn) return;
    QPointer<QVariantAnimation> turn = m_turn;
    turn->setCurrentTime(turn->duration());
    if (turn) turn->stop();
}

void StoryViewerScreen::_close() {
    if (_closing) return;
    _closing = true;
    QPointer<StoryViewerScreen> self(this);
    auto pop = [self] {
        if (!self) return;
        // Pops only while the viewer is on top, so another screen opened over it is not removed in
        // its place.
        if (Navigator* nav = Navigator::of(self); nav && nav->top() == self) nav->pop();
    };
    if (!motionEnabled() || !isVisible()) {
        pop();
        return;
    }
    runAppear(false);
    // runAppear has set m_appearAnim, as motion was checked above. Its own finished handler was
    // connected first, so it runs before the pop.
    connect(m_appearAnim, &QVariantAnimation::finished, this, pop);
}

void StoryViewerScreen::_removeGroup(const StoryList& group) {
    int index = -1;
    for (int i = 0; i < _groups.size(); ++i) {
        if (_groups.at(i).stories == group) index = i;
    }
    if (index < 0) return;
    if (_groups.size() == 1) {
        _close();
        return;
    }
    // A running turn would otherwise write its old target index into _page after the list has
    // shrunk.
    finishTurn();
    _groups.removeAt(index);
    // Keeps the same author on show: with page 3 shown and index 1 removed, that author is now at
    // 2.
    if (index < _page) --_page;
    const bool shownRemoved = index == _page && m_current && m_current->group().stories == group;
    // When the last author was the one shown and removed, the one before it takes over.
    if (_page >= _groups.size()) _page = int(_groups.size()) - 1;
    m_position = _page;
    if (shownRemoved) {
        m_current->deleteLater();
        m_current = makePlayer(_page, true);
        placeContent();
        m_current->show();
    }
    update();
}

// ------------------------------------------------------------------ drags and keys

void StoryViewerScreen::onDrag(QPointF delta) {
    if (_closing) return;
    // The first movement fixes the axis until release; a tie counts as vertical.
    if (m_axis == DragAxis::None)
        m_axis = std::abs(delta.y()) >= std::abs(delta.x()) ? DragAxis::Vertical : DragAxis::Horizontal;
    if (m_axis == DragAxis::Vertical) {
        // An upward drag from rest does nothing; a drag never goes above the rest position.
        if (delta.y() > 0 || _drag > 0) setDrag(std::max(0.0, _drag + delta.y()));
        return;
    }
    finishTurn();
    m_swipe += delta.x();
    const int neighbour = m_swipe < 0 ? _page + 1 : _page - 1;
    // No page lies on that side, so the travel is discarded and does not have to be dragged back
    // before turning the other way.
    if (neighbour < 0 || neighbour >= _groups.size()) {
        m_swipe = 0;
        return;
    }
    // Player and snapshots are made once per neighbour; further movement only changes m_position.
    if (!m_target || m_targetIndex != neighbour) {
        if (m_target) m_target->deleteLater();
        m_target = makePlayer(neighbour);
        m_targetIndex = neighbour;
        setShots(snapshotOf(m_current, size()), snapshotOf(m_target, size()));
        if (m_current) m_current->setDragging(true);
    }
    // Dragging left moves towards the next page: at width 400 and page 2, a swipe of -100 gives
    // 2.25. The max avoids dividing by zero.
    m_position = _page - m_swipe / std::max(1, width());
    m_layer->setGeometry(rect());
    m_layer->show();
    m_layer->raise();
    requestFrame();
}

void StoryViewerScreen::onDragEnd(QPointF velocity) {
    const DragAxis axis = m_axis;
    m_axis = DragAxis::None;
    if (axis == DragAxis::Vertical) {
        if (_drag > kCloseDrag || velocity.y() > kCloseSpeed) {
            _close();
            return;
        }
        setDrag(0);
        return;
    }
    if (axis != DragAxis::Horizontal || !m_target) {
        m_swipe = 0;
        return;
    }
    // Distance or speed alone is enough: at width 400, more than 100 px of travel or a speed above
    // 600.
    const bool far = std::abs(m_swipe) > width() * 0.25 || std::abs(velocity.x()) > 600;
    const int target = m_targetIndex;
    m_swipe = 0;
    if (m_current) m_current->setDragging(false);
    if (far) {
        turnTo(target);
        return;
    }
    // Back to the page it started on.
    m_position = _page;
    m_layer->hide();
    m_target->deleteLater();
    m_target = nullptr;
    m_targetIndex = -1;
    if (m_current) m_current->setActive(true);
}

void StoryViewerScreen::setDrag(double drag) {
    _drag = drag;
    if (m_current) m_current->setDragging(_drag > 0);
    placeContent();
    update();
}

// Shrinks and lowers the player with the drag. In a 400x800 viewer a drag of 300 gives t 0.5 and
// scale 0.91, so a 364x728 box at (18, 336). From 600 on it shrinks no further but still moves
// down.
void StoryViewerScreen::placeContent() {
    if (!m_current) return;
    const double t = std::clamp(_drag / 600.0, 0.0, 1.0);
    const double scale = 1 - 0.18 * t;
    const QSizeF size = QSizeF(this->size()) * scale;
    const QRectF box(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2 + _drag), size);
    m_current->setGeometry(box.toRect());
    if (_drag > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(0, 0), box.size()), 24, 24);
        // Only a dragged player gets rounded corners; at rest the mask is removed so it fills the
        // viewer to its edges.
        m_current->setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else {
        m_current->clearMask();
    }
}

void StoryViewerScreen::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        _close();
        return;
    case Qt::Key_Right:
        // Unlike _nextGroup, the key does nothing on the last page instead of closing the viewer.
        if (_page < _groups.size() - 1) turnTo(_page + 1);
        return;
    case Qt::Key_Left:
        _prevGroup();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void StoryViewerScreen::resizeEvent(QResizeEvent*) {
    m_layer->setGeometry(rect());
    if (m_target) m_target->setGeometry(rect());
    placeContent();
}

// ------------------------------------------------------------------ painting

void StoryViewerScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The page underneath shows through while the viewer is dragged down.
    if (!m_below.isNull()) p.drawPixmap(rect(), m_below);
    const double t = std::clamp(_drag / 600.0, 0.0, 1.0);
    // The black thins as the drag grows: at 300, t is 0.5 and the alpha 140.
    p.fillRect(rect(), QColor(0, 0, 0, int(std::lround(255 * (1 - 0.9 * t)))));
}

void StoryViewerScreen::runAppear(bool opening) {
    if (!motionEnabled()) {
        m_appear = 1;
        return;
    }
    setShots(snapshotOf(m_current, size()), m_toShot);
    m_layer->setGeometry(rect());
    m_layer->show();
    m_layer->raise();
    auto* anim = new QVariantAnimation(this);
    anim->setStartValue(opening ? 0.0 : 1.0);
    anim->setEndValue(opening ? 1.0 : 0.0);
    anim->setDuration(opening ? kOpenMs : kCloseMs);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_appear = v.toDouble();
        m_layer->update();
    });
    connect(anim, &QVariantAnimation::finished, this, [this, opening] {
        m_appear = 1;
        setShots({}, m_toShot);
        // A turn begun during the opening still needs the layer. After closing it is left up,
        // covering the player until the pop.
        if (opening && !m_turn) m_layer->hide();
    });
    m_appearAnim = anim;
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void StoryViewerScreen::paintFrame(QPainter& p) {
    if (m_appearAnim) {
        // Opening and closing: the page below, then the viewer faded and scaled 0.9 → 1 about its centre.
        if (!m_below.isNull())
            p.drawPixmap(rect(), m_below);
        else
            p.fillRect(rect(), palette().window());
        // Set after the page below is painted, so only the black and the snapshot fade.
        p.setOpacity(m_appear);
        p.fillRect(rect(), Qt::black);
        const double scale = 0.9 + 0.1 * m_appear;
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(scale, scale);
        p.translate(-width() / 2.0, -height() / 2.0);
        if (!m_fromShot.isNull()) p.drawImage(0, 0, m_fromShot);
        return;
    }
    // The turn's frames are made aside; until the first one is there, the page it starts from (its
    // offset is still about 0) stands in.
    if (!m_frame.isNull() && m_frameShots == m_shots)
        p.drawImage(0, 0, m_frame);
    else if (!m_fromShot.isNull())
        p.drawImage(0, 0, m_fromShot);
    else
        p.fillRect(rect(), Qt::black);
}

// Both pictures change together under a new number, by which makeFrames and paintFrame recognise
// frames of an earlier pair.
void StoryViewerScreen::setShots(QImage from, QImage to) {
    m_fromShot = std::move(from);
    m_toShot = std::move(to);
    ++m_shots;
    m_frame = {};
}

// A loop already running compares positions after each frame and picks up the new one, so quick
// movement does not queue work.
void StoryViewerScreen::requestFrame() {
    if (!m_framing) makeFrames();
}

QCoro::Task<> StoryViewerScreen::makeFrames() {
    QPointer<StoryViewerScreen> self(this);
    m_framing = true;
    for (;;) {
        const quint64 shots = m_shots;
        const double position = m_position;
        const QImage from = m_fromShot;
        const QImage to = m_targetIndex >= 0 ? m_toShot : QImage();
        // Offsets of the two pages from the current position, in page widths: at 2.25, turning
        // from page 2 to 3, d is 0.25 and dTo is -0.75.
        const double d = std::clamp(position - _page, -1.0, 1.0);
        const double dTo = std::clamp(position - m_targetIndex, -1.0, 1.0);
        const bool motion = motionEnabled();
        const QSize page = size();
        // Named, capturing by reference (its locals outlive the wait): a callable made inside the
        // co_await expression is destroyed twice by GCC 12, releasing the captured pictures once too often.
        const auto making = [&] { return turnFrame(page, from, d, to, dTo, motion); };
        QImage frame = co_await runAside(making);
        // The viewer may have been destroyed during the wait, so no member may be touched before
        // this check.
        if (!self) co_return;
        if (shots == m_shots) {
            m_frame = std::move(frame);
            m_frameShots = shots;
            m_layer->update();
        }
        // Moved on meanwhile: the frame for where it stands now.
        const bool current = shots == m_shots && position == m_position;
        // Ends once the frame matches the present state, or when the layer is hidden or the
        // snapshots are gone and no frame is needed.
        if (current || !m_layer->isVisible() || m_fromShot.isNull()) break;
    }
    m_framing = false;
}
