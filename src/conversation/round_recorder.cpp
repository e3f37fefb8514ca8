/*
 * Draws the screen for recording a round video: a dimmed, blurred backdrop, a circle with the
 * camera picture inside a progress ring, and a row of controls with a hint below. The recording's
 * signals lead to refresh() or straight to a repaint, while clicks, wheel and pinch go back to it
 * as calls. The backdrop blur and the camera cuts are made aside, so a paint draws the last
 * finished one, or a plain fill or spinner until there is one. Apart from that, an event filter
 * can paint a tree of widgets in a light theme without changing the theme for the rest.
 */
#include "conversation/round_recorder.h"

#include "conversation/round_note.h"
#include "core/app_state.h"
#include "core/async.h"
#include "media/recording_controller.h"
#include "ui/buttons.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>
#include <numbers>

namespace {

constexpr QRgb kRose = 0xFFF43F5E;
constexpr QRgb kAmber = 0xFFFFD54F;
// Height and least width of a control; half of it is the corner radius, so a glyph control is a
// full circle.
constexpr int kControl = 46;
// Added to the circle's diameter for the ring, so 8 px on each side. The 5 px stroke runs along
// the outer edge, which leaves a 3 px gap to the picture.
constexpr int kRingRoom = 16;

// Asked at each start of an animation, so a changed setting counts from the next one on; an
// animation already running is not cut short.
bool motionAllowed() {
    const AppState& app = AppState::instance();
    return app.animations() && !app.energySaving();
}

double easeInOutCubic(double t) {
    return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
}

// Three box passes come close to a Gaussian: the widths for a sigma.
QList<int> boxesFor(double sigma) {
    // For sigma 4 the ideal width is sqrt(65), about 8.06. Its floor 8 is even and drops to 7, so
    // upper is 9; m is round(-48 / -32) = 2, and the widths are 7, 7, 9.
    const int n = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = int(std::floor(ideal));
    // A box needs an odd width to have a middle pixel; shadeOf() turns it into a radius with (box
    // - 1) / 2.
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const double m =
        std::round((12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4 * lower - 4));
    QList<int> sizes;
    for (int i = 0; i < n; ++i)
        sizes << (i < m ? lower : upper);
    return sizes;
}

// One running-sum pass along rows (or columns) of a 32-bit picture, edges clamped.
void boxPass(QImage& image, int radius, bool rows) {
    // Works in place and treats the four bytes of a pixel alike, so the picture must be in a
    // 32-bit format, premultiplied if it has transparency. Both sides must be at least 1 for the
    // clamped index to exist; shadeOf() sees to that.
    const int w = image.width(), h = image.height();
    const int lines = rows ? h : w, length = rows ? w : h;
    QList<quint32> line(length);
    const int span = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> quint32& {
            return rows ? reinterpret_cast<quint32*>(image.scanLine(l))[i]
                        : reinterpret_cast<quint32*>(image.scanLine(i))[l];
        };
        // The line is copied first because the window still needs the old values of pixels that
        // have already been overwritten.
        for (int i = 0; i < length; ++i)
            line[i] = at(i);
        int sum[4] = {0, 0, 0, 0};
        auto add = [&](quint32 px, int sign) {
            sum[0] += sign * int(px & 0xFF);
            sum[1] += sign * int((px >> 8) & 0xFF);
            sum[2] += sign * int((px >> 16) & 0xFF);
            sum[3] += sign * int(px >> 24);
        };
        // The window for pixel 0, before the first write. Places left of the edge count the first
        // pixel again, so the sum always holds span values and the edges do not darken.
        for (int i = -radius; i <= radius; ++i)
            add(line[std::clamp(i, 0, length - 1)], 1);
        for (int i = 0; i < length; ++i) {
            at(i) = quint32(sum[0] / span) | quint32(sum[1] / span) << 8 | quint32(sum[2] / span) << 16 |
                    quint32(sum[3] / span) << 24;
            // Moves the window one pixel on: with radius 3, going from pixel 10 to 11 adds pixel
            // 14 and takes away pixel 7. The cost per pixel is therefore the same for any radius.
            add(line[std::clamp(i + radius + 1, 0, length - 1)], 1);
            add(line[std::clamp(i - radius, 0, length - 1)], -1);
        }
    }
}

} // namespace

// ---------------------------------------------------------------- the ring

void RoundRing::paint(QPainter& p, const QRectF& square) const {
    // A pen is centred on its path, so the path is drawn in by half a stroke to keep the ring
    // inside the square.
    const QRectF ring = square.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(Qt::white, 0.18), stroke));
    p.drawEllipse(ring);
    if (progress <= 0) return;
    p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. Starting at 90 *
    // 16 with a negative span runs clockwise from the top; progress 0.25 gives -1440, and anything
    // over 1 stays a full ring.
    p.drawArc(ring, 90 * 16, -int(std::lround(std::min(progress, 1.0) * 360 * 16)));
}

// ---------------------------------------------------------------- the shade

RoundShade::RoundShade(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("roundShade"));
    // The shade lies over the whole area when shown as a widget, so clicks must pass through to
    // what is below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(kFadeMs);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_whiteness = v.toDouble();
        update();
        // The recorder view keeps this widget hidden and draws it through paintShade(), so
        // update() alone would not repaint the view; the signal does.
        Q_EMIT looksChanged();
    });
}

void RoundShade::setLight(bool on) {
    if (m_light == on) return;
    m_light = on;
    m_fade->stop();
    if (!motionAllowed()) {
        m_whiteness = on ? 1 : 0;
        update();
        Q_EMIT looksChanged();
        return;
    }
    // Starts from the whiteness reached so far, so switching the light back in the middle of a
    // fade turns round without a jump.
    m_fade->setStartValue(m_whiteness);
    m_fade->setEndValue(on ? 1.0 : 0.0);
    m_fade->start();
}

// A null picture just removes the backdrop, and paintShade() falls back to the plain dark fill.
// The old blur goes at once, so it is not shown over a new background while the next is made.
void RoundShade::setBackdrop(const QImage& grab) {
    m_blurred = {};
    m_grab = grab;
    // Counting up here makes a blur still under way for the earlier picture out of date;
    // blurAside() compares the number when it is back.
    ++m_backdrops;
    update();
    Q_EMIT looksChanged();
    if (!grab.isNull()) fireAndForget(blurAside());
}

// The blur costs more than a frame, so it is not made in the frame that opens the recorder.
QCoro::Task<> RoundShade::blurAside() {
    // The widget may be deleted during the wait, so this guard is a local of the coroutine and
    // must be tested before any member is read.
    QPointer<RoundShade> self(this);
    const quint64 backdrop = m_backdrops;
    const QImage grab = std::exchange(m_grab, QImage());
    // Named, capturing by reference (its locals outlive the wait): a callable made inside the co_await
    // expression is destroyed twice by GCC 12, releasing a captured picture once too often.
    const auto blur = [&grab] { return shadeOf(grab); };
    QImage blurred = co_await runAside(blur);
    // The order matters: m_backdrops can be read only once self is known to be alive. A changed
    // count means a newer backdrop, or none, was set meanwhile, and this result is dropped.
    if (!self || backdrop != m_backdrops) co_return;
    m_blurred = std::move(blurred);
    update();
    Q_EMIT looksChanged();
}

// Blurred at a quarter of the size (sigma / 4) and brought back: the same look for a fraction of the work.
QImage RoundShade::shadeOf(const QImage& grab, double sigma) {
    if (grab.isNull()) return {};
    const int factor = 4;
    // A picture narrower or lower than 4 px would round down to 0, and boxPass() could not work on
    // it.
    const QSize small(std::max(1, grab.width() / factor), std::max(1, grab.height() / factor));
    QImage work = grab.scaled(small, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Each width is run along rows and then columns, which together give a square box. Sigma is
    // divided by the factor because one pixel here stands for four in the full picture.
    for (int box : boxesFor(sigma / factor)) {
        boxPass(work, (box - 1) / 2, true);
        boxPass(work, (box - 1) / 2, false);
    }
    QImage out = work.scaled(grab.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter p(&out);
    // The same half black as the plain fill in paintShade(), so the overall darkness stays the
    // same when the blur takes the place of the fill.
    p.fillRect(out.rect(), withAlpha(Qt::black, 0.5));
    p.end();
    return out;
}

void RoundShade::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintShade(p, rect());
}

void RoundShade::paintShade(QPainter& p, const QRect& area) const {
    // At full whiteness the backdrop would be covered completely, so it is not drawn. In between,
    // both layers are: at 0.3 the dark backdrop lies under 30 % white.
    if (m_whiteness < 1) {
        if (!m_blurred.isNull())
            p.drawImage(area.topLeft(), m_blurred);
        else
            p.fillRect(area, withAlpha(Qt::black, 0.5));
    }
    if (m_whiteness > 0) p.fillRect(area, withAlpha(Qt::white, m_whiteness));
}

// ---------------------------------------------------------------- the flip

FlipCam::FlipCam(QObject* parent)
    : QObject(parent)
    , m_animation(new QVariantAnimation(this)) {
    m_animation->setDuration(kMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_value = v.toDouble();
        Q_EMIT changed();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // Back to the start for the next flip; transformAt() gives no change at 0 just as at 1, so
        // the picture does not jump.
        m_value = 0;
        Q_EMIT changed();
    });
}

void FlipCam::setTurns(int turns) {
    // A negative count means none has been set yet. The first one is only taken over, so a view
    // opened after some camera changes does not play a flip for them.
    const bool first = m_turns < 0;
    if (turns == m_turns) return;
    m_turns = turns;
    if (first || !motionAllowed()) return;
    // A change during a flip starts it again from the beginning; flips are not queued.
    m_animation->stop();
    m_animation->start();
}

bool FlipCam::running() const {
    return m_animation->state() == QAbstractAnimation::Running;
}

// A turn about the vertical axis seen with perspective: the matrix written out, not composed.
QTransform FlipCam::transformAt(double t, const QRectF& rect) {
    const double e = easeInOutCubic(std::clamp(t, 0.0, 1.0));
    if (e <= 0 || e >= 1) return {};
    // The first half turns from 0 to 90 degrees, the second from -90 back to 0. The jump falls
    // where the picture stands edge on and has no width, and so it is never seen mirrored.
    const double angle = e < 0.5 ? e * std::numbers::pi : (e - 1) * std::numbers::pi;
    // Shrinks a little on the way, to 0.92 at the middle, and is back at full size at both ends.
    const double scale = 1 - 0.08 * std::sin(e * std::numbers::pi);
    const QPointF c = rect.center();
    // The third value makes the divisor depend on x, which makes one side look nearer than the
    // other. The turn is about the origin, so the next line moves the centre there first and back
    // afterwards; Qt applies the left factor first.
    const QTransform turn(std::cos(angle) * scale, 0, -kPerspective * std::sin(angle), 0, scale, 0, 0, 0, 1);
    return QTransform::fromTranslate(-c.x(), -c.y()) * turn * QTransform::fromTranslate(c.x(), c.y());
}

// ---------------------------------------------------------------- the white composer

namespace {

Theme whiteTheme() {
    // Starts from a copy, so the fields not set below keep the values of the current theme.
    Theme theme = Theme::current();
    theme.brightness = Brightness::Light;
    theme.background = theme.surface = Qt::white;
    theme.onSurface = withAlpha(Qt::black, 0.87);
    theme.onSurfaceVariant = withAlpha(Qt::black, 0.54);
    return theme;
}

// Each paint of a widget under the root runs with the white theme in force, put back right after;
// the theme's change signal stays quiet, so nothing else rebuilds.
class WhitePaint : public QObject {
public:
    explicit WhitePaint(QWidget* root)
        : QObject(root)
        , m_root(root) {
        setObjectName(QStringLiteral("whitePaint"));
        watch(root);
    }
    ~WhitePaint() override {
        for (const QPointer<QWidget>& w : m_watched)
            if (w) w->removeEventFilter(this);
    }
    void watch(QWidget* w) {
        w->installEventFilter(this);
        m_watched << w;
        // findChildren() goes through all levels, so one call covers a whole subtree. Installing
        // the filter again on a watched widget only moves it, so a widget is not painted twice.
        for (QWidget* child : w->findChildren<QWidget*>()) {
            child->installEventFilter(this);
            m_watched << child;
        }
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded) {
            // A watched widget reports only its direct children, but each child is then watched
            // too, so later additions deeper down are caught as well.
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) watch(child);
            return false;
        }
        // m_painting lets through the paint event sent again below, which comes back to this
        // filter; without it the call would go on without end.
        if (event->type() != QEvent::Paint || m_painting) return false;
        auto* widget = static_cast<QWidget*>(object);
        if (widget == m_root) {
            // The painter lives only in this block. It has to be finished before the widget opens
            // its own painter on the same surface.
            QPainter p(widget);
            p.fillRect(widget->rect(), Qt::white);
        }
        const Theme saved = Theme::current();
        ThemeNotifier& notifier = ThemeNotifier::instance();
        // Covers both theme changes below, and the earlier blocking state is put back rather than
        // simply switched off, in case someone else had blocked the signals.
        const bool blocked = notifier.blockSignals(true);
        Theme::setCurrent(whiteTheme());
        m_painting = true;
        QCoreApplication::sendEvent(widget, event);
        m_painting = false;
        Theme::setCurrent(saved);
        notifier.blockSignals(blocked);
        // The widget has already had the event through sendEvent(); passing it on would paint it
        // again, in the normal theme.
        return true;
    }

private:
    QWidget* m_root;
    QList<QPointer<QWidget>> m_watched;
    bool m_painting = false;
};

} // namespace

bool whitePaint(const QWidget* root) {
    // The filter object itself is the state, found by its name, so there is no flag to keep in
    // step. Only direct children count: a filter on a widget further down does not make this root
    // white.
    return root && root->findChild<QObject*>(QStringLiteral("whitePaint"), Qt::FindDirectChildrenOnly);
}

void setWhitePaint(QWidget* root, bool on) {
    if (!root || whitePaint(root) == on) return;
    if (on)
        new WhitePaint(root);
    else
        delete root->findChild<QObject*>(QStringLiteral("whitePaint"), Qt::FindDirectChildrenOnly);
    root->update();
    // What is on the screen was painted with the other theme, and no theme signal is sent, so each
    // widget has to be asked to repaint.
    for (QWidget* child : root->findChildren<QWidget*>())
        child->update();
}

// ---------------------------------------------------------------- the controls

class RoundControl : public QWidget {
public:
    RoundControl(std::function<void()> action, QWidget* parent)
        : QWidget(parent)
        , m_action(std::move(action)) {
        setFixedHeight(kControl);
        setCursor(Qt::PointingHandCursor);
        m_blend = new QVariantAnimation(this);
        m_blend->setDuration(200);
        connect(m_blend, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    // Shows the glyph if there is one, otherwise the text. It is called at each refresh of the
    // view, so an unchanged look must not start the blend anew; that is why the fill is compared
    // with m_target.
    void setLook(std::optional<Glyph> glyph, QString text, bool active, bool light) {
        const QColor fill =
            active ? QColor::fromRgba(kAmber) : withAlpha(light ? Qt::black : Qt::white, 0.16);
        m_glyph = glyph;
        m_text = std::move(text);
        m_ink = active || light ? withAlpha(Qt::black, 0.87) : QColor(Qt::white);
        if (fill != m_target) {
            m_blend->stop();
            // Blends from the colour last painted. Before the first paint, or without motion,
            // start and end are equal and the new fill shows at once.
            m_blend->setStartValue(m_fill.isValid() && motionAllowed() ? m_fill : fill);
            m_blend->setEndValue(fill);
            m_target = fill;
            m_blend->start();
        }
        if (!m_text.isEmpty()) {
            const TextBox box(m_text, uiFont(14, 800), 200, 1);
            // The text needs 10 px on each side but no less than a circle: a text 31.4 px wide
            // gives 32 + 20 = 52, one of 20 px gives 46.
            setFixedWidth(std::max(kControl, int(std::ceil(box.naturalWidth())) + 20));
        } else {
            setFixedWidth(kControl);
        }
        update();
    }
    const QString& text() const { return m_text; }
    // The colour the blend is heading for, not the one on the screen in the middle of it.
    QColor fillColor() const { return m_target; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_fill = m_blend->currentValue().value<QColor>();
        if (!m_fill.isValid()) m_fill = m_target;
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        p.drawRoundedRect(QRectF(rect()), kControl / 2.0, kControl / 2.0);
        if (m_glyph) {
            paintGlyph(p, QRectF(rect()), *m_glyph, m_ink, 22);
        } else {
            const TextBox box(m_text, uiFont(14, 800), 200, 1);
            box.paint(p, QPointF((width() - box.naturalWidth()) / 2, (height() - box.height()) / 2), m_ink);
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Letting go outside the control does nothing, so a press can still be taken back by
        // moving away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action)
            m_action();
    }

private:
    std::function<void()> m_action;
    std::optional<Glyph> m_glyph;
    QString m_text;
    QColor m_ink = Qt::white;
    QColor m_fill, m_target;
    QVariantAnimation* m_blend;
};

// ---------------------------------------------------------------- build the view

RoundRecorderView::RoundRecorderView(RecordingController* recording, QWidget* parent)
    : QWidget(parent)
    , m_recording(recording) {
    setObjectName(QStringLiteral("roundRecorder"));
    setAttribute(Qt::WA_AcceptTouchEvents);
    // The shade is drawn under the circle by this view; as a child it would cover it.
    m_shade = new RoundShade(this);
    m_shade->hide();
    m_previewCuts = new CircleCuts(this);
    connect(m_previewCuts, &CircleCuts::ready, this, qOverload<>(&QWidget::update));
    connect(m_shade, &RoundShade::looksChanged, this, qOverload<>(&QWidget::update));
    m_controls = new QWidget(this);
    m_controls->setObjectName(QStringLiteral("roundControls"));
    m_light = new RoundControl(
        [this] {
            if (m_recording) m_recording->_toggleTorch();
        },
        m_controls);
    m_light->setObjectName(QStringLiteral("roundLight"));
    m_flip = new RoundControl(
        [this] {
            if (m_recording) fireAndForget(m_recording->_flipRoundCam());
        },
        m_controls);
    m_flip->setObjectName(QStringLiteral("roundFlip"));
    m_zoom = new RoundControl(
        [this] {
            if (m_recording) m_recording->_zoomStep();
        },
        m_controls);
    m_zoom->setObjectName(QStringLiteral("roundZoom"));
    m_spin = new QTimer(this);
    // About 30 repaints a second, for the spinner alone; paintEvent() starts and stops this timer.
    m_spin->setInterval(33);
    connect(m_spin, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_flipCam = new FlipCam(this);
    connect(m_flipCam, &FlipCam::changed, this, qOverload<>(&QWidget::update));

    m_scaleIn = new QVariantAnimation(this);
    m_scaleIn->setDuration(kScaleInMs);
    m_scaleIn->setStartValue(0.6);
    m_scaleIn->setEndValue(1.0);
    m_scaleIn->setEasingCurve(QEasingCurve::OutBack);
    connect(m_scaleIn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_scale = v.toDouble();
        update();
    });
    m_dim = new QVariantAnimation(this);
    m_dim->setDuration(200);
    connect(m_dim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_controlsOpacity = v.toDouble();
        m_opacity->setOpacity(m_controlsOpacity);
    });
    m_opacity = new QGraphicsOpacityEffect(m_controls);
    m_opacity->setOpacity(m_controlsOpacity);
    m_controls->setGraphicsEffect(m_opacity);

    if (m_recording) {
        connect(m_recording, &RecordingController::changed, this, &RoundRecorderView::refresh);
        connect(m_recording, &RecordingController::elapsedChanged, this, qOverload<>(&QWidget::update));
        connect(m_recording, &RecordingController::previewChanged, this, qOverload<>(&QWidget::update));
    }
    // Comes last because it uses the controls, the shade, the animations and the opacity effect
    // made above.
    refresh();
}

int RoundRecorderView::diameterFor(int windowWidth) {
    // Four fifths of the window, at most 320 px: a window 360 wide gives 288, and from 400 on the
    // size stays the same.
    return std::min(int(std::floor(0.8 * windowWidth)), 320);
}

int RoundRecorderView::diameter() const {
    const QWidget* w = window();
    return diameterFor(w && w != this ? w->width() : width());
}

QWidget* RoundRecorderView::lightButton() const {
    return m_light;
}
QWidget* RoundRecorderView::flipButton() const {
    return m_flip;
}
QWidget* RoundRecorderView::zoomChip() const {
    return m_zoom;
}

QString RoundRecorderView::zoomText(double zoom) {
    return (zoom < 10 ? QString::number(zoom, 'f', 1) : QString::number(zoom, 'f', 0)) + QStringLiteral("×");
}

QString RoundRecorderView::hint() const {
    const bool locked = m_recording && m_recording->state().locked;
    return locked ? QStringLiteral("Двойное нажатие — сменить камеру, щипок — зум")
                  : QStringLiteral("Смахни вверх, чтобы записывать без рук");
}

// The column: the circle group, 18 px, the controls, 10 px, the hint; 32.5 % of the free height above.
double RoundRecorderView::columnTop() const {
    const int d = diameter();
    const TextBox hintBox(hint(), uiFont(12.5, 600), width(), 2);
    const double column = d + kRingRoom + 18 + kControl + 10 + hintBox.height();
    // With a height of 800, a circle of 288 and a hint 16 px high the column is 394, and 406 *
    // 0.325 puts it about 132 px down. A column taller than the view starts at 0.
    return std::max(0.0, (height() - column) * 0.325);
}

QRectF RoundRecorderView::circleRect() const {
    const int d = diameter();
    return QRectF((width() - d) / 2.0, columnTop() + kRingRoom / 2.0, d, d);
}

// ---------------------------------------------------------------- follow the recording

void RoundRecorderView::refresh() {
    if (!m_recording) return;
    const RecordingState& s = m_recording->state();
    const bool started = s.roundRolling;
    // The state changes often while recording; only a real change of this flag may touch the
    // dimming, or the animation would keep starting over.
    if (started != m_started) {
        m_started = started;
        m_dim->stop();
        if (motionAllowed() && isVisible()) {
            m_dim->setStartValue(m_controlsOpacity);
            m_dim->setEndValue(started ? 1.0 : 0.4);
            m_dim->start();
        } else {
            m_controlsOpacity = started ? 1.0 : 0.4;
            m_opacity->setOpacity(m_controlsOpacity);
        }
    }
    // Untouchable until the camera records.
    m_controls->setEnabled(started);
    m_shade->setLight(s.torchOn);
    m_light->setLook(fill(kLightIcon), {}, s.torchOn, s.torchOn);
    m_flip->setLook(bold(kFlipIcon), {}, false, s.torchOn);
    m_zoom->setVisible(s.zoomMax > 1.01);
    m_zoom->setLook(std::nullopt, zoomText(s.zoom), false, s.torchOn);
    m_flipCam->setTurns(s.camFlips);
    // Must follow the looks and the zoom's visibility, since the row is centred by the widths of
    // the controls it shows.
    layoutControls();
    update();
}

void RoundRecorderView::layoutControls() {
    m_shade->setGeometry(rect());
    int x = 0;
    for (QWidget* control :
         {static_cast<QWidget*>(m_light), static_cast<QWidget*>(m_flip), static_cast<QWidget*>(m_zoom)}) {
        // isHidden() tells what was hidden on purpose. isVisible() would be false for the controls
        // as long as the window is not shown, and the row would come out empty.
        if (control->isHidden()) continue;
        if (x > 0) x += 14;
        control->move(x, 0);
        x += control->width();
    }
    const QRectF circle = circleRect();
    // Two controls of 46 and a 52 px zoom chip with gaps of 14 make 172, so in a view 360 wide the
    // row starts at 94.
    m_controls->setGeometry(int(std::lround((width() - x) / 2.0)),
                            int(std::lround(circle.bottom() + kRingRoom / 2.0 + 18)), x, kControl);
}

void RoundRecorderView::resizeEvent(QResizeEvent*) {
    // Makes the next paint offer the camera picture again, even if the frame is still the same.
    m_previewKey = -1;
    layoutControls();
}

void RoundRecorderView::showEvent(QShowEvent*) {
    refresh();
    if (!motionAllowed()) return;
    // Set before the start, so that the first paint does not show the circle at full size for a
    // moment.
    m_scale = 0.6;
    m_scaleIn->start();
}

// ---------------------------------------------------------------- paint

// The newest camera picture is cut aside; until its cut is there the one before stands in.
QImage RoundRecorderView::previewCircle() {
    CameraController* camera = m_recording ? m_recording->roundCamera() : nullptr;
    const QImage frame = camera && camera->initialized() ? camera->frame() : QImage();
    if (frame.isNull()) {
        // No picture (the camera turns or restarts): an old cut must not come back with the next one.
        m_previewCuts->clear();
        m_previewKey = -1;
        return {};
    }
    const int d = diameter();
    // Repaints also come from the clock, the animations and the controls. The cache key tells
    // whether the frame is a new one, so the same picture is not cut again for each of them.
    if (frame.cacheKey() != m_previewKey || m_previewDiameter != d) {
        m_previewCuts->offer(frame, d);
        m_previewKey = frame.cacheKey();
        m_previewDiameter = d;
    }
    return m_previewCuts->latest();
}

void RoundRecorderView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const RecordingState s = m_recording ? m_recording->state() : RecordingState{};
    m_shade->paintShade(p, rect());
    const QRectF circle = circleRect();
    const QRectF group =
        circle.adjusted(-kRingRoom / 2.0, -kRingRoom / 2.0, kRingRoom / 2.0, kRingRoom / 2.0);
    // Scales about the middle of the ring, so the group grows in place instead of from the corner.
    if (m_scale != 1) {
        p.translate(group.center());
        p.scale(m_scale, m_scale);
        p.translate(-group.center());
    }

    // A full ring is one minute: 15000 ms gives 0.25, a quarter turn.
    RoundRing{.progress = s.elapsedMs / 60000.0,
              .color = s.paused ? withAlpha(Qt::white, 0.7) : QColor::fromRgba(kRose),
              .stroke = 5}
        .paint(p, group);

    if (s.torchOn)
        paintShadow(p, circle, Corners::all(circle.width() / 2),
                    BoxShadow{.color = withAlpha(Qt::black, 0.2), .blur = 24});
    p.save();
    // Combined with the transform in force, so a flip during the scale-in keeps the scale. The
    // save and restore around it leave the ring and the pause veil out of the turn.
    if (m_flipCam->running()) p.setTransform(m_flipCam->transform(circle), true);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(circle);
    const QImage preview = previewCircle();
    if (!preview.isNull())
        m_previewCuts->paint(p, circle);
    else
        paintSpinner(p, QRectF(circle.center() - QPointF(18, 18), QSizeF(36, 36)), Qt::white, 2.6,
                     QDateTime::currentMSecsSinceEpoch());
    p.restore();
    if (s.paused) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(Qt::black, 0.45));
        p.drawEllipse(circle);
        paintGlyph(p, circle, fill(kPauseIcon), Qt::white, 54);
    }
    // The hint is placed by the controls, which are widgets and do not scale, so it must be drawn
    // without the scale too.
    if (m_scale != 1) p.resetTransform();

    const TextBox hintBox(hint(), uiFont(12.5, 600), width() - 32, 2);
    const QColor ink = s.torchOn ? withAlpha(Qt::black, 0.54) : withAlpha(Qt::white, 0.7);
    hintBox.paint(
        p, QPointF((width() - hintBox.naturalWidth()) / 2, m_controls->geometry().bottom() + 1 + 10), ink);
    // The spinner turns until the camera's first picture.
    if (preview.isNull() != m_spin->isActive()) preview.isNull() ? m_spin->start() : m_spin->stop();
}

// ---------------------------------------------------------------- gestures

void RoundRecorderView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QRectF circle = circleRect();
    const QPointF d = event->position() - circle.center();
    // Measured from the centre, so the corners of the square around the circle do not count.
    if (std::hypot(d.x(), d.y()) > circle.width() / 2) return;
    if (m_recording && m_recording->state().roundRolling) fireAndForget(m_recording->_flipRoundCam());
}

// The pinch with a mouse: Ctrl and the wheel, one eighth of a step a notch.
void RoundRecorderView::wheelEvent(QWheelEvent* event) {
    if (!m_recording || !(event->modifiers() & Qt::ControlModifier)) return;
    // Each wheel event is a pinch of its own. One notch (120) gives a factor of 1.25 and one back
    // gives 0.8, which cancel out; a finer turn of 30 gives about 1.06.
    m_recording->pinchStart();
    m_recording->pinchUpdate(std::pow(1.25, event->angleDelta().y() / 120.0));
    event->accept();
}

bool RoundRecorderView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture && m_recording) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::BeginNativeGesture) m_recording->pinchStart();
        // The gesture reports a change around 0, so 0.1 is passed on as the factor 1.1.
        if (gesture->gestureType() == Qt::ZoomNativeGesture) m_recording->pinchUpdate(1 + gesture->value());
        return true;
    }
    return QWidget::event(event);
}
