/*
 * Plays one voice note at a time and keeps a record of it that stays right between the player's
 * reports. Outside resetForTests(), m_now changes through publish(), which swaps the whole record
 * and emits changed(). play() suspends several times; m_playToken tells it after a wait whether a
 * later play or stop has taken over, and m_starting mutes the player's signals while it still
 * holds the previous note. Sound is sought through cached(), _fetch() and _download(), which end
 * in a file in the cache folder. When a note ends, _next() walks the queue and calls play() again.
 */
#include "media/voice_hub.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/errors.h"
#include "core/io/local_files_io.h"
#include "core/process_wide.h"
#include "media/gst_audio_player.h"
#include "media/media_clock.h"

#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

#include <cmath>
#include <memory>

// ---------------------------------------------------------------- the record

qint64 VoiceNow::livePos() const {
    // A paused or still loading note stands still, so only a sounding one is moved on by the
    // clock.
    if (!playing || loading) return posMs;
    const qint64 elapsed = std::max<qint64>(0, MediaClock::nowMs() - start);
    // With posMs 4000, 1000 ms elapsed and speed 1.5 this gives 5500; a durMs of 5200 then caps it
    // at 5200. An unknown duration (0) sets no cap.
    const qint64 pos = posMs + std::llround(double(elapsed) * AppState::instance().voiceSpeed());
    return durMs > 0 ? std::min(pos, durMs) : pos;
}

double VoiceNow::fraction() const {
    if (durMs <= 0) return 0;
    return std::clamp(double(livePos()) / double(durMs), 0.0, 1.0);
}

VoiceNow VoiceNow::copy(const Change& change) const {
    VoiceNow next = *this;
    next.playing = change.playing.value_or(playing);
    next.loading = change.loading.value_or(loading);
    // livePos() reads this record, not next, so a change to paused still counts the time played up
    // to now. The position and the new start below belong together: keeping the old start would
    // count the elapsed time twice.
    next.posMs = change.posMs ? *change.posMs : livePos();
    next.durMs = change.durMs.value_or(durMs);
    next.start = MediaClock::nowMs();
    return next;
}

// ---------------------------------------------------------------- the hub

VoiceHub& VoiceHub::instance() {
    static const auto hub = processwide::keep(new VoiceHub);
    return *hub;
}

// Makes the player on first use and ties its signals to the record. m_player is a QPointer, so a
// destroyed player reads as null and the next call makes and connects a new one.
AudioPlayer* VoiceHub::player() {
    if (m_player) return m_player;
    m_player = m_factory ? m_factory(this) : new GstAudioPlayer(this);
    connect(m_player, &AudioPlayer::positionChanged, this, [this](qint64 ms) {
        // The first position report is what ends loading for a note that plays; the Playing state
        // below leaves the flag alone.
        if (m_now && !m_starting) update({.loading = false, .posMs = ms});
    });
    connect(m_player, &AudioPlayer::durationChanged, this, [this](qint64 ms) {
        // Zero or negative durations are dropped, so the length the item came with stays until the
        // player knows better.
        if (m_now && ms > 0) update({.durMs = ms});
    });
    connect(m_player, &AudioPlayer::stateChanged, this, [this](AudioPlayer::State state) {
        // During a start the player is being stopped for the previous note; following that would
        // mark the new record as no longer loading.
        if (!m_now || m_starting) return;
        if (state == AudioPlayer::State::Playing)
            update({.playing = true});
        else
            update({.playing = false, .loading = false});
    });
    connect(m_player, &AudioPlayer::ended, this, &VoiceHub::_next);
    return m_player;
}

void VoiceHub::publish(std::optional<VoiceNow> value) {
    // Replaced before the signal, so that listeners calling now() read the new value.
    m_now = std::move(value);
    Q_EMIT changed();
}

void VoiceHub::update(const VoiceNow::Change& change) {
    if (m_now) publish(m_now->copy(change));
}

// The item is taken by value because the caller's may be gone when the coroutine resumes. A second
// call while this one waits raises the token, and this one then returns without touching the
// record or m_starting, which belong to the newer call.
QCoro::Task<> VoiceHub::play(VoiceItem item, double startFrac) {
    AudioPlayer* p = player();
    const int token = ++m_playToken;
    QPointer<AudioPlayer> guard(p);
    m_starting = true;
    // Played as soon as it starts; marked first so that views rebuilding on the record see it.
    AppState::instance().markVoicePlayed(item.id);
    publish(VoiceNow{item, false, true, 0, item.ms, MediaClock::nowMs()});
    try {
        co_await p->stop();
        std::optional<QString> path;
        // A local path whose file has vanished falls through to the cache, and a failed download
        // to streaming from the address.
        if (item.localPath && localExists(*item.localPath))
            path = item.localPath;
        else
            path = co_await cached(item.url);
        if (token != m_playToken || !guard) co_return;
        if (path && localExists(*path))
            p->setSource(localAudio(*path));
        else
            p->setSource(QUrl(item.url));
        // Lowered only once the new source is set: from here on the player's signals speak of this
        // note.
        m_starting = false;
        co_await p->play();
        if (token != m_playToken || !guard) co_return;
        // The player said it plays before this record could follow it.
        if (p->state() == AudioPlayer::State::Playing && m_now && !m_now->playing) update({.playing = true});
        _prefetchAfter(item);
        // The speed is read here, not at the top, so one chosen while the note was being prepared
        // still counts. setSpeed() does not pass it on while the record is not yet playing.
        p->setRate(AppState::instance().voiceSpeed());
        // Fractions up to 0.01 count as the beginning and need no seek. For a note of 20000 ms,
        // 0.25 seeks to 5000.
        if (startFrac > 0.01 && item.ms > 0) p->seek(std::llround(double(item.ms) * startFrac));
    } catch (const QuorvaneError&) {
        // A later play or stop owns `now` by now; only this note's failure clears it.
        if (token == m_playToken) {
            m_starting = false;
            publish(std::nullopt);
        }
    }
}

void VoiceHub::toggle(const VoiceItem& item) {
    if (!m_now || m_now->item.id != item.id) {
        fireAndForget([this, item] { return play(item, 0); });
        return;
    }
    // Still being prepared: the player holds the previous note, nothing to pause or resume yet.
    if (m_starting) return;
    AudioPlayer* p = player();
    if (m_now->playing) {
        p->pause();
        return;
    }
    // The record is not changed here; it follows through stateChanged. The speed is set again
    // because setSpeed() skips a paused player.
    p->resume();
    p->setRate(AppState::instance().voiceSpeed());
}

void VoiceHub::seekFrac(double fraction) {
    if (!m_now) return;
    // Falls back to the item's own length when the record has none; with neither, a fraction has
    // no meaning and the call does nothing.
    const qint64 d = m_now->durMs >= 1 ? m_now->durMs : m_now->item.ms;
    if (d <= 0) return;
    const qint64 p = std::llround(double(d) * std::clamp(fraction, 0.0, 1.0));
    // The record moves at once, without waiting for a report. The player is left alone during a
    // start, when it may still hold the previous note.
    update({.posMs = p});
    if (m_player && !m_starting) m_player->seek(p);
}

void VoiceHub::setSpeed(double speed) {
    AppState::instance().setVoiceSpeed(speed);
    if (!m_now) return;
    update({});
    if (m_now->playing && m_player) m_player->setRate(speed);
}

void VoiceHub::stop() {
    // Makes a play() that is still waiting give up at its next check. As it then returns early,
    // m_starting has to be lowered here.
    ++m_playToken;
    m_starting = false;
    // Cleared before the player stops, so the state change that follows finds no record and is
    // ignored.
    publish(std::nullopt);
    if (!m_player) return;
    QPointer<AudioPlayer> p(m_player);
    fireAndForget([p]() -> QCoro::Task<> {
        if (p) co_await p->stop();
    });
}

// Runs when a note has sounded to its end. The record is copied first, since publishing none wipes
// it and the id is needed to find the place in the queue. With A finished, B mine and C unplayed,
// C starts; a finished note no longer in the queue ends the run.
void VoiceHub::_next() {
    const std::optional<VoiceNow> finished = m_now;
    publish(std::nullopt);
    if (!finished) return;
    const QList<VoiceItem> items = queue();
    qsizetype at = -1;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).id == finished->item.id) {
            at = i;
            break;
        }
    }
    if (at < 0) return;
    for (qsizetype i = at + 1; i < items.size(); ++i) {
        const VoiceItem& candidate = items.at(i);
        if (candidate.mine) continue;
        // Only the first note from someone else counts: played already means the run ends here.
        if (!AppState::instance().isVoicePlayed(candidate.id))
            fireAndForget([this, candidate] { return play(candidate, 0); });
        return;
    }
}

void VoiceHub::_prefetchAfter(const VoiceItem& item) {
    const QList<VoiceItem> items = queue();
    qsizetype at = -1;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).id == item.id) {
            at = i;
            break;
        }
    }
    if (at < 0) return;
    // Looks at two places, not two downloads: with the note at 3 it checks 4 and 5, and one that
    // has a local path uses up its place. The results are dropped here, as _fetch() remembers them
    // for play().
    for (qsizetype i = at + 1; i <= at + 2 && i < items.size(); ++i) {
        if (items.at(i).localPath) continue;
        const QString url = items.at(i).url;
        fireAndForget([this, url]() -> QCoro::Task<> { co_await cached(url); });
    }
}

// ---------------------------------------------------------------- speed

double VoiceHub::nextSpeed(double speed) {
    // The bounds lie halfway between the steps, so no exact comparison is needed: 1.2 goes to 1.5,
    // 1.3 to 2, and 1.75 or more back to 1.
    if (speed < 1.25) return 1.5;
    if (speed < 1.75) return 2;
    return 1;
}

QString VoiceHub::_speedLabel(double speed) {
    // 1.5 has an exact binary form, so equality holds. Other speeds are rounded to whole numbers:
    // 2 gives "2×", 1.25 gives "1×".
    if (speed == 1.5) return QStringLiteral("1.5×");
    return QString::number(std::llround(speed)) + QStringLiteral("×");
}

// ---------------------------------------------------------------- queue

void VoiceHub::setQueueSource(QObject* owner, QueueSource source) {
    m_queueOwner = owner;
    m_queueSource = std::move(source);
}

void VoiceHub::clearQueueSource(QObject* owner) {
    // When the next chat has already set its source, the closing one is no longer the owner and
    // must not remove it.
    if (m_queueOwner != owner) return;
    m_queueOwner = nullptr;
    m_queueSource = nullptr;
}

// ---------------------------------------------------------------- the cache

QString VoiceHub::cacheFileName(const QString& url) {
    QString extension = QStringLiteral(".m4a");
    const qsizetype dot = url.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = url.lastIndexOf(QLatin1Char('/'));
    // The dot must come after the last slash, so one in the host or a folder does not count, and
    // no slash can enter the file name. The length includes the dot: ".opus" has 5 characters and
    // is kept, while ".m4a?x=1" has 8 and gives way to ".m4a".
    if (dot >= 0 && dot > slash && url.size() - dot <= 6) extension = url.mid(dot);
    // A cryptographic hash: two addresses sharing a name would play each other's sound.
    const QByteArray digest = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(digest.left(32)) + extension;
}

QString VoiceHub::cacheFolder() const {
    const QString folder =
        m_folderOverride.isEmpty() ? privateTempDir() + QStringLiteral("/voice_cache") : m_folderOverride;
    if (!QDir().mkpath(folder)) throw FormatError(QStringLiteral("voice cache folder cannot be made"));
    // Owner-only access, set on each call, so a folder that already existed gets it too.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

QCoro::Task<std::optional<QString>> VoiceHub::cached(QString url) {
    std::optional<QString> path = co_await _fetch(url);
    if (path && !localExists(*path)) {
        // Removed by the user or the system meanwhile: fetch it again.
        m_fetched.remove(url);
        path = co_await _fetch(url);
    }
    co_return path;
}

QCoro::Task<std::optional<QString>> VoiceHub::_fetch(QString url) {
    if (const auto done = m_fetched.constFind(url); done != m_fetched.constEnd()) co_return *done;
    // The reference must outlive the wait below; std::map keeps it valid while other addresses are
    // added, which a QHash would not.
    SingleFlight<std::optional<QString>>& flight = m_fetching[url];
    std::function<QCoro::Task<std::optional<QString>>()> start = [this, url] { return _download(url); };
    const std::optional<QString> path = co_await flight.run(start);
    // Looked up anew because another waiter may have erased the entry meanwhile, and kept while a
    // download is pending.
    if (const auto it = m_fetching.find(url); it != m_fetching.end() && !it->second.pending())
        m_fetching.erase(it);
    // Failures are not remembered, so the next call tries the address again.
    if (path) m_fetched.insert(url, *path);
    co_return path;
}

namespace {
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};
} // namespace

QCoro::Task<std::optional<QString>> VoiceHub::_download(QString url) {
    QString target;
    try {
        target = cacheFolder() + QLatin1Char('/') + cacheFileName(url);
    } catch (const QuorvaneError&) {
        co_return std::nullopt;
    }
    // Only complete bodies are ever renamed to this name.
    const QFileInfo existing(target);
    if (existing.isFile() && existing.size() > 0) co_return target;

    const QUrl address(url);
    const QString scheme = address.scheme();
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return std::nullopt;
    // Freed through the event loop, because this coroutine is resumed by the reply's own finish
    // and must not delete it on the spot.
    std::unique_ptr<QNetworkReply, DeleteLater> reply(Api::network().get(QNetworkRequest(address)));
    QPointer<QNetworkReply> guard(reply.get());
    bool timedOut = false;
    QObject scope;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &scope, [&timedOut, guard] {
        timedOut = true;
        // Aborting finishes the reply, which resumes this frame: never from inside the handler.
        QTimer::singleShot(0, guard, [guard] {
            if (guard && !guard->isFinished()) guard->abort();
        });
    });
    limit.start(m_fetchLimitMs);
    co_await reply.get();
    limit.stop();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // timedOut counts by itself: a reply that finishes between the timeout and the queued abort is
    // still refused. So is any status but 200, such as a partial 206.
    if (timedOut || reply->error() != QNetworkReply::NoError || status != 200) co_return std::nullopt;
    const QByteArray body = reply->readAll();
    if (body.isEmpty()) co_return std::nullopt;
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid() && announced.toLongLong() != body.size()) co_return std::nullopt;

    // Written beside the final name and renamed once complete: a crash or a full disk leaves no
    // truncated note that would be trusted next time.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit())
        co_return std::nullopt;
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    co_return target;
}

// ---------------------------------------------------------------- tests

void VoiceHub::resetForTests() {
    // Raised, not zeroed: a play() still suspended holds an older number and must not match a
    // later one.
    ++m_playToken;
    m_starting = false;
    m_now.reset();
    if (m_player) {
        // Disconnected first, so that nothing the player emits while being destroyed reaches the
        // hub.
        m_player->disconnect(this);
        delete m_player.data();
    }
    m_player = nullptr;
    m_factory = nullptr;
    m_fetched.clear();
    // A download still running keeps its entry: its waiters are parked inside it.
    std::erase_if(m_fetching, [](const auto& entry) { return !entry.second.pending(); });
    m_queueSource = nullptr;
    m_queueOwner = nullptr;
    m_folderOverride.clear();
    m_fetchLimitMs = kFetchLimitMs;
    Q_EMIT changed();
}
