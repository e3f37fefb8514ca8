// A gift's picture: the server's image, else one of our fifteen drawn pictures, else the gift's emoji.
// Pictures are decoded aside at no more than 640 device pixels and never in a paint.
#pragma once

#include <QObject>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <optional>

class QPainter;

enum class GiftPictureSource { Network, Asset, Emoji };

// True for the ids with a drawn picture of ours.
bool giftHasAsset(const QString& id);
// The resource path of that picture.
QString giftAssetPath(const QString& id);
// min(round(ratio × size), 640) device pixels; a ratio of 0 or less counts as 3.
int giftDecodeWidth(double size, double devicePixelRatio);
// The address a gift's `image_url` is fetched from: server paths get the base address in front.
QString giftImageAddress(const QString& imageUrl);

// The picture for painted views (the artwork draws it turned, scaled and lifted). It loads by itself and
// says when something new can be painted; until then, and after a failure, it paints the emoji.
class GiftPicture : public QObject {
    Q_OBJECT
public:
    explicit GiftPicture(QObject* parent = nullptr);

    // `emoji` empty gives "🎁"; `imageUrl` empty or absent means none.
    void setSource(const QString& id, const QString& emoji, double size,
                   const std::optional<QString>& imageUrl, double devicePixelRatio);

    GiftPictureSource source() const { return m_source; }
    // The full address fetched for a network picture (empty otherwise).
    const QString& address() const { return m_address; }
    const QString& emoji() const { return m_emoji; }
    int decodeWidth() const { return m_decodeWidth; }
    // A decoded picture is at hand (not the emoji).
    bool hasPicture() const { return !m_pixmap.isNull(); }
    const QPixmap& pixmap() const { return m_pixmap; }

    // Fits the picture inside `square` (contain), or the emoji centred at 0.62 of the square's side.
    void paint(QPainter& painter, const QRectF& square) const;

Q_SIGNALS:
    void changed();

private:
    void loadAsset(QString path, int width, int generation);
    void takeNetworkPicture();

    GiftPictureSource m_source = GiftPictureSource::Emoji;
    QString m_id;
    QString m_emoji;
    QString m_address;
    int m_decodeWidth = 0;
    QPixmap m_pixmap;
    QObject* m_loader = nullptr; // the network picture's loader, made on first use
    int m_generation = 0;
};

// The picture alone, size × size.
class GiftImage : public QWidget {
    Q_OBJECT
public:
    GiftImage(const QString& id, const QString& emoji, double size, const std::optional<QString>& imageUrl,
              QWidget* parent = nullptr);

    GiftPicture* picture() const { return m_picture; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GiftPicture* m_picture;
    double m_size;
};
