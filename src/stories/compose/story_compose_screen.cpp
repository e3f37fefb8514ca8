/*
 * Runs a full-screen editor that shows a photo or looping video and lets the user lay text and
 * stickers over it. Each overlay is a JSON record in _overlays with its view at the same index in
 * m_views; edits change the record first, then rebuild or re-place the view. Mouse, wheel and
 * two-finger input all become the same scaleStart, scaleUpdate, scaleEnd sequence, with _dragging
 * holding the index in hand. Choices and drags reach the controls through refreshChrome, which
 * finishes in relayout. The text editor and sticker sheet are awaited as coroutines, so their code
 * checks that the screen still exists before touching it.
 */
#include "stories/compose/story_compose_screen.h"

#include "core/app_state.h"
#include "core/async.h"
#include "core/record_readers.h"
#include "media/audio_player.h"
#include "media/media_clock.h"
#include "shop/premium_gate.h"
#include "stories/compose/compose_controls.h"
#include "stories/compose/music_search.h"
#include "stories/compose/sticker_sheet.h"
#include "stories/compose/text_editor.h"
#include "stories/group_player.h"
#include "stories/story_overlay.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/haptics.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/painting.h"

#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <cmath>

namespace {

using records::numberOr;

constexpr double kWheelScaleStep = 1.1;      // one notch
// 15 degrees, so 24 notches make a full turn.
constexpr double kWheelTurnStep = M_PI / 12; // one notch with Shift
// Pixels the mouse must travel from the press before it counts as a drag; a shorter move stays a
// tap.
constexpr double kDragSlop = 3;

// The view's own layer: overlays stand on it and never take the pointer.
class OverlayStage : public QWidget {
public:
    explicit OverlayStage(QWidget* parent)
        : QWidget(parent) {
        // Presses fall through to the screen, which finds the overlay itself in overlayAt.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
};

// Completes without suspending and answers "no position".
QCoro::Task<std::optional<GeoPosition>> noPosition() {
    co_return std::nullopt;
}

ComposeServices machineServices() {
    ComposeServices services;
    services.makeVideo = [](const QUrl& source, QObject* parent) -> StoryVideo* {
        return new QtStoryVideo(source, parent);
    };
    services.makePlayer = [](QObject* parent) -> AudioPlayer* { return new QtAudioPlayer(parent); };
    services.position = noPosition;
    services.searchMusic = showMusicSearch;
    return services;
}

} // namespace

ComposeServices& ComposeServices::current() {
    // Built on first use and handed out by reference, so assigning to a field replaces that
    // service for every later caller until reset().
    static ComposeServices services = machineServices();
    return services;
}

void ComposeServices::reset() {
    current() = machineServices();
}

QCoro::Task<> runStoryCompose(QWidget* context, QString path, QString kind) {
    Navigator* nav = context ? Navigator::of(context) : nullptr;
    // Without a navigator the task completes at once and no screen is made.
    if (!nav) co_return;
    auto* screen = new StoryComposeScreen(std::move(path), std::move(kind));
    co_await nav->pushForResult(screen);
}

// ------------------------------------------------------------------ build the view

StoryComposeScreen::StoryComposeScreen(QString path, QString kind, QWidget* parent)
    : QWidget(parent)
    , m_path(std::move(path))
    , m_kind(std::move(kind))
    , m_premium(AppState::instance().isPremium()) {
    setObjectName(QStringLiteral("storyCompose"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setFocusPolicy(Qt::ClickFocus);
    // The controls and timers must exist before loading starts: _initVideo starts m_spinTimer
    // straight away.
    buildView();
    if (_isVideo())
        fireAndForget(_initVideo());
    else
        loadPicture();
}

StoryComposeScreen::~StoryComposeScreen() {
    // The previews go with the screen.
    releasePlayer();
    // Deleted here rather than left to the QWidget destructor, which removes children only after
    // this class's own members are gone; a late `changed` signal would then reach a half-destroyed
    // screen. Deleting null is fine when no video was opened.
    delete _video.data();
}

void StoryComposeScreen::buildView() {
    // Must stay the first child made. Qt stacks later siblings above it, which keeps overlays
    // under the chrome, and since OverlayStage has no Q_OBJECT, findChild matches it by QWidget's
    // meta-object and returns the first direct child widget.
    new OverlayStage(this);
    m_top = new ComposeTopBar([this] { close(); },
                              [this] { setAudience(_audience == QLatin1String("all") ? "contacts" : "all"); },
                              this);

    m_tools = new QWidget(this);
    // The order matters: refreshChrome addresses the music tool as index 2.
    m_toolButtons = {
        new ComposeTool(
            bold(icons::textAa), QStringLiteral("Текст"), [this] { fireAndForget(_editText()); }, m_tools),
        new ComposeTool(
            bold(icons::smiley), QStringLiteral("Стикеры"), [this] { fireAndForget(_stickers()); }, m_tools),
        new ComposeTool(
            bold(icons::headphones), QStringLiteral("Музыка"),
            [this] {
                // The same button adds and removes: with a music file or address set, a tap clears
                // it, otherwise it opens the choice.
                if (_musicPath || _musicUrl)
                    _removeMusic();
                else
                    fireAndForget(_pickMusic());
            },
            m_tools),
    };
    int y = 0;
    for (ComposeTool* tool : m_toolButtons) {
        tool->move(0, y);
        y += tool->height() + 12;
    }
    // The loop leaves a gap after the last tool too, so it is taken off: three tools 60 high give
    // y = 216 and a column 204 high.
    m_tools->setFixedSize(ComposeTool::kWidth, y - 12);

    m_musicChip = new MusicChip(this);
    m_musicChip->setTapAction([this] { _removeMusic(); });
    m_musicChip->hide();

    m_caption = new CaptionField(kCaptionMax);
    m_publish = new PublishButton([this] { fireAndForget(_publish()); });
    m_bottom = new ComposeBottomPanel(m_caption, m_publish, this);
    connect(m_bottom, &ComposeBottomPanel::heightWanted, this, [this] { relayout(); });
    // Has to be the first chip: refreshChrome treats chip 0 as the pin and the rest as hours.
    m_bottom->addChip(new ComposeChip(
        QStringLiteral("В профиль"), false,
        [this] {
            _pinned = !_pinned;
            refreshChrome();
        },
        bold(icons::pushPin)));
    for (int h : {6, 12, 24, 48}) {
        // 24 hours is open to everyone, the other terms need premium. m_premium is read once in
        // the constructor, so the locks drawn here and the check in tapHours agree for as long as
        // the screen lives.
        const bool locked = h != 24 && !m_premium;
        m_bottom->addChip(new ComposeChip(
            QStringLiteral("%1 ч").arg(h), h == _hours, [this, h] { tapHours(h); }, std::nullopt, locked));
    }

    m_trash = new DeleteTarget(this);
    m_trash->hide();

    m_chrome = new QVariantAnimation(this);
    m_chrome->setDuration(kChromeMs);
    m_chrome->setStartValue(0.0);
    m_chrome->setEndValue(1.0);
    // The animation moves nothing itself; each step makes relayout read its current value.
    connect(m_chrome, &QVariantAnimation::valueChanged, this, [this] { relayout(); });

    m_spinTimer = new QTimer(this);
    m_spinTimer->setInterval(33);
    // Ticks about 30 times a second to turn the spinner and stops itself once the video is ready;
    // from then on the video's own `changed` signal asks for repaints.
    connect(m_spinTimer, &QTimer::timeout, this, [this] {
        if (_video && _video->initialized()) m_spinTimer->stop();
        update();
    });

    m_wheelEnd = new QTimer(this);
    // Single shot and restarted by each wheel step, so it fires only after kWheelGestureMs without
    // one.
    m_wheelEnd->setSingleShot(true);
    m_wheelEnd->setInterval(kWheelGestureMs);
    connect(m_wheelEnd, &QTimer::timeout, this, [this] { endWheelGesture(); });
    refreshChrome();
}

// ------------------------------------------------------------------ load

void StoryComposeScreen::loadPicture() {
    QImageReader reader(m_path);
    // Applies the orientation stored in the file, so a photo taken sideways stands upright. If
    // reading fails, m_picture stays null and the screen is painted black.
    reader.setAutoTransform(true);
    m_picture = reader.read();
    update();
}

// Opens the video, then hands it to the screen. _video stays null until the very end, and until
// then paintEvent draws the spinner.
QCoro::Task<> StoryComposeScreen::_initVideo() {
    // The screen can be closed during the wait, after which `this` must not be used; the QPointer
    // turns null when that happens.
    QPointer<StoryComposeScreen> self(this);
    const AppState& app = AppState::instance();
    // With animations off or energy saving on the timer does not run, so the spinner stands still
    // between other repaints.
    if (app.animations() && !app.energySaving()) m_spinTimer->start();
    // Held outside the screen while it opens, so a screen closed meanwhile does not pull it away mid-wait.
    QPointer<StoryVideo> video = ComposeServices::current().makeVideo(QUrl::fromLocalFile(m_path), nullptr);
    try {
        co_await video->initialize();
    } catch (const QuorvaneError&) {
        // The spinner stays; publishing still uploads the file.
        if (video) video->deleteLater();
        co_return;
    }
    // Nobody owns the video yet, so it has to be released here when the screen is gone.
    if (!self) {
        if (video) video->deleteLater();
        co_return;
    }
    if (!video) co_return;
    // From here the screen owns the video.
    video->setParent(this);
    // Music may have been chosen while the video was opening; the video then starts silent.
    video->setVolume(_player ? 0 : 1);
    connect(video, &StoryVideo::changed, this, [this] {
        // Loops: back to the start at the end.
        if (_video && _video->durationMs() > 0 && !_video->playing() &&
            _video->positionMs() >= _video->durationMs()) {
            // Runs only when playback has stopped at or past the end, so a pause in the middle
            // does not restart it. The duration check keeps a video of unknown length from
            // matching at position 0.
            _video->seekTo(0);
            _video->play();
        }
        update();
    });
    video->play();
    _video = video;
    update();
}

QRectF StoryComposeScreen::mediaRect() const {
    // The frame size is known only after the first painted frame. Until then the whole widget
    // stands in for the media, and paintEvent re-places the overlays once the real size arrives.
    if (_isVideo()) return m_frameSize.isEmpty() ? QRectF(rect()) : fittedRect(m_frameSize, rect());
    return m_picture.isNull() ? QRectF(rect()) : fittedRect(m_picture.size(), rect());
}

QPointF StoryComposeScreen::trashCentre() const {
    return QPointF(width() / 2.0, height() - 40 - DeleteTarget::kCircle / 2.0);
}

void StoryComposeScreen::resizeEvent(QResizeEvent*) {
    relayout();
    // Moving the views would not be enough: their greatest width is a share of the screen's, for
    // example 0.86 * 400 = 344, so each one is built again for the new size.
    rebuildOverlays();
}

// Places every control from the current size and from how far the chrome is hidden, 0 to 1. It
// keeps no state of its own, so it can be called at any time after buildView.
void StoryComposeScreen::relayout() {
    // While the animation runs its value decides; otherwise the resting place follows _dragging,
    // which also covers the case where animations are switched off.
    const double hidden = m_chrome->state() == QAbstractAnimation::Running
                              ? m_chrome->currentValue().toDouble()
                              : (_dragging ? 1.0 : 0.0);
    if (auto* stage = findChild<OverlayStage*>(QString(), Qt::FindDirectChildrenOnly))
        stage->setGeometry(rect());
    // Slides up by 120 when fully hidden: halfway, at 0.5, the top is at -60.
    m_top->setGeometry(0, int(std::round(-120 * hidden)), width(), ComposeTopBar::kHeight);
    // The column's gap to the right edge goes from 10 to -80, which moves it 90 to the right.
    const double right = 10 - 90 * hidden;
    const int toolsTop = 70;
    m_tools->move(int(std::round(width() - right - m_tools->width())), toolsTop);
    m_musicChip->move(12, toolsTop);
    const int panelHeight = m_bottom->preferredHeight();
    m_bottom->setGeometry(0, height() - panelHeight, width(), panelHeight);
    m_bottom->relayout();
    const QPointF centre = trashCentre();
    m_trash->move(int(std::round(centre.x() - m_trash->width() / 2.0)),
                  int(std::round(centre.y() - m_trash->height() / 2.0)));
}

// The chrome follows the state: chips, tools, the music chip and what shows while dragging.
void StoryComposeScreen::refreshChrome() {
    m_top->setAudience(_audience);
    m_top->closeButton()->setEnabled(!_busy);
    const QList<ComposeChip*> chips = m_bottom->chips();
    // Chip 0 is the pin; the hour chips follow and are matched by label, so with _hours at 24 only
    // "24 ч" is selected.
    if (!chips.isEmpty()) chips.first()->setSelected(_pinned);
    for (int i = 1; i < chips.size(); ++i)
        chips.at(i)->setSelected(chips.at(i)->label() == QStringLiteral("%1 ч").arg(_hours));
    m_toolButtons.at(2)->setActive(_musicPath.has_value() || _musicUrl.has_value());
    if (_musicTitle) m_musicChip->setTitle(*_musicTitle);
    m_musicChip->setVisible(_musicTitle.has_value() && !_dragging);
    m_bottom->setVisible(!_dragging);
    m_trash->setVisible(_dragging.has_value());
    m_trash->setOver(_overTrash);
    m_caption->setEnabled(!_busy);
    m_publish->setBusy(_busy, _status);
    // Panel height and the drag state may have changed, so positions are worked out last.
    relayout();
}

// Starts the slide of the chrome. Callers set or clear _dragging first, because refreshChrome and
// relayout read it.
void StoryComposeScreen::setChromeHidden(bool hidden) {
    const AppState& app = AppState::instance();
    m_chrome->stop();
    if (app.animations() && !app.energySaving()) {
        // Hiding runs from 0 to 1 and showing from 1 to 0, starting at the full end even if the
        // previous slide was cut short.
        const double from = hidden ? 0.0 : 1.0;
        m_chrome->setStartValue(from);
        m_chrome->setEndValue(1.0 - from);
        m_chrome->start();
    }
    // Needed with animations off as well: it is then the only thing that moves the chrome to its
    // new place.
    refreshChrome();
}

// ------------------------------------------------------------------ overlays on screen

void StoryComposeScreen::rebuildOverlays() {
    qDeleteAll(m_views);
    m_views.clear();
    // Every slot is filled with null first, because rebuildOverlay reads and writes m_views at its
    // index and looks at the later entries too.
    for (int i = 0; i < _overlays.size(); ++i)
        m_views.append(nullptr);
    for (int i = 0; i < _overlays.size(); ++i)
        rebuildOverlay(i);
}

// Replaces one view with a fresh one made from its record. m_views must already have a slot at
// this index, null or not; an index outside _overlays is ignored.
void StoryComposeScreen::rebuildOverlay(int index) {
    if (index < 0 || index >= _overlays.size()) return;
    auto* stage = findChild<OverlayStage*>(QString(), Qt::FindDirectChildrenOnly);
    delete m_views.at(index);
    auto* view = new StoryOverlayView(_overlays.at(index), kMaxWidthShare * width(), stage);
    m_views[index] = view;
    placeOverlay(StoryOverlayRecord(_overlays.at(index)), mediaRect(), view);
    // Drawing order follows the list: later records on top.
    for (int i = index + 1; i < m_views.size(); ++i)
        if (m_views.at(i)) view->stackUnder(m_views.at(i));
    view->show();
}

// Re-places the existing views after the media rectangle changes, without building them again.
void StoryComposeScreen::placeViews() {
    const QRectF media = mediaRect();
    for (int i = 0; i < m_views.size(); ++i)
        if (m_views.at(i)) placeOverlay(StoryOverlayRecord(_overlays.at(i)), media, m_views.at(i));
}

void StoryComposeScreen::appendOverlay(QJsonObject record) {
    _overlays.append(std::move(record));
    // Keeps both lists the same length before rebuildOverlay fills the slot.
    m_views.append(nullptr);
    rebuildOverlay(int(_overlays.size()) - 1);
}

std::optional<int> StoryComposeScreen::overlayAt(QPointF point) const {
    // Goes from the last record to the first, so where overlays overlap the later one is chosen.
    for (int i = int(m_views.size()) - 1; i >= 0; --i) {
        StoryOverlayView* view = m_views.at(i);
        if (!view || !view->art()) continue;
        // Into the drawing's own frame: undo the turn and the scale about the overlay's point.
        const StoryOverlayRecord& record = view->record();
        // The scale is the same on both axes, so its order with the rotation does not affect the
        // result. At scale 2 and no turn, a point 110 to the right of the centre maps to 55, which
        // hits a drawing 100 wide: 50 plus the reach of 8.
        QTransform back;
        back.scale(1 / record.scale(), 1 / record.scale());
        back.rotateRadians(-record.rot());
        const QPointF local = back.map(point - QRectF(view->geometry()).center());
        const QSizeF size = view->art()->size();
        // Extra margin in the drawing's own units, so it grows with the overlay: 8 on screen at
        // scale 1, 16 at scale 2.
        constexpr double kReach = 8;
        if (std::abs(local.x()) <= size.width() / 2 + kReach &&
            std::abs(local.y()) <= size.height() / 2 + kReach)
            return i;
    }
    return std::nullopt;
}

// ------------------------------------------------------------------ paint

void StoryComposeScreen::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // Black only around an opaque picture: filling under it would cost a pass over the repainted part.
    const bool opaquePicture = !_isVideo() && !m_picture.isNull() && !m_picture.hasAlphaChannel();
    const QRegion bare = opaquePicture ? QRegion(event->rect()).subtracted(mediaRect().toAlignedRect())
                                       : QRegion(event->rect());
    for (const QRect& part : bare)
        p.fillRect(part, Qt::black);
    if (_isVideo()) {
        const QImage frame = _video && _video->initialized() ? _video->frame() : QImage();
        if (frame.isNull()) {
            const QRectF spin(QPointF(width() / 2.0 - 17, height() / 2.0 - 17), QSizeF(34, 34));
            paintSpinner(p, spin, Qt::white, 3, MediaClock::nowMs());
            // Nothing else is drawn until a frame exists; after a failed opening this branch stays
            // in use.
            return;
        }
        // The first frame, or one of another size, changes mediaRect, so the overlays must be
        // placed again against it.
        if (frame.size() != m_frameSize) {
            m_frameSize = frame.size();
            placeViews();
        }
        // Taken after m_frameSize is updated, since mediaRect depends on it.
        const QRect target = mediaRect().toAlignedRect();
        // Scaled once per picture, not on every paint.
        if (frame.cacheKey() != m_frameKey || m_frameScaled.size() != target.size()) {
            m_frameScaled = frame.size() == target.size() ? frame
                                                          : frame.scaled(target.size(), Qt::IgnoreAspectRatio,
                                                                         Qt::SmoothTransformation);
            m_frameKey = frame.cacheKey();
        }
        paintInBands(p, QRectF(target).intersected(event->rect()),
                     [&] { p.drawImage(target.topLeft(), m_frameScaled); });
        return;
    }
    if (m_picture.isNull()) return;
    const QRect target = mediaRect().toAlignedRect();
    // The size alone is enough as a cache key, because the picture is loaded once and never
    // replaced.
    if (m_fitted.size() != target.size()) {
        // An opaque picture stays opaque: it is then copied onto the screen, not blended.
        const QImage::Format format =
            m_picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
        m_fitted = (m_picture.size() == target.size()
                        ? m_picture
                        : m_picture.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
                       .convertToFormat(format);
    }
    paintInBands(p, QRectF(target).intersected(event->rect()),
                 [&] { p.drawImage(target.topLeft(), m_fitted); });
}

// ------------------------------------------------------------------ act: choices

void StoryComposeScreen::setAudience(const QString& audience) {
    _audience = audience;
    refreshChrome();
}

void StoryComposeScreen::tapHours(int hours) {
    // Locked chips still take the tap: it opens the premium prompt and leaves _hours as it was.
    if (hours != 24 && !m_premium) {
        premiumGate(this, QStringLiteral("Срок истории %1 ч").arg(hours));
        return;
    }
    _hours = hours;
    refreshChrome();
}

AudioPlayer* StoryComposeScreen::player() const {
    return _player;
}

StoryVideo* StoryComposeScreen::video() const {
    return _video;
}

QString StoryComposeScreen::captionText() const {
    return m_caption->text();
}

ComposeTool* StoryComposeScreen::tool(const QString& label) const {
    for (ComposeTool* tool : m_toolButtons)
        if (tool->label() == label) return tool;
    return nullptr;
}

ComposeChip* StoryComposeScreen::chip(const QString& label) const {
    for (ComposeChip* chip : m_bottom->chips())
        if (chip->label() == label) return chip;
    return nullptr;
}

ComposeChip* StoryComposeScreen::audienceChip() const {
    return m_top->audienceChip();
}

QWidget* StoryComposeScreen::closeButton() const {
    return m_top->closeButton();
}

QWidget* StoryComposeScreen::bottomPanel() const {
    return m_bottom;
}

void StoryComposeScreen::close() {
    // The close button is disabled while busy, but Escape comes here as well, so the check belongs
    // in this method.
    if (_busy) return;
    if (Navigator* nav = Navigator::of(this)) nav->remove(this);
}

void StoryComposeScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ------------------------------------------------------------------ act: gestures

void StoryComposeScreen::scaleStart(int index) {
    if (index < 0 || index >= _overlays.size()) return;
    const QJsonObject& record = _overlays.at(index);
    _baseScale = numberOr(record, "scale", 1);
    _baseRot = numberOr(record, "rot", 0);
    _dragging = index;
    _overTrash = false;
    // Comes after _dragging is set, since the chrome is laid out from it.
    setChromeHidden(true);
}

// Applies one step of a gesture to the record and its view. `delta` adds up from call to call,
// while `scale` and `rotation` are totals since scaleStart, so they are applied to the saved base
// and not to the last value.
void StoryComposeScreen::scaleUpdate(QPointF focal, QPointF delta, double scale, double rotation,
                                     int pointers) {
    if (!_dragging || *_dragging >= _overlays.size()) return;
    const int index = *_dragging;
    // The delete zone is a box around the trash circle: on a 400 by 800 screen the pointer must be
    // below y = 690 and between x = 130 and 270.
    const bool over = focal.y() > height() - 110 && std::abs(focal.x() - width() / 2.0) < 70;
    // Felt both on entering and on leaving the zone. _overTrash is updated only further down, so
    // the comparison still sees the old value here.
    if (over != _overTrash) Haptics::selection();
    // Positions are shares of the fitted media, so the overlay stays under the pointer.
    const QRectF media = mediaRect();
    QJsonObject& record = _overlays[index];
    // On media 400 wide, a move of 40 adds 0.1. The clamp keeps the overlay's point within the
    // media, and the floor of 1 prevents division by zero.
    record["x"] = std::clamp(numberOr(record, "x", 0.5) + delta.x() / std::max(1.0, media.width()), 0.0, 1.0);
    record["y"] =
        std::clamp(numberOr(record, "y", 0.5) + delta.y() / std::max(1.0, media.height()), 0.0, 1.0);
    if (pointers > 1) {
        // The product is limited, not the factor: from a base of 2, a factor of 3 gives 6 and is
        // cut to 4.
        record["scale"] = std::clamp(_baseScale * scale, kMinScale, kMaxScale);
        record["rot"] = _baseRot + rotation;
        // A new scale or turn needs a new view, since overlayAt reads both from the view's record.
        // A plain move only re-places the view.
        rebuildOverlay(index);
    } else if (StoryOverlayView* view = m_views.value(index)) {
        placeOverlay(StoryOverlayRecord(record), media, view);
    }
    if (over != _overTrash) {
        _overTrash = over;
        m_trash->setOver(over);
    }
}

void StoryComposeScreen::scaleEnd() {
    // Letting go over the trash deletes the overlay. The record and its view leave at the same
    // index, which keeps the lists aligned.
    if (_overTrash && _dragging && *_dragging >= 0 && *_dragging < _overlays.size()) {
        const int index = *_dragging;
        _overlays.removeAt(index);
        delete m_views.takeAt(index);
        Haptics::medium();
    }
    // Cleared before the chrome is brought back, because refreshChrome shows the bottom panel and
    // hides the trash by this value.
    _dragging.reset();
    _overTrash = false;
    setChromeHidden(false);
}

// Text opens in the editor, weather and time widgets step to their next look, and other types
// ignore the tap.
void StoryComposeScreen::tapOverlay(int index) {
    if (index < 0 || index >= _overlays.size()) return;
    const QString type = _overlays.at(index).value("type").toString();
    if (type == QLatin1String("text")) {
        fireAndForget(_editText(index));
        return;
    }
    if (type != QLatin1String("weather") && type != QLatin1String("time")) return;
    static const QStringList looks{"glass", "solid", "minimal"};
    const QJsonValue current = _overlays.at(index).value("style");
    // A missing style counts as "glass", so the first tap gives "solid". "minimal" wraps round, (2
    // + 1) % 3 = 0, to "glass", and an unknown name also goes to "glass".
    const qsizetype at = current.isString() ? looks.indexOf(current.toString()) : 0;
    _overlays[index]["style"] = at < 0 ? looks.first() : looks.at((at + 1) % looks.size());
    Haptics::selection();
    rebuildOverlay(index);
}

void StoryComposeScreen::mousePressEvent(QMouseEvent* event) {
    m_pressIndex.reset();
    m_mouseGesture = false;
    if (event->button() != Qt::LeftButton || _busy) return;
    // A press beside the caption takes the keyboard focus away from it.
    if (QWidget* focus = focusWidget(); focus && focus != this) focus->clearFocus();
    m_pressIndex = overlayAt(event->position());
    m_pressAt = m_lastAt = event->position();
}

void StoryComposeScreen::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressIndex || !(event->buttons() & Qt::LeftButton)) return;
    const QPointF at = event->position();
    if (!m_mouseGesture) {
        // m_lastAt is left at the press point until the threshold is passed, so the first update
        // carries the whole distance and the overlay does not lag behind the pointer.
        if (QLineF(at, m_pressAt).length() < kDragSlop) return;
        m_mouseGesture = true;
        scaleStart(*m_pressIndex);
    }
    // One finger: it only moves.
    scaleUpdate(at, at - m_lastAt, 1, 0, 1);
    m_lastAt = at;
}

void StoryComposeScreen::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressIndex) return;
    const int index = *m_pressIndex;
    // Cleared before acting, so a later move cannot continue this press.
    m_pressIndex.reset();
    if (m_mouseGesture) {
        m_mouseGesture = false;
        scaleEnd();
    } else {
        tapOverlay(index);
    }
}

// The wheel stands for two fingers: it scales, with Shift it turns; a pause ends the gesture.
void StoryComposeScreen::wheelEvent(QWheelEvent* event) {
    if (_busy || m_mouseGesture) return;
    const QPointF at = event->position();
    // A new gesture begins only when none is running; during one, the same overlay keeps reacting
    // even if the pointer is no longer over it.
    if (!m_wheelEnd->isActive() || !_dragging) {
        const std::optional<int> index = overlayAt(at);
        if (!index) return;
        scaleStart(*index);
        m_wheelScale = 1;
        m_wheelRot = 0;
    }
    const QPoint angle = event->angleDelta();
    // 120 units are one notch, and finer devices send fractions: 60 is half a step. Some platforms
    // report the wheel sideways, so x is used when y is 0.
    const double steps = (angle.y() != 0 ? angle.y() : angle.x()) / 120.0;
    if (event->modifiers() & Qt::ShiftModifier)
        m_wheelRot += steps * kWheelTurnStep;
    else
        m_wheelScale *= std::pow(kWheelScaleStep, steps);
    // No movement is passed, and the count of 2 selects the scale and turn branch.
    scaleUpdate(at, QPointF(), m_wheelScale, m_wheelRot, 2);
    m_wheelEnd->start();
    event->accept();
}

void StoryComposeScreen::endWheelGesture() {
    // If the gesture has already ended, a second scaleEnd would replay the chrome's slide from its
    // hidden position.
    if (_dragging) scaleEnd();
}

bool StoryComposeScreen::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return touchGesture(static_cast<QTouchEvent*>(event));
    default:
        return QWidget::event(event);
    }
}

// Two fingers move, scale and turn through the same steps as the mouse; one finger is left to the
// mouse events the platform makes of it.
bool StoryComposeScreen::touchGesture(QTouchEvent* event) {
    const QList<QEventPoint>& points = event->points();
    const bool ending = event->type() == QEvent::TouchEnd || event->type() == QEvent::TouchCancel;
    if (ending || points.size() < 2) {
        // Lifting a finger ends the gesture just as lifting both does; the flag makes scaleEnd run
        // once per gesture.
        if (m_touchGesture) {
            m_touchGesture = false;
            scaleEnd();
        }
        event->ignore();
        return event->type() != QEvent::TouchBegin;
    }
    const QPointF a = points.at(0).position();
    const QPointF b = points.at(1).position();
    const QPointF focal = (a + b) / 2;
    const QPointF vector = b - a;
    if (!m_touchGesture) {
        // The overlay is picked by the midpoint between the fingers, not by either finger.
        const std::optional<int> index = overlayAt(focal);
        if (!index || _busy) {
            event->accept();
            return true;
        }
        m_touchGesture = true;
        m_touchStartVector = vector;
        m_touchLastFocal = focal;
        scaleStart(*index);
    }
    // The floor of 1 avoids dividing by zero when both fingers start on the same spot.
    const double startLength = std::max(1.0, std::hypot(m_touchStartVector.x(), m_touchStartVector.y()));
    const double scale = std::hypot(vector.x(), vector.y()) / startLength;
    // Fingers that go from 100 to 150 apart give scale 1.5, and a vector turning from (100, 0) to
    // (0, 100) gives a quarter turn clockwise, as y grows downwards. Where atan2 jumps from pi to
    // -pi, the result differs by a full turn and looks the same.
    const double rotation =
        std::atan2(vector.y(), vector.x()) - std::atan2(m_touchStartVector.y(), m_touchStartVector.x());
    scaleUpdate(focal, focal - m_touchLastFocal, scale, rotation, 2);
    m_touchLastFocal = focal;
    event->accept();
    return true;
}

// ------------------------------------------------------------------ act: text and stickers

QCoro::Task<> StoryComposeScreen::_editText(std::optional<int> index) {
    QPointer<StoryComposeScreen> self(this);
    if (index && (*index < 0 || *index >= _overlays.size())) co_return;
    // A copy, so the editor does not depend on _overlays during the wait.
    const QJsonObject initial = index ? _overlays.at(*index) : QJsonObject();
    const std::optional<QJsonObject> answer = co_await TextEditor::run(this, initial);
    if (!self || !answer) co_return;
    const QString text = answer->value("text").toString().trimmed();
    if (index) {
        // Checked again because the list may have become shorter while the editor was open.
        if (*index >= _overlays.size()) co_return;
        // Emptying an existing text removes its overlay; spaces alone count as empty because the
        // text was trimmed.
        if (text.isEmpty()) {
            _overlays.removeAt(*index);
            delete m_views.takeAt(*index);
            co_return;
        }
        // Starts from the stored record so that keys the editor does not return, such as position,
        // are kept. The trimmed text is written last, over the raw one.
        QJsonObject merged = _overlays.at(*index);
        for (auto it = answer->begin(); it != answer->end(); ++it)
            merged.insert(it.key(), it.value());
        merged["text"] = text;
        _overlays[*index] = merged;
        rebuildOverlay(*index);
        co_return;
    }
    if (text.isEmpty()) co_return;
    // New text starts centred and a little above the middle: on media 400 by 800 that is the point
    // (200, 336).
    appendOverlay(QJsonObject{{"type", "text"},
                              {"x", 0.5},
                              {"y", 0.42},
                              {"scale", 1.0},
                              {"rot", 0.0},
                              {"text", text},
                              {"style", answer->value("style")},
                              {"font", answer->value("font")},
                              {"color", answer->value("color")}});
}

QCoro::Task<> StoryComposeScreen::_stickers() {
    QPointer<StoryComposeScreen> self(this);
    const SheetBuilder build = [](AppSheet* sheet) -> QWidget* { return new StickerSheet(sheet); };
    const std::optional<QJsonObject> answer = co_await showAppSheet<QJsonObject>(this, build, true);
    if (!self || !answer) co_return;
    const QString type = answer->value("type").toString();
    // Music and weather need more steps before there is something to add, so they go on to their
    // own tasks; any other answer becomes an overlay directly.
    if (type == QLatin1String("music")) {
        co_await _pickMusic();
        co_return;
    }
    if (type == QLatin1String("weather")) {
        co_await _addWeather();
        co_return;
    }
    Haptics::selection();
    // Default placement goes in first, so the answer's own keys are added to it and win where both
    // have one.
    QJsonObject record{{"x", 0.5}, {"y", 0.5}, {"scale", 1.0}, {"rot", 0.0}};
    for (auto it = answer->begin(); it != answer->end(); ++it)
        record.insert(it.key(), it.value());
    appendOverlay(record);
}
