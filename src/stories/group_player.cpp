/*
 * Plays the stories of one group one after another on a single page, with their pictures, videos,
 * music, overlays and gestures. _load replaces the media of the current story, and when its time
 * is up _autoNext leads through _next to the following load or to the next group. Time comes from
 * StoryProgress for pictures and from the playback position for videos that report a length.
 * Gestures, sheets and activation change flags and then call _syncPlay, which decides from them
 * whether everything runs or pauses. Several coroutines overlap here, so after a wait they check
 * that the player still exists and that their story, size or video is still the current one.
 * Scaling is done aside, and paintEvent draws the finished images.
 */
#include "stories/group_player.h"

#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/signal_wait.h"
#include "media/audio_player.h"
#include "media/media_clock.h"
#include "media/video_frames.h"
#include "stories/stories_store.h"
#include "stories/story_bottom.h"
#include "stories/story_overlay.h"
#include "stories/story_page.h"
#include "stories/story_pixels.h"
#include "ui/buttons.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/image_cache.h"
#include "ui/media_url.h"
#include "ui/ui_common.h"

#include <QApplication>
#include <QAudioOutput>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <cmath>

namespace {

// An empty factory stands for the real Qt implementation. The factories are shared by all players
// and read at each load, so a replacement applies from the next story loaded.
GroupPlayer::VideoFactory& videoFactory() {
    static GroupPlayer::VideoFactory factory;
    return factory;
}

GroupPlayer::AudioFactory& audioFactory() {
    static GroupPlayer::AudioFactory factory;
    return factory;
}

StoryVideo* makeVideo(const QUrl& url, QObject* parent) {
    if (videoFactory()) return videoFactory()(url, parent);
    return new QtStoryVideo(url, parent);
}

AudioPlayer* makeAudio(QObject* parent) {
    if (audioFactory()) return audioFactory()(parent);
    return new QtAudioPlayer(parent);
}

struct PageLayers {
    QImage cover;
    QImage fitted;
};

// The picture story's page for a size: the blurred cover with its dimming baked in, and the picture
// scaled to its fitted rectangle. Pure work, made aside.
PageLayers makePageLayers(const QImage& picture, const QSize& page) {
    PageLayers layers;
    layers.cover = blurredCover(picture, page);
    // A QPainter cannot be opened on a null image, so a cover that could not be made is left as it
    // is.
    if (!layers.cover.isNull()) {
        QPainter dim(&layers.cover);
        dim.fillRect(layers.cover.rect(), QColor(0, 0, 0, 64));
    }
    // The rectangle is rounded outwards to whole pixels, just as paintEvent does it, so the scaled
    // picture can be drawn there one to one.
    const QSize target =
        fittedRect(picture.size(), QRectF(QPointF(0, 0), QSizeF(page))).toAlignedRect().size();
    // The target already has the picture's proportions apart from rounding. Ignoring the aspect
    // ratio hits it exactly, where keeping the ratio could come out a pixel short.
    layers.fitted = picture.size() == target || target.isEmpty()
                        ? picture
                        : picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return layers;
}

// A view post nobody waits for; its failures are dropped.
QCoro::Task<> postView(QString storyId, bool stealth) {
    try {
        co_await Api::viewStory(storyId, stealth);
    } catch (const QuorvaneError&) {
    }
}

} // namespace

// ------------------------------------------------------------------ videos

QtStoryVideo::QtStoryVideo(const QUrl& source, QObject* parent)
    : StoryVideo(parent)
    , m_player(new QMediaPlayer(this))
    , m_output(new QAudioOutput(this))
    , m_frames(new VideoFrames(m_player)) {
    m_player->setAudioOutput(m_output);
    m_player->setSource(source);
    // Position, state, length and frame changes all end in one signal, so the listener has to look
    // up what changed. GroupPlayer::_onVideo does this on each call.
    connect(m_player, &QMediaPlayer::positionChanged, this, &StoryVideo::changed);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &StoryVideo::changed);
    connect(m_player, &QMediaPlayer::durationChanged, this, &StoryVideo::changed);
    connect(m_frames, &VideoFrames::frameChanged, this, &StoryVideo::changed);
}

QCoro::Task<> QtStoryVideo::initialize() {
    QPointer<QtStoryVideo> self(this);
    // The state is tested before each wait because the source was set in the constructor and may
    // have loaded already, in which case no further signal would come. The time limit applies to
    // each wait, so every status change starts it anew.
    while (self && m_player->mediaStatus() != QMediaPlayer::LoadedMedia &&
           m_player->mediaStatus() != QMediaPlayer::BufferedMedia) {
        // An error may also have come before the first wait, so it is looked for at the top of
        // each round.
        if (m_player->error() != QMediaPlayer::NoError ||
            m_player->mediaStatus() == QMediaPlayer::InvalidMedia)
            throw PlaybackError{QStringLiteral("video cannot be opened")};
        const auto moved = co_await awaitSignal(m_player, &QMediaPlayer::mediaStatusChanged,
                                                std::chrono::milliseconds(kOpenLimitMs));
        // The player is ours: gone, so are we.
        if (moved.gone()) throw PlaybackError{QStringLiteral("video gone")};
        if (!moved.fired()) throw PlaybackError{QStringLiteral("video open timed out")};
    }
    if (!self) throw PlaybackError{QStringLiteral("video gone")};
    m_ready = true;
}

qint64 QtStoryVideo::durationMs() const {
    return m_player->duration();
}
qint64 QtStoryVideo::positionMs() const {
    return m_player->position();
}
bool QtStoryVideo::playing() const {
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}
void QtStoryVideo::play() {
    m_player->play();
}
void QtStoryVideo::pause() {
    m_player->pause();
}
void QtStoryVideo::seekTo(qint64 ms) {
    m_player->setPosition(ms);
}
void QtStoryVideo::setVolume(double volume) {
    m_output->setVolume(float(volume));
}
double QtStoryVideo::volume() const {
    return m_output->volume();
}
QImage QtStoryVideo::frame() {
    return m_frames->image();
}

QCoro::Task<> FakeStoryVideo::initialize() {
    if (fail) throw PlaybackError{QStringLiteral("fake video failure")};
    m_ready = true;
    co_return;
}

void FakeStoryVideo::play() {
    // Playing again from the end starts over; a fake without a length keeps its position.
    if (m_position >= duration && duration > 0) m_position = 0;
    m_playing = true;
    Q_EMIT changed();
}

void FakeStoryVideo::pause() {
    m_playing = false;
    Q_EMIT changed();
}

void FakeStoryVideo::seekTo(qint64 ms) {
    seeks.append(ms);
    m_position = ms;
    Q_EMIT changed();
}

void FakeStoryVideo::advance(qint64 ms) {
    if (!m_playing) return;
    m_position = qMin(duration, m_position + ms);
    // Playback stops before the signal goes out, because _onVideo takes a story as ended only when
    // the position is at the end and nothing is playing. With a duration of 5000, advancing 300
    // from 4900 gives 5000, stopped, and the player moves on.
    if (m_position >= duration) m_playing = false;
    Q_EMIT changed();
}

// ------------------------------------------------------------------ clocks

StoryProgress::StoryProgress(QObject* parent)
    : QObject(parent) {
    m_ticker.setInterval(kTickMs);
    connect(&m_ticker, &QTimer::timeout, this, &StoryProgress::tick);
}

// Computed from the clock, not added up by ticks, so late ticks do not slow the story down. From a
// base of 0.2 with a duration of 5000 ms, 1000 ms of running gives 0.4.
double StoryProgress::value() const {
    if (!m_running) return m_base;
    const double ran = double(MediaClock::nowMs() - m_startedAt) / qMax(1, m_durationMs);
    return std::clamp(m_base + ran, 0.0, 1.0);
}

void StoryProgress::setValue(double value) {
    const bool wasRunning = m_running;
    m_base = std::clamp(value, 0.0, 1.0);
    m_startedAt = MediaClock::nowMs();
    // Setting the value to 1 stops the clock without emitting completed; only a tick that finds
    // the time used up does that.
    if (wasRunning && m_base >= 1) stop();
    Q_EMIT changed();
}

void StoryProgress::setDuration(int ms) {
    // What has run so far is folded into the base before the length changes, so the bar does not
    // jump. At 0.5, going from 10 to 20 seconds leaves it at 0.5, with 10 seconds still to run.
    m_base = value();
    m_startedAt = MediaClock::nowMs();
    m_durationMs = qMax(1, ms);
}

void StoryProgress::forward() {
    if (m_running || m_base >= 1) return;
    m_startedAt = MediaClock::nowMs();
    m_running = true;
    m_ticker.start();
}

void StoryProgress::stop() {
    if (!m_running) return;
    // Has to precede the flag: once m_running is false, value() returns the old base and the time
    // run since the start would be lost.
    m_base = value();
    m_running = false;
    m_ticker.stop();
    Q_EMIT changed();
}

void StoryProgress::tick() {
    if (!m_running) return;
    if (value() >= 1) {
        // The clock is fully stopped before the signals because completed leads to _autoNext and
        // possibly straight into _load, which stops and resets this same object.
        m_base = 1;
        m_running = false;
        m_ticker.stop();
        Q_EMIT changed();
        Q_EMIT completed();
        return;
    }
    Q_EMIT changed();
}

double BurstClock::value() const {
    // A negative start means that no burst has run yet. After a burst the value stays at 1 until
    // the next start.
    if (m_startedAt < 0) return 0;
    return std::clamp(double(MediaClock::nowMs() - m_startedAt) / kDurationMs, 0.0, 1.0);
}

void BurstClock::start() {
    // Starting during a running burst moves only the start time, so the animation begins again on
    // the ticker already running.
    m_startedAt = MediaClock::nowMs();
    ++m_runs;
    if (!m_ticker.isActive()) {
        m_ticker.setInterval(StoryProgress::kTickMs);
        connect(
            &m_ticker, &QTimer::timeout, this,
            [this] {
                if (value() >= 1) m_ticker.stop();
                Q_EMIT changed();
            },
            Qt::UniqueConnection);
        m_ticker.start();
    }
    Q_EMIT changed();
}

// ------------------------------------------------------------------ the player

void GroupPlayer::setMediaForTests(VideoFactory video, AudioFactory audio) {
    videoFactory() = std::move(video);
    audioFactory() = std::move(audio);
}

GroupPlayer::GroupPlayer(StoryGroup group, std::optional<int> startAt, Callbacks callbacks, bool active,
                         QWidget* parent)
    : QWidget(parent)
    , m_group(std::move(group))
    , m_startAt(startAt)
    , m_cb(std::move(callbacks))
    , m_active(active)
    , _progress(new StoryProgress(this))
    , _heart(new BurstClock(this)) {
    // Qt no longer clears the background, so paintEvent must cover every pixel itself; this is why
    // it fills in black what the pictures leave bare.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A click on the story must not take the focus from the reply field: that click only gives it back.
    setFocusPolicy(Qt::NoFocus);
    const int count = int(m_group.stories->size());
    // A start index outside the group is pulled to its nearest end: 7 in a group of three gives 2.
    // An empty group keeps 0, so the index may be used only after hasStory().
    _i = count == 0 ? 0 : std::clamp(startAt.value_or(m_group.startIndex()), 0, count - 1);

    m_top = new StoryTopBar(this);
    m_bottom = new StoryBottomBar(this);
    connect(_progress, &StoryProgress::changed, m_top, qOverload<>(&QWidget::update));
    connect(_progress, &StoryProgress::completed, this, &GroupPlayer::_autoNext);
    connect(_heart, &BurstClock::changed, this, qOverload<>(&QWidget::update));

    m_holdTimer.setSingleShot(true);
    m_holdTimer.setInterval(Pressable::kLongPressMs);
    connect(&m_holdTimer, &QTimer::timeout, this, [this] {
        // The timer may end after the press has turned into a drag, and then it must not hide the
        // bars.
        if (!m_pressed || m_dragMode) return;
        m_holdStarted = true;
        _hold(true);
    });
    m_tapTimer.setSingleShot(true);
    connect(&m_tapTimer, &QTimer::timeout, this, [this] { _tap(m_pendingTapX); });

    if (hasStory()) {
        QPointer<GroupPlayer> self(this);
        // Loading starts from the event loop, after the constructor has returned, so whoever
        // creates the player can connect to storyChanged before _load emits it.
        QTimer::singleShot(0, this, [self] {
            if (self) fireAndForget(self->_load());
        });
    }
}

GroupPlayer::~GroupPlayer() = default;

const StoryItem& GroupPlayer::_story() const {
    // Valid only when hasStory() is true. The reference points into the list, so code that waits
    // takes a copy instead, as _load does.
    return m_group.stories->at(_i);
}

// Decides more than ownership: a click on one's own story acts at once, while on others' it waits
// for a possible double click. The author is compared as well, for groups not marked as one's own.
bool GroupPlayer::_mine() const {
    if (m_group.isMe) return true;
    if (!hasStory()) return false;
    const auto me = AppState::instance().userId();
    return me && _story().userId() == *me;
}

QLineEdit* GroupPlayer::replyField() const {
    return m_bottom->replyField();
}

bool GroupPlayer::_shouldPlay() const {
    // All five conditions must hold. Each has its own source, so ending a hold does not restart a
    // story that still has an open sheet or a focused reply field.
    return m_active && !m_dragging && !_held && _sheetDepth == 0 && !replyField()->hasFocus();
}

void GroupPlayer::setActive(bool active) {
    const bool becameActive = active && !m_active;
    m_active = active;
    if (becameActive) {
        // Cleared when the page becomes active again, so that the story it last advanced from can
        // advance once more.
        _advancedId.reset();
        _markViewed();
    }
    _syncPlay();
}

void GroupPlayer::setDragging(bool dragging) {
    if (m_dragging == dragging) return;
    m_dragging = dragging;
    _syncPlay();
}

// ------------------------------------------------------------------ loading

QCoro::Task<> GroupPlayer::_load() {
    QPointer<GroupPlayer> self(this);
    if (!hasStory()) co_return;
    // Each load takes a new number and thereby makes older ones stale. After a wait a stale load
    // must leave the members alone, as they belong to the newer one; the lambda tests the pointer
    // before it reads the number.
    const int seq = ++_loadSeq;
    auto stale = [self, seq] { return !self || self->_loadSeq != seq; };

    _progress->stop();
    _progress->setValue(0);
    if (StoryVideo* old = _video) {
        // The member is cleared and the signals are cut before the deletion, so no late change
        // reaches _onVideo. Deletion is deferred because this load may have been started from a
        // signal of that very video, through _onVideo, _autoNext and _next.
        _video = nullptr;
        old->disconnect(this);
        old->deleteLater();
    }
    dropVideoPicture();
    if (AudioPlayer* old = _music) {
        _music = nullptr;
        old->disconnect(this);
        old->deleteLater();
    }
    _musicFor.reset();
    _loading = true;
    m_timedByProgress = true;
    refresh();

    // A copy, since _i can move to another story during the waits below.
    const StoryItem story = _story();
    const QString address = mediaUrl(story.mediaUrl());
    if (story.isVideo()) {
        // Played from the media cache's file: stories are short and a local file starts reliably.
        const std::optional<QString> file = co_await fetchMediaFile(address);
        if (stale()) co_return;
        // If the file could not be fetched, the video is played from its address instead.
        const QUrl source = file ? QUrl::fromLocalFile(*file) : QUrl(address);
        QPointer<StoryVideo> video = makeVideo(source, this);
        bool opened = true;
        try {
            co_await video->initialize();
            // Thrown only to reach the handler below, so that a video deleted during its opening
            // is treated like one that failed to open.
            if (!video) throw PlaybackError{QStringLiteral("video gone")};
        } catch (const QuorvaneError&) {
            opened = false;
        }
        if (stale()) {
            // This video was not yet stored in _video, so the newer load does not know of it and
            // it has to be disposed of here.
            if (video) video->deleteLater();
            co_return;
        }
        if (opened) {
            // A story with music plays its video silently, muted or not; _toggleMute keeps to the
            // same rule.
            video->setVolume(!_muted && !story.musicUrl() ? 1 : 0);
            connect(video, &StoryVideo::changed, this, &GroupPlayer::_onVideo);
            _video = video;
            // A picture already there sizes the media before the overlays are placed on it.
            m_frameSize = video->frame().size();
            fireAndForget(prepareVideoPicture());
            // A video that reports no length cannot be timed by its position: it runs 15 s instead.
            m_timedByProgress = video->durationMs() < 1;
            _progress->setDuration(m_timedByProgress ? kZeroVideoMs : int(video->durationMs()));
        } else {
            if (video) video->deleteLater();
            // _video stays null and m_timedByProgress stays true, so the progress clock alone
            // times the failed story and then moves on.
            _progress->setDuration(kBrokenVideoMs);
        }
    } else {
        _progress->setDuration(story.musicUrl() ? kMusicMs : kPictureMs);
        co_await loadPicture(address, story.id());
        if (stale()) co_return;
    }

    if (const auto music = story.musicUrl()) {
        QPointer<AudioPlayer> player = makeAudio(this);
        player->setLooping(true);
        player->setVolume(_muted ? 0 : 1);
        player->setSource(QUrl(mediaUrl(*music)));
        connect(player, &AudioPlayer::failed, this, [this, player] {
            // Music that cannot play is left out; the story goes on without it.
            if (_music != player) return;
            // Cleared before the deletion, so that _syncPlay and _toggleMute no longer reach the
            // failed player.
            _music = nullptr;
            _musicFor.reset();
            player->deleteLater();
            refresh();
        });
        _music = player;
        _musicFor = story.id();
    }

    // The next picture is fetched and decoded ahead without waiting; a following video is not
    // prepared.
    if (_i + 1 < m_group.stories->size()) {
        const StoryItem& next = m_group.stories->at(_i + 1);
        if (!next.isVideo()) fireAndForget(warmPicture(mediaUrl(next.mediaUrl())));
    }

    // Has to be false before the calls below: rebuildOverlays shows nothing while loading, and
    // _syncPlay would pause instead of play.
    _loading = false;
    refresh();
    _markViewed();
    _syncPlay();
}

QCoro::Task<> GroupPlayer::loadPicture(QString url, QString storyId) {
    QPointer<GroupPlayer> self(this);
    const std::optional<QString> file = co_await fetchMediaFile(url);
    // Compared by story id because the user may have moved on during the fetch; a late picture
    // would otherwise replace the one now shown.
    if (!self || !hasStory() || _story().id() != storyId) co_return;
    QImage image;
    if (file) image = cachedPicture(*file, windowDecodeWidth(this, 720, 2160)).toImage();
    m_picture = image;
    // Covers both a failed fetch and a file that cannot be decoded, since either leaves the image
    // null. paintEvent then draws the broken-picture glyph.
    m_pictureFailed = image.isNull();
    m_pictureFor = storyId;
    // The story shows once its page is made, so its first frame only draws.
    co_await prepareLayers();
}

bool GroupPlayer::layersReady() const {
    return !m_picture.isNull() && m_layersFor == m_pictureFor && m_layersSize == size();
}

QCoro::Task<> GroupPlayer::prepareLayers() {
    QPointer<GroupPlayer> self(this);
    const QImage picture = m_picture;
    const QString forId = m_pictureFor;
    const QSize page = size();
    if (picture.isNull() || page.isEmpty() || layersReady()) co_return;
    const std::pair<QString, QSize> wanted(forId, page);
    // Resizes and repaints can ask many times for the same story and size; only the first request
    // does the work while it is under way.
    if (m_layersWanted == wanted) co_return;
    m_layersWanted = wanted;
    // Named, capturing by reference (its locals outlive the wait): a callable made inside the co_await
    // expression is destroyed twice by GCC 12, releasing the captured picture once too often.
    const auto making = [&picture, &page] { return makePageLayers(picture, page); };
    PageLayers made = co_await runAside(making);
    if (!self) co_return;
    // Cleared only if it is still this request, since one for another story or size may have taken
    // its place during the wait.
    if (m_layersWanted == wanted) m_layersWanted.reset();
    if (m_pictureFor != forId) co_return;
    if (size() != page) {
        // Resized meanwhile: made again for the new size.
        fireAndForget(prepareLayers());
        co_return;
    }
    // The images and the story and size they belong to change together with no wait between them,
    // so paintEvent cannot see a mixed set.
    m_cover = std::move(made.cover);
    m_fitted = std::move(made.fitted);
    m_layersFor = forId;
    m_layersSize = page;
    update();
}

QCoro::Task<> GroupPlayer::prepareVideoPicture() {
    if (m_videoBusy) co_return; // the running preparation takes the newest picture when it is done
    QPointer<GroupPlayer> self(this);
    m_videoBusy = true;
    // One running loop serves all requests. After each picture it looks at the video again, so
    // frames that arrived and were replaced during the work are skipped. It ends when the picture
    // matches the newest frame and the page size.
    while (_video && _video->initialized()) {
        const QImage frame = _video->frame();
        const QSize target = fittedRect(frame.size(), rect()).toAlignedRect().size();
        if (frame.isNull() || target.isEmpty()) break;
        // The cache key identifies the frame's image data. The size is compared too, because a
        // paused video keeps its frame but needs a new picture after a resize.
        if (frame.cacheKey() == m_videoKey && m_videoPicture.size() == target) break;
        const int generation = m_videoGeneration;
        QImage made;
        if (isVideoPagePicture(frame, target)) {
            made = frame;
        } else {
            // Named, capturing by reference: its locals outlive the wait (see prepareLayers).
            const auto making = [&frame, &target] { return videoPagePicture(frame, target); };
            made = co_await runAside(making);
            if (!self) co_return;
        }
        // Another video meanwhile: its own newest picture is taken next.
        if (generation != m_videoGeneration) continue;
        m_videoPicture = std::move(made);
        m_videoKey = frame.cacheKey();
        // The overlays are placed relative to the media, so they move when the first frame, or one
        // of another size, shows the true dimensions.
        if (frame.size() != m_frameSize) {
            m_frameSize = frame.size();
            if (m_overlays) m_overlays->setMediaRect(mediaRect());
        }
        update();
    }
    // All ways out of the loop lead here except the one where the player is gone; if the flag
    // stayed set, no later frame would be prepared.
    m_videoBusy = false;
}

void GroupPlayer::dropVideoPicture() {
    m_videoPicture = QImage();
    m_videoKey = 0;
    m_frameSize = QSize();
    // The new number lets a preparation still in progress notice that its frame belongs to the
    // previous video and drop the result.
    ++m_videoGeneration;
}

QCoro::Task<> GroupPlayer::warmPicture(QString url) {
    QPointer<GroupPlayer> self(this);
    const std::optional<QString> file = co_await fetchMediaFile(url);
    if (!self || !file) co_return;
    // The result is not used; the call is made to fill the cache, with the same decode width as
    // loadPicture.
    cachedPicture(*file, windowDecodeWidth(this, 720, 2160));
}

// ------------------------------------------------------------------ timing

void GroupPlayer::_syncPlay() {
    if (_shouldPlay() && !_loading) {
        // A video with a known length drives the bar through _onVideo, so the clock stays stopped.
        // It runs for pictures, failed videos and videos without a length.
        if (!_video || m_timedByProgress) {
            if (!_progress->running() && _progress->value() < 1) _progress->forward();
        }
        if (_video && !_video->playing()) _video->play();
        if (_music && _music->state() != AudioPlayer::State::Playing) _music->resume();
    } else {
        if (_video && _video->playing()) _video->pause();
        _progress->stop();
        if (_music && _music->state() == AudioPlayer::State::Playing) _music->pause();
    }
    m_bottom->refresh();
}

void GroupPlayer::_onVideo() {
    fireAndForget(prepareVideoPicture());
    if (!_video || !_video->initialized() || _video->durationMs() < 1) return;
    const qint64 duration = _video->durationMs();
    const qint64 position = _video->positionMs();
    // Capped below 1 so that the bar alone cannot finish the story; the end is decided on the next
    // line from position and playback state. At 5000 of 10000 ms the value is 0.5.
    _progress->setValue(std::clamp(double(position) / double(duration), 0.0, 0.999));
    if (position >= duration && !_video->playing()) _autoNext();
}

void GroupPlayer::_autoNext() {
    if (!hasStory()) return;
    const QString id = _story().id();
    // Several change signals can report the same end, and without this check each of them would
    // skip another story.
    if (_advancedId == id) return;
    _advancedId = id;
    _next();
}

void GroupPlayer::_next() {
    if (_i < m_group.stories->size() - 1) {
        ++_i;
        refresh();
        fireAndForget(_load());
    } else if (m_cb.onNextGroup) {
        m_cb.onNextGroup();
    }
}

void GroupPlayer::_prev() {
    if (_i < 1) {
        // At the first story the previous group is asked for, and the current story is also
        // rewound in place, so it starts over if the callback is not set or does not leave this
        // page.
        if (m_cb.onPrevGroup) m_cb.onPrevGroup();
        _progress->stop();
        _progress->setValue(0);
        if (_video) _video->seekTo(0);
        _syncPlay();
        return;
    }
    --_i;
    refresh();
    fireAndForget(_load());
}

void GroupPlayer::_markViewed() {
    // Called both at the end of a load and on activation, so a page loaded while inactive reports
    // its view only once it becomes active.
    if (!m_active || !hasStory()) return;
    StoryItem& story = (*m_group.stories)[_i];
    if (story.mine()) return;
    if (!story.seen()) {
        // The reference leads into the group's shared list, so the mark is visible to others who
        // hold it. The mark is set once, while the view below is posted on every call, even for a
        // story already seen.
        story.setSeen(true);
        stories().markSeen(story.id());
    }
    const bool stealth = stories().incognito() && AppState::instance().isPremium();
    fireAndForget(postView(story.id(), stealth));
}

void GroupPlayer::_hold(bool held) {
    // Set before _syncPlay, which reads it through _shouldPlay. The bars are hidden for the same
    // span, so each hold needs its matching release.
    _held = held;
    m_top->setVisible(!held);
    m_bottom->setVisible(!held);
    _syncPlay();
    update();
}

void GroupPlayer::_toggleMute() {
    _muted = !_muted;
    const bool hasMusic = hasStory() && _story().musicUrl().has_value();
    if (_video) _video->setVolume(_muted || hasMusic ? 0 : 1);
    if (_music) _music->setVolume(_muted ? 0 : 1);
    refresh();
}

void GroupPlayer::releaseReplyFocus() {
    if (QWidget* viewer = parentWidget())
        viewer->setFocus(Qt::OtherFocusReason);
    else
        replyField()->clearFocus();
}

void GroupPlayer::_pauseFor(bool open) {
    // A depth and not a flag, because sheets can lie over one another: open, open, close leaves 1
    // and the story stays paused. A surplus close stops at 0.
    _sheetDepth = qMax(0, _sheetDepth + (open ? 1 : -1));
    _syncPlay();
}

// ------------------------------------------------------------------ view

void GroupPlayer::refresh() {
    // Overlays come first, because relayout below gives them their geometry, after both bars have
    // updated the heights it asks for.
    rebuildOverlays();
    m_top->refresh();
    m_bottom->refresh();
    relayout();
    update();
    Q_EMIT storyChanged();
}

void GroupPlayer::rebuildOverlays() {
    const bool show = hasStory() && !_loading && !_story().overlays().isEmpty();
    const QString forId = show ? _story().id() : QString();
    // An existing layer that already belongs to this story is kept, so refreshes for mute or music
    // do not build it anew. The id is stored on the layer as a property.
    if (m_overlays && m_overlays->property("storyId").toString() == forId && show) return;
    if (m_overlays) {
        m_overlays->deleteLater();
        m_overlays = nullptr;
    }
    if (!show) return;
    m_overlays = new StoryOverlayLayer(_story().overlays(), this);
    m_overlays->setProperty("storyId", forId);
    // Without this the layer would take the clicks meant for taps, holds and drags on the player.
    m_overlays->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_overlays->setGeometry(rect());
    m_overlays->setMediaRect(mediaRect());
    m_overlays->show();
    // A new child is placed above its siblings; moving it under the top bar keeps that bar
    // visible.
    m_overlays->stackUnder(m_top);
}

void GroupPlayer::relayout() {
    m_top->setGeometry(0, 0, width(), m_top->preferredHeight());
    const int bh = m_bottom->preferredHeight();
    m_bottom->setGeometry(0, height() - bh, width(), bh);
    if (m_overlays) {
        m_overlays->setGeometry(rect());
        m_overlays->setMediaRect(mediaRect());
    }
}

void GroupPlayer::resizeEvent(QResizeEvent*) {
    relayout();
    if (!m_picture.isNull()) fireAndForget(prepareLayers());
    if (_video) fireAndForget(prepareVideoPicture());
}

QRectF GroupPlayer::mediaRect() const {
    // As long as the media's size is unknown, the whole page stands in for it, so callers get a
    // usable rectangle.
    if (!hasStory()) return rect();
    if (_story().isVideo()) {
        if (!_video || m_frameSize.isEmpty()) return rect();
        return fittedRect(m_frameSize, rect());
    }
    if (m_picture.isNull() || m_pictureFor != _story().id()) return rect();
    return fittedRect(m_picture.size(), rect());
}

QImage GroupPlayer::cover() const {
    return layersReady() ? m_cover : QImage();
}

void GroupPlayer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Black only where no opaque picture is drawn: filling under them would cost a pass over the page.
    QRect opaque;
    // The page counts as covered only if the layers were made for exactly this size; stretched
    // ones are drawn over black.
    if (hasStory() && !m_pictureFailed && m_pictureFor == _story().id() && m_layersFor == m_pictureFor &&
        m_layersSize == size())
        opaque = rect();
    const bool video = hasStory() && _story().isVideo() && _video && !m_videoPicture.isNull();
    const QRect videoTarget = video ? fittedRect(m_frameSize, rect()).toAlignedRect() : QRect();
    // A video picture with an alpha channel could show what lies beneath, so it does not count as
    // opaque and black is filled under it.
    if (video && !m_videoPicture.hasAlphaChannel()) opaque = videoTarget;
    for (const QRect& bare : QRegion(rect()).subtracted(QRegion(opaque)))
        p.fillRect(bare, Qt::black);
    if (!hasStory()) return;
    const StoryItem& story = _story();
    if (story.isVideo()) {
        if (video) {
            // Right after a resize the picture is stretched until the one for the new size is made.
            if (m_videoPicture.size() == videoTarget.size())
                p.drawImage(videoTarget.topLeft(), m_videoPicture);
            else
                p.drawImage(videoTarget, m_videoPicture);
        }
    } else if (m_pictureFor == story.id()) {
        if (m_pictureFailed) {
            paintGlyph(p, rect(), bold(icons::imageBroken), QColor(255, 255, 255, 138), 48);
        } else {
            if (m_layersFor == m_pictureFor) {
                // Right after a resize the page's layers are stretched until the new ones are made.
                if (m_layersSize == size()) {
                    p.drawImage(0, 0, m_cover);
                    p.drawImage(mediaRect().toAlignedRect().topLeft(), m_fitted);
                } else {
                    p.drawImage(rect(), m_cover);
                    p.drawImage(mediaRect(), m_fitted);
                    // Started from painting, so it can be asked for on every frame; the check of
                    // m_layersWanted in prepareLayers keeps this to one piece of work.
                    fireAndForget(prepareLayers());
                }
            }
        }
    }
    if (_loading) {
        const QRectF spin(QPointF(width() / 2.0 - 17, height() / 2.0 - 17), QSizeF(34, 34));
        paintSpinner(p, spin, Qt::white, 3, MediaClock::nowMs());
    }
    if (_burst) {
        const BurstLook look = burstLook(_heart->value());
        if (look.visible) {
            p.save();
            p.setOpacity(look.opacity);
            // The origin moves to the page centre, raised by the lift, before scaling. The emoji's
            // rectangle is symmetric about the origin, so it grows from its middle.
            p.translate(width() / 2.0, height() / 2.0 - look.lift);
            p.scale(look.scale, look.scale);
            QFont font = uiFont(90);
            font.setFamilies({font.family(), QStringLiteral("Noto Color Emoji")});
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawText(QRectF(-90, -70, 180, 140), Qt::AlignCenter, *_burst);
            p.restore();
        }
    }
}

// ------------------------------------------------------------------ gestures

void GroupPlayer::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_pressed = true;
    m_dragMode = false;
    m_holdStarted = false;
    // Global coordinates, because the page itself may move under the pointer during a drag and
    // local ones would move with it.
    m_pressAt = event->globalPosition();
    m_lastAt = m_pressAt;
    m_lastMoveMs = qint64(event->timestamp());
    m_velocity = {};
    m_holdTimer.start();
}

void GroupPlayer::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressed) return;
    const QPointF at = event->globalPosition();
    // The distance is the sum of both axes: a move of 6 and 5 px starts a drag, one of 5 and 5 px
    // does not.
    if (!m_dragMode && (at - m_pressAt).manhattanLength() > 10) {
        m_dragMode = true;
        m_holdTimer.stop();
        if (m_holdStarted) {
            m_holdStarted = false;
            _hold(false);
        }
        // The first reported delta counts from the press point, so the distance used to recognise
        // the drag is not lost.
        m_lastAt = m_pressAt;
    }
    if (!m_dragMode) return;
    const qint64 now = qint64(event->timestamp());
    const QPointF delta = at - m_lastAt;
    const qint64 dt = now - m_lastMoveMs;
    // Pixels per second: 12 px in 16 ms gives 750. Two events with the same timestamp keep the
    // previous velocity instead of dividing by zero.
    m_velocity = dt > 0 ? delta * (1000.0 / double(dt)) : m_velocity;
    m_lastAt = at;
    m_lastMoveMs = now;
    if (m_cb.onDrag) m_cb.onDrag(delta);
}

void GroupPlayer::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressed) return;
    m_pressed = false;
    m_holdTimer.stop();
    // The order of these checks matters: the release after a double click, the end of a drag, the
    // end of a hold and the click that leaves the reply field are each used up before a tap is
    // considered.
    if (m_ignoreRelease) {
        m_ignoreRelease = false;
        return;
    }
    if (m_dragMode) {
        m_dragMode = false;
        // A pause before letting go ends the flick.
        const bool recent = qint64(event->timestamp()) - m_lastMoveMs < 100;
        if (m_cb.onDragEnd) m_cb.onDragEnd(recent ? m_velocity : QPointF());
        return;
    }
    if (m_holdStarted) {
        m_holdStarted = false;
        _hold(false);
        return;
    }
    if (replyField()->hasFocus()) {
        releaseReplyFocus();
        return;
    }
    const QWidget* win = window();
    // The tap position is a share of the window's width, not of this widget's, so _tap compares it
    // with kBackShare at any page size.
    const double x = double(mapTo(win, event->position().toPoint()).x()) / qMax(1, win->width());
    if (_mine()) {
        _tap(x);
    } else {
        // Others' stories wait: this click may be the first half of a double click.
        m_pendingTapX = x;
        m_tapTimer.start(QApplication::doubleClickInterval());
    }
}

void GroupPlayer::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (_mine()) {
        // Qt sends the second press of a quick pair as a double click. On one's own story it
        // counts as an ordinary press, so fast clicking steps on with each click.
        mousePressEvent(event);
        return;
    }
    // The first click of the pair started this timer on its release; stopping it keeps that click
    // from changing the story. The second release is still to come and is swallowed through
    // m_ignoreRelease.
    m_tapTimer.stop();
    m_pressed = true;
    m_ignoreRelease = true;
    if (replyField()->hasFocus()) return;
    fireAndForget(_react(QStringLiteral("❤️")));
}

void GroupPlayer::_tap(double x) {
    if (!hasStory()) return;
    if (x < kBackShare)
        _prev();
    else
        _next();
}

QString storyAgo(const QDateTime& time, const QDateTime& now) {
    const qint64 seconds = time.secsTo(now);
    // A time in the future gives a negative difference and also reads as just now. The units are
    // cut, not rounded: 119 seconds give 1 minute and 7199 give 1 hour. From 604800 seconds on,
    // the date is shown.
    if (seconds < 60) return QStringLiteral("только что");
    if (seconds < 3600) return QString::number(seconds / 60) + QStringLiteral(" мин назад");
    if (seconds < 86400) return QString::number(seconds / 3600) + QStringLiteral(" ч назад");
    if (seconds < 7 * 86400) return QString::number(seconds / 86400) + QStringLiteral(" д назад");
    return time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
}
