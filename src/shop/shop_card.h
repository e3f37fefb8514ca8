// The shop item card and the small pieces it is made of (also used by the item sheet, the banners and
// the try-on preview): kinds, rarity colours, price line, picture area, marks, time left.
#pragma once

#include "ui/glyph.h"
#include "ui/motion.h"

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPixmap>
#include <QRegion>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QPainter;
class ShopPicture;

namespace shop {

struct ShopKind {
    QString key;
    QString label;
    Glyph icon;
};

// Cover, frame, effect, wallpaper: their labels and icons, in the shop's order.
const QList<ShopKind>& shopKinds();
// The entry of a kind; nothing for a kind the table lacks.
std::optional<ShopKind> shopKind(const QString& key);
// The colour of a shop rarity; grey for "common" and anything unknown.
QColor shopRarityColour(const QString& rarity);

// The time left until a server time: "2 д 3 ч", "1 ч 5 мин", "1 мин" … "59 мин", or "закончилось" once
// past; empty for a text that is not a time.
QString leftText(const QString& time, const QDateTime& now = QDateTime::currentDateTime());

// An item's values as the card reads them (absent numbers and flags have their defaults).
struct CardItem {
    QString title;
    QString kind; // "cover" when absent
    QString rarity;
    qint64 price = 0;
    qint64 finalPrice = 0;
    qint64 myPrice = 0;
    // A price was sent that is no amount of crystals (a text, a negative or huge number): none is shown.
    bool priceUnreadable = false;
    bool premiumFree = false;
    qint64 discount = 0;
    bool isNew = false;
    std::optional<qint64> left; // an unreadable stock counts as none left
    std::optional<QString> saleUntil;
    bool owned = false;
    bool equipped = false;

    static CardItem read(const QJsonObject& item);
};

// The price: "Бесплатно", "Бесплатно с Premium", or the crystal amount with the full price struck
// after it when there is a discount; "Недоступно" for a price that could not be read.
class PriceLine : public QWidget {
    Q_OBJECT
public:
    PriceLine(qint64 price, qint64 finalPrice, qint64 myPrice, bool premiumFree, double size,
              QWidget* parent = nullptr);
    PriceLine(const CardItem& item, double size, QWidget* parent = nullptr);

    struct Part {
        QString text;
        QColor colour;
        QFont font;
        bool crystal = false; // the crystal goes before this text
        bool struck = false;
        bool muted = false; // in the subtle text colour
    };
    // What the line shows, left to right.
    static QList<Part> parts(qint64 price, qint64 finalPrice, qint64 myPrice, bool premiumFree, double size);
    static QList<Part> parts(const CardItem& item, double size);
    static double width(const QList<Part>& parts, double size);
    // Drawn with its left end at x and vertically centred in the band from top, height high.
    static void paint(QPainter& painter, const QList<Part>& parts, double size, double x, double top,
                      double height);

    QStringList texts() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<Part> m_parts;
    double m_size;
};

// A small label on a colour, white icon and heavy text.
struct Badge {
    QString text;
    QColor colour;
    std::optional<Glyph> icon;

    QSizeF size() const;
    void paint(QPainter& painter, const QPointF& topLeft) const;
};

// A badge as a widget (the item sheet and the banners place it).
class BadgeView : public QWidget {
    Q_OBJECT
public:
    BadgeView(const QString& text, const QColor& colour, std::optional<Glyph> icon = std::nullopt,
              QWidget* parent = nullptr);
    const Badge& badge() const { return m_badge; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Badge m_badge;
};

// A round dark mark with a white icon.
void paintGlassIcon(QPainter& painter, const QRectF& circle, Glyph icon);

// A dark backdrop (the accent, darkened, glowing a little above the middle) behind its child.
class DarkStage : public QWidget {
    Q_OBJECT
public:
    explicit DarkStage(QWidget* child = nullptr, QWidget* parent = nullptr);
    QWidget* child() const { return m_child; }
    static void paint(QPainter& painter, const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_child;
};

// The signed-in user's avatar at a size.
QWidget* makeMyAvatar(double size);

// The picture area of a card, by kind: a frame worn by the user's avatar, an effect over it, or the
// item's picture.
class ItemThumb : public QWidget {
    Q_OBJECT
public:
    explicit ItemThumb(const QJsonObject& item, QWidget* parent = nullptr);
    const QString& kind() const { return m_kind; }
    QWidget* content() const { return m_content; }
    // The frame's avatar size for an area: 0.48 of its shorter side, 32..140.
    static int frameAvatarSize(const QSize& area);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();

    QJsonObject m_item;
    QString m_kind;
    QWidget* m_content = nullptr;
    int m_builtSide = -1;
};

// One shop item's tile: picture with its marks, rarity and title, price (or ownership).
class ItemCard : public Pressable {
    Q_OBJECT
public:
    ItemCard(const QJsonObject& item, std::function<void()> onTap, QWidget* parent = nullptr);

    const CardItem& values() const { return m_values; }
    // What the card shows, in painting order: marks, the owned pill, the time or stock badge, the title,
    // then the kind's label or the price's texts.
    QStringList paintedTexts() const;
    // The marks at the top left, in order.
    QList<Badge> marks() const;
    // The pill at the bottom right, only for an owned item.
    std::optional<Badge> ownedPill() const;
    // The badge at the bottom left: time left or stock, only for an item not owned.
    std::optional<Badge> cornerBadge() const;
    Glyph kindIcon() const;
    QColor borderColour() const;
    double borderWidth() const;
    ItemThumb* thumb() const { return m_thumb; }

    QSize sizeHint() const override;
    // How many times the card drew its look anew (a repaint alone only copies it).
    int stillBuilds() const { return m_stillBuilds; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRectF pictureArea() const;
    void paintMarks(QPainter& painter) const;
    void paintBody(QPainter& painter) const;
    void paintOutline(QPainter& painter) const;
    QString outlineKey() const;
    // What the picture's views show now: a picture that arrives makes the look stale.
    quint64 contentState() const;
    void buildStill(double ratio);
    // Draws the look anew when what it shows changed.
    void ensureStill();
    void prepareStillSoon();
    void watchPictureViews();

    CardItem m_values;
    ItemThumb* m_thumb;
    QWidget* m_marks;
    QList<PriceLine::Part> m_price;
    QRegion m_pictureClip; // the picture's area within the card's rounded top corners
    // The whole look (body, picture, marks, outline) drawn once; painting copies it.
    QPixmap m_still;
    QString m_stillCorner;
    quint64 m_stillContent = 0;
    int m_stillBuilds = 0;
    bool m_drawingStill = false;
    bool m_stillQueued = false;
};

} // namespace shop
