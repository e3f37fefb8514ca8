// The full-screen story editor: the picked photo or video, its overlays, music, caption and choices.
#pragma once

#include <QCoroTask>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class AudioPlayer;
class StoryVideo;
class StoryOverlayView;
class ComposeTool;
class ComposeChip;
class MusicChip;
class PublishButton;
class CaptionField;
class DeleteTarget;
class ComposeTopBar;
class ComposeBottomPanel;
class QVariantAnimation;
class QTouchEvent;

// Pushes the compose screen for the local file `path` ("image" or "video" in `kind`) on `context`'s
// navigator as a full-screen page; completes once the screen has closed.
QCoro::Task<> runStoryCompose(QWidget* context, QString path, QString kind);

struct GeoPosition {
    double lat = 0;
    double lon = 0;
};

// What the composer asks of the machine and of other sheets. The desktop has no location service we
// reach, so the default position is none; tests put their own pieces in.
struct ComposeServices {
    std::function<StoryVideo*(const QUrl& source, QObject* parent)> makeVideo;
    std::function<AudioPlayer*(QObject* parent)> makePlayer;
    std::function<QCoro::Task<std::optional<GeoPosition>>()> position;
    std::function<QCoro::Task<std::optional<QJsonObject>>(QWidget* context)> searchMusic;

    static ComposeServices& current();
    // Back to the machine's own pieces.
    static void reset();
};

class StoryComposeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCaptionMax = 500;
    static constexpr qint64 kMusicMaxBytes = 25LL * 1024 * 1024;
    static constexpr double kMinScale = 0.35;
    static constexpr double kMaxScale = 4.0;
    static constexpr double kMaxWidthShare = 0.86;
    static constexpr int kChromeMs = 200;
    static constexpr int kWheelGestureMs = 250;

    StoryComposeScreen(QString path, QString kind, QWidget* parent = nullptr);
    ~StoryComposeScreen() override;

    bool _isVideo() const { return m_kind == QLatin1String("video"); }
    QString path() const { return m_path; }
    QString kind() const { return m_kind; }

    // ---- state a person sees ----
    const QList<QJsonObject>& overlays() const { return _overlays; }
    QList<StoryOverlayView*> overlayViews() const { return m_views; }
    QString audience() const { return _audience; }
    bool pinned() const { return _pinned; }
    int hours() const { return _hours; }
    bool busy() const { return _busy; }
    QString status() const { return _status; }
    std::optional<int> dragging() const { return _dragging; }
    bool overTrash() const { return _overTrash; }
    std::optional<QString> musicPath() const { return _musicPath; }
    std::optional<QString> musicUrl() const { return _musicUrl; }
    std::optional<QString> musicTitle() const { return _musicTitle; }
    AudioPlayer* player() const;
    StoryVideo* video() const;
    QString captionText() const;
    QRectF mediaRect() const;
    // Where the delete target's centre stands.
    QPointF trashCentre() const;

    // ---- controls, for tests and pictures ----
    ComposeTool* tool(const QString& label) const;
    ComposeChip* chip(const QString& label) const;
    ComposeChip* audienceChip() const;
    MusicChip* musicChip() const { return m_musicChip; }
    PublishButton* publishButton() const { return m_publish; }
    CaptionField* captionField() const { return m_caption; }
    DeleteTarget* deleteTarget() const { return m_trash; }
    QWidget* closeButton() const;
    ComposeTopBar* topBar() const { return m_top; }
    QWidget* bottomPanel() const;
    QWidget* toolColumn() const { return m_tools; }

    // ---- operations ----
    QCoro::Task<> _editText(std::optional<int> index = std::nullopt);
    QCoro::Task<> _stickers();
    QCoro::Task<> _publish();
    QCoro::Task<> _pickMusic();
    QCoro::Task<> _pickMusicFile();
    QCoro::Task<> _searchMusic();
    void _removeMusic();
    QCoro::Task<> _addWeather();
    void close();
    // Adds an overlay record on top of the others.
    void appendOverlay(QJsonObject record);

    // ---- the gesture, one path for the mouse, the wheel and two fingers ----
    void scaleStart(int index);
    // focal in this widget's coordinates; delta since the last update; scale and rotation since the start.
    void scaleUpdate(QPointF focal, QPointF delta, double scale, double rotation, int pointers);
    void scaleEnd();
    void tapOverlay(int index);
    // The topmost overlay under a point, or none.
    std::optional<int> overlayAt(QPointF point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildView();
    QCoro::Task<> _initVideo();
    void loadPicture();
    void relayout();
    void rebuildOverlays();
    void rebuildOverlay(int index);
    void placeViews();
    void refreshChrome();
    void setChromeHidden(bool hidden);
    void setAudience(const QString& audience);
    void tapHours(int hours);
    void setStatus(const QString& status);
    void setBusy(bool busy);
    void setMusic(AudioPlayer* player, std::optional<QString> path, std::optional<QString> url,
                  QString title);
    void releasePlayer();
    void setVideoVolume(double volume);
    void endWheelGesture();
    bool touchGesture(QTouchEvent* event);

    QString m_path;
    QString m_kind;
    bool m_premium = false;

    // ---- the story being made ----
    QPointer<StoryVideo> _video;
    QString _audience = QStringLiteral("all");
    bool _pinned = false;
    int _hours = 24;
    bool _busy = false;
    QString _status;
    QList<QJsonObject> _overlays;
    std::optional<int> _dragging;
    bool _overTrash = false;
    double _baseScale = 1.0;
    double _baseRot = 0.0;
    std::optional<QString> _musicPath, _musicUrl, _musicTitle;
    QPointer<AudioPlayer> _player;

    // ---- the media ----
    QImage m_picture;
    QImage m_fitted;
    QImage m_frameScaled;
    qint64 m_frameKey = 0;
    QSize m_frameSize;

    // ---- views ----
    QList<StoryOverlayView*> m_views;
    ComposeTopBar* m_top = nullptr;
    QWidget* m_tools = nullptr;
    QList<ComposeTool*> m_toolButtons;
    MusicChip* m_musicChip = nullptr;
    ComposeBottomPanel* m_bottom = nullptr;
    CaptionField* m_caption = nullptr;
    PublishButton* m_publish = nullptr;
    DeleteTarget* m_trash = nullptr;
    QVariantAnimation* m_chrome = nullptr; // 0 shown .. 1 hidden while dragging
    QTimer* m_spinTimer = nullptr;

    // ---- pointer state ----
    std::optional<int> m_pressIndex;
    QPointF m_pressAt;
    QPointF m_lastAt;
    bool m_mouseGesture = false;
    QTimer* m_wheelEnd = nullptr;
    double m_wheelScale = 1;
    double m_wheelRot = 0;
    bool m_touchGesture = false;
    QPointF m_touchStartVector;
    QPointF m_touchLastFocal;
};
