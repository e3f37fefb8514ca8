// The full-screen story viewer: one author per page, pages turning like the faces of a cube, a drag
// down to close. Opened over the current page, which shows through while the viewer is dragged.
#pragma once

#include "stories/story_item.h"

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>

class GroupPlayer;
class Navigator;

class StoryViewerScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOpenMs = 320;
    static constexpr int kCloseMs = 240;
    static constexpr int kTurnMs = 380;
    static constexpr double kCloseDrag = 130;
    static constexpr double kCloseSpeed = 800;

    StoryViewerScreen(QList<StoryGroup> groups, int initialIndex, std::optional<int> startAt,
                      QPixmap below = {}, QWidget* parent = nullptr);
    ~StoryViewerScreen() override;

    const QList<StoryGroup>& groups() const { return _groups; }
    int initialIndex() const { return m_initialIndex; }
    int page() const { return _page; }
    double drag() const { return _drag; }
    bool closing() const { return _closing; }
    bool turning() const { return m_turn != nullptr; }
    // The player of the current page.
    GroupPlayer* player() const;

    void _nextGroup();
    void _prevGroup();
    void _close();
    void _removeGroup(const StoryList& group);
    // Jumps a running page turn to its end (tests, and a new turn asked for during one).
    void finishTurn();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    GroupPlayer* makePlayer(int index, bool active = false);
    void turnTo(int target);
    void onDrag(QPointF delta);
    void onDragEnd(QPointF velocity);
    void setDrag(double drag);
    void placeContent();
    void paintFrame(QPainter& p);
    void runAppear(bool opening);
    // New page snapshots: frames made from the old ones are dropped.
    void setShots(QImage from, QImage to);
    // Asks for the turn's frame at the current position; it is made aside and shown when done.
    void requestFrame();
    QCoro::Task<> makeFrames();

    QList<StoryGroup> _groups;
    int m_initialIndex;
    std::optional<int> m_startAt;
    bool m_startAtUsed = false;
    int _page;
    double _drag = 0;
    bool _closing = false;
    QPixmap m_below;

    QPointer<GroupPlayer> m_current;
    QPointer<GroupPlayer> m_target;
    int m_targetIndex = -1;
    // Horizontal position of the page view: _page plus a fraction while a turn runs.
    double m_position = 0;
    QPointer<QVariantAnimation> m_turn;
    enum class DragAxis { None, Vertical, Horizontal } m_axis = DragAxis::None;
    double m_swipe = 0;

    QWidget* m_layer; // draws turns and the opening and closing movement
    // The latest turn frame made aside from the snapshots of serial m_frameShots.
    QImage m_frame;
    quint64 m_frameShots = 0;
    QImage m_fromShot;
    QImage m_toShot;
    quint64 m_shots = 0;
    bool m_framing = false;
    double m_appear = 1;
    QPointer<QVariantAnimation> m_appearAnim;
};
