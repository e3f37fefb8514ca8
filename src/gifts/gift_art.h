// The one view every gift is drawn with: a rounded square holding the gift's picture, dressed by its
// rarity (plain, colour) or by the backdrop and pattern of a unique gift, slowly moving on the shared
// animation clock. Gifts with a style of their own are drawn by GiftCustomArt inside it.
#pragma once

#include <QJsonObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class AnimController;
class AsideFrame;
class GiftCustomArt;
class GiftPicture;
class Halo;
class QPainter;

class GiftArt : public QWidget {
    Q_OBJECT
public:
    enum class Look { Plain, Colour, Unique, Custom };

    // `gift`: the catalogue type (an owned gift's nested `gift`); `unique`: the unique look, which decides
    // the whole look when given.
    GiftArt(const QJsonObject& gift, double size, bool animate = true,
            std::optional<QJsonObject> unique = std::nullopt, QWidget* parent = nullptr);
    ~GiftArt() override;

    // Rebuilt with new parameters: the look and whether it moves are decided again.
    void setGift(const QJsonObject& gift, std::optional<QJsonObject> unique = std::nullopt);
    void setArtSize(double size);
    void setAnimate(bool animate);

    Look look() const { return m_look; }
    double artSize() const { return m_size; }
    // The phase every motion follows (0..1 over 6 s); for a custom look, its picture's clock.
    double phase() const;
    // Sets the phase (a still picture keeps it); for review pictures and tests.
    void setPhase(double t);
    // Some clock of this view runs now.
    bool isMoving() const;
    GiftCustomArt* customArt() const { return m_custom; }
    GiftPicture* picture() const { return m_picture; }
    // The glow cast past the square by the colour and unique looks (the custom look's own shadow is
    // its child's); none for the plain look. Placed only while the view has a parent.
    Halo* glow() const;
    // Draws the look at phase t into a square of the art's size at the painter's origin; what the view
    // shows is exactly this (the custom look draws itself in its own child).
    void paintAt(QPainter& painter, double t) const;
    // Makes the still picture now when the view stands still, also once shown (a list row about to scroll
    // in), so its first paint is a copy.
    void prepareStill();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    void sync();
    bool shouldMove() const;
    // Moves whenever shown.
    bool willMove() const;
    void dropStill();
    void makeStill(qreal ratio);
    void onFrame();
    void updateGlow();
    void paintGlow(QPainter& painter, const QPointF& origin) const;
    void paintPlain(QPainter& painter, double t) const;
    void paintColour(QPainter& painter, double t) const;
    void paintUnique(QPainter& painter, double t) const;
    void paintObject(QPainter& painter, double lift, double angle = 0, double scale = 1) const;

    QJsonObject m_gift;
    std::optional<QJsonObject> m_unique;
    double m_size;
    bool m_animate;
    Look m_look = Look::Plain;
    AnimController* m_clock = nullptr; // made on first use
    GiftCustomArt* m_custom = nullptr;
    GiftPicture* m_picture = nullptr;
    double m_stillPhase = 0; // the phase before the clock exists
    bool m_shown = false;
    // A still view paints from this picture of itself until something it shows changes.
    QPixmap m_still;
    // A moving view's frames are drawn aside, with those of the other moving views.
    std::unique_ptr<AsideFrame> m_frame;
    QPointer<Halo> m_glow;
    // The glow's opacity as last painted (0..255), so frames that do not change it leave it alone.
    mutable int m_glowShown = -1;
};
