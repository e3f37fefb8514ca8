/*
 * Draws pictures to fill a shape, keeps costly drawings in a cache, animates two decorations and
 * answers questions about local media through coroutines. AvatarRing and LiveGradient each own a
 * TurnClock: a tick only asks for a repaint, and painting reads the clock's current value. Both
 * widgets switch their clock from show and hide events, while the clock pauses itself when all
 * shown windows are minimised. waitForLoaded and videoDuration turn signals into a future that
 * takes the first answer and ignores later ones, with a timer to bound the wait.
 */
#include "ui/effects.h"
#include "ui/covers.h"

#include "core/app_state.h"
#include "core/errors.h"
#include "core/io/local_files_io.h"
#include "ui/halo.h"
#include "ui/image_cache.h"
#include "ui/painting.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QBuffer>
#include <QConicalGradient>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QLinearGradient>
#include <QMediaPlayer>
#include <QPainter>
#include <QPixmapCache>
#include <QPromise>
#include <QRadialGradient>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <gst/pbutils/pbutils.h>

namespace {

constexpr int kRingTurnMs = 4000;
constexpr int kRingTickMs = 16;
constexpr int kGradientTickMs = 33;
constexpr double kRingGap = 3;
constexpr double kRingGlowSigma = blurSigma(18);
constexpr int kCropLimit = 1080;

// Loaded (true), failed (false) or still on its way (nothing).
std::optional<bool> settled(const QMediaPlayer* player) {
    // The error is checked before the status, so a player that reports an error counts as failed
    // even if its status still looks loaded.
    if (player->error() != QMediaPlayer::NoError) return false;
    switch (player->mediaStatus()) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
    case QMediaPlayer::EndOfMedia:
        return true;
    case QMediaPlayer::InvalidMedia:
        return false;
    // Loading, stalled and no media at all land here: the outcome is still open, so the caller has
    // to keep waiting.
    default:
        return std::nullopt;
    }
}

// An alignment (-1..1 on both axes, 0 the centre) to a point of the rectangle.
QPointF aligned(const QRectF& rect, double x, double y) {
    // With y growing downwards, (1, 0) is the middle of the right edge and (0, -1) the middle of
    // the top edge.
    return rect.center() + QPointF(x * rect.width() / 2, y * rect.height() / 2);
}

} // namespace

// ------------------------------------------------------------------ pictures

QRectF coverSource(const QSizeF& size, const QSizeF& target) {
    if (size.isEmpty() || target.isEmpty()) return {};
    // The larger ratio makes the picture fill both sides, and the overflow is cropped. A 400 × 200
    // picture on a 100 × 100 target has ratios 0.25 and 0.5; 0.5 wins, the visible part is 200 ×
    // 200 and starts at (100, 0).
    const double scale = std::max(target.width() / size.width(), target.height() / size.height());
    const QSizeF shown(target.width() / scale, target.height() / scale);
    return QRectF(QPointF((size.width() - shown.width()) / 2, (size.height() - shown.height()) / 2), shown);
}

void paintCover(QPainter& painter, const QRectF& rect, const QImage& picture) {
    if (picture.isNull() || rect.isEmpty()) return;
    // drawImage takes its source rectangle in image pixels, so the device-independent size is
    // multiplied back by the ratio. QPixmap::size() below is in pixels already.
    const QSizeF size = picture.deviceIndependentSize() * picture.devicePixelRatio();
    painter.drawImage(rect, picture, coverSource(size, rect.size()));
}

void paintCover(QPainter& painter, const QRectF& rect, const QPixmap& picture) {
    if (picture.isNull() || rect.isEmpty()) return;
    painter.drawPixmap(rect, picture, coverSource(QSizeF(picture.size()), rect.size()));
}

QPixmap cachedDrawing(const QString& key, const QSize& size, double ratio,
                      const std::function<void(QPainter&)>& paint) {
    // Size and ratio are part of the key, so the same drawing at another size or on a screen with
    // another scale gets its own entry.
    const QString fullKey = key + QStringLiteral("@%1x%2x%3").arg(size.width()).arg(size.height()).arg(ratio);
    QPixmap drawing;
    if (QPixmapCache::find(fullKey, &drawing)) return drawing;
    drawing = QPixmap(QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))));
    // Set before the painter opens, so that paint works in logical units: at ratio 1.5 a 100 × 40
    // drawing has 150 × 60 pixels but is still painted as 100 × 40.
    drawing.setDevicePixelRatio(ratio);
    drawing.fill(Qt::transparent);
    QPainter painter(&drawing);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    painter.end();
    // The result of the insertion is not needed: if the cache refuses the pixmap, the caller still
    // gets the drawing and the next call paints it again.
    QPixmapCache::insert(fullKey, drawing);
    return drawing;
}

// ------------------------------------------------------------------ turn clock

bool onlyMinimizedWindows() {
    // Stays false when no window is visible at all, so that case does not count as minimised and a
    // clock keeps ticking.
    bool shown = false;
    for (const QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible()) continue;
        if (window->visibility() != QWindow::Minimized) return false;
        shown = true;
    }
    return shown;
}

TurnClock::TurnClock(int turnMs, int tickMs, Qt::TimerType timerType, QObject* parent)
    : QObject(parent)
    , m_turnMs(std::max(1, turnMs)) {
    m_timer = new QTimer(this);
    m_timer->setTimerType(timerType);
    m_timer->setInterval(tickMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // The value comes from the time since the start, not from counting ticks, so late ticks do
        // not slow the turn. With a 4000 ms turn started at 0.75, 2000 ms later the sum is 1.25
        // and the value 0.25.
        m_value = std::fmod(m_valueAtStart + double(m_elapsed.elapsed()) / m_turnMs, 1.0);
        if (onlyMinimizedWindows()) {
            // The value was updated just above, so resume() continues from here. m_wanted stays
            // true, which is what lets a returning window restart the clock.
            m_timer->stop();
            waitForAWindow();
            return;
        }
        Q_EMIT ticked();
    });
}

void TurnClock::setRunning(bool running) {
    // Compared with the wish, not with the timer: while waiting for a window the timer is off
    // although the clock is wanted, and a repeated request must not set up the wait again.
    if (running == m_wanted) return;
    m_wanted = running;
    if (running) {
        resume();
    } else {
        m_timer->stop();
        stopWaiting();
    }
}

bool TurnClock::isRunning() const {
    return m_timer->isActive();
}

void TurnClock::resume() {
    stopWaiting();
    if (onlyMinimizedWindows()) {
        waitForAWindow();
        return;
    }
    // The measurement starts anew from the held value, so the time spent stopped is not counted
    // and the turn does not jump.
    m_valueAtStart = m_value;
    m_elapsed.start();
    m_timer->start();
}

void TurnClock::waitForAWindow() {
    stopWaiting();
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        // The first window to come back calls resume(), which drops the connections to all the
        // windows; otherwise each further one would restart the measurement.
        m_waits.append(connect(window, &QWindow::visibilityChanged, this, [this] {
            if (m_wanted && !onlyMinimizedWindows()) resume();
        }));
    }
}

void TurnClock::stopWaiting() {
    for (const QMetaObject::Connection& c : std::as_const(m_waits))
        disconnect(c);
    m_waits.clear();
}

// ------------------------------------------------------------------ avatar ring

AvatarRing::AvatarRing(QWidget* child, std::optional<QString> style, double ringWidth, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_style(std::move(style))
    , m_width(ringWidth) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    if (child) layout->addWidget(child, 0, Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_clock = new TurnClock(kRingTurnMs, kRingTickMs, Qt::PreciseTimer, this);
    connect(m_clock, &TurnClock::ticked, this, qOverload<>(&QWidget::update));
    connect(&AppState::instance(), &AppState::lookChanged, this, &AvatarRing::reread);
    followLook(this); // the colours follow the theme and the accent
    // Comes last because it lays out the margins through the layout and ends in sync(), which
    // needs the clock. m_shownWidth starts at -1, so this first call does not take the shortcut
    // for an unchanged ring.
    reread();
}

AvatarRing::~AvatarRing() {
    // The pointer reads null if the halo is already gone, and deleting null does nothing.
    delete m_halo.data();
}

void AvatarRing::setStyle(std::optional<QString> style) {
    m_style = std::move(style);
    reread();
}

void AvatarRing::setRingWidth(double width) {
    m_width = width;
    reread();
}

QString AvatarRing::style() const {
    return m_style.value_or(AppState::instance().avatarRingEff());
}

bool AvatarRing::turns(const QString& style) {
    return style == QLatin1String("rainbow") || style == QLatin1String("gold") ||
           style == QLatin1String("aurora");
}

// Each list ends with its first colour again, so the sweep closes without a seam at the start of
// the circle. A style not named here gets the accent gradient.
QList<QColor> AvatarRing::ringColors(const QString& style) {
    auto rgb = [](std::initializer_list<QRgb> values) {
        QList<QColor> out;
        for (QRgb v : values)
            out.append(QColor::fromRgba(v));
        return out;
    };
    if (style == QLatin1String("rainbow"))
        return rgb({0xFFFF3B6B, 0xFFFFA43B, 0xFFFFE53B, 0xFF3BFF8A, 0xFF3BC4FF, 0xFF8A3BFF, 0xFFFF3B6B});
    if (style == QLatin1String("gold"))
        return rgb({0xFFB8860B, 0xFFFFE08A, 0xFFD4AF37, 0xFFFFF4C2, 0xFFB8860B});
    const QColor accent = accentColor();
    if (style == QLatin1String("aurora"))
        return {accent, turnHue(accent, 60), turnHue(accent, 140), turnHue(accent, 220), accent};
    QList<QColor> colours = accentGradientColors(accent);
    colours.append(colours.first());
    return colours;
}

void AvatarRing::reread() {
    const QString s = style();
    // Every change of the settings lands here; the ring changes only with its style or width (the
    // colours are read while painting), while whether it turns follows the motion settings.
    if (s == m_shownStyle && m_width == m_shownWidth) {
        sync();
        return;
    }
    m_shownStyle = s;
    m_shownWidth = m_width;
    const bool bare = s == QLatin1String("none");
    // Room for the ring and the gap between it and the child, rounded up to whole pixels: a width
    // of 2.5 plus 3 gives 5.5, so 6 on each side.
    const int inset = bare ? 0 : int(std::ceil(m_width + kRingGap));
    layout()->setContentsMargins(inset, inset, inset, inset);

    if (turns(s) && !bare) {
        const int bleed = blurReach(kRingGlowSigma);
        if (!m_halo) {
            m_halo = new Halo(this, bleed, [this](QPainter& painter, const QRectF& target) {
                // Style and rectangle are read when the halo paints, so one halo serves a change
                // from one turning style to another; update() below makes it redraw.
                const QList<QColor> colours = ringColors(style());
                const QRectF ring = ringRect().translated(target.topLeft());
                if (ring.isEmpty() || colours.size() < 2) return;
                const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
                const QImage glow = blurredShape(ring.size(), Corners::all(ring.width() / 2), 0,
                                                 kRingGlowSigma, withAlpha(colours[1], 0.45), dpr);
                // The image is placed this far up and left of the ring, the same reach the halo
                // was given as its bleed. Both must come from the same sigma or the glow would be
                // shifted or cut.
                const int reach = blurReach(kRingGlowSigma);
                painter.drawImage(ring.topLeft() - QPointF(reach, reach), glow);
            });
        }
        m_halo->update();
    } else {
        // Clears the QPointer as well, so a later change to a turning style builds a new halo.
        delete m_halo.data();
    }
    sync();
    update();
}

void AvatarRing::sync() {
    // Leaves visibility out, so isAnimating() stays true for a hidden ring; only the clock below
    // also depends on the widget being visible.
    m_animating = turns(style()) && motionEnabled();
    // The ring stays where it stopped.
    m_clock->setRunning(m_animating && isVisible());
}

QRectF AvatarRing::ringRect() const {
    if (m_child) {
        // The layout margins are the ring and its gap, so adding them to the child's geometry
        // gives the outer circle: a 96 px child with a margin of 6 gives 108.
        const QMargins inset = layout()->contentsMargins();
        return QRectF(m_child->geometry().marginsAdded(inset));
    }
    // Without a child the ring is the largest centred square: in 120 × 100 it is 100 wide and
    // starts at (10, 0).
    const double side = std::min(width(), height());
    return QRectF(QPointF(width() - side, height() - side) / 2, QSizeF(side, side));
}

bool AvatarRing::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) sync();
    return handled;
}

void AvatarRing::paintEvent(QPaintEvent*) {
    const QString s = style();
    if (s == QLatin1String("none")) return;
    const QRectF outer = ringRect();
    if (outer.isEmpty()) return;
    const QList<QColor> colours = ringColors(s);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Qt's conical gradient runs counter-clockwise: the stops are mirrored so the ring turns clockwise.
    QConicalGradient ring(outer.center(), -360.0 * turn());
    const int n = int(colours.size());
    // Five colours land on 1, 0.75, 0.5, 0.25 and 0. The single-colour case avoids a division by
    // zero.
    for (int i = 0; i < n; ++i)
        ring.setColorAt(n == 1 ? 0 : 1.0 - double(i) / (n - 1), colours[i]);
    painter.setBrush(ring);
    painter.drawEllipse(outer);
    // The inside is filled with the theme's background instead of being left open, which turns the
    // full disc into a ring and also covers the gap around the child.
    painter.setBrush(Theme::current().background);
    painter.drawEllipse(outer.adjusted(m_width, m_width, -m_width, -m_width));
}

// ------------------------------------------------------------------ live gradient

LiveGradient::LiveGradient(QList<QColor> colors, int turnMs, QWidget* parent)
    : QWidget(parent)
    , m_colors(std::move(colors))
    , m_turnMs(std::max(1, turnMs))
    , m_moves(motionEnabled()) {
    // Qt no longer clears the area before paintEvent, so the base gradient has to cover the whole
    // widget; this needs opaque colours.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_clock = new TurnClock(m_turnMs, kGradientTickMs, Qt::CoarseTimer, this);
    connect(m_clock, &TurnClock::ticked, this, qOverload<>(&QWidget::update));
}

void LiveGradient::sync() {
    m_clock->setRunning(m_moves && isVisible());
}

bool LiveGradient::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) sync();
    return handled;
}

void LiveGradient::paint(QPainter& painter, const QRectF& rect, const QList<QColor>& colors, double value) {
    if (colors.isEmpty() || rect.isEmpty()) return;
    const double a = 2 * M_PI * value;
    // The two ends sit opposite each other and go round with the value: at 0 the gradient runs
    // from the right edge to the left, at 0.25 from the bottom to the top.
    QLinearGradient base(aligned(rect, std::cos(a), std::sin(a)), aligned(rect, -std::cos(a), -std::sin(a)));
    const int n = int(colors.size());
    for (int i = 0; i < n; ++i)
        base.setColorAt(n == 1 ? 0 : double(i) / (n - 1), colors[i]);
    painter.fillRect(rect, base);
    // A glow of the middle colour that wanders over the base.
    const QColor middle = colors[n / 2];
    // The centre swings twice sideways for each swing up and down, and is back where it began at a
    // full turn, so the loop has no jump. In 300 × 200 at value 0 it is at (150, 160) with a
    // radius of 220.
    QRadialGradient glow(aligned(rect, 0.6 * std::sin(2 * a), 0.6 * std::cos(a)),
                         1.1 * std::min(rect.width(), rect.height()));
    glow.setColorAt(0, withAlpha(middle, 0.45));
    glow.setColorAt(1, withAlpha(middle, 0));
    painter.fillRect(rect, glow);
}

void LiveGradient::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_colors, value());
}

// ------------------------------------------------------------------ media helpers

QCoro::Task<bool> waitForLoaded(QMediaPlayer* player, int timeoutMs) {
    if (!player) co_return false;
    // A player that has already settled may send no further signal, so it is answered at once
    // instead of waiting for the time-out.
    if (const std::optional<bool> state = settled(player)) co_return *state;
    // Settled through a future: the waiter resumes from the event loop, never inside the player's
    // own signal, so it may drop the player at once.
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> future = promise->future();
    promise->start();
    // Receiver of all the connections and of the timer: deleting it ends them together. It has no
    // parent, so finish() is what frees it.
    auto* context = new QObject;
    auto finish = [promise, context](bool loaded) {
        // Status, error, destruction and time-out can each get here, and more than one may; only
        // the first sets the result.
        if (promise->future().isFinished()) return;
        promise->addResult(loaded);
        promise->finish();
        // Deferred, because this runs inside a slot whose receiver is this very object.
        context->deleteLater();
    };
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, context, [player, finish] {
        if (const std::optional<bool> state = settled(player)) finish(*state);
    });
    QObject::connect(player, &QMediaPlayer::errorOccurred, context, [finish] { finish(false); });
    // A player destroyed during the wait gives false, so the waiter is not left hanging and must
    // not assume the player still exists.
    QObject::connect(player, &QObject::destroyed, context, [finish] { finish(false); });
    QTimer::singleShot(std::max(0, timeoutMs), context, [finish] { finish(false); });
    co_return co_await future;
}

namespace {

// One duration question to the GStreamer discoverer. Its answers arrive on the default main context,
// which the UI thread's event loop runs.
struct DurationProbe {
    QPromise<std::optional<qint64>> promise;
    bool answered = false;

    void answer(std::optional<qint64> duration) {
        // A successful question brings "discovered" and then "finished", and the guard timer may
        // fire too; a promise can be finished only once, so the first answer stands.
        if (answered) return;
        answered = true;
        promise.addResult(duration);
        promise.finish();
    }
};

void onDiscovered(GstDiscoverer*, GstDiscovererInfo* info, GError*, gpointer data) {
    std::optional<qint64> duration;
    if (gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
        const GstClockTime ns = gst_discoverer_info_get_duration(info);
        // An unknown or zero length counts as no answer. Nanoseconds are cut down to whole
        // milliseconds: 1 500 999 999 gives 1500.
        if (GST_CLOCK_TIME_IS_VALID(ns) && ns > 0) duration = qint64(ns / GST_MSECOND);
    }
    static_cast<DurationProbe*>(data)->answer(duration);
}

// Gives nothing only if no answer came before; after a normal discovery this call has no effect.
void onDiscoveryFinished(GstDiscoverer*, gpointer data) {
    static_cast<DurationProbe*>(data)->answer(std::nullopt);
}

} // namespace

QCoro::Task<std::optional<qint64>> videoDuration(QString path) {
    // The discoverer reads the file without a player: no video output to set up, nothing blocks.
    if (!localExists(path)) co_return std::nullopt;
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    const int timeoutMs = VideoCover::initTimeoutMs;
    GError* error = nullptr;
    GstDiscoverer* discoverer = gst_discoverer_new(GstClockTime(timeoutMs) * GST_MSECOND, &error);
    if (!discoverer) {
        g_clear_error(&error);
        co_return std::nullopt;
    }
    auto probe = std::make_shared<DurationProbe>();
    probe->promise.start();
    QFuture<std::optional<qint64>> answer = probe->promise.future();
    // The handlers get a raw pointer; the shared pointer held by this coroutine keeps the probe
    // alive until they are disconnected.
    g_signal_connect(discoverer, "discovered", G_CALLBACK(onDiscovered), probe.get());
    g_signal_connect(discoverer, "finished", G_CALLBACK(onDiscoveryFinished), probe.get());
    // An asynchronous discoverer has to be started before it works through the files handed to it.
    gst_discoverer_start(discoverer);
    gchar* uri = gst_filename_to_uri(QFile::encodeName(path).constData(), nullptr);
    // If the file could not be queued no signal will follow, so the answer is given here and the
    // wait below ends at once.
    if (!uri || !gst_discoverer_discover_uri_async(discoverer, uri)) probe->answer(std::nullopt);
    g_free(uri);
    // Our own limit too, in case the main context is not run by this event loop.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [probe] { probe->answer(std::nullopt); });
    // One second longer than the discoverer's own limit, so that its answer normally comes first.
    guard.start(timeoutMs + 1000);

    const std::optional<qint64> duration = co_await answer;
    // Disconnected before the discoverer is stopped and the probe released, so no late signal
    // reaches a probe that is gone.
    g_signal_handlers_disconnect_by_data(discoverer, probe.get());
    gst_discoverer_stop(discoverer);
    g_object_unref(discoverer);
    co_return duration;
}

QCoro::Task<QString> cropSquare(QString path) {
    const QByteArray bytes = co_await readLocalBytes(path);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Photos from phones carry their turn in the file; the crop follows what the user sees.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        throw FormatError(QStringLiteral("the picture cannot be decoded: %1").arg(reader.errorString()));

    // Measured after the turn has been applied. A 4000 × 3000 photo gives a side of 3000 and a
    // square starting at (500, 0), scaled down to 1080.
    const int side = std::min(image.width(), image.height());
    const QRect square((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    const int out = std::min(side, kCropLimit);
    QImage result = image.copy(square).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Only ever shrinks: a 600 px square stays 600.
    if (out != side) result = result.scaled(out, out, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    QByteArray png;
    QBuffer target(&png);
    target.open(QIODevice::WriteOnly);
    if (!result.save(&target, "PNG")) throw FormatError(QStringLiteral("the square cannot be encoded"));
    target.close();
    co_return co_await writeTempBytes(png);
}
