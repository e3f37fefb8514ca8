/*
 * Builds the widgets that show gifts and paints their look from the server's record. A wall cuts
 * its gifts into rows, and a lazy list asks it to build each row as that comes into view, out of
 * ordinary cards or one wide legendary card. Cards read their record while they are constructed,
 * place their parts by hand or by a layout, and hand a tap to the function they were given. The
 * legendary card adds a clock: each tick outdates the face's picture, which is then drawn from a
 * snapshot of the card's state. Pills, shadowed titles and glows are kept as pictures, since they
 * are repainted while cards move.
 */
#include "gifts/gift_tiles.h"
#include "core/record_readers.h"
#include "ui/cell_row.h"

#include "gifts/gift_art.h"
#include "gifts/gift_record.h"
#include "gifts/gift_style.h"
#include "gifts/gift_swept_ring.h"
#include "ui/anim_clock.h"
#include "ui/aside_frames.h"
#include "ui/coins.h"
#include "ui/effects.h"
#include "ui/fonts.h"
#include "ui/glyph_box.h"
#include "ui/icons.h"
#include "ui/lazy_list.h"
#include "ui/painting.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/ui_common.h"
#include "ui/ui_text.h"

#include <QConicalGradient>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QRadialGradient>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr Glyph kTilePinIcon = bold(icons::pushPin);
constexpr QRgb kTilePinGold = 0xFFFFB020;
constexpr QRgb kTileLegendLight = 0xFFFFE08A;

// The nested catalogue gift of an owned record; an empty map when the record has none.
QJsonObject tileGiftOf(const QJsonObject& record) {
    return records::mapOf(record.value(QLatin1String("gift")));
}

// The title, with " #" and the number for a unique gift.
QString tileTitle(const QJsonObject& gift, const std::optional<QJsonObject>& unique) {
    QString title = records::textOf(gift, "title", textbounds::kName);
    if (unique) title += QStringLiteral(" #") + serverValueText(unique->value(QLatin1String("no")));
    return title;
}

// Who sent it: the sender's name, else anonymous or the service.
QString tileSender(const QJsonObject& record, const QString& anonymous, const QString& service,
                   const QString& prefix) {
    const QJsonValue from = record.value(QLatin1String("from"));
    // The `anonymous` flag counts just when `from` is no map: a record that carries a sender shows
    // that name even with the flag set.
    if (!from.isObject()) return records::flagOf(record, "anonymous") ? anonymous : service;
    const QString name = records::textOf(from.toObject(), "display_name", textbounds::kName);
    // The prefix also picks the grammatical case: after "от " a Russian name stands in the
    // genitive, while without a prefix it stays as it is. The anonymous and service texts come
    // from the caller complete and get no prefix.
    return prefix.isEmpty() ? name : prefix + nameInCase(name, NameCase::Genitive);
}

// The backdrop's first two colours of a unique look, each when given.
std::pair<std::optional<QColor>, std::optional<QColor>> tileBackdrop(const QJsonObject& unique) {
    // A missing or wrongly typed step in this chain yields an empty object or array, so a look
    // without a backdrop ends as two absent colours.
    const QJsonArray colors =
        unique.value(QLatin1String("backdrop")).toObject().value(QLatin1String("colors")).toArray();
    // Each colour is judged by itself: with one entry, or with a second that is no text, the first
    // is still given and the second is absent. The callers fill the gaps with fallbacks of their
    // own.
    auto at = [&](int i) -> std::optional<QColor> {
        return i < colors.size() && colors.at(i).isString()
                   ? std::optional(hexColor(records::textOf(colors.at(i), textbounds::kName)))
                   : std::nullopt;
    };
    return {at(0), at(1)};
}

// Fades a widget as a whole (children included); nothing is added when fully opaque.
void tileFade(QWidget* widget, double opacity) {
    // A graphics effect makes Qt render the widget and its children to an offscreen pixmap before
    // drawing them, a cost that fully visible cards are spared here. The widget owns the effect
    // once it is set.
    if (opacity >= 1.0) return;
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(opacity);
    widget->setGraphicsEffect(effect);
}

// Holds a gift's artwork, sized by a rule from the room it gets and centred in it.
class TileArtSlot : public QWidget {
public:
    using Rule = std::function<double(QSize)>;
    // Takes over the artwork: as its parent the slot also deletes it, so the plain pointer lives
    // as long as the slot does.
    TileArtSlot(GiftArt* art, Rule rule, QSize hint)
        : m_art(art)
        , m_rule(std::move(rule))
        , m_hint(hint) {
        art->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override { return m_hint; }
    // The layout may squeeze the slot down to 24 high, the same figure as the smallest edge
    // GiftTile's rule gives.
    QSize minimumSizeHint() const override { return {0, 24}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        const double edge = m_rule(size());
        // The new edge is applied before the move, because the centring reads the artwork's own
        // width and height. A difference within 0.01 counts as rounding and leaves the artwork
        // alone.
        if (std::abs(edge - m_art->artSize()) > 0.01) m_art->setArtSize(edge);
        m_art->move((width() - m_art->width()) / 2, (height() - m_art->height()) / 2);
    }

private:
    GiftArt* m_art;
    Rule m_rule;
    QSize m_hint;
};

// A widget that paints through a function under its children.
class TilePaintedBox : public QWidget {
public:
    using Paint = std::function<void(QPainter&, const QRectF&)>;
    explicit TilePaintedBox(Paint paint, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_paint(std::move(paint)) {
        followLook(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_paint(p, QRectF(rect()));
    }

private:
    Paint m_paint;
};

// One line of large white text with a soft dark shadow; the shadow is blurred once per text and size.
class TileShadowTitle : public QWidget {
public:
    explicit TileShadowTitle(const QString& text, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_text(text) {
        setObjectName(QStringLiteral("legendaryTitle"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        followLook(this);
        // With the width ignored, a long title can't push the card wider: the line takes what the
        // column gives and is shortened in paintEvent().
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(int(std::ceil(lineHeightOf(font()))));
    }
    QString text() const { return m_text; }
    // Hides QWidget::font(), so the height, the hint, the key and the drawing here share this one
    // font.
    QFont font() const { return uiFont(22, 900); }
    QSize sizeHint() const override { return {int(std::ceil(textWidth(m_text, font()))), height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const double blur = blurSigma(12);
        const int reach = blurReach(blur);
        // The ratio is part of the key below, so a move to a screen with another ratio makes the
        // picture again instead of stretching the old one.
        const qreal dpr = devicePixelRatioF();
        // Drawn again, shadow and text, only when what it shows changes: the text, the font, the size. The
        // card's face moves under it on every frame.
        const QString key = m_text + QLatin1Char('|') + font().toString() +
                            QStringLiteral("|%1x%2@%3").arg(width()).arg(height()).arg(dpr);
        if (key != m_pictureKey) {
            m_pictureKey = key;
            const QString shown = QFontMetricsF(font()).elidedText(m_text, Qt::ElideRight, width());
            // The picture is larger than the widget by `reach` on every side, room for the blur to
            // run out. With a reach of 20, a 200 by 30 title at ratio 1 gets a 240 by 70 mask with
            // its text starting at 20, and drawing it at -20 brings the text back to 0.
            const QRectF line(reach, reach, width(), height());
            QImage mask(QSize(int((width() + 2 * reach) * dpr), int((height() + 2 * reach) * dpr)),
                        QImage::Format_Alpha8);
            mask.fill(0);
            {
                QPainter mp(&mask);
                mp.scale(dpr, dpr);
                mp.setFont(font());
                mp.setPen(Qt::black);
                mp.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, shown);
            }
            // The mask is counted in device pixels and the blur in logical ones, so the blur grows
            // with the ratio; unscaled, the shadow would look tighter on a dense screen.
            blurAlphaMask(mask, blur * dpr);
            // Black at alpha 0x99, which is 153 of 255 or 60 %, takes the place of the mask's
            // plain coverage.
            m_picture = tintAlphaMask(mask, QColor::fromRgba(0x99000000));
            // Set before the painter opens, so that it works in logical units and the same `line`
            // puts the white text exactly over its shadow.
            m_picture.setDevicePixelRatio(dpr);
            QPainter tp(&m_picture);
            tp.setFont(font());
            tp.setPen(Qt::white);
            tp.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, shown);
        }
        QPainter p(this);
        p.drawImage(QPointF(-reach, -reach), m_picture);
    }

private:
    QString m_text;
    QImage m_picture; // the shadow with the text over it
    QString m_pictureKey;
};

} // namespace

// ---------------------------------------------------------------- GiftPill

GiftPill::GiftPill(const QString& text, const Look& look, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_look(look) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A pill outside a layout, as GiftTile's badge and GiftCard's serial are, gets its size here;
    // their resizeEvent() then reads that width to set the pill against the right edge.
    resize(sizeHint());
}

QFont GiftPill::font() const {
    return uiFont(m_look.size, m_look.weight, m_look.letterSpacing);
}

// Text and padding are added before rounding up, so a fraction never cuts the last letter: a text
// 30.2 wide with a padX of 6 gives 42.2, hence 43.
QSize GiftPill::sizeHint() const {
    return {int(std::ceil(textWidth(m_text, font()) + 2 * m_look.padX)),
            int(std::ceil(lineHeightOf(font()) + 2 * m_look.padY))};
}

// The key names what the drawing depends on: the text, both colours, the radius and the font. Size
// and ratio travel beside it as arguments, and the padding shows through the size. A new Look
// field that changes the picture has to join the key, or pills that differ just in it would share
// one key.
void GiftPill::paintEvent(QPaintEvent*) {
    // Kept as a picture: pills sit on moving cards and are painted again on every frame.
    const QString key = QLatin1String("giftPill|") + m_text + QLatin1Char('|') +
                        QString::number(m_look.fill.rgba(), 16) + QLatin1Char('|') +
                        QString::number(m_look.text.rgba(), 16) + QLatin1Char('|') +
                        QString::number(m_look.radius) + QLatin1Char('|') + font().toString();
    const QRectF box(rect());
    QPainter p(this);
    p.drawPixmap(QPointF(0, 0), cachedDrawing(key, size(), devicePixelRatioF(), [this, box](QPainter& pill) {
                     pill.setPen(Qt::NoPen);
                     pill.setBrush(m_look.fill);
                     pill.drawRoundedRect(box, m_look.radius, m_look.radius);
                     pill.setFont(font());
                     pill.setPen(m_look.text);
                     pill.drawText(box, Qt::AlignCenter, m_text);
                 }));
}

// ---------------------------------------------------------------- GiftTile

GiftTile::GiftTile(const QJsonObject& gift, QWidget* price, std::optional<QString> badge,
                   std::function<void()> onTap, bool unavailable, QWidget* parent)
    : Pressable(parent)
    , m_gift(gift)
    , m_unavailable(unavailable) {
    setObjectName(QStringLiteral("giftTile"));
    setTapAction(std::move(onTap));
    setPressScale(0.94);
    // The body fades as a whole, badge included; the box sits in it below and left of the badge's room.
    m_body = new QWidget(this);
    tileFade(m_body, faceOpacity());
    m_box = new TilePaintedBox(
        [this](QPainter& p, const QRectF& r) {
            // Border and card colours are asked for during the paint, not captured at
            // construction, so a repaint shows whatever they are by then.
            const std::optional<QColor> border = borderColor();
            paintBox(p, r,
                     {.fill = {cardColor()},
                      .borderColor = border,
                      .borderWidth = border ? 1.2 : 0,
                      .corners = Corners::all(18)});
        },
        m_body);
    auto* column = new QVBoxLayout(m_box);
    column->setContentsMargins(6, 10, 6, 8);
    column->setSpacing(0);
    // Made without a parent; the slot below adopts it at once.
    m_art = new GiftArt(gift, 76, true);
    // The slot has the column's one stretch, so spare height goes to the artwork while title and
    // price keep their natural heights.
    column->addWidget(new TileArtSlot(
                          m_art,
                          [](QSize room) {
                              // The picture is as large as the shorter side allows, with 8 of the
                              // width kept free, within 24 to 76. A room of 84 by 76, the hint
                              // below, gives the full 76; 60 by 90 gives 52; 20 by 90 would give
                              // 12 and is held at 24.
                              return std::clamp(std::min(room.width() - 8.0, double(room.height())), 24.0,
                                                76.0);
                          },
                          QSize(84, 76)),
                      1);
    column->addSpacing(7);
    auto* title = new TextLabel(records::textOf(gift, "title", textbounds::kName),
                                {.size = 12.5, .weight = 700, .maxLines = 1, .align = Qt::AlignHCenter});
    title->setObjectName(QStringLiteral("giftTileTitle"));
    column->addWidget(title);
    column->addSpacing(4);
    // Adding it to the layout makes the price a child of the box, so the tile deletes it. A null
    // price leaves the tile ending with its title.
    if (price) column->addWidget(price, 0, Qt::AlignHCenter);
    if (badge) {
        // The badge is a child of the body, not of the box: a child is clipped to its parent, and
        // the badge has to stand out over the box's upper right corner.
        m_badge = new GiftPill(*badge,
                               {.fill = rarityColor(giftRarity(gift)),
                                .text = Qt::white,
                                .radius = 8,
                                .padX = 6,
                                .padY = 2,
                                .size = 10,
                                .weight = 800},
                               m_body);
        m_badge->setObjectName(QStringLiteral("giftTileBadge"));
        m_badge->raise();
    }
}

// Tests the rarity text, which giftRarity() gives as "common" for a gift without one, so such a
// gift has no border either. The painter above reads the absent colour as a border of width 0.
std::optional<QColor> GiftTile::borderColor() const {
    const QString rarity = giftRarity(m_gift);
    if (rarity == QLatin1String("common")) return std::nullopt;
    return withAlpha(rarityColor(rarity), 0.45);
}

// The box gives up a strip at the top and one at the right. resizeEvent() puts the badge into the
// tile's own corner, where it overhangs the box by these two amounts.
QRect GiftTile::boxRect() const {
    return rect().adjusted(0, kBadgeRise, -kBadgeOut, 0);
}

// Adds the same two strips back that boxRect() takes off, so the box receives the size it asked
// for. A box narrower than 96 is asked for as 96.
QSize GiftTile::sizeHint() const {
    const QSize box = m_box->sizeHint();
    return {std::max(box.width(), 96) + kBadgeOut, box.height() + kBadgeRise};
}

void GiftTile::showEvent(QShowEvent* event) {
    Pressable::showEvent(event);
    // Shown as a list builds it, mostly before it scrolls into view: a picture that stands still is made now.
    if (m_art) m_art->prepareStill();
}

// No layout manages the body, the box or the badge, so their places are set here on every resize.
// The badge is merely moved, as it keeps the size its text gave it.
void GiftTile::resizeEvent(QResizeEvent* event) {
    Pressable::resizeEvent(event);
    m_body->setGeometry(rect());
    m_box->setGeometry(boxRect());
    if (m_badge) m_badge->move(width() - m_badge->width(), 0);
}

// ---------------------------------------------------------------- GiftCard

GiftCard::GiftCard(const QJsonObject& record, std::function<void()> onTap, QWidget* parent)
    : Pressable(parent)
    , m_record(record) {
    setObjectName(QStringLiteral("giftCard"));
    setTapAction(std::move(onTap));
    setPressScale(0.94);
    const QJsonObject gift = tileGiftOf(record);
    const QString rarity = giftRarity(gift);
    const std::optional<QJsonObject> unique = giftUniqueOf(record);
    // The paint function runs long after the constructor has returned, so it holds copies of the
    // rarity and the unique look rather than references to these locals.
    m_face = new TilePaintedBox(
        [rarity, unique](QPainter& p, const QRectF& r) {
            BoxDecoration box{.corners = Corners::all(18)};
            // A unique look goes before the rarity: even a common gift shows its backdrop once it
            // is unique. A missing first colour falls back to the accent and a missing second one
            // to black.
            if (unique) {
                const auto [first, second] = tileBackdrop(*unique);
                const QColor c0 = first.value_or(accentColor());
                const QColor c1 = second.value_or(QColor(Qt::black));
                box.fill = {withAlpha(c0, 0.35), withAlpha(c1, 0.25)};
                box.borderColor = withAlpha(c0, 0.8);
                box.borderWidth = 1.4;
            } else if (rarity == QLatin1String("common")) {
                box.fill = {cardColor()};
            } else {
                // Top to bottom, unlike the diagonal of the box painter.
                const QRectF inner = r.adjusted(0.55, 0.55, -0.55, -0.55);
                QLinearGradient fade(inner.topLeft(), inner.bottomLeft());
                fade.setColorAt(0, withAlpha(rarityColor(rarity), Theme::current().isDark() ? 0.22 : 0.14));
                fade.setColorAt(1, cardColor());
                p.fillPath(roundedPath(inner, Corners::all(18)), fade);
                // The pen is centred on the path, which lies 0.55 inside the widget, half of the
                // pen's 1.1; so the outer half of the line ends at the widget's edge and isn't
                // cut.
                p.setPen(QPen(withAlpha(rarityColor(rarity), 0.4), 1.1));
                p.setBrush(Qt::NoBrush);
                p.drawPath(roundedPath(inner, Corners::all(18)));
                // This look is finished by its own gradient and outline; going on would paint the
                // still empty `box`.
                return;
            }
            paintBox(p, r, box);
        },
        this);
    tileFade(m_face, faceOpacity());
    m_art = new GiftArt(gift, 30, true, unique, m_face);
    m_title = new TextLabel(tileTitle(gift, unique),
                            {.size = 12.5, .weight = 800, .maxLines = 1, .align = Qt::AlignHCenter}, m_face);
    m_title->setObjectName(QStringLiteral("giftCardTitle"));
    m_sender = new TextLabel(
        tileSender(record, QStringLiteral("Аноним"), QStringLiteral("Quorvane"), QString()),
        {.size = 11, .role = TextRole::Subtle, .maxLines = 1, .align = Qt::AlignHCenter}, m_face);
    m_sender->setObjectName(QStringLiteral("giftCardSender"));
    // Presses pass through picture and captions to what lies beneath them. The pin gets the same
    // below, and a GiftPill sets it for itself.
    for (QWidget* w :
         {static_cast<QWidget*>(m_art), static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_sender)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (record.value(QLatin1String("pinned")).toBool()) {
        m_pin = new GlyphBox(kTilePinIcon, QColor::fromRgba(kTilePinGold), 14, m_face);
        m_pin->setObjectName(QStringLiteral("giftCardPin"));
        m_pin->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    const QString serial = serverValueText(record.value(QLatin1String("serial")));
    // Without a serial no pill is made and m_serial stays unset, which resizeEvent() checks before
    // it reserves room.
    if (!serial.isEmpty()) {
        m_serial = new GiftPill(QStringLiteral("№") + serial,
                                {.fill = rarityColor(rarity),
                                 .text = Qt::white,
                                 .radius = 7,
                                 .padX = 5,
                                 .padY = 1,
                                 .size = 9.5,
                                 .weight = 900},
                                m_face);
        m_serial->setObjectName(QStringLiteral("giftCardSerial"));
    }
    // The height hangs on the width through heightForWidth(), so a layout has to be told to ask
    // for it.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString GiftCard::title() const {
    return m_title->text();
}

QString GiftCard::sender() const {
    return m_sender->text();
}

double GiftCard::faceOpacity() const {
    // A record without `hidden` reads as false and gives 1.0, for which tileFade() adds no effect.
    return m_record.value(QLatin1String("hidden")).toBool() ? kHiddenOpacity : 1.0;
}

// kAspect is width over height: at an aspect of 0.8, a card 120 wide would be 150 tall.
// GiftWall::rowHeightAt() uses the same division, so the two must change together.
int GiftCard::heightForWidth(int width) const {
    return int(std::lround(width / kAspect));
}

QSize GiftCard::sizeHint() const {
    return {120, heightForWidth(120)};
}

void GiftCard::showEvent(QShowEvent* event) {
    Pressable::showEvent(event);
    // Shown as the wall builds it, mostly before it scrolls into view: a picture that stands still is made
    // now.
    m_art->prepareStill();
}

// Places the parts from the bottom up and gives the picture what is left. Take a height of 160, a
// sender 14 tall and a title 16 tall: the sender starts at 138 and the title at 122. Without
// corner marks the picture runs from 8 and may be 122 - 8 - 8 = 106 high; a mark 14 tall ends at
// row 19, moves the picture to 22 and leaves 92.
void GiftCard::resizeEvent(QResizeEvent* event) {
    Pressable::resizeEvent(event);
    m_face->setGeometry(rect());
    const double w = width() - 12.0; // inner width
    // The captions keep clear of the rounded corners they sit between.
    const int captionWidth = std::max(0, width() - 2 * kCaptionInset);
    const int senderHeight = m_sender->heightForWidth(captionWidth);
    const int titleHeight = m_title->heightForWidth(captionWidth);
    const int bottom = height() - 8;
    const int captionTop = bottom - senderHeight - titleHeight;
    m_sender->setGeometry(kCaptionInset, bottom - senderHeight, captionWidth, senderHeight);
    m_title->setGeometry(kCaptionInset, captionTop, captionWidth, titleHeight);
    int artTop = 8;
    if (m_pin) {
        m_pin->move(6, 6);
        m_pin->raise();
        // QRect::bottom() is the last row inside the mark, so adding 3 leaves two empty rows under
        // it. With a pin and a serial, the one reaching lower decides.
        artTop = std::max(artTop, m_pin->geometry().bottom() + 3);
    }
    if (m_serial) {
        m_serial->move(width() - 6 - m_serial->width(), 6);
        m_serial->raise();
        artTop = std::max(artTop, m_serial->geometry().bottom() + 3);
    }
    // The picture stands between the corner marks and the captions, whatever size the text has.
    const double edge = std::max(std::min(kAspect * w, double(captionTop - 8 - artTop)), 30.0);
    // The edge is also bounded by kAspect of the inner width, and it is held at 30 even when the
    // captions leave less room or none. The size is set before the move, since centring reads the
    // artwork's width.
    if (std::abs(edge - m_art->artSize()) > 0.01) m_art->setArtSize(edge);
    m_art->move(int(std::lround((width() - m_art->width()) / 2.0)), artTop);
}

// ---------------------------------------------------------------- LegendaryGiftCard

// The card's face: its picture moves with the card's clock and is drawn aside, with the other moving
// pictures; what it holds paints over it.
class LegendaryFace : public QWidget {
public:
    // The picture is made for a box of kHeight, not for the face's full height: the face is taller
    // by kGlowRoom, and the glow is painted down into that strip.
    explicit LegendaryFace(LegendaryGiftCard* card)
        : QWidget(card)
        , m_card(card)
        , m_frame(this, [this](qreal ratio) {
            return m_card->cardFrame(QRectF(0, 0, width(), LegendaryGiftCard::kHeight), ratio);
        }) {}

    // Runs on each clock change. The kept picture is marked as outdated first, so that the repaint
    // asked for next calls for the new phase.
    void step() {
        m_frame.invalidate();
        update();
    }
    void prepare() { m_frame.prepare(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        m_frame.paint(p);
    }

private:
    LegendaryGiftCard* m_card;
    AsideFrame m_frame;
};

// Whether the card moves is read once here; a later change of the motion setting doesn't reach a
// card that already exists.
LegendaryGiftCard::LegendaryGiftCard(const QJsonObject& record, std::function<void()> onTap, QWidget* parent)
    : Pressable(parent)
    , m_record(record)
    , m_moves(motionEnabled()) {
    setObjectName(QStringLiteral("legendaryGiftCard"));
    setTapAction(std::move(onTap));
    setPressScale(0.97);
    setFixedHeight(kHeight + kGlowRoom);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QJsonObject gift = tileGiftOf(record);
    const std::optional<QJsonObject> unique = giftUniqueOf(record);
    // Each missing backdrop colour is replaced singly, so a look with just a first colour keeps
    // it. Both colours stay fixed from here on, which lets innerGlow() keep its picture without
    // comparing them.
    if (unique) {
        const auto [first, second] = tileBackdrop(*unique);
        m_c0 = first.value_or(QColor::fromRgba(0xFFFFC928));
        m_c1 = second.value_or(QColor::fromRgba(0xFF7A4A00));
    } else {
        m_c0 = QColor::fromRgba(0xFFFFC928);
        m_c1 = QColor::fromRgba(0xFF6B3F00);
    }
    m_clock = new AnimController(kPeriodMs, this);
    m_face = new LegendaryFace(this);
    setContent(m_face);
    tileFade(m_face, faceOpacity());
    // The face is the connection's context, so the link ends with the face and a late tick can't
    // reach a deleted widget.
    connect(m_clock, &AnimController::changed, m_face,
            [face = static_cast<LegendaryFace*>(m_face)] { face->step(); });

    // The content: the artwork, then a column centred on the height, then the pin.
    auto* row = new QHBoxLayout(m_face);
    // The 2 on each side is the frame's width. The bottom margin adds kGlowRoom, so the content is
    // centred in the visible box and not in the box together with its glow strip.
    row->setContentsMargins(2 + 14, 2 + 12, 2 + 16, kGlowRoom + 2 + 12);
    row->setSpacing(0);
    auto* art = new GiftArt(gift, 128, true, unique);
    art->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(art, 0, Qt::AlignVCenter);
    row->addSpacing(14);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addStretch(1);
    // badgeText(), title() and the other readers used from here work on m_record, which is set
    // before the constructor's body runs.
    auto* badge = new GiftPill(badgeText(), {.fill = withAlpha(Qt::black, 0.28),
                                             .text = QColor::fromRgba(kTileLegendLight),
                                             .radius = 8,
                                             .padX = 8,
                                             .padY = 3,
                                             .size = 10.5,
                                             .weight = 900,
                                             .letterSpacing = 1.1});
    badge->setObjectName(QStringLiteral("legendaryBadge"));
    column->addWidget(badge, 0, Qt::AlignLeft);
    column->addSpacing(6);
    column->addWidget(new TileShadowTitle(title()));
    if (const QString serial = serialText(); !serial.isEmpty()) {
        auto* line = new TextLabel(
            serial, {.size = 12.5, .weight = 800, .color = QColor::fromRgba(0xFFFFE9A6), .maxLines = 1});
        line->setObjectName(QStringLiteral("legendarySerial"));
        column->addWidget(line);
    }
    column->addSpacing(6);
    auto* from = new TextLabel(sender(), {.size = 12.5, .color = withAlpha(Qt::white, 0.7), .maxLines = 1});
    from->setObjectName(QStringLiteral("legendarySender"));
    column->addWidget(from);
    column->addSpacing(6);
    auto* amount = new CoinAmount(worth(), 13.5, QColor(Qt::white));
    amount->setObjectName(QStringLiteral("legendaryWorth"));
    column->addWidget(amount, 0, Qt::AlignLeft);
    column->addStretch(1);
    row->addLayout(column, 1);
    if (record.value(QLatin1String("pinned")).toBool()) {
        row->addSpacing(8);
        m_pin = new GlyphBox(kTilePinIcon, QColor::fromRgba(kTileLegendLight), 18);
        m_pin->setObjectName(QStringLiteral("legendaryPin"));
        row->addWidget(m_pin, 0, Qt::AlignVCenter);
    }
    // Has to follow the last widget added: the search goes through the layouts' widgets at every
    // depth, but a child added later would keep presses to itself.
    for (QWidget* w : m_face->findChildren<QWidget*>())
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
}

LegendaryGiftCard::~LegendaryGiftCard() = default;

bool LegendaryGiftCard::isUnique() const {
    return giftUniqueOf(m_record).has_value();
}

QString LegendaryGiftCard::badgeText() const {
    return isUnique() ? QStringLiteral("УНИКАЛЬНЫЙ · ЛЕГЕНДА") : QStringLiteral("ЛЕГЕНДАРНЫЙ");
}

QString LegendaryGiftCard::title() const {
    return tileTitle(tileGiftOf(m_record), giftUniqueOf(m_record));
}

// The supply is taken from the record, then from its gift, and is a dash when both are blank:
// serial 12 with no supply reads "№12 из —". Without a serial the whole text is empty and the
// constructor makes no line for it.
QString LegendaryGiftCard::serialText() const {
    const QString serial = serverValueText(m_record.value(QLatin1String("serial")));
    if (serial.isEmpty()) return {};
    QString supply = serverValueText(m_record.value(QLatin1String("supply")));
    if (supply.isEmpty()) supply = serverValueText(tileGiftOf(m_record).value(QLatin1String("supply")));
    if (supply.isEmpty()) supply = QStringLiteral("—");
    return QStringLiteral("№") + serial + QStringLiteral(" из ") + supply;
}

// The first two phrases already contain "от"; the prefix is for a named sender, whose name then
// takes the genitive.
QString LegendaryGiftCard::sender() const {
    return tileSender(m_record, QStringLiteral("от анонима"), QStringLiteral("от Quorvane"),
                      QStringLiteral("от "));
}

qint64 LegendaryGiftCard::worth() const {
    return giftWorth(m_record);
}

double LegendaryGiftCard::faceOpacity() const {
    return m_record.value(QLatin1String("hidden")).toBool() ? kHiddenOpacity : 1.0;
}

double LegendaryGiftCard::phase() const {
    return m_clock->value();
}

// Where the shine's left edge stands, relative to the inner box, at phase `t`. Doubling `t` and
// keeping the fraction gives two crossings per cycle, each from -120 towards 600: 0.25 gives 240,
// and 0.6 gives 1.2, then 0.2, then 24. At 0 the band, 70 wide, ends at -50, beyond the margin of
// 40 in paintCard(), and isn't drawn.
double LegendaryGiftCard::shineLeft(double t) {
    const double twice = 2 * t;
    return 720 * (twice - std::floor(twice)) - 120;
}

// Stays between 0.35 and 0.5. The absolute sine gives two breaths per cycle: 0.35 at phases 0 and
// 0.5, and 0.5 at 0.25 and 0.75, so the wrap from 1 back to 0 shows no jump.
double LegendaryGiftCard::glowOpacity(double t) {
    return 0.35 + 0.15 * std::abs(std::sin(2 * std::numbers::pi * t));
}

void LegendaryGiftCard::showEvent(QShowEvent* event) {
    Pressable::showEvent(event);
    if (m_moves) m_clock->repeat();
    // Shown as the wall builds it, mostly before it scrolls into view: its face's glow and shadow are made
    // now.
    static_cast<LegendaryFace*>(m_face)->prepare();
}

void LegendaryGiftCard::hideEvent(QHideEvent* event) {
    // A hidden card asks for no frames; showEvent() starts the clock again if the card moves at
    // all.
    m_clock->stop();
    Pressable::hideEvent(event);
}

void LegendaryGiftCard::mousePressEvent(QMouseEvent* event) {
    // The strip under the box only shows the glow.
    if (event->position().y() > kHeight) {
        // An ignored press goes on to the parent widget, so the strip acts as the gap it looks
        // like.
        event->ignore();
        return;
    }
    Pressable::mousePressEvent(event);
}

namespace {

// The golden frame's fill, turned by `a` radians.
QConicalGradient legendarySweep(const QPointF& centre, double a) {
    // Qt measures a conical gradient's angle in degrees, counter-clockwise, so the minus turns the
    // frame clockwise as `a` grows: a quarter turn, pi / 2, becomes -90.
    QConicalGradient sweep(centre, -a * 180 / std::numbers::pi);
    // The first and last colours are the same, so no seam shows where the sweep closes. All five
    // are opaque, which giftFillSweptRing() needs for its quick way.
    const QRgb ring[] = {0xFFFFF4C2, 0xFFFFB020, 0xFF8A5A00, 0xFFFFE08A, 0xFFFFF4C2};
    for (int i = 0; i < 5; ++i)
        sweep.setColorAt(i / 4.0, QColor::fromRgba(ring[i]));
    return sweep;
}

// The colour the sweep has at one point, read from the fill itself.
QColor sweepColourAt(const QConicalGradient& sweep, const QPointF& at) {
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(Qt::transparent);
    QPainter p(&pixel);
    // Moves `at` to the centre of the single pixel; the unit square around `at` then covers that
    // pixel whole, and the painter's own gradient code supplies the colour.
    p.translate(-at + QPointF(0.5, 0.5));
    p.fillRect(QRectF(at - QPointF(0.5, 0.5), QSizeF(1, 1)), sweep);
    p.end();
    return QColor::fromRgba(qUnpremultiply(pixel.pixel(0, 0)));
}

} // namespace

// Both the glow's gradient and the sample of the sweep beneath it use this point, so they stay
// together when it is moved. An inner box from 2 to 342 has it at 2 + 0.2 * 340 = 70.
QPointF LegendaryGiftCard::glowCentre(const QRectF& inner) {
    return {inner.left() + 0.2 * inner.width(), inner.center().y()};
}

// Kept until the pixel size or the ratio changes. It is drawn from its own origin, so where the
// box stands doesn't matter and paintCard() places it. The reference points at the kept member,
// which the next change of size replaces.
const QImage& LegendaryGiftCard::innerGlow(const QRectF& inner, qreal ratio) const {
    const QSize pixels(int(std::ceil(inner.width() * ratio)), int(std::ceil(inner.height() * ratio)));
    if (m_glowImage.size() == pixels && m_glowImage.devicePixelRatio() == ratio) return m_glowImage;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF local(QPointF(0, 0), inner.size());
    QRadialGradient glow(glowCentre(local), 1.3 * std::min(local.width(), local.height()));
    // The centre lets 5 % through, and this is where the sweep's colour, filled in beforehand by
    // paintCard(), tints the glow.
    glow.setColorAt(0, withAlpha(m_c0, 0.95));
    glow.setColorAt(0.55, m_c1);
    glow.setColorAt(1, QColor::fromRgba(0xFF120A00));
    p.fillPath(roundedPath(local, Corners::all(22)), glow);
    p.end();
    m_glowImage = image;
    return m_glowImage;
}

// Gathers what one frame needs and returns the function that draws it. The frame's path and the
// glow are made again just when the size asks for it; the phase is read anew on each call.
std::function<void(QPainter&)> LegendaryGiftCard::cardFrame(const QRectF& box, qreal ratio) const {
    if (m_framePathFor != box) {
        m_framePathFor = box;
        // The frame reaches a pixel under the glow's edge, so no seam shows between them.
        m_framePath = roundedPath(box, Corners::all(24))
                          .subtracted(roundedPath(box.adjusted(3, 3, -3, -3), Corners::all(21)));
    }
    // A copy, though a cheap one as QImage shares its pixels: if the card later makes another
    // glow, a frame still to be drawn keeps this one.
    const QImage glow = innerGlow(box.adjusted(2, 2, -2, -2), ratio);
    // Everything is captured by value and the card itself is not, so the drawing is unaffected by
    // what the card does after this call.
    return [box, t = phase(), frame = m_framePath, glow, colour = m_c0](QPainter& p) {
        paintCard(p, box, t, frame, glow, colour);
    };
}

// Paints from back to front: outer glow, golden frame, the sweep's colour inside, the inner glow
// and last the shine. It works from its arguments alone and reads no card.
void LegendaryGiftCard::paintCard(QPainter& p, const QRectF& box, double t, const QPainterPath& frame,
                                  const QImage& innerGlow, const QColor& glowColour) {
    p.setRenderHint(QPainter::Antialiasing);
    const double a = 2 * std::numbers::pi * t;
    // The glow: one blurred picture per size, only its opacity breathes. The card fills its width, so the
    // glow shows only in the strip below; drawn from a narrower shape it fades out before the card's sides
    // instead of being cut there. The opaque box hides the rest of it, so only the strip and the two upper
    // corners are drawn.
    const QRect whole = box.toAlignedRect();
    // For a box 360 by 170 at the origin, the first part starts at row 146, 24 above the lower
    // edge to take in the rounded corners, and reaches 48 below the box and to each side. QRect's
    // right edge is its last column, 359, so stepping back 23 gives a corner square over columns
    // 336 to 359.
    const QRect parts[] = {QRect(whole.left() - 48, whole.bottom() + 1 - 24, whole.width() + 96, 24 + 48),
                           QRect(whole.topLeft(), QSize(24, 24)),
                           QRect(whole.topRight() - QPoint(23, 0), QSize(24, 24))};
    for (const QRect& part : parts) {
        p.save();
        p.setClipRect(part, Qt::IntersectClip);
        p.setOpacity(glowOpacity(t));
        paintShadow(p, box.adjusted(24, 0, -24, 0), Corners::all(24),
                    BoxShadow{glowColour, QPointF(0, 8), 24});
        // Clip and opacity must be undone before the frame is drawn: giftFillSweptRing() writes
        // pixels directly just for an unclipped, fully opaque painter and otherwise fills the path
        // the slow way.
        p.restore();
    }

    // The golden frame turning once per cycle. Inside it only a faint trace of the fill shows through the
    // glow's centre, so the inside takes the fill's colour there instead of the whole turning fill.
    const QConicalGradient sweep = legendarySweep(box.center(), a);
    const QRectF inner = box.adjusted(2, 2, -2, -2);
    // The ring's pixels are kept by this key with the size and ratio, so another shape of the same
    // size needs a key of its own. The sweep shares the box's centre, as the quick way demands.
    giftFillSweptRing(p, QStringLiteral("legendaryFrame"), box, frame, sweep);
    p.fillPath(roundedPath(inner, Corners::all(22)), sweepColourAt(sweep, glowCentre(inner)));
    p.drawImage(inner.topLeft(), innerGlow);

    // The shine: a slanted band crossing twice per cycle; at rest it waits left of the box.
    const double left = inner.left() + shineLeft(t);
    // The band is 40 longer than the box at both ends, so that once it is tilted by about 20
    // degrees its short edges still lie outside the box.
    const QRectF band(left, inner.top() - 40, 70, inner.height() + 80);
    if (band.right() > inner.left() - 40 && band.left() < inner.right() + 40) {
        p.save();
        // Keeps the light on the inner face, off the golden frame.
        p.setClipPath(roundedPath(inner, Corners::all(22)));
        QLinearGradient light(band.topLeft(), band.topRight());
        light.setColorAt(0, withAlpha(Qt::white, 0));
        light.setColorAt(0.5, withAlpha(Qt::white, 0.22));
        light.setColorAt(1, withAlpha(Qt::white, 0));
        // Turns the painter about the band's own centre; without the two moves it would turn about
        // the origin and swing the band away. The gradient turns with it, so the light fades
        // across the slant.
        p.translate(band.center());
        p.rotate(0.35 * 180 / std::numbers::pi);
        p.translate(-band.center());
        p.fillRect(band, light);
        p.restore();
    }
}

// ---------------------------------------------------------------- GiftWall

bool GiftWall::isLegendary(const QJsonObject& record) {
    // A record without a `gift` map counts as ordinary, even if it has a rarity of its own.
    const QJsonValue gift = record.value(QLatin1String("gift"));
    return gift.isObject() && records::textOf(gift.toObject(), "rarity") == QLatin1String("legendary");
}

// Keeps the server's order, so a legendary gift closes the row before it even when that is short.
// With three columns and the gifts ordinary, ordinary, legendary, ordinary, the rows hold 0 and 1,
// then 2 alone, then 3, with firstCard 0, 2 and 3. An empty list gives no rows.
QList<GiftWall::Row> GiftWall::rowsOf(const QJsonArray& gifts) {
    QList<Row> rows;
    Row pending;
    int card = 0;
    // Does nothing for an empty row, so two legendary gifts in succession leave no blank row
    // between them. The next row's first card is the count reached so far.
    auto flush = [&] {
        if (pending.records.isEmpty()) return;
        rows.append(pending);
        pending = Row{.firstCard = card};
    };
    pending.firstCard = 0;
    for (int i = 0; i < gifts.size(); ++i) {
        if (isLegendary(gifts.at(i).toObject())) {
            flush();
            rows.append(Row{.legendary = true, .records = {i}, .firstCard = card});
            ++card;
            // flush() ran before the legendary card was counted, so the waiting row's start is
            // moved past it here.
            pending.firstCard = card;
            continue;
        }
        pending.records.append(i);
        ++card;
        if (pending.records.size() == kColumns) flush();
    }
    flush();
    return rows;
}

// Cards come in one step after another up to the cap; those beyond it share the longest delay, so
// the end of a long wall isn't kept waiting.
int GiftWall::entranceDelay(int index) {
    return std::min(index, kEntranceCap) * kEntranceStep;
}

// The rows are cut from the member, as the parameter has been moved from by then; m_gifts
// therefore has to be declared ahead of m_rows.
GiftWall::GiftWall(QJsonArray gifts, std::function<void(const QJsonObject&)> onTap, bool entrance,
                   QWidget* parent)
    : QWidget(parent)
    , m_gifts(std::move(gifts))
    , m_onTap(std::move(onTap))
    , m_rows(rowsOf(m_gifts))
    , m_entering(entrance) {
    setObjectName(QStringLiteral("giftWall"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    LazyList::Options options;
    options.hosted = true;
    options.reuse = false;
    // A scroll step builds only the rows coming into view; the rows around it follow while idle.
    options.buildAheadWhenIdle = true;
    m_list = new LazyList(options, this);
    m_list->setObjectName(QStringLiteral("giftWallRows"));
    // A row that already has its widget is returned untouched: bindRow() builds a widget for one
    // index and can't refill another's.
    m_list->setBinder(
        [this](QWidget* row, const LazyList::Item& item) { return row ? row : bindRow(item.index); });
    layoutRows();
}

// The gap below belongs to each row's height, the last one's too. At a width of 320 with three
// columns 10 apart, a cell would be 100 wide. Before the wall has a width the cell comes out
// negative, and the floor of 1 keeps the height positive. A legendary row counts kHeight without
// kGlowRoom, so the glow strip falls into the gap.
int GiftWall::rowHeightAt(int row, int width) const {
    if (m_rows.at(row).legendary) return LegendaryGiftCard::kHeight + kSpacing;
    const double cell = (width - (kColumns - 1) * kSpacing) / double(kColumns);
    return std::max(1, int(std::lround(cell / GiftCard::kAspect))) + kSpacing;
}

int GiftWall::rowHeight(int row) const {
    return row >= 0 && row < m_rows.size() ? rowHeightAt(row, width()) : 0;
}

// Sums the same heights that layoutRows() gives the list, so the wall is as tall as its rows.
int GiftWall::heightForWidth(int width) const {
    int total = 0;
    for (int row = 0; row < m_rows.size(); ++row)
        total += rowHeightAt(row, width);
    return total;
}

QSize GiftWall::sizeHint() const {
    return {360, heightForWidth(360)};
}

void GiftWall::resizeEvent(QResizeEvent*) {
    m_list->setGeometry(rect());
    // Row heights depend on the width alone; a change of height, such as the one that follows a
    // new layout, mustn't set the rows again.
    if (width() != m_rowsWidth) layoutRows();
}

void GiftWall::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Cleared on the next turn of the event loop, so rows built while the wall is being shown
    // still slide in and those built later by scrolling appear at once. With the wall as context,
    // the call is dropped if the wall is gone by then.
    if (m_entering) QTimer::singleShot(0, this, [this] { m_entering = false; });
}

void GiftWall::layoutRows() {
    QList<LazyList::Item> items;
    items.reserve(m_rows.size());
    // The key made from the row's number is the one rowWidget() looks up. The kind, 1 or 0, keeps
    // legendary rows apart from ordinary ones.
    for (int row = 0; row < m_rows.size(); ++row)
        items.append(LazyList::Item{m_rows.at(row).legendary ? 1 : 0, rowHeightAt(row, width()),
                                    QStringLiteral("row%1").arg(row), row});
    m_rowsWidth = width();
    m_list->setItems(std::move(items));
}

// While the wall is entering, the returned widget is the wrapper and not the card, so code that
// needs the card has to search for it, as cards() does.
QWidget* GiftWall::entering(QWidget* card, int index) const {
    return m_entering ? static_cast<QWidget*>(new FadeSlideIn(card, entranceDelay(index), 12)) : card;
}

QWidget* GiftWall::bindRow(int index) {
    const Row& row = m_rows.at(index);
    // The tap carries the record's index and fetches the gift when it happens.
    auto tapOf = [this](int record) {
        return [this, record] {
            auto tap = m_onTap; // the action may take the wall down
            if (tap) tap(m_gifts.at(record).toObject());
        };
    };
    // A typed empty function, so that both branches below yield a std::function; a wall without an
    // action gives its cards an empty one.
    std::function<void()> none;
    if (row.legendary) {
        const int record = row.records.first();
        auto* card = new LegendaryGiftCard(m_gifts.at(record).toObject(), m_onTap ? tapOf(record) : none);
        return entering(card, row.firstCard);
    }
    QList<QWidget*> cells;
    for (int i = 0; i < row.records.size(); ++i) {
        const int record = row.records.at(i);
        auto* card = new GiftCard(m_gifts.at(record).toObject(), m_onTap ? tapOf(record) : none);
        cells.append(entering(card, row.firstCard + i));
    }
    // Columns, spacing and aspect are the ones rowHeightAt() reckons with; if they differed, the
    // cells wouldn't fit the height the list holds for the row.
    return new CellRow(cells, kColumns, kSpacing, GiftCard::kAspect, true);
}

QWidget* GiftWall::rowWidget(int row) const {
    return m_list->widgetFor(QStringLiteral("row%1").arg(row));
}

// Finds the cards that exist at this moment; rows the list hasn't built yet are missing, so the
// count can be below that of the gifts.
QList<GiftCard*> GiftWall::cards() const {
    return m_list->findChildren<GiftCard*>();
}

QList<LegendaryGiftCard*> GiftWall::legendaryCards() const {
    return m_list->findChildren<LegendaryGiftCard*>();
}

// ---------------------------------------------------------------- SmallGiftButton

SmallGiftButton::SmallGiftButton(Glyph icon, const QString& label, std::function<void()> onTap,
                                 std::optional<QColor> color, QWidget* parent)
    : Pressable(parent)
    , m_icon(icon)
    , m_label(label)
    , m_color(color) {
    setObjectName(QStringLiteral("smallGiftButton"));
    setTapAction(std::move(onTap));
    setPressScale(0.96);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    followLook(this);
}

QColor SmallGiftButton::color() const {
    // Without a colour of its own the button asks for the accent on every call, so it follows a
    // change of accent at its next paint.
    return m_color.value_or(accentColor());
}

QSize SmallGiftButton::sizeHint() const {
    const QFont font = uiFont(12.5, 800);
    return {int(std::ceil(textWidth(m_label, font))) + 24,
            int(std::ceil(12 + 20 + 4 + lineHeightOf(font) + 12))};
}

// The width may shrink to 48, where paintEvent() shortens the label; the height is never given up.
QSize SmallGiftButton::minimumSizeHint() const {
    return {48, sizeHint().height()};
}

void SmallGiftButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = color();
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(colour, 0.13));
    p.drawRoundedRect(QRectF(rect()), 14, 14);
    const QFont font = uiFont(12.5, 800);
    const double line = lineHeightOf(font);
    const double top = (height() - (20 + 4 + line)) / 2;
    paintGlyph(p, QRectF((width() - 20) / 2.0, top, 20, 20), m_icon, colour, 20);
    p.setFont(font);
    p.setPen(colour);
    // Cut to the very width drawn into below, 6 free on each side. The hint leaves 12 a side, so a
    // label at its hinted width is shown whole.
    const QString shown = QFontMetricsF(font).elidedText(m_label, Qt::ElideRight, width() - 12);
    p.drawText(QRectF(6, top + 24, width() - 12, line), Qt::AlignCenter, shown);
}
