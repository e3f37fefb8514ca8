// The full-screen video player: plays the local file when it is still there, else the address.
#pragma once

#include <QPointF>
#include <QWidget>
#include <optional>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QSlider;
class QTimer;
class QVideoWidget;

class VideoScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHideAfterMs = 3000;
    static constexpr double kFlingPxPerSecond = 600;

    VideoScreen(QString address, std::optional<QString> localPath, QWidget* parent = nullptr);
    // Screens made afterwards hide their controls scale times as late (1: real time).
    static void setTimeScaleForTests(double scale);
    ~VideoScreen() override;

    // "00:59", "12:05", "1:02:05": cut to whole seconds.
    static QString fmt(qint64 ms);
    // The slider's end for a duration: at least 1 ms.
    static qint64 sliderMaximum(qint64 durationMs) { return qMax<qint64>(1, durationMs); }

    QMediaPlayer* player() const { return m_player; }
    bool failed() const { return m_failed; }
    bool initialised() const { return m_initialised; }
    bool controlsShown() const { return m_controlsShown; }
    bool playing() const;
    QSlider* slider() const { return m_slider; }
    QWidget* playDisc() const { return m_disc; }
    QWidget* openElsewhereButton() const { return m_openElsewhere; }
    QString positionText() const;
    QString durationText() const;

    // The play disc: pause, or play (from the start when the video has ended).
    void toggle();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void buildControls();
    void init();
    void fail();
    void onLoaded();
    void tick();
    void scheduleHide();
    void setControlsShown(bool shown);
    void applyOpacities();
    void close();

    QString m_address;
    std::optional<QString> m_localPath;
    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_audio = nullptr;
    QVideoWidget* m_video = nullptr;
    bool m_failed = false;
    bool m_initialised = false;
    bool m_controlsShown = true;
    QTimer* m_hideTimer;
    QWidget* m_close = nullptr;
    QWidget* m_disc = nullptr;
    QWidget* m_bar = nullptr;
    QLabel* m_position = nullptr;
    QLabel* m_duration = nullptr;
    QSlider* m_slider = nullptr;
    QWidget* m_failedView = nullptr;
    QWidget* m_openElsewhere = nullptr;
    QPointF m_pressAt;
    // The press's time on the input events' clock: a fling's speed is the events' own, however late
    // they are handled. None between presses.
    std::optional<quint64> m_pressMs;
};

// Pushes the video screen over the context's navigator.
void openVideo(QWidget* context, const QString& address, std::optional<QString> localPath = std::nullopt);
