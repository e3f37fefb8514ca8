/*
 * Shows a running call in two compact forms: a draggable box on a layer the size of its parent
 * window, and a view for picture-in-picture. Both listen to the call engine's change signal and
 * rebuild from its current state, preferring the peer's video, then the user's own, then the
 * avatar. In the mini window a rebuild sizes the box, picks the video source whose frames trigger
 * repaints, and ends by placing the box. Dragging edits one offset shared by the whole process,
 * which placement clamps into the window before moving or animating the box.
 */
#include "calls/mini_call.h"
#include "calls/call_palette.h"

#include "calls/call_decorations.h"
#include "calls/call_manager.h"
#include "calls/call_screen.h"
#include "core/app_state.h"
#include "ui/avatar.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/motion.h"
#include "ui/painting.h"
#include "ui/ui_common.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace {

using callpalette::kGreen;
using callpalette::kRed;
constexpr int kMiniTapSlop = 6;

QFont statusFont(double px) {
    QFont font = uiFont(px, 700);
    return font;
}

// The box itself: paints the video or the pill; the layer's mini form moves it.
class MiniBox : public QWidget {
public:
    MiniBox(CallManager& engine, const MiniCall* owner, QWidget* parent)
        : QWidget(parent)
        , m_engine(engine)
        , m_owner(owner) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Asked anew on each paint, so a repaint alone is enough to advance the talk time.
        const QString status = MiniCall::miniStatus(m_engine);
        if (m_owner->videoMode()) {
            paintVideo(painter, status);
            return;
        }
        const QFont font = statusFont(11.5);
        // The pill is as wide as its text plus 8 px on either side, but never wider than the box.
        // In the 82 by 104 avatar box it starts at y 74, below the 70 px glow, and is 30 px high.
        const double pillW = std::min<double>(width(), textWidth(status, font) + 16);
        const QRectF pill((width() - pillW) / 2, 74, pillW, height() - 74);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(kGreen));
        painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(pill, Qt::AlignCenter, status);
    }

private:
    void paintVideo(QPainter& painter, const QString& status) {
        // The widget is larger than the picture by the shadow margin on every side: 152 by 208 for
        // a 112 by 168 box at (20, 20). The shadow is painted into that margin, so it has to come
        // before the clip to the rounded box.
        const QRectF box(MiniCall::kShadowMargin, MiniCall::kShadowMargin, MiniCall::kVideoBox.width(),
                         MiniCall::kVideoBox.height());
        paintShadow(painter, box, Corners::all(18), BoxShadow{QColor(0, 0, 0, 89), {}, 18, 0});
        painter.save();
        painter.setClipPath(roundedPath(box, Corners::all(18)));
        painter.fillRect(box, Qt::black);
        if (remoteVideoShows(m_engine))
            paintVideoFrame(painter, m_engine.remoteRenderer()->frame(), box, VideoFit::cover, false);
        else if (ownVideoShows(m_engine))
            paintVideoFrame(painter, m_engine.localRenderer()->frame(), box, VideoFit::cover,
                            AppState::instance().callPref(QStringLiteral("mirror")));
        // The shade darkens the lowest 30 px so that white text stays readable on a bright frame.
        // It is painted over the video and inside the clip, which keeps its lower corners rounded.
        const QRectF band(box.left(), box.bottom() - 30, box.width(), 30);
        QLinearGradient shade(band.topLeft(), band.bottomLeft());
        shade.setColorAt(0, Qt::transparent);
        shade.setColorAt(1, QColor(0, 0, 0, 138));
        painter.fillRect(band, shade);
        painter.setFont(statusFont(12));
        painter.setPen(Qt::white);
        painter.drawText(band.adjusted(4, 0, -4, -4), Qt::AlignHCenter | Qt::AlignBottom, status);
        painter.restore();
        if (!m_engine.micOn())
            paintGlyph(painter, QRectF(box.right() - 6 - 16, box.top() + 6, 16, 16),
                       bold(icons::microphoneSlash), Qt::white, 16);
    }

    CallManager& m_engine;
    // Not owned. The owner is also this widget's parent, so it outlives the box.
    const MiniCall* m_owner;
};

// The red microphone-off badge over the avatar's corner.
class MicBadge : public QWidget {
public:
    explicit MicBadge(QWidget* parent)
        : QWidget(parent) {
        // Presses pass through to the box beneath, which is where MiniCall's event filter handles
        // taps and drags.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(20, 20);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(kRed));
        painter.drawEllipse(QRectF(rect()));
        paintGlyph(painter, QRectF(rect()), bold(icons::microphoneSlash), Qt::white, 12);
    }
};

} // namespace

// ------------------------------------------------------------------ mini window

std::optional<QPointF>& MiniCall::rememberedOffset() {
    // A function-local static, so the place survives a MiniCall being destroyed and applies to the
    // next one. Callers write through the returned reference.
    static std::optional<QPointF> offset;
    return offset;
}

QString MiniCall::miniStatus(const CallManager& engine) {
    // Reconnecting and the talk time count only in the active phase. Before or after it, an
    // outgoing call shows its own text and any other phase just the ellipsis.
    if (engine.phase() != CallPhase::active)
        return engine.phase() == CallPhase::outgoing ? QStringLiteral("Вызов…") : QStringLiteral("…");
    if (engine.reconnecting()) return QStringLiteral("Связь…");
    return fmtCallTime(engine.elapsedMs());
}

MiniCall::MiniCall(CallManager& engine, QWidget* parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_move(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("miniCall"));
    m_box = new MiniBox(engine, this, this);
    m_box->setObjectName(QStringLiteral("miniCallBox"));
    // The mouse is handled here and not in MiniBox, because a drag moves the box inside this layer
    // and changes the layer's state.
    m_box->installEventFilter(this);
    GlowPainter glow;
    glow.size = 60;
    glow.base = 1;
    glow.growth = 1.0 / 6;
    glow.fill = QColor::fromRgba(kGreen);
    glow.fillAlpha = 0.35;
    glow.fillAlphaK = 0;
    // The lambda keeps its own copy of the glow settings, since the local one is gone once the
    // constructor returns. The level source given here is set again on each rebuild.
    m_glow = new Smoothed(
        engine.remoteLevelSource(),
        [glow](QPainter& p, const QRectF& area, double level) { glow.paint(p, area, level); }, m_box);
    m_avatar = new Avatar(engine.peerName(), 56, m_box);
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_micBadge = new MicBadge(m_box);
    m_move->setDuration(280);
    m_move->setEasingCurve(QEasingCurve::OutCubic);
    // The animation runs on the visible box's corner, not on the widget's position. Each tick
    // takes off the shadow margin according to the mode at that moment, so a mode change in
    // mid-flight is taken into account.
    connect(m_move, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_box->move(v.toPoint() - (videoMode() ? QPoint(kShadowMargin, kShadowMargin) : QPoint()));
        Q_EMIT boxMoved();
    });
    connect(&engine, &CallManager::changed, this, &MiniCall::rebuild);
    // A tick of the clock changes only the text, so it repaints the box without a full rebuild.
    connect(&engine, &CallManager::elapsedChanged, m_box, qOverload<>(&QWidget::update));
    // Comes last because it touches the box, the glow, the avatar, the badge and the animation,
    // which all have to exist by then.
    rebuild();
}

bool MiniCall::videoMode() const {
    return remoteVideoShows(m_engine) || ownVideoShows(m_engine);
}

QSize MiniCall::boxSize() const {
    return videoMode() ? kVideoBox : kAvatarBox;
}

QString MiniCall::statusShown() const {
    return miniStatus(m_engine);
}

QPointF MiniCall::defaultOffset() const {
    // Near the top right: 12 px from the right edge and 70 px down. It depends on the current
    // width and box size, so until the user drags the box it follows the right edge.
    return QPointF(width() - boxSize().width() - 12, 70);
}

QPoint MiniCall::shownPlace() const {
    // Only the shown place is clamped; the remembered offset stays as it was. In a 400 px wide
    // layer an avatar box left at x 306 shows there, while the wider video box is held at 400 -
    // 112 - 6 = 282 and the avatar box later returns to 306.
    const QPointF at = rememberedOffset().value_or(defaultOffset());
    const QSize box = boxSize();
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. With a layer 80 px wide and an 82 px box the bound would be -8, so it becomes 6
    // and the box sticks out on the right.
    const double left = std::clamp(at.x(), 6.0, std::max(6.0, double(width() - box.width() - 6)));
    const double top = std::clamp(at.y(), 6.0, std::max(6.0, double(height() - box.height() - 6)));
    return QPointF(left, top).toPoint();
}

QRect MiniCall::boxRect() const {
    // The visible box without its shadow, in this layer's coordinates. Add the margin here
    // wherever place() takes it off, or hit tests and animation starts drift by 20 px.
    const QPoint at = m_box->pos() + (videoMode() ? QPoint(kShadowMargin, kShadowMargin) : QPoint());
    return QRect(at, boxSize());
}

void MiniCall::rebuild() {
    const bool video = videoMode();
    const QSize box = boxSize();
    const int margin = video ? kShadowMargin : 0;
    m_box->resize(box + QSize(2 * margin, 2 * margin));
    m_glow->setVisible(!video);
    m_avatar->setVisible(!video);
    m_micBadge->setVisible(!video && !m_engine.micOn());
    // The badge sits 2 px inside the lower right corner of the 70 px glow square. In the 82 px box
    // that square starts at x 6, so the badge lands at (54, 48), and the 56 px avatar at (13, 7)
    // is centred in the same square.
    m_micBadge->move((box.width() - 70) / 2 + 70 - 2 - 20, 70 - 2 - 20);
    m_glow->setGeometry((box.width() - 70) / 2, 0, 70, 70);
    m_avatar->setGeometry((box.width() - 56) / 2, 7, 56, 56);
    m_avatar->setName(m_engine.peerName());
    m_avatar->setPicture(m_engine.peerAvatar());
    m_glow->setSource(m_engine.remoteLevelSource());

    VideoRenderer* source = remoteVideoShows(m_engine) ? m_engine.remoteRenderer()
                            : ownVideoShows(m_engine)  ? m_engine.localRenderer()
                                                       : nullptr;
    // Reconnects only when the source really changes; otherwise each engine change would add one
    // more connection to the same renderer. The watched pointer is a QPointer, so it turns null by
    // itself if the renderer is destroyed, and the disconnect is then skipped.
    if (source != m_watched) {
        if (m_watched) disconnect(m_watched, nullptr, m_box, nullptr);
        m_watched = source;
        if (source) connect(source, &VideoRenderer::frameChanged, m_box, qOverload<>(&QWidget::update));
    }
    m_box->update();
    // The mode may have changed the box size, so the place is worked out again. During a drag the
    // box jumps, since an animation would lag behind the pointer.
    place(!m_dragging);
}

void MiniCall::place(bool animate) {
    const QPoint target = shownPlace();
    const QPoint margin = videoMode() ? QPoint(kShadowMargin, kShadowMargin) : QPoint();
    const QPoint current = boxRect().topLeft();
    // A running animation would go on moving the box after a direct move, so it is stopped in both
    // cases. The new one starts from where the box is now, which lets a change of target in
    // mid-flight continue smoothly.
    m_move->stop();
    if (animate && motionEnabled() && isVisible() && current != target) {
        m_move->setStartValue(current);
        m_move->setEndValue(target);
        m_move->start();
        return;
    }
    m_box->move(target - margin);
    Q_EMIT boxMoved();
}

void MiniCall::resizeEvent(QResizeEvent*) {
    // Follows the window without animation and clamps again, so a shrinking window does not leave
    // the box outside.
    place(false);
}

bool MiniCall::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_box) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The widget also covers the shadow margin, so the press must fall on the visible box.
        // Presses on the shadow are not consumed.
        if (mouse->button() != Qt::LeftButton ||
            !boxRect().contains(m_box->mapTo(this, mouse->position().toPoint())))
            return false;
        m_pressed = true;
        // Global positions are used because the box moves under the pointer, which would distort
        // positions relative to it.
        m_pressAt = m_lastAt = mouse->globalPosition();
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_pressed) return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPointF at = mouse->globalPosition();
        // A press becomes a drag once it is more than 6 px from its start, counted as horizontal
        // plus vertical distance, and stays one even if the pointer comes back. Movement up to
        // then is not applied: after steps of 3 and 4 px to the right the box moves by 4.
        if (!m_dragging && (at - m_pressAt).manhattanLength() > kMiniTapSlop) m_dragging = true;
        if (m_dragging) onDragMoved(at - m_lastAt);
        m_lastAt = at;
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_pressed) return false;
        m_pressed = false;
        // A press that never became a drag is a tap and opens the full call. The drag flag is
        // still needed here and is cleared in onDragEnded().
        if (m_dragging)
            onDragEnded();
        else
            m_engine.expand();
        return true;
    }
    default:
        return false;
    }
}

void MiniCall::onDragMoved(QPointF delta) {
    // The first move starts from the default place. The sum is not clamped, so when the pointer
    // goes past an edge and returns, the box leaves the edge only after the overshoot is made up.
    rememberedOffset() = rememberedOffset().value_or(defaultOffset()) + delta;
    place(false);
}

void MiniCall::onDragEnded() {
    m_dragging = false;
    const QPointF at = rememberedOffset().value_or(defaultOffset());
    const double w = boxSize().width();
    // Snaps to the nearer side, judged by the box's centre, and keeps the height. In a 400 px
    // layer an 82 px box dropped at x 100 has its centre at 141 and goes to 12; dropped at 200,
    // its centre is at 241 and it goes to 306.
    const double left = at.x() + w / 2 < width() / 2.0 ? 12 : width() - w - 12;
    rememberedOffset() = QPointF(left, at.y());
    place(true);
}

// ------------------------------------------------------------------ picture-in-picture

PipView::PipView(CallManager& engine, QWidget* parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_avatar(new Avatar(engine.peerName(), 72, this)) {
    setObjectName(QStringLiteral("pipView"));
    // Qt no longer clears the background before painting, so paintEvent() must fill the whole
    // rectangle itself, as it does with black.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&engine, &CallManager::changed, this, &PipView::rebuild);
    rebuild();
}

QString PipView::shows() const {
    // The order decides which picture wins when both are available. It must match the choice of
    // source in rebuild(), or the view would paint one renderer and repaint on the frames of
    // another.
    if (remoteVideoShows(m_engine)) return QStringLiteral("remote");
    if (ownVideoShows(m_engine)) return QStringLiteral("own");
    return QStringLiteral("avatar");
}

void PipView::rebuild() {
    m_avatar->setName(m_engine.peerName());
    m_avatar->setPicture(m_engine.peerAvatar());
    m_avatar->setVisible(shows() == QLatin1String("avatar"));
    VideoRenderer* source = remoteVideoShows(m_engine) ? m_engine.remoteRenderer()
                            : ownVideoShows(m_engine)  ? m_engine.localRenderer()
                                                       : nullptr;
    if (source != m_watched) {
        // Dropping the stored connection is harmless when none was made yet or when the renderer
        // is already gone.
        disconnect(m_frames);
        m_watched = source;
        if (source)
            m_frames = connect(source, &VideoRenderer::frameChanged, this, qOverload<>(&QWidget::update));
    }
    update();
}

void PipView::resizeEvent(QResizeEvent*) {
    // Centres the 72 px avatar: in a 320 by 180 window it goes to (124, 54).
    m_avatar->move((width() - 72) / 2, (height() - 72) / 2);
}

void PipView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // A shared screen is fitted whole, with black bars, because cropping would cut off its edges;
    // camera pictures fill the window. Only the user's own picture follows the mirror setting.
    // With neither, the black fill is the backdrop for the avatar child.
    const QString what = shows();
    if (what == QLatin1String("remote"))
        paintVideoFrame(painter, m_engine.remoteRenderer()->frame(), QRectF(rect()),
                        m_engine.peerScreen() ? VideoFit::contain : VideoFit::cover, false);
    else if (what == QLatin1String("own"))
        paintVideoFrame(painter, m_engine.localRenderer()->frame(), QRectF(rect()), VideoFit::cover,
                        AppState::instance().callPref(QStringLiteral("mirror")));
}
