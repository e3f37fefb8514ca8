// Story stickers: the packaged "st_" pictures (by known id only) and three drawn ones: the product
// badge, the "cool" badge and the greeting bubble with its tail; each sways with the overlay's clock.
#pragma once

#include "stories/story_overlay.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

// The bubble's tail: a white triangle pointing down and to the left.
struct TailPainter {
    static void paint(QPainter& p, const QRectF& box);
};

class StickerArt : public OverlayArt {
public:
    enum class Kind { Picture, Sparkle, Badge, Cool, Hello };

    // The six packaged pictures.
    static const QStringList& pictureIds();
    // The resource path of a packaged picture, or empty for any other id.
    static QString picturePath(const QString& id);

    StickerArt(const QString& id, double sizeFactor, double resolution);

    Kind kind() const { return m_kind; }
    double sizeFactor() const { return m_s; }
    // The sparkle's font size when a picture is missing.
    double sparkleSize() const { return 80 * m_s; }
    // The whole sticker's turn and scale at a wobble value (the greeting's hand turns on its own).
    double rotationAt(double wobble) const;
    double scaleAt(double wobble) const;

    QSizeF size() const override { return m_size; }
    double margin() const override;
    QList<ArtPiece> pieces(double v, bool running) override;
    QList<ArtPiece> everyPiece() override;

private:
    // The sway is taken in steps, so a cycle shows a few dozen turned pictures made once each.
    static constexpr int kSwaySteps = 8;
    QList<ArtPiece> piecesAtSway(double q) const;
    QImage drawnBadge(double resolution);
    QImage drawnCool(double resolution);
    void makeHello(double resolution);

    Kind m_kind;
    double m_s;
    QSizeF m_size;
    QImage m_picture; // the still sticker (the greeting without its hand)
    QImage m_hand;
    QPointF m_handCorner; // the hand's bottom-right corner, from the sticker's centre
};

// A sticker on its own, for previews: sizeFactor 0.75 in the sticker sheet.
class StorySticker : public QWidget {
    Q_OBJECT
public:
    StorySticker(const QString& id, double wobble = 0, double sizeFactor = 1, QWidget* parent = nullptr);
    StickerArt& art() { return m_art; }
    void setWobble(double wobble);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StickerArt m_art;
    double m_wobble;
};
