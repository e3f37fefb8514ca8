/*
 * Draws the shop's item cards: picture, marks, title and price. CardItem::read turns the server's
 * record into plain values once, and ItemCard derives its badges, texts and price parts from them.
 * ItemThumb builds the picture from child widgets, but these do not paint on screen: the card
 * renders body, picture and marks into one pixmap, m_still, and paintEvent copies it. Whatever
 * changes the card's look must therefore either alter something ensureStill compares or clear
 * m_still. Shared backgrounds and icons come from cachedDrawing, whose keys have to name the
 * colours they depend on.
 */
#include "shop/shop_card.h"

#include "core/api.h"
#include "core/app_state.h"
#include "core/record_readers.h"
#include "shop/shop_models.h"
#include "ui/avatar.h"
#include "ui/coins.h"
#include "ui/effects.h"
#include "ui/fonts.h"
#include "ui/framed_avatar.h"
#include "ui/icons.h"
#include "ui/painted_layer.h"
#include "ui/painting.h"
#include "ui/shop_media.h"
#include "ui/theme.h"
#include "ui/ui_common.h"
#include "ui/ui_text.h"

#include <QGraphicsOpacityEffect>
#include <QJsonArray>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace shop {

namespace {

// The text block under the picture adds up from these: 10 + 18 + 4 + 20 + 10 = 62. pictureArea and
// paintBody both rely on them, so the picture shrinks when one grows.
constexpr double kRadius = 18;
constexpr double kPad = 10;
constexpr double kTitleHeight = 18;
constexpr double kLineGap = 4;
constexpr double kPriceHeight = 20;
constexpr double kPriceSize = 14;
constexpr double kGlass = 28;
constexpr double kInset = 8;
const QColor kFreeGreen = QColor::fromRgb(0xFF10B981);
const QColor kPremiumOrange = QColor::fromRgb(0xFFFFB020);

// Scales each colour channel by 1 - t and keeps the alpha: at t = 0.70 a channel of 200 becomes
// 60.
QColor darkenedStage(const QColor& c, double t) {
    return QColor::fromRgbF(float(c.redF() * (1 - t)), float(c.greenF() * (1 - t)),
                            float(c.blueF() * (1 - t)), c.alphaF());
}

QFont badgeFont() {
    return uiFont(10.5, 800);
}

} // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. kindIcon depends on the "effect" entry being present.
const QList<ShopKind>& shopKinds() {
    static const QList<ShopKind> kinds{
        {QStringLiteral("cover"), QStringLiteral("Обложки"), bold(icons::images)},
        {QStringLiteral("frame"), QStringLiteral("Рамки"), bold(icons::frameCorners)},
        {QStringLiteral("effect"), QStringLiteral("Анимация"), fill(icons::sparkle)},
        {QStringLiteral("wallpaper"), QStringLiteral("Обои"), bold(icons::palette)},
    };
    return kinds;
}

std::optional<ShopKind> shopKind(const QString& key) {
    for (const ShopKind& kind : shopKinds())
        if (kind.key == key) return kind;
    return std::nullopt;
}

// Any other rarity, including an empty one, gets the grey at the end.
QColor shopRarityColour(const QString& rarity) {
    if (rarity == QLatin1String("rare")) return QColor::fromRgb(0xFF60A5FA);
    if (rarity == QLatin1String("epic")) return QColor::fromRgb(0xFFA78BFA);
    if (rarity == QLatin1String("legendary")) return QColor::fromRgb(0xFFF5C451);
    return QColor::fromRgb(0xFF9CA3AF);
}

// Shows the two largest units and drops the rest: 90000 seconds left gives 1 day and 1 hour, 3700
// seconds gives 1 hour and 1 minute. A time that cannot be parsed gives an empty text.
QString leftText(const QString& time, const QDateTime& now) {
    // Server times without a zone are UTC: read as local they would be off by the local offset.
    const std::optional<QDateTime> end = parseServerTime(time);
    if (!end) return {};
    const qint64 ms = now.msecsTo(*end);
    if (ms < 0) return QStringLiteral("закончилось");
    const qint64 seconds = ms / 1000;
    const qint64 days = seconds / 86400;
    if (days >= 1) return QStringLiteral("%1 д %2 ч").arg(days).arg((seconds % 86400) / 3600);
    const qint64 hours = seconds / 3600;
    if (hours >= 1) return QStringLiteral("%1 ч %2 мин").arg(hours).arg((seconds % 3600) / 60);
    // Less than a minute still reads as 1, so a running offer does not show zero minutes.
    return QStringLiteral("%1 мин").arg(std::clamp<qint64>(seconds / 60, 1, 59));
}

CardItem CardItem::read(const QJsonObject& item) {
    CardItem c;
    c.title = records::textOf(item, "title", textbounds::kName);
    c.kind = itemKind(item);
    c.rarity = records::textOf(item, "rarity", textbounds::kName);
    const ShopAmount price = shopAmount(item, "price");
    const ShopAmount finalPrice = shopAmount(item, "final_price");
    const ShopAmount myPrice = shopAmount(item, "my_price");
    c.price = price.value.value_or(0);
    // Each price falls back to the one before it: a record with only price 500 gets 500 for all
    // three. Further down the code can then compare plain numbers.
    c.finalPrice = finalPrice.value.value_or(c.price);
    c.myPrice = myPrice.value.value_or(c.finalPrice);
    // The fallbacks above can turn an unreadable amount into 0, which would look free. Callers
    // must check this flag before trusting a zero.
    c.priceUnreadable = price.unreadable() || finalPrice.unreadable() || myPrice.unreadable();
    c.premiumFree = records::flagOf(item, "premium_free");
    c.discount = records::wholeNumberIn(item.value(QLatin1String("discount")), 0, 100).value_or(0);
    c.isNew = records::flagOf(item, "is_new");
    // An absent count leaves the field unset and no badge appears; a count that is given but has
    // no readable value becomes 0.
    if (const ShopAmount left = shopAmount(item, "left"); left.given) c.left = left.value.value_or(0);
    c.saleUntil = records::optionalTextOf(item, "sale_until", textbounds::kName);
    c.owned = records::flagOf(item, "owned");
    c.equipped = records::flagOf(item, "equipped");
    return c;
}

// ------------------------------------------------------------------ price line

PriceLine::PriceLine(qint64 price, qint64 finalPrice, qint64 myPrice, bool premiumFree, double size,
                     QWidget* parent)
    : QWidget(parent)
    , m_parts(parts(price, finalPrice, myPrice, premiumFree, size))
    , m_size(size) {
    followLook(this);
}

PriceLine::PriceLine(const CardItem& item, double size, QWidget* parent)
    : QWidget(parent)
    , m_parts(parts(item, size))
    , m_size(size) {
    followLook(this);
}

QList<PriceLine::Part> PriceLine::parts(const CardItem& item, double size) {
    // Neither a price nor free: what the item costs is not known.
    if (item.priceUnreadable)
        return {{QStringLiteral("Недоступно"), subtleText(), uiFont(size - 1.5, 700), false, false, true}};
    return parts(item.price, item.finalPrice, item.myPrice, item.premiumFree, size);
}

// Chooses one of three lines, in this order: free for everybody, free through premium, or the
// final price in crystals. The full price follows, struck through, only if it is higher: price 500
// with final price 400 gives "400" and a struck "500". myPrice matters only when it is 0 and
// premiumFree is set.
QList<PriceLine::Part> PriceLine::parts(qint64 price, qint64 finalPrice, qint64 myPrice, bool premiumFree,
                                        double size) {
    if (finalPrice == 0) return {{QStringLiteral("Бесплатно"), kFreeGreen, uiFont(size, 700)}};
    if (myPrice == 0 && premiumFree)
        return {{QStringLiteral("Бесплатно с Premium"), kPremiumOrange, uiFont(size - 1.5, 700)}};
    QList<Part> line{{amountText(finalPrice), Theme::current().onSurface, uiFont(size, 800), true}};
    if (finalPrice < price)
        line.append({amountText(price), subtleText(), uiFont(size * 0.8, 600), false, true});
    return line;
}

// Has to use the same gaps as paint, or sizeHint would not fit what is drawn. At size 14 a crystal
// takes 16.1 plus a 4.2 gap, and parts stand 4.9 apart.
double PriceLine::width(const QList<Part>& parts, double size) {
    double w = 0;
    for (const Part& part : parts) {
        if (w > 0) w += size * 0.35;
        if (part.crystal) w += size * 1.15 + size * 0.3;
        w += textWidth(part.text, part.font);
    }
    return w;
}

void PriceLine::paint(QPainter& painter, const QList<Part>& parts, double size, double x, double top,
                      double height) {
    const double middle = top + height / 2;
    for (int i = 0; i < parts.size(); ++i) {
        const Part& part = parts[i];
        if (i > 0) x += size * 0.35;
        if (part.crystal) {
            const double edge = size * 1.15;
            paintCrystal(painter, QRectF(x, middle - edge / 2, edge, edge));
            x += edge + size * 0.3;
        }
        const QFontMetricsF metrics(part.font);
        const double w = metrics.horizontalAdvance(part.text);
        // Half the difference of ascent and descent below the middle centres the text box: with
        // ascent 13 and descent 4 around a middle of 10 the baseline is 14.5 and the box runs from
        // 1.5 to 18.5.
        const double baseline = middle + (metrics.ascent() - metrics.descent()) / 2;
        painter.setFont(part.font);
        painter.setPen(part.colour);
        painter.drawText(QPointF(x, baseline), part.text);
        if (part.struck) {
            // Half the x-height above the baseline puts the line through the middle of the
            // characters.
            const double y = baseline - metrics.xHeight() / 2;
            painter.setPen(QPen(part.colour, 1.2));
            painter.drawLine(QPointF(x, y), QPointF(x + w, y));
        }
        x += w;
    }
}

QStringList PriceLine::texts() const {
    QStringList out;
    for (const Part& part : m_parts)
        out << part.text;
    return out;
}

QSize PriceLine::sizeHint() const {
    return QSize(int(std::ceil(width(m_parts, m_size))), int(std::ceil(m_size * 1.45)));
}

void PriceLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The colours were fixed when the parts were made, so those that follow the theme are read
    // again for each paint. The green and orange of the free texts match neither branch and stay.
    for (Part& part : m_parts)
        if (part.crystal)
            part.colour = Theme::current().onSurface;
        else if (part.struck || part.muted)
            part.colour = subtleText();
    paint(painter, m_parts, m_size, 0, 0, height());
}

// ------------------------------------------------------------------ badge, glass icon, stage

QSizeF Badge::size() const {
    // 14 is the 7 of padding on both sides; an icon adds its 11 and a gap of 4. paint steps by the
    // same amounts, so both must change together.
    double w = 14 + textWidth(text, badgeFont());
    if (icon) w += 11 + 4;
    return QSizeF(w, 20);
}

void Badge::paint(QPainter& painter, const QPointF& topLeft) const {
    const QRectF box(topLeft, size());
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(box, 10, 10);
    double x = box.left() + 7;
    if (icon) {
        paintGlyph(painter, QRectF(x, box.top() + 4.5, 11, 11), *icon, Qt::white, 11);
        x += 15;
    }
    const QFont font = badgeFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(x, box.center().y() + (metrics.ascent() - metrics.descent()) / 2), text);
}

BadgeView::BadgeView(const QString& text, const QColor& colour, std::optional<Glyph> icon, QWidget* parent)
    : QWidget(parent)
    , m_badge{text, colour, icon} {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize BadgeView::sizeHint() const {
    // toSize rounds to the nearest pixel and may round down; the extra pixel keeps the pill's
    // right edge from being cut.
    return m_badge.size().toSize() + QSize(1, 0);
}

void BadgeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_badge.paint(painter, QPointF(0, 0));
}

namespace {

void drawGlassIcon(QPainter& painter, const QRectF& circle, Glyph icon) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 102));
    painter.drawEllipse(circle);
    const double edge = circle.width() * 0.5;
    paintGlyph(painter, QRectF(circle.center() - QPointF(edge / 2, edge / 2), QSizeF(edge, edge)), icon,
               Qt::white, edge);
}

} // namespace

void paintGlassIcon(QPainter& painter, const QRectF& circle, Glyph icon) {
    // On whole pixels (as on every card) the mark is a copy of one drawing.
    const QRectF whole = circle.toRect();
    // The copy is used only on whole pixels and under plain translation. Under scaling or rotation
    // a copied pixmap would be resampled and blurred, so the icon is drawn directly.
    if (whole != circle || painter.transform().type() > QTransform::TxTranslate) {
        drawGlassIcon(painter, circle, icon);
        return;
    }
    // Weight and code identify the glyph; the size and pixel ratio are passed to the cache
    // separately.
    const QString key = QStringLiteral("shopGlass|%1|%2").arg(int(icon.weight)).arg(uint(icon.code));
    const QRectF box(QPointF(0, 0), circle.size());
    painter.drawPixmap(circle.topLeft(),
                       cachedDrawing(key, circle.size().toSize(), paintTargetRatio(painter),
                                     [box, icon](QPainter& p) { drawGlassIcon(p, box, icon); }));
}

DarkStage::DarkStage(QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_child(child) {
    if (m_child) m_child->setParent(this);
    followLook(this);
}

void DarkStage::paint(QPainter& painter, const QRectF& rect) {
    // Centred at 0 across and −0.2 down in alignment units, reaching 0.9 of the shorter half-side.
    const QPointF centre(rect.center().x(), rect.center().y() - 0.2 * rect.height() / 2);
    QRadialGradient gradient(centre, 0.9 * std::min(rect.width(), rect.height()) / 2);
    gradient.setColorAt(0, darkenedStage(accentColor(), 0.70));
    gradient.setColorAt(1, QColor::fromRgb(0xFF07070B));
    painter.fillRect(rect, gradient);
}

void DarkStage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF box(QPointF(0, 0), QSizeF(size()));
    // The accent colour is part of the key, so a new accent gets a new drawing instead of the old
    // stage.
    painter.drawPixmap(QPointF(0, 0),
                       cachedDrawing(QStringLiteral("shopStage|%1").arg(accentColor().rgba()), size(),
                                     devicePixelRatioF(), [box](QPainter& p) { paint(p, box); }));
}

void DarkStage::resizeEvent(QResizeEvent*) {
    if (!m_child) return;
    QSize size = m_child->size();
    // WA_Resized is set once a widget has been sized explicitly. Such a child keeps its size, any
    // other takes its size hint, and both are then centred.
    if (!m_child->testAttribute(Qt::WA_Resized)) size = m_child->sizeHint();
    m_child->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

QWidget* makeMyAvatar(double size) {
    const AppState& state = appState();
    Avatar::Options options;
    options.picture = state.avatarUrl();
    options.accent = true;
    auto* avatar = new Avatar(state.nameOrUsername(), size, options);
    avatar->setObjectName(QStringLiteral("myAvatar"));
    // The explicit resize also makes DarkStage keep this size when it centres the avatar.
    avatar->resize(int(std::lround(size)), int(std::lround(size)));
    return avatar;
}

// ------------------------------------------------------------------ picture area

ItemThumb::ItemThumb(const QJsonObject& item, QWidget* parent)
    : QWidget(parent)
    , m_item(item)
    , m_kind(itemKind(item)) {
    build();
}

// About half the shorter side, held between 32 and 140: a 150 by 165 area gives 72. The lower
// bound also covers the constructor's call, made before the thumb has its real size.
int ItemThumb::frameAvatarSize(const QSize& area) {
    return qBound(32, int(std::lround(0.48 * std::min(area.width(), area.height()))), 140);
}

// Makes the content for the item's kind and is called again on each resize. Effects and other
// pictures are made once and afterwards only stretched. A frame is built for one avatar size, so
// it is replaced when that size changes.
void ItemThumb::build() {
    const std::optional<QString> media = records::linkOf(m_item, "media_url");
    const std::optional<QString> preview = records::linkOf(m_item, "preview_url");
    if (m_kind == QLatin1String("frame")) {
        const int side = frameAvatarSize(size());
        // Skips the rebuild when the rounded avatar size stays the same, which spares the loaded
        // views.
        if (side == m_builtSide) return;
        m_builtSide = side;
        delete m_content;
        const QJsonObject frame{{QStringLiteral("url"), preview ? *preview : media.value_or(QString())}};
        auto* framed = new FramedAvatar(makeMyAvatar(side), side, frame);
        m_content = new DarkStage(framed, this);
    } else if (m_kind == QLatin1String("effect")) {
        if (m_content) return;
        auto* stage = new DarkStage(nullptr, this);
        QWidget* avatar = makeMyAvatar(56);
        auto* holder = new DarkStage(avatar, stage); // centres the avatar
        holder->setAttribute(Qt::WA_NoSystemBackground);
        auto* opacity = new QGraphicsOpacityEffect(avatar);
        opacity->setOpacity(0.85);
        avatar->setGraphicsEffect(opacity);
        // Created after the avatar's holder, so it is stacked above it and the effect lies over
        // the avatar.
        auto* picture = new ShopMedia(preview ? preview : media, QStringLiteral("image"), std::nullopt, false,
                                      ShopFit::Cover, stage);
        picture->setObjectName(QStringLiteral("effectPicture"));
        m_content = stage;
        holder->setObjectName(QStringLiteral("avatarHolder"));
    } else {
        if (m_content) return;
        m_content = new ShopMedia(media, records::optionalTextOf(m_item, "media_kind", textbounds::kName),
                                  preview, true, ShopFit::Cover, this);
    }
    m_content->setGeometry(rect());
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    m_content->show();
}

void ItemThumb::resizeEvent(QResizeEvent*) {
    // Runs first because a frame's content may be replaced here; the geometry must go to the new
    // widget.
    build();
    m_content->setGeometry(rect());
    if (m_kind == QLatin1String("effect")) {
        // The effect's stage has no child of its own to centre, so its layers are stretched from
        // here. Only direct children are touched: the avatar inside the holder has to keep its
        // size.
        for (QWidget* child : m_content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            child->setGeometry(m_content->rect());
    }
}

// ------------------------------------------------------------------ card

ItemCard::ItemCard(const QJsonObject& item, std::function<void()> onTap, QWidget* parent)
    : Pressable(parent)
    , m_values(CardItem::read(item)) {
    setObjectName(QStringLiteral("itemCard"));
    setAccessibleName(m_values.title);
    setTapAction(std::move(onTap));
    setPressScale(0.96);
    m_price = PriceLine::parts(m_values, kPriceSize);
    m_thumb = new ItemThumb(item, this);
    // Presses pass through the picture to the card, which owns the tap action.
    m_thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Created after the thumb so that it is stacked above it.
    m_marks = new PaintedLayer([this](QPainter& p, const QRectF&) { paintMarks(p); }, this);
    followLook(this);
    connect(&LookNotifier::instance(), &LookNotifier::changed, this, [this] {
        // ensureStill does not compare colours, so after a change of look the old pixmap must be
        // dropped by hand or it would stay in use.
        m_still = QPixmap();
        prepareStillSoon();
    });
    watchPictureViews();
}

QSize ItemCard::sizeHint() const {
    return QSize(150, 227);
}

// A discount displaces the NEW mark, while FREE can stand beside either. The check for an
// unreadable price keeps a fallback zero from being advertised as free.
QList<Badge> ItemCard::marks() const {
    QList<Badge> out;
    if (m_values.discount > 0)
        out.append(
            {QStringLiteral("−%1%").arg(m_values.discount), QColor::fromRgb(0xFFEF4444), std::nullopt});
    if (m_values.isNew && m_values.discount == 0)
        out.append({QStringLiteral("NEW"), accentColor(), std::nullopt});
    if (m_values.finalPrice == 0 && !m_values.priceUnreadable)
        out.append({QStringLiteral("FREE"), kFreeGreen, std::nullopt});
    return out;
}

std::optional<Badge> ItemCard::ownedPill() const {
    if (!m_values.owned) return std::nullopt;
    if (m_values.equipped) return Badge{QStringLiteral("Надето"), accentColor(), bold(icons::check)};
    return Badge{QStringLiteral("Есть"), QColor(0, 0, 0, 140), bold(icons::check)};
}

// Shown only for items not owned, as ownedPill is only for owned ones. An end of sale takes
// precedence over the number left.
std::optional<Badge> ItemCard::cornerBadge() const {
    if (m_values.owned) return std::nullopt;
    const QColor shade(0, 0, 0, 153);
    if (m_values.saleUntil) return Badge{leftText(*m_values.saleUntil), shade, bold(icons::timer)};
    if (m_values.left)
        return Badge{QStringLiteral("осталось ") + amountText(*m_values.left), shade, fill(icons::flame)};
    return std::nullopt;
}

Glyph ItemCard::kindIcon() const {
    const std::optional<ShopKind> kind = shopKind(m_values.kind);
    // An unknown kind borrows the effect icon. The dereference holds only as long as shopKinds
    // contains "effect".
    return kind ? kind->icon : shopKind(QStringLiteral("effect"))->icon;
}

QColor ItemCard::borderColour() const {
    if (m_values.rarity == QLatin1String("legendary"))
        return withAlpha(shopRarityColour(m_values.rarity), 0.55);
    return hairline();
}

double ItemCard::borderWidth() const {
    return m_values.rarity == QLatin1String("legendary") ? 1.4 : 1;
}

// Lists the texts in the order they are painted, with the same choice as paintBody between the
// kind's label for an owned item and the price for any other.
QStringList ItemCard::paintedTexts() const {
    QStringList out;
    for (const Badge& mark : marks())
        out << mark.text;
    if (const auto pill = ownedPill()) out << pill->text;
    if (const auto badge = cornerBadge()) out << badge->text;
    out << m_values.title;
    if (m_values.owned) {
        const std::optional<ShopKind> kind = shopKind(m_values.kind);
        out << (kind ? kind->label : QString());
    } else {
        for (const PriceLine::Part& part : m_price)
            out << part.text;
    }
    return out;
}

QRectF ItemCard::pictureArea() const {
    const double bottom = kPad + kTitleHeight + kLineGap + kPriceHeight + kPad;
    // A card of 150 by 227 leaves 165 for the picture; one lower than the 62 of text gets an empty
    // area rather than a negative one.
    return QRectF(0, 0, width(), std::max(0.0, height() - bottom));
}

void ItemCard::resizeEvent(QResizeEvent*) {
    const QRect area = pictureArea().toRect();
    m_thumb->setGeometry(area);
    m_marks->setGeometry(area);
    // The picture keeps the card's rounded top corners.
    QPainterPath path;
    // The rounded shape is made one radius taller than the picture, so its lower corners fall
    // outside and the intersection below leaves a straight bottom edge.
    path.addRoundedRect(QRectF(0, 0, area.width(), area.height() + kRadius), kRadius, kRadius);
    m_pictureClip = QRegion(path.toFillPolygon().toPolygon()).translated(area.topLeft()) & area;
    // A frame's avatar follows the size with new views.
    watchPictureViews();
}

// The picture and the marks are drawn only into the card's still look: on screen their own paints would
// redo the clipped fills, gradients and scaled pictures that the still copies in one go.
void ItemCard::watchPictureViews() {
    m_marks->installEventFilter(this);
    m_thumb->installEventFilter(this);
    for (QWidget* view : m_thumb->findChildren<QWidget*>())
        view->installEventFilter(this);
}

bool ItemCard::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Paint:
        // Returning true swallows the paint. It is let through only while buildStill renders the
        // picture into the pixmap.
        return !m_drawingStill;
    case QEvent::Show:
    case QEvent::Hide:
        // The card comes into a list (mostly ahead of the view, while idle) or a picture took the place of
        // its placeholder: the look is drawn then rather than on the scroll step that shows it.
        prepareStillSoon();
        break;
    case QEvent::ChildAdded:
        // A newly added view and whatever it already contains are watched too, otherwise they
        // would paint on screen themselves. Views added inside them later arrive here through
        // their own ChildAdded event.
        if (auto* added = static_cast<QChildEvent*>(event)->child(); added->isWidgetType()) {
            added->installEventFilter(this);
            for (QWidget* inner : added->findChildren<QWidget*>())
                inner->installEventFilter(this);
        }
        break;
    default:
        break;
    }
    return Pressable::eventFilter(watched, event);
}

quint64 ItemCard::contentState() const {
    // Each view adds its own bits at its own place, so that any change of one changes the sum.
    quint64 state = 0;
    int shift = 0;
    for (const ShopImage* image : m_thumb->findChildren<ShopImage*>()) {
        // Two bits per view: 1 for a picture present, 2 for a failed one, or a pending one for
        // avatars. A loaded image followed by a waiting avatar gives 1 + (2 << 2) = 9. The
        // remainder keeps the shift within the 64 bits.
        state ^= quint64((image->hasPicture() ? 1 : 0) | (image->failed() ? 2 : 0)) << (shift % 62);
        shift += 2;
    }
    for (const Avatar* avatar : m_thumb->findChildren<Avatar*>()) {
        state ^= quint64((avatar->showsPicture() ? 1 : 0) | (avatar->waitsForPicture() ? 2 : 0))
                 << (shift % 62);
        shift += 2;
    }
    return state;
}

void ItemCard::paintMarks(QPainter& painter) const {
    const QRectF area(QPointF(0, 0), pictureArea().size());
    // The card's outline goes on over the picture (this layer lies on the card's top left corner).
    painter.drawPixmap(QPointF(0, 0), cachedDrawing(outlineKey(), size(), paintTargetRatio(painter),
                                                    [this](QPainter& p) { paintOutline(p); }));
    // Marks wrap into further rows before the kind's mark.
    const double right = area.width() - kInset - kGlass - 4;
    double x = kInset, y = kInset;
    for (const Badge& mark : marks()) {
        const QSizeF size = mark.size();
        // The first mark of a row never wraps, so one wider than the whole space does not leave an
        // empty row above it.
        if (x > kInset && x + size.width() > right) {
            x = kInset;
            y += size.height() + 4;
        }
        mark.paint(painter, QPointF(x, y));
        x += size.width() + 4;
    }
    paintGlassIcon(painter, QRectF(area.width() - kInset - kGlass, kInset, kGlass, kGlass), kindIcon());
    if (const auto pill = ownedPill()) {
        const QSizeF size = pill->size();
        pill->paint(painter,
                    QPointF(area.width() - kInset - size.width(), area.height() - kInset - size.height()));
    }
    if (const auto badge = cornerBadge()) {
        const QSizeF size = badge->size();
        badge->paint(painter, QPointF(kInset, area.height() - kInset - size.height()));
    }
}

QString ItemCard::outlineKey() const {
    // Colour and width are all that sets one outline apart from another of the same size.
    return QStringLiteral("shopCardOutline|%1|%2").arg(borderColour().rgba()).arg(borderWidth());
}

void ItemCard::paintOutline(QPainter& painter) const {
    const double w = borderWidth();
    // A pen is centred on its path, so the box is drawn in by half the width; otherwise the outer
    // half of the line would fall outside the card.
    const QRectF box = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(borderColour(), w));
    painter.drawRoundedRect(box, kRadius, kRadius);
}

void ItemCard::paintBody(QPainter& painter) const {
    const double w = borderWidth();
    const QRectF box = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
    // The card and its outline are the same for every card of a size: drawn once, copied.
    const QString frameKey = QStringLiteral("shopCardFrame|%1|").arg(cardColor().rgba()) + outlineKey();
    painter.drawPixmap(QPointF(0, 0),
                       cachedDrawing(frameKey, size(), paintTargetRatio(painter), [&](QPainter& p) {
                           p.setPen(Qt::NoPen);
                           p.setBrush(cardColor());
                           p.drawRoundedRect(box, kRadius, kRadius);
                           paintOutline(p);
                       }));
    painter.setPen(Qt::NoPen);

    const double top = pictureArea().bottom() + kPad;
    const QColor rarity = shopRarityColour(m_values.rarity);
    painter.setBrush(rarity);
    painter.drawEllipse(QRectF(kPad, top + kTitleHeight / 2 - 3.5, 7, 7));
    const QFont titleFont = uiFont(13.5, 700);
    const QFontMetricsF metrics(titleFont);
    const double titleLeft = kPad + 7 + 6;
    // The dot ends at 17 and the title starts at 23, which leaves 150 - 23 - 10 = 117 on a card
    // 150 wide; longer titles end in an ellipsis.
    const QString title = metrics.elidedText(m_values.title, Qt::ElideRight, width() - titleLeft - kPad);
    painter.setFont(titleFont);
    painter.setPen(Theme::current().onSurface);
    painter.drawText(QPointF(titleLeft, top + kTitleHeight / 2 + (metrics.ascent() - metrics.descent()) / 2),
                     title);

    const double priceTop = top + kTitleHeight + kLineGap;
    if (m_values.owned) {
        const std::optional<ShopKind> kind = shopKind(m_values.kind);
        const QFont font = uiFont(13, 600);
        const QFontMetricsF km(font);
        painter.setFont(font);
        painter.setPen(subtleText());
        painter.drawText(QPointF(kPad, priceTop + kPriceHeight / 2 + (km.ascent() - km.descent()) / 2),
                         kind ? kind->label : QString());
    } else {
        // Works on a copy because the stored parts keep the colours from construction, while the
        // still needs those of the current theme.
        QList<PriceLine::Part> parts = m_price;
        for (PriceLine::Part& part : parts)
            if (part.crystal)
                part.colour = Theme::current().onSurface;
            else if (part.struck || part.muted)
                part.colour = subtleText();
        PriceLine::paint(painter, parts, kPriceSize, kPad, priceTop, kPriceHeight);
    }
}

void ItemCard::buildStill(double ratio) {
    // The pixmap is sized in device pixels, for instance 300 by 454 for a 150 by 227 card at ratio
    // 2. Setting the ratio lets the drawing code go on using logical coordinates.
    QPixmap still(QSize(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio))));
    still.setDevicePixelRatio(ratio);
    still.fill(Qt::transparent);
    QPainter painter(&still);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBody(painter);
    // Opens eventFilter for the paints that render sends to the picture's views. It must be
    // cleared again before returning, or those views would also paint on screen.
    m_drawingStill = true;
    painter.save();
    // The order matters: the body lies below, the clipped picture covers its upper part, and the
    // marks come last with the outline that the picture has covered.
    painter.setClipRegion(m_pictureClip);
    m_thumb->render(&painter, m_thumb->pos(), QRegion(), QWidget::DrawChildren);
    painter.restore();
    painter.save();
    painter.translate(m_marks->pos());
    // Limits the layer to the picture's height, so the lower part of the outline, already drawn
    // with the body, is not laid on a second time and made denser.
    painter.setClipRect(QRectF(QPointF(0, 0), QSizeF(m_marks->size())));
    paintMarks(painter);
    painter.restore();
    m_drawingStill = false;
    // The painter is ended before the pixmap is assigned, as copying one that is still being
    // painted on costs a full copy.
    painter.end();
    m_still = still;
    ++m_stillBuilds;
}

void ItemCard::ensureStill() {
    const double ratio = devicePixelRatioF();
    // The time left counts down while the card stays: the minute tick repaints it.
    const std::optional<Badge> corner = cornerBadge();
    const QString cornerText = corner ? corner->text : QString();
    const quint64 content = contentState();
    // A difference in pixel ratio, size, corner text or picture state leads to a new still. The
    // corner text is compared as shown, so a countdown matters only when its wording changes.
    if (!m_still.isNull() && m_still.devicePixelRatio() == ratio &&
        m_still.deviceIndependentSize() == QSizeF(size()) && cornerText == m_stillCorner &&
        content == m_stillContent)
        return;
    m_stillCorner = cornerText;
    m_stillContent = content;
    buildStill(ratio);
}

void ItemCard::prepareStillSoon() {
    // Several requests in one pass, such as a run of show events, end in a single queued build.
    if (m_stillQueued) return;
    m_stillQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before building, so a request made during the build is queued rather than
            // lost.
            m_stillQueued = false;
            // By the time the call arrives the card may be hidden or still without a size; it is
            // then skipped, and paintEvent builds the still when needed.
            if (isVisible() && width() > 0 && height() > 0) ensureStill();
        },
        Qt::QueuedConnection);
}

void ItemCard::paintEvent(QPaintEvent*) {
    // An empty card would ask for an empty pixmap, on which no painter can start.
    if (width() <= 0 || height() <= 0) return;
    ensureStill();
    QPainter painter(this);
    painter.drawPixmap(QPointF(0, 0), m_still);
}

} // namespace shop
