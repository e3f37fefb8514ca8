// The small forms of a call: the draggable mini window shown while the user works elsewhere in the
// client, and the picture-in-picture view while the host window is in picture-in-picture.
#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

class Avatar;
class CallManager;
class QVariantAnimation;
class Smoothed;
class VideoRenderer;

class MiniCall : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kVideoBox{112, 168};
    static constexpr QSize kAvatarBox{82, 104};
    static constexpr int kShadowMargin = 20;

    explicit MiniCall(CallManager& engine, QWidget* parent = nullptr);

    // The status line: "Вызов…", "…", "Связь…" or the talk time.
    static QString miniStatus(const CallManager& engine);
    // Where the user left the window, for every mini window of the process; none: the default place.
    static std::optional<QPointF>& rememberedOffset();

    bool videoMode() const;
    QSize boxSize() const;
    // The box as drawn now and where it is heading (clamped into the window).
    QRect boxRect() const;
    QPoint shownPlace() const;
    bool dragging() const { return m_dragging; }
    QString statusShown() const;

Q_SIGNALS:
    void boxMoved();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void place(bool animate);
    QPointF defaultOffset() const;
    void onDragMoved(QPointF delta);
    void onDragEnded();

    CallManager& m_engine;
    QWidget* m_box;
    Smoothed* m_glow;
    Avatar* m_avatar;
    QWidget* m_micBadge;
    QVariantAnimation* m_move;
    bool m_dragging = false;
    bool m_pressed = false;
    QPointF m_pressAt;
    QPointF m_lastAt;
    QPointer<VideoRenderer> m_watched;
};

class PipView : public QWidget {
    Q_OBJECT
public:
    explicit PipView(CallManager& engine, QWidget* parent = nullptr);
    // What fills the window: "remote", "own" or "avatar".
    QString shows() const;
    Avatar* avatar() const { return m_avatar; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    CallManager& m_engine;
    Avatar* m_avatar;
    QMetaObject::Connection m_frames;
    QPointer<VideoRenderer> m_watched;
};
