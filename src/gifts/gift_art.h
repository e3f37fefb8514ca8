// The one view every gift is drawn with: a rounded square holding the gift's picture, dressed by its
// rarity (plain, colour) or by the backdrop and pattern of a unique gift, slowly moving on the shared
// animation clock. Gifts with a style of their own are drawn by GiftCustomArt inside it.
#pragma once

#include <QJsonObject>
#include <QWidget>
#include <optional>

class AnimController;
class GiftCustomArt;
class GiftPicture;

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

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    void sync();
    bool shouldMove() const;

    QJsonObject m_gift;
    std::optional<QJsonObject> m_unique;
    double m_size;
    bool m_animate;
    Look m_look = Look::Plain;
    AnimController* m_clock = nullptr; // made on first use
    GiftCustomArt* m_custom = nullptr;
    GiftPicture* m_picture = nullptr;
};
