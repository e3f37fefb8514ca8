// The picture of a gift with a style of its own: a painted backdrop, particles behind and in front of
// the gift, and the gift moving in one of six motions, framed by its rarity.
#pragma once

#include <QJsonObject>
#include <QWidget>

class AnimController;
class GiftPicture;

class GiftCustomArt : public QWidget {
    Q_OBJECT
public:
    // Where a still picture stands.
    static constexpr double kStillPhase = 0.15;

    GiftCustomArt(const QJsonObject& gift, double size, bool animate = true, QWidget* parent = nullptr);
    ~GiftCustomArt() override;

    // Rebuilt with new parameters: whether it moves is decided again.
    void setGift(const QJsonObject& gift);
    void setArtSize(double size);
    void setAnimate(bool animate);

    double phase() const;
    void setPhase(double t);
    bool isMoving() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void sync();

    QJsonObject m_gift;
    double m_size;
    bool m_animate;
    AnimController* m_clock = nullptr; // made on first use
    GiftPicture* m_picture = nullptr;
};
