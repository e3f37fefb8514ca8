// The floating bottom bar of the narrow home layout in its four looks (glass, solid, floating, neon),
// with its own animated icons.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class AnimatedValue;
class QPainter;
class QTimer;

enum class NavIconKind { Chats, Store, Settings, Profile };

struct NavDestination {
    NavIconKind kind;
    QString label;
};

// Draws the icon of `kind` in `square` at activation t (0 idle .. 1 selected); cut-outs in `surface`.
void paintNavIcon(QPainter& painter, const QRectF& square, NavIconKind kind, double t, const QColor& color,
                  const QColor& surface);

class GlassNavBar : public QWidget {
    Q_OBJECT
public:
    static constexpr double kIconSize = 25;
    static constexpr int kIconMs = 380;

    GlassNavBar(QList<NavDestination> items, std::function<void(int)> onTap, QWidget* parent = nullptr);

    void setIndex(int index);
    int index() const { return m_index; }
    void setBadge(int badge);
    int badge() const { return m_badge; }
    // The look in force: "glass", "solid", "floating" or "neon".
    QString look() const { return m_look; }
    // The whole height the bar takes above the window's bottom edge, margins included.
    int barHeight() const;
    // Where destination `index` can be tapped, in the bar's coordinates.
    QRectF itemRect(int index) const;
    // The bar's own shape (without its outer margins).
    QRectF barRect() const;
    // The pill of the unread count: empty below 1, "99+" from 100 on.
    static QString badgeText(int badge);
    // Where the page under the glass is grabbed from.
    void setBackdropSource(QWidget* source);
    // Grabs the page under the glass again on the next turn.
    void refreshBackdrop();
    // The icon's current activation of a destination (0..1).
    double iconActivation(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void readLook();
    QList<QRectF> layoutItems() const;
    double itemWidth(int index) const;
    QColor muted() const;
    void paintBar(QPainter& p);
    void paintItem(QPainter& p, int index, const QRectF& rect);
    void paintIcon(QPainter& p, int index, const QRectF& square, const QColor& color, const QColor& surface);
    void paintBadge(QPainter& p, int index, const QRectF& iconSquare);
    void grabBackdrop();

    QList<NavDestination> m_items;
    std::function<void(int)> m_onTap;
    int m_index = 0;
    int m_badge = 0;
    QString m_look;
    QList<AnimatedValue*> m_selection; // item look, per look's own time
    QList<AnimatedValue*> m_icons;     // icon activation, 380 ms
    QPointer<QWidget> m_backdropSource;
    QImage m_backdrop; // the blurred page under the bar
    bool m_backdropQueued = false;
    int m_pressed = -1;
};
