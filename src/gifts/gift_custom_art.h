// The picture of a gift with a style of its own: a painted backdrop, particles behind and in front of
// the gift, and the gift moving in one of six motions, framed by its rarity.
#pragma once

#include "gifts/gift_style.h"

#include <QColor>
#include <QJsonObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <memory>

class AnimController;
class AsideFrame;
class GiftPicture;
class Halo;
class QPainter;

// What one gift's picture is made of, read once from the record and the look in force.
struct GiftCustomScene {
    QString rarity;
    GiftStyle style;
    QString id;
    QString symbol;
    QColor a; // the first colour
    QColor b; // the second colour
    qint64 seed = 0;
    bool dark = false;
    bool framed = true; // there is a backdrop
    bool object = true; // the gift itself is drawn
    QColor text;        // symbols that are not colour emoji

    static GiftCustomScene resolve(const QJsonObject& gift, const QColor& accent, bool dark,
                                   const QColor& text);
};

// The pose of the gift at clock t: a turn (radians), a scale, a lift (share of the side) and a
// horizontal squeeze.
struct GiftMotion {
    double turn = 0;
    double scale = 1;
    double lift = 0;
    double squeeze = 1;
    static GiftMotion at(const QString& anim, double t);
};

class GiftCustomArt : public QWidget {
    Q_OBJECT
public:
    // Where a still picture stands.
    static constexpr double kStillPhase = 0.15;
    static constexpr int kPeriodMs = 6000;

    GiftCustomArt(const QJsonObject& gift, double size, bool animate = true, QWidget* parent = nullptr);
    ~GiftCustomArt() override;

    // Rebuilt with new parameters: whether it moves is decided again.
    void setGift(const QJsonObject& gift);
    void setArtSize(double size);
    void setAnimate(bool animate);

    double phase() const;
    void setPhase(double t);
    bool isMoving() const;
    const GiftCustomScene& scene() const { return m_scene; }
    // How many frames this view has painted from scratch (a still picture is painted once and reused).
    int paintedFrames() const { return m_paintedFrames; }
    // The frame's shadow, cast past the square among the siblings of the host (this view unless set);
    // none for a common gift, below 44 or without a backdrop. A view inside another that fills the same
    // square hands it that one, so the shadow is not cut off at the outer square's edge.
    Halo* shadow() const;
    void setShadowHost(QWidget* host);

    QSize sizeHint() const override;
    // Makes the still picture now when the view stands still, also once shown, so its first paint is a
    // copy.
    void prepareStill();

    // One frame of the picture in the square of side `size` at the painter's origin; nothing else is read.
    static void paintFrame(QPainter& painter, const GiftCustomScene& scene, double size, double t,
                           const GiftPicture* picture);
    // The width of the legendary border at this size.
    static double legendaryBorderWidth(double size);
    // Whether the frame casts a shadow, and that shadow at clock t for a square at `origin`.
    static bool castsShadow(const GiftCustomScene& scene, double size);
    static void paintShadow(QPainter& painter, const GiftCustomScene& scene, double size, double t,
                            const QPointF& origin);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void sync();
    void resolveScene();
    void dropStill();
    void makeStill(double t);
    AnimController* clock();
    void onFrame();
    void updateShadow();
    // The shadow's halo leaves the part under this view to its frames while they move.
    void coverShadow();
    // The view beside the halos around this picture: its host when the picture fills it.
    QWidget* coverView();
    // Where this picture lies in the view its shadow follows (nothing when that is not an ancestor).
    QPointF placeInShadowTarget() const;

    QJsonObject m_gift;
    double m_size;
    bool m_animate;
    bool m_shown = false;
    GiftCustomScene m_scene;
    AnimController* m_clock = nullptr; // made on first use
    GiftPicture* m_picture = nullptr;
    // The still picture, painted once and reused while nothing moves.
    QPixmap m_still;
    double m_stillPhase = -1;
    // A moving view's frames are drawn aside, with those of the other moving views.
    std::unique_ptr<AsideFrame> m_frame;
    int m_paintedFrames = 0;
    QPointer<QWidget> m_shadowHost;
    QPointer<Halo> m_shadow;
    QPointer<QWidget> m_shadowTarget; // whom the halo follows
    // The shadow's opacity as last painted (0..255), so frames that do not change it leave it alone.
    int m_shadowShown = -1;
};
