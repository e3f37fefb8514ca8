// The one player of voice notes in the process: what plays is published as `now`, which the bubbles,
// the now-playing bar and the round notes follow. It marks notes played, finds their sound (the own
// recording, a downloaded copy or the address itself), prefetches the next two notes of the open chat,
// applies the chosen speed and moves on to the next unplayed note from someone else.
#pragma once

#include "core/async.h"
#include "media/audio_player.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <optional>

struct VoiceItem {
    QString id;
    QString chatId;
    QString url;
    std::optional<QString> localPath;
    QString sender;
    qint64 ms = 0;
    bool mine = false;
};

// What plays; every change is a new value.
struct VoiceNow {
    VoiceItem item;
    bool playing = false;
    bool loading = true;
    qint64 posMs = 0;
    qint64 durMs = 0;
    qint64 start = 0; // MediaClock time the record was made

    // The position now: the last report moved on by the time since at the chosen speed.
    qint64 livePos() const;
    double fraction() const;

    struct Change {
        std::optional<bool> playing;
        std::optional<bool> loading;
        std::optional<qint64> posMs; // none: livePos()
        std::optional<qint64> durMs;
    };
    VoiceNow copy(const Change& change) const;
};

class VoiceHub : public QObject {
    Q_OBJECT
public:
    using QueueSource = std::function<QList<VoiceItem>()>;
    using PlayerFactory = std::function<AudioPlayer*(QObject* parent)>;

    static constexpr int kFetchLimitMs = 25'000;

    static VoiceHub& instance();

    const std::optional<VoiceNow>& now() const { return m_now; }
    bool isCurrent(const QString& id) const { return m_now && m_now->item.id == id; }

    // Starts the note from its beginning or from startFrac of its length; completes once it sounds (or
    // failed, which clears `now`).
    QCoro::Task<> play(VoiceItem item, double startFrac = 0);
    // The play/pause button of a bubble and of the bar.
    void toggle(const VoiceItem& item);
    void seekFrac(double fraction);
    void setSpeed(double speed);
    void stop();

    // A local copy of the address, downloaded when needed; nothing when it cannot be had.
    QCoro::Task<std::optional<QString>> cached(QString url);

    // The speed chip: 1 → 1.5 → 2 → 1; a stored speed off those steps joins at the next one.
    static double nextSpeed(double speed);
    static QString _speedLabel(double speed);
    // "<hash of the address><extension>", the extension taken from the address when short, else ".m4a".
    static QString cacheFileName(const QString& url);

    // The open chat's playable notes; the owner lets a closing chat clear only its own source.
    void setQueueSource(QObject* owner, QueueSource source);
    void clearQueueSource(QObject* owner);
    bool hasQueueSource() const { return bool(m_queueSource); }
    QList<VoiceItem> queue() const { return m_queueSource ? m_queueSource() : QList<VoiceItem>{}; }

    // The player, made on first use (never at start-up: the first media object probes the devices).
    AudioPlayer* player();
    bool hasPlayer() const { return m_player != nullptr; }

    // Tests: the player to make, the cache folder, the download limit; reset forgets the player, the
    // downloads, the queue and what plays.
    void setPlayerFactoryForTests(PlayerFactory factory) { m_factory = std::move(factory); }
    void setCacheFolderForTests(const QString& folder) { m_folderOverride = folder; }
    void setFetchLimitForTests(int ms) { m_fetchLimitMs = ms; }
    void resetForTests();

Q_SIGNALS:
    // `now` was replaced (by a new record or none).
    void changed();

private:
    VoiceHub() = default;

    void publish(std::optional<VoiceNow> value);
    void update(const VoiceNow::Change& change);
    void _next();
    void _prefetchAfter(const VoiceItem& item);
    QCoro::Task<std::optional<QString>> _fetch(QString url);
    QCoro::Task<std::optional<QString>> _download(QString url);
    QString cacheFolder() const;

    std::optional<VoiceNow> m_now;
    QPointer<AudioPlayer> m_player;
    PlayerFactory m_factory;
    int m_playToken = 0;
    // The player is being prepared for the current record: its stop and old source are not this note's.
    bool m_starting = false;
    QHash<QString, QString> m_fetched;                                  // address -> complete file
    std::map<QString, SingleFlight<std::optional<QString>>> m_fetching; // address -> running download
    QueueSource m_queueSource;
    QPointer<QObject> m_queueOwner;
    QString m_folderOverride;
    int m_fetchLimitMs = kFetchLimitMs;
};

// The round notes live beside the voice notes: their hub is in round_hub.h.
#include "media/round_hub.h"
