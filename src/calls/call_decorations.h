// The animated parts of the call views: the drifting backdrop, the ringing avatar with its voice glow,
// the answer button and the emoji reactions that float up. Each has its own motion gate: the backdrop
// and rings move only with animations on, energy saving off and QUORVANE_NO_ANIM unset; the answer
// button checks only the first two; the level glow only QUORVANE_NO_ANIM.
#pragma once

#include "calls/call_video.h"
#include "ui/glyph.h"

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

class Avatar;
class AnimatedValue;
class CallManager;
class LoopGate;
class QTimer;
class QVariantAnimation;
struct CallReaction;

namespace callmotion {
// Backdrop drift and avatar rings.
bool continuousOn();
// The answer button's pulse.
bool buttonOn();
// The level glow eases instead of jumping.
bool smoothingOn();
} // namespace callmotion

// ---- kept pictures ----

// A widget's own drawing kept as a picture. The drifting backdrop repaints everything above it a few times a
// second; blending a kept picture costs a small part of drawing glass, glyphs and text again, and large
// antialiased fills would also wake the raster engine's thread pool on every drift step.
class KeptPicture {
public:
    // Draws through `draw` when `key`, the widget's size, its pixel ratio or the app's look changed since the
    // last drawing, then blends the picture at the widget's origin. The key names everything else the drawing
    // depends on.
    void paint(QPainter& painter, const QWidget& widget, const QString& key,
               const std::function<void(QPainter&)>& draw);
    int drawings() const { return m_drawings; }

private:
    QImage m_image;
    QString m_key;
    int m_look = 0;
    int m_drawings = 0;
};

// ---- backdrop ----

// Three soft colour blobs over a dark fill, under a vertical shade. Gradients are rebuilt only when the
// size changes. Each blob fills its square: the gradient ends transparent at the radius, so the square looks
// like the disc and needs no antialiasing.
class BlobPainter {
public:
    BlobPainter(QColor c1, QColor c2);

    void paint(QPainter& painter, const QSizeF& size, double value);
    // Blob centre i as fractions of width and height at animation value 0 … 1.
    static QPointF blobCentre(int index, double value);
    double radius(int index) const { return m_radii[size_t(index)]; }
    int gradientBuilds() const { return m_builds; }
    QColor c1() const { return m_c1; }
    QColor c2() const { return m_c2; }

private:
    void rebuild(const QSizeF& size);

    QColor m_c1, m_c2;
    QSizeF m_size;
    std::array<double, 3> m_radii{};
    std::array<QRadialGradient, 3> m_blobs;
    QLinearGradient m_shade;
    int m_builds = 0;
};

class Backdrop : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 22000;
    // One drift step: the blobs move a few pixels of their soft edge each time.
    static constexpr int kDriftFrameMs = 200;
    Backdrop(QColor c1, QColor c2, QWidget* parent = nullptr);

    void setColours(QColor c1, QColor c2);
    double value() const { return m_value; }
    bool running() const;
    const BlobPainter& painter() const { return m_painter; }
    // How often the small frame was drawn (once per drift step or resize).
    int frameDrawings() const { return m_frameDrawings; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setValue(double value);

    BlobPainter m_painter;
    QImage m_frame;           // drawn at a quarter of the size: the blobs are soft, so nothing is lost
    double m_frameValue = -1; // the value m_frame shows
    double m_value = 0;
    int m_shownFrame = -1;
    int m_frameDrawings = 0;
    QVariantAnimation* m_animation;
    LoopGate* m_gate;
};

// ---- level glow ----

// A disc that grows with a level, with an optional halo around it.
struct GlowPainter {
    double size = 0;
    double base = 1;
    double growth = 0;
    QColor fill = Qt::white;
    double fillAlpha = 0.06;
    double fillAlphaK = 0.1;
    std::optional<QColor> glow;

    double strength(double level) const;
    double discRadius(double level) const;
    // 0 when there is no halo.
    double haloRadius(const QSizeF& area, double level) const;
    double discOpacity(double level) const;
    double haloInnerOpacity(double level) const;
    void paint(QPainter& painter, const QRectF& area, double level) const;
};

// Follows a level source with a fast attack and slow release, repainting through the painter it is given;
// its frame timer stops once the level has caught up.
class Smoothed : public QWidget {
    Q_OBJECT
public:
    using Paint = std::function<void(QPainter&, const QRectF&, double)>;
    Smoothed(LevelSource* source, Paint paint, QWidget* parent = nullptr);

    void setSource(LevelSource* source);
    // The painter's own look changed (its colour, its size): draw again at the same level.
    void redraw();
    double value() const { return m_value; }
    bool ticking() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void wake();
    void step();

    QPointer<LevelSource> m_source;
    QMetaObject::Connection m_listener;
    Paint m_paint;
    double m_value = 0;
    bool m_smooth;
    QTimer* m_ticker;
    QElapsedTimer m_lastFrame;
    KeptPicture m_picture;
    int m_look = 0;
};

// ---- avatar ----

// The peer's avatar, with three expanding rings while the call rings, else a glow that follows the
// peer's voice.
class PulseAvatar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 2400;
    PulseAvatar(double size, QWidget* parent = nullptr);

    void setPeer(const QString& name, const std::optional<QString>& picture);
    void setRinging(bool ringing);
    void setLevel(LevelSource* level, QColor accent);
    void setAvatarSize(double size);

    double avatarSize() const { return m_size; }
    bool ringing() const { return m_ringing; }
    bool running() const;
    // The three rings' phases m (0 … 1) at the current animation value.
    std::array<double, 3> ringPhases() const;
    Smoothed* glow() const { return m_glow; }
    Avatar* avatar() const { return m_avatar; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void follow();

    double m_size;
    bool m_ringing = false;
    double m_value = 0;
    GlowPainter m_glowPainter;
    Avatar* m_avatar;
    Smoothed* m_glow;
    QVariantAnimation* m_animation;
    LoopGate* m_gate;
    KeptPicture m_picture;
};

// ---- answer button ----

class AcceptButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 1600;
    AcceptButton(bool video, std::function<void()> onTap, QWidget* parent = nullptr);

    double value() const { return m_value; }
    bool running() const;
    double rippleDiameter() const { return 70 + 18 * m_value; }
    double rippleOpacity() const { return 0.35 * (1 - m_value); }
    // The icon's turn in radians: three swings in the first 40 % of each cycle.
    double iconTurn() const;
    double pressScale() const;
    QSize sizeHint() const override { return {88, 110}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool m_video;
    std::function<void()> m_onTap;
    double m_value = 0;
    QVariantAnimation* m_animation;
    LoopGate* m_gate;
    AnimatedValue* m_scale;
};

// ---- reactions ----

class FlyingReactions : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCopies = 5;
    static constexpr int kStaggerMs = 110;
    static constexpr qint64 kLifeUs = 2800000;
    // More would only slow the frame down; a reaction past this is not shown.
    static constexpr int kMaxInFlight = 60;

    struct Flying {
        QString emoji;
        qint64 startUs = 0;
        double x = 0.5;
        double sway = 0;
        double scale = 1;
    };

    explicit FlyingReactions(CallManager& engine, QWidget* parent = nullptr);

    const QList<Flying>& entries() const { return m_entries; }
    bool ticking() const;
    qint64 elapsedUs() const;
    void add(const CallReaction& reaction);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void step();
    const QPixmap& emojiPixmap(const QString& emoji);

    CallManager& m_engine;
    QMetaObject::Connection m_subscription;
    QList<Flying> m_entries;
    qint64 m_originMs = -1; // on the animation clock (a test moves it by hand), while reactions fly
    QTimer* m_ticker;
    QRandomGenerator m_random;
    QHash<QString, QPixmap> m_pixmaps;
};

// ---- glass ----

// The glass surface under buttons, chips and panels: a tint of the given colour over what lies behind.
void paintGlass(QPainter& painter, const QPainterPath& shape, const QColor& tint);

// A rounded glass pill with an icon and up to two lines of white text.
class CallChip : public QWidget {
    Q_OBJECT
public:
    CallChip(Glyph icon, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }
    QSize sizeHint() const override;
    // The height for a width (the text wraps to two lines at most).
    int heightFor(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph m_icon;
    QString m_text;
    KeptPicture m_picture;
};

QFont emojiFont(double px);
