// A row whose actions lie under it on both sides: a mouse or touchpad drag sideways reveals them
// (each side's pane takes a fraction of the row), one open row per group, closed by a tap elsewhere
// or by scrolling. A tap on an open row only closes it.
#pragma once

#include "ui/glyph.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class QTimer;
class QVariantAnimation;
class SwipeRow;

struct SwipeAction {
    Glyph icon;
    QString label;
    QRgb from = 0;
    QRgb to = 0;
    std::function<void()> onTap;
};

// The rows that share "one open row at a time".
class SwipeGroup : public QObject {
    Q_OBJECT
public:
    explicit SwipeGroup(QObject* parent = nullptr)
        : QObject(parent) {}
    SwipeRow* openRow() const { return m_open; }
    void closeAll();

private:
    friend class SwipeRow;
    void opened(SwipeRow* row);
    QPointer<SwipeRow> m_open;
};

class SwipeRow : public QWidget {
    Q_OBJECT
public:
    enum class Side { None, Start, End };
    static constexpr int kDragThreshold = 8;
    static constexpr int kSnapMs = 180;

    SwipeRow(SwipeGroup* group, QWidget* parent = nullptr);

    // Takes ownership; it slides over the panes.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    // Start: revealed by dragging towards the end (right); end: by dragging towards the start.
    void setActions(QList<SwipeAction> start, QList<SwipeAction> end, double paneFraction = 0.4);
    const QList<SwipeAction>& startActions() const { return m_start; }
    const QList<SwipeAction>& endActions() const { return m_end; }
    void setSwipeEnabled(bool enabled);
    bool swipeEnabled() const { return m_enabled; }

    double offset() const { return m_offset; }
    Side openSide() const;
    bool isOpen() const { return openSide() != Side::None; }
    void openTo(Side side, bool animated = true);
    void close(bool animated = true);
    double paneWidth() const { return width() * m_fraction; }
    // Where each revealed action sits, in the row's coordinates (empty while closed).
    QList<QRectF> actionRects(Side side) const;
    // Runs an action as its tap would: a selection click, the row closes, then the action.
    void runAction(Side side, int index);

    std::function<void()> onTap;
    // Asked first with the tap's place in the row; true takes the tap (onTap is not run).
    std::function<bool(const QPoint& at)> onTapAt;
    std::function<void()> onLongPress;
    std::function<void(const QPoint& globalPos)> onContextMenu;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setOffset(double offset);
    void animateTo(double target);
    void settle();
    double clampOffset(double offset) const;

    QPointer<SwipeGroup> m_group;
    QWidget* m_content = nullptr;
    QList<SwipeAction> m_start, m_end;
    double m_fraction = 0.4;
    bool m_enabled = true;
    double m_offset = 0;
    QPoint m_pressPos;
    double m_pressOffset = 0;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_moved = false;
    bool m_swallowTap = false;
    bool m_longPressed = false;
    QTimer* m_longPress;
    QTimer* m_wheelSettle;
    QVariantAnimation* m_animation = nullptr;
};
