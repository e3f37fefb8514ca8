// Decorative frames around chat-list tiles and message bubbles. A frame style id becomes a FrameLook
// (colours, widths, effects); FramedBox paints a look around any child. Looks with a turning sweep or
// a running shine move with one shared clock, so a long list costs one timer and every frame moves
// in step.
#pragma once

#include "ui/customization.h"
#include "ui/painting.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class Halo;
class TurnClock;

struct FrameLook {
    QList<QColor> colors;            // one: a solid stroke; more: a gradient
    double width = 1;                // 0 or less: neither stroke nor shine
    double glow = 0;                 // 0..1; 0: no halo
    std::optional<QColor> glowColor; // none: the first stroke colour
    bool sweep = false;              // the gradient turns around the centre with the clock
    bool shine = false;              // a white band runs across the stroke with the clock
    std::optional<QColor> fill;      // inside the frame, behind the child
    bool shadow = false;
    double radius = 20; // the corner radius a chat-list tile uses (bubbles keep their own)

    // True when the look moves (sweep or shine) and motion is on.
    bool animated() const;
    QColor haloColor() const;

    bool operator==(const FrameLook&) const = default;
};

// Where still frames show their gradient and highlight.
constexpr double kStillFramePhase = 0.12;
// One turn of the shared clock.
constexpr int kFrameTurnMs = 4000;

// The look of a chat-list frame style; none for "none" and unknown ids. The id defaults to the
// effective setting, the custom record to the application state's.
std::optional<FrameLook> chatFrameLook(std::optional<QString> id = std::nullopt,
                                       std::optional<FrameCustom> custom = std::nullopt);
// The look of a bubble outline style for the user's own bubble (mine) or another's.
std::optional<FrameLook> bubbleFrameLook(bool mine, std::optional<QString> id = std::nullopt,
                                         std::optional<FrameCustom> custom = std::nullopt);

// ---- painting one frame around `box` (t: the clock's phase, or kStillFramePhase) ----
// How far the shadow and the glow reach past the box.
int frameBleed(const FrameLook& look);
double glowPulse(double t, bool animated);
void paintFrameShadow(QPainter& painter, const QRectF& box, const Corners& corners, const FrameLook& look);
void paintFrameGlow(QPainter& painter, const QRectF& box, const Corners& corners, const FrameLook& look,
                    double pulse);
void paintFrameFill(QPainter& painter, const QRectF& box, const Corners& corners, const FrameLook& look);
// The stroke and the shine.
void paintFrameFront(QPainter& painter, const QRectF& box, const Corners& corners, const FrameLook& look,
                     double t);

// The one clock of all moving frames: runs while at least one frame is attached; a turn takes 4 s.
// A new ticker starts again from phase 0.
class FrameClock : public QObject {
    Q_OBJECT
public:
    static FrameClock& instance();

    void attach();
    void detach();
    int count() const { return m_count; }
    // A ticker exists (at least one frame attached).
    bool hasTicker() const { return m_ticker != nullptr; }
    // The ticker ticks: it holds still while every window is minimised.
    bool isRunning() const;
    // 0..1 within the current turn.
    double phase() const;

Q_SIGNALS:
    void ticked();

private:
    FrameClock() = default;

    TurnClock* m_ticker = nullptr;
    int m_count = 0;
};

// Paints a look around its child: shadow, glow and fill behind it, stroke and shine in front. With
// clip on, the child is cut to the rounded box. Without a look it shows the child alone.
class FramedBox : public QWidget {
    Q_OBJECT
public:
    FramedBox(std::optional<FrameLook> look, Corners corners, QWidget* child = nullptr, bool clip = false,
              QWidget* parent = nullptr);
    ~FramedBox() override;

    // A chat-list tile: the effective chat frame, its radius, clipped; follows the settings and the theme.
    static FramedBox* forChatTile(QWidget* child, QWidget* parent = nullptr);
    // A message bubble's outline with the bubble's own corners; follows the settings and the theme.
    static FramedBox* forBubble(QWidget* child, bool mine, Corners corners, QWidget* parent = nullptr);

    void setLook(std::optional<FrameLook> look);
    // Asked again for the look whenever the settings or the theme change.
    void setLookSource(std::function<std::optional<FrameLook>()> source, bool cornersFromLook = false);
    void setCorners(Corners corners);
    void setClip(bool clip);

    const std::optional<FrameLook>& look() const { return m_look; }
    Corners corners() const { return m_corners; }
    QWidget* child() const { return m_child; }
    bool clips() const { return m_clip; }
    // Following the shared clock (an animated look on screen).
    bool isAttached() const { return m_attached; }
    // The clock's phase while attached, else the still phase.
    double phase() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Front;

    void reread();
    void sync();
    void applyClip();
    void updateHalo();
    void tick();
    void paintBehind(QPainter& painter, const QRectF& box, bool withHalo);

    std::optional<FrameLook> m_look;
    Corners m_corners;
    QWidget* m_child = nullptr;
    bool m_clip = false;
    bool m_attached = false;
    std::function<std::optional<FrameLook>()> m_source;
    bool m_cornersFromLook = false;
    Front* m_front = nullptr;
    QPointer<Halo> m_halo;
};
