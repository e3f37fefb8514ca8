// Stand-ins for the voice and round note players until the media subsystem lands: the now-playing slot,
// the open chat's queue source and stop requests, without any playback yet.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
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

class VoiceHub : public QObject {
    Q_OBJECT
public:
    using QueueSource = std::function<QList<VoiceItem>()>;

    static VoiceHub& instance();

    const std::optional<VoiceItem>& now() const { return m_now; }
    void stop();
    int stopCount() const { return m_stops; }

    // The open chat's playable notes; the owner lets a closing chat clear only its own source.
    void setQueueSource(QObject* owner, QueueSource source);
    void clearQueueSource(QObject* owner);
    bool hasQueueSource() const { return bool(m_queueSource); }
    QList<VoiceItem> queue() const { return m_queueSource ? m_queueSource() : QList<VoiceItem>{}; }

    // Tests: pretend a note plays.
    void setNowForTests(std::optional<VoiceItem> item) { m_now = std::move(item); }

Q_SIGNALS:
    void changed();

private:
    VoiceHub() = default;
    std::optional<VoiceItem> m_now;
    QueueSource m_queueSource;
    QPointer<QObject> m_queueOwner;
    int m_stops = 0;
};

class RoundHub {
public:
    static RoundHub& instance();
    void stop() { ++m_stops; }
    int stopCount() const { return m_stops; }

private:
    RoundHub() = default;
    int m_stops = 0;
};
