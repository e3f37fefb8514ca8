// The one place that knows which round note has its sound on (at most one) and how many play muted by
// themselves (at most three start); the chat screen, calls and the round recorder silence them all.
#pragma once

#include <QObject>
#include <QString>
#include <optional>

class RoundHub : public QObject {
    Q_OBJECT
public:
    static constexpr int kAutoplayLimit = 3;

    static RoundHub& instance();

    const std::optional<QString>& playing() const { return m_playing; }
    void setPlaying(std::optional<QString> id);
    // Every note with sound silences itself.
    void stop();
    int stopCount() const { return m_stops; }

    int autoplayCount() const { return m_autoplay; }
    // A note that starts by itself takes a place; false when all are taken.
    bool takeAutoplay();
    void releaseAutoplay();

    void resetForTests();

Q_SIGNALS:
    void playingChanged();
    void autoplayChanged();

private:
    RoundHub() = default;
    std::optional<QString> m_playing;
    int m_autoplay = 0;
    int m_stops = 0;
};
