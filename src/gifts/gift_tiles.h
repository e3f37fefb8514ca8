// Gifts in lists: a catalogue tile, and the owned gifts of a profile as a wall of cards in rows of three
// broken by wide legendary cards. They draw and hand taps to the caller; they never call the server.
#pragma once

#include "ui/glyph.h"
#include "ui/motion.h"

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPainterPath>
#include <functional>
#include <optional>

class AnimController;
class GiftArt;
class LazyList;
class TextLabel;

// A short text on a rounded plate: badges, serial numbers, the legendary mark.
class GiftPill : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QColor fill;
        QColor text;
        double radius = 8;
        double padX = 6;
        double padY = 2;
        double size = 10;
        int weight = 800;
        double letterSpacing = 0;
    };
    GiftPill(const QString& text, const Look& look, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont font() const;
    QString m_text;
    Look m_look;
};

// A catalogue gift: its artwork, title and the caller's price view, an optional badge over the corner.
class GiftTile : public Pressable {
    Q_OBJECT
public:
    static constexpr double kUnavailableOpacity = 0.45;
    // Room kept above and right of the box for the badge that stands over its corner.
    static constexpr int kBadgeRise = 4;
    static constexpr int kBadgeOut = 2;

    GiftTile(const QJsonObject& gift, QWidget* price, std::optional<QString> badge = std::nullopt,
             std::function<void()> onTap = {}, bool unavailable = false, QWidget* parent = nullptr);

    const QJsonObject& gift() const { return m_gift; }
    bool unavailable() const { return m_unavailable; }
    // Drawn at this opacity as a whole (badge included).
    double faceOpacity() const { return m_unavailable ? kUnavailableOpacity : 1.0; }
    GiftPill* badge() const { return m_badge; }
    GiftArt* art() const { return m_art; }
    // The box's border, none for common gifts.
    std::optional<QColor> borderColor() const;
    QRect boxRect() const;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QJsonObject m_gift;
    bool m_unavailable;
    QWidget* m_body;
    QWidget* m_box;
    GiftArt* m_art = nullptr;
    GiftPill* m_badge = nullptr;
};

// One owned gift in a row of the wall: artwork, title and sender, pin and serial over the corners.
class GiftCard : public Pressable {
    Q_OBJECT
public:
    static constexpr double kAspect = 0.78; // width : height
    static constexpr double kHiddenOpacity = 0.45;
    static constexpr int kCaptionInset = 10; // title and sender, from either side

    GiftCard(const QJsonObject& record, std::function<void()> onTap, QWidget* parent = nullptr);

    const QJsonObject& record() const { return m_record; }
    QString title() const;
    QString sender() const;
    double faceOpacity() const;
    bool showsPin() const { return m_pin != nullptr; }
    GiftPill* serialPill() const { return m_serial; }
    GiftArt* art() const { return m_art; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QJsonObject m_record;
    QWidget* m_face;
    GiftArt* m_art;
    TextLabel* m_title;
    TextLabel* m_sender;
    QWidget* m_pin = nullptr;
    GiftPill* m_serial = nullptr;
};

// A legendary gift across the wall: a turning golden frame, a passing shine and a breathing glow on a
// 4 s clock that runs only while the card is shown, and only when motion was on when it was made.
class LegendaryGiftCard : public Pressable {
    Q_OBJECT
public:
    static constexpr int kHeight = 168;
    // Below the box the glow still shows; the wall's spacing under the card.
    static constexpr int kGlowRoom = 10;
    static constexpr int kPeriodMs = 4000;
    static constexpr double kHiddenOpacity = 0.5;

    LegendaryGiftCard(const QJsonObject& record, std::function<void()> onTap, QWidget* parent = nullptr);
    ~LegendaryGiftCard() override;

    const QJsonObject& record() const { return m_record; }
    bool isUnique() const;
    QString badgeText() const;
    QString title() const;
    // "№7 из 100", or empty without a serial.
    QString serialText() const;
    QString sender() const;
    qint64 worth() const;
    double faceOpacity() const;
    bool showsPin() const { return m_pin != nullptr; }
    QColor color0() const { return m_c0; }
    QColor color1() const { return m_c1; }

    AnimController* clock() const { return m_clock; }
    double phase() const;
    // The left edge of the shine from the inner box's left at phase t.
    static double shineLeft(double t);
    // The glow's opacity at phase t.
    static double glowOpacity(double t);

    QSize sizeHint() const override { return {360, kHeight + kGlowRoom}; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    friend class LegendaryFace;
    // The face's drawing at the clock's phase for a picture of that pixel ratio; it reads nothing of the
    // card, so it may run aside.
    std::function<void(QPainter&)> cardFrame(const QRectF& box, qreal ratio) const;
    static void paintCard(QPainter& p, const QRectF& box, double t, const QPainterPath& frame,
                          const QImage& innerGlow, const QColor& glowColour);
    // Where the glow inside the frame is brightest.
    static QPointF glowCentre(const QRectF& inner);
    // The glow inside the frame, made once per size and pixel ratio.
    const QImage& innerGlow(const QRectF& inner, qreal ratio) const;

    QJsonObject m_record;
    QColor m_c0, m_c1;
    bool m_moves; // decided once, when made
    AnimController* m_clock;
    QWidget* m_face;
    QWidget* m_pin = nullptr;
    mutable QImage m_glowImage;
    mutable QPainterPath m_framePath;
    mutable QRectF m_framePathFor;
};

// The owned gifts of a profile: rows of three cards, each legendary gift a wide card of its own. Only the
// rows near the part of the page in view exist as widgets, so a thousand gifts cost what a screenful costs.
class GiftWall : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 3;
    static constexpr int kSpacing = 10;
    static constexpr int kEntranceStep = 30;
    static constexpr int kEntranceCap = 12;

    // One row of the wall: a legendary card, or up to three records of ordinary cards.
    struct Row {
        bool legendary = false;
        QList<int> records; // positions in the list
        int firstCard = 0;  // the running card index of its first record
    };
    // The rows of the records in their order; legendary gifts break the rows of three.
    static QList<Row> rowsOf(const QJsonArray& gifts);
    static bool isLegendary(const QJsonObject& record);
    // How long card `index` of the wall waits before its entrance.
    static int entranceDelay(int index);

    // entrance: the cards built for the first show come in one after another; a wall that replaces one
    // already on screen shows them in place.
    GiftWall(QJsonArray gifts, std::function<void(const QJsonObject&)> onTap, bool entrance = true,
             QWidget* parent = nullptr);

    const QList<Row>& rows() const { return m_rows; }
    LazyList* rowList() const { return m_list; }
    // The height of a row at the wall's width, its spacing below included.
    int rowHeight(int row) const;
    // The cards that exist now.
    QList<GiftCard*> cards() const;
    QList<LegendaryGiftCard*> legendaryCards() const;
    // The widget of a row, or null while it is out of reach.
    QWidget* rowWidget(int row) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int rowHeightAt(int row, int width) const;
    void layoutRows();
    QWidget* bindRow(int index);
    QWidget* entering(QWidget* card, int index) const;

    QJsonArray m_gifts;
    std::function<void(const QJsonObject&)> m_onTap;
    QList<Row> m_rows;
    LazyList* m_list;
    int m_rowsWidth = -1;
    // Rows made before the wall first shows come in with the entrance; later ones are simply there.
    bool m_entering = true;
};

// The small icon-and-label button of the gift details: tinted box, icon over label, in one colour.
class SmallGiftButton : public Pressable {
    Q_OBJECT
public:
    SmallGiftButton(Glyph icon, const QString& label, std::function<void()> onTap,
                    std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    QColor color() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph m_icon;
    QString m_label;
    std::optional<QColor> m_color;
};
