// Covers: profile covers and shop media, a picture through the media cache or a muted looping video,
// and the placeholder they show while loading or after a failure.
#pragma once

#include "ui/effects.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QMediaPlayer;
class QTimer;
class QVariantAnimation;
class QVideoFrame;
class QVideoSink;

// What covers show while loading, and after a failure the retry line; a tap retries only then.
class CoverPlaceholder : public LiveGradient {
    Q_OBJECT
public:
    CoverPlaceholder(std::function<void()> retry, QWidget* parent = nullptr);

    void setFailed(bool failed);
    bool failed() const { return m_failed; }
    void setSpinner(bool spinner);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void syncSpinner();

    std::function<void()> m_retry;
    bool m_failed = false;
    bool m_spinner = false;
    QTimer* m_spin;
    QElapsedTimer m_spinClock;
};

// Darkens the lower part of a cover so the text over it reads: clear down to 45 % of the height, then
// black at 80 % at the bottom. Clicks pass through to the cover.
class CoverShade : public QWidget {
public:
    explicit CoverShade(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A picture cover fetched through the media cache.
class ImageCover : public QWidget {
    Q_OBJECT
public:
    explicit ImageCover(QString address, QWidget* parent = nullptr);

    const QString& address() const { return m_address; }
    std::optional<QString> localPath() const { return m_localPath; }
    bool failed() const { return m_failed; }
    bool hasPicture() const { return !m_picture.isNull(); }
    QSize pictureSize() const { return m_picture.size(); }
    CoverPlaceholder* placeholder() const { return m_placeholder; }
    // Fetches again (the retry action).
    QCoro::Task<> load();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPicture(const QString& path, bool fade);
    void redecode();
    void refresh();

    QString m_address;
    std::optional<QString> m_localPath;
    bool m_failed = false;
    QPixmap m_picture;
    QPixmap m_previous;
    int m_decodeWidth = 0;
    double m_fade = 1;
    QTimer* m_redecode;
    QVariantAnimation* m_fadeIn = nullptr;
    CoverPlaceholder* m_placeholder;
};

// Whether a looping video must be started again from the beginning.
struct LoopCheck {
    bool motion = true;      // animations on and energy saving off
    bool restarting = false; // a restart is already on its way
    bool initialised = false;
    qint64 durationMs = 0;
    qint64 positionMs = 0;
    bool completed = false; // playback reached the end
    bool playing = false;
    bool buffering = false;
};
bool loopNeedsRestart(const LoopCheck& check);

// A muted looping video cover.
class VideoCover : public QWidget {
    Q_OBJECT
public:
    VideoCover(QString address, std::optional<QString> localPath, QWidget* parent = nullptr);
    ~VideoCover() override;

    bool ready() const { return m_ready; }
    bool failed() const { return m_failed; }
    QMediaPlayer* player() const { return m_player; }
    // The player has handed over a picture.
    bool hasFrame() const;
    CoverPlaceholder* placeholder() const { return m_placeholder; }
    // Makes a new player (the retry action).
    QCoro::Task<> init();
    // Runs on every change of the player: starts it over when it stopped at its end.
    void loopGuard();
    // How long initialising a player may take.
    static inline int initTimeoutMs = 20000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void dropPlayer();
    void refresh();
    void watchWindow();
    void onFrame(const QVideoFrame& frame);

    QString m_address;
    std::optional<QString> m_localPath;
    QMediaPlayer* m_player = nullptr;
    QVideoSink* m_sink = nullptr;
    bool m_ready = false;
    bool m_failed = false;
    bool m_restarting = false;
    bool m_initialised = false;
    int m_generation = 0;
    QImage m_frame;          // the last picture painted
    bool m_newFrame = false; // the sink holds a newer one, converted at the next paint
    CoverPlaceholder* m_placeholder;
    QPointer<QWidget> m_window;
};

// A cover by address ("video" kind: a muted looping video; anything else: a picture), or the local
// file the user has just picked.
class CoverView : public QWidget {
    Q_OBJECT
public:
    CoverView(QString address, QString kind, std::optional<QString> localPath = std::nullopt,
              QWidget* parent = nullptr);

    // A change of what is shown makes a new inner view (and a new player for videos).
    void setSource(QString address, QString kind, std::optional<QString> localPath = std::nullopt);
    QWidget* content() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_key;
    QWidget* m_content = nullptr;
};
