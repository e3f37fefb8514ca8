/*
 * Builds the sheets for buying crystals or premium from a person. showPremiumRubPicker loads the
 * shop record, lets the user tap a plan and passes its title, price and seller to showBuyContact,
 * which loads the seller itself when called without one. sellerContact reduces the record to what
 * the sheet's two buttons need: the order text, a user name outside and perhaps a user id inside.
 * Both paths share the kept shop reply, read by loadShop and filled by askShopOnce. The coroutines
 * that show sheets hold their page in a QPointer and test it after loading, since it can close
 * meanwhile.
 */
#include "shop/buy_contact.h"

#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/errors.h"
#include "core/record_readers.h"
#include "gifts/gift_record.h"
#include "ui/buttons.h"
#include "ui/coins.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/open_link.h"
#include "ui/painting.h"
#include "ui/routes.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/ui_common.h"
#include "ui/ui_text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QRadialGradient>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Kept as plain ARGB numbers so that they can be constexpr; the painting code turns them into
// QColor with fromRgba.
constexpr QRgb kContactGold = 0xFFFFB020;
constexpr QRgb kContactSavingGreen = 0xFF22C55E;
// The outside messenger's button: a plain blue of our own, not any messenger's colours.
constexpr QRgb kOutsideBlueTop = 0xFF3B82F6;
constexpr QRgb kOutsideBlueBottom = 0xFF2563EB;
constexpr Glyph kContactPremiumMark = fill(icons::star);
constexpr Glyph kCopyIcon = bold(icons::copy);
// A sheet lists this many plans at most: a runaway reply must not build thousands of tiles.
constexpr int kMaxPlans = 12;

// Empty until a request succeeds. askShopOnce is the one place that fills it, and a failure leaves
// it as it was.
std::optional<QJsonObject> _shopCache;

// One flight for the whole process, created on first use: loadShop has to go through the same
// object each time for simultaneous calls to share a request.
SingleFlight<std::optional<QJsonObject>>& shopFlight() {
    static SingleFlight<std::optional<QJsonObject>> flight;
    return flight;
}

// Stores the reply before returning it, so a call that comes after the shared request has finished
// finds the cache filled.
QCoro::Task<std::optional<QJsonObject>> askShopOnce() {
    const auto reply = co_await attempt(Api::shop());
    if (!reply) co_return std::nullopt;
    _shopCache = *reply;
    co_return *reply;
}

// A value the reader does not accept counts as 0, which savingText shows as no saving at all.
int discountPercent(const QJsonValue& value) {
    return int(records::wholeNumberIn(value, 0, 100).value_or(0));
}

// What the sheet's buttons need, held by value because their callbacks run long after the seller
// record has gone out of scope. An empty userId means that the seller cannot be written to inside
// the service.
struct SellerContact {
    QString order;
    QString userName;              // on the outside messenger
    std::optional<QString> userId; // in the service
    bool ownAccount = false;
};

SellerContact sellerContact(const QJsonObject& seller, const QString& what, const QString& price) {
    SellerContact contact;
    contact.order = _orderText(what, price);
    contact.userName = messengerUserName(seller);
    const QString id = records::textOf(seller, "user_id");
    if (!id.isEmpty()) contact.userId = id;
    // The first test matters: two empty optionals compare equal, so without it a seller with no id
    // would pass for the user's own account whenever the user's id is unknown too.
    contact.ownAccount = contact.userId && contact.userId == AppState::instance().userId();
    return contact;
}

// The result decides what the sheet does next: close on success, or stay and show the user name to
// write to by hand.
bool launchOutside(const QUrl& address) {
    return openExternally(address);
}

// The price on a rounded plate of the premium or the accent gradient.
class BuyPriceChip : public QWidget {
public:
    BuyPriceChip(const QString& price, bool premium)
        : m_price(price)
        , m_premium(premium) {
        setObjectName(QStringLiteral("priceChip"));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        followLook(this);
    }
    QSize sizeHint() const override {
        // Rounded up so that the text is not cut by a fraction of a pixel: a price 61.2 wide gives
        // 62 + 2 * 16 = 94. It must be measured in the font that paintEvent draws with, hence the
        // shared chipFont.
        return {int(std::ceil(textWidth(m_price, chipFont()))) + 2 * kPadX, kHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        BoxDecoration plate;
        plate.fill = m_premium ? premiumGradientColors() : accentGradientColors(accentColor());
        plate.corners = Corners::all(12);
        paintBox(p, QRectF(rect()), plate);
        p.setFont(chipFont());
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, m_price);
    }

private:
    static constexpr int kPadX = 16;
    static constexpr int kHeight = 34;
    static QFont chipFont() { return uiFont(15, 800); }

    QString m_price;
    bool m_premium;
};

TextLabel* centredText(const QString& text, const TextLook& look, const QString& name) {
    TextLook centred = look;
    centred.align = Qt::AlignHCenter;
    auto* label = new TextLabel(text, centred);
    label->setObjectName(name);
    return label;
}

// Builds the sheet from top to bottom. The sheet is what the buttons close, and the page below it
// is where the chat opens and where a message can still be seen once the sheet has gone.
QWidget* sellerSheetBody(AppSheet* sheet, QPointer<QWidget> page, const SellerContact& contact,
                         const QString& what, const QString& price, bool premium) {
    const OutsideMessenger& outside = outsideMessenger();
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("buyContactSheet"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(22, 4, 22, 18);
    column->setSpacing(10);

    column->addWidget(new _Badge(premium), 0, Qt::AlignHCenter);
    column->addWidget(centredText(QStringLiteral("Покупка: ") + what, {.size = 19, .weight = 800},
                                  QStringLiteral("buyHeading")));
    column->addWidget(new BuyPriceChip(price, premium), 0, Qt::AlignHCenter);
    column->addSpacing(6);
    column->addWidget(new _Step(1, QStringLiteral("Напиши продавцу — текст заказа уже готов")));
    column->addWidget(new _Step(2, QStringLiteral("Оплати удобным способом: банковским переводом")));
    column->addWidget(new _Step(3, premium
                                       ? QStringLiteral("Premium включится сразу после оплаты")
                                       : QStringLiteral("Кристаллы придут на баланс сразу после оплаты")));
    column->addSpacing(4);
    column->addWidget(new _OrderBox(contact.order));
    column->addSpacing(4);

    // The callbacks keep weak pointers, because the sheet, its body and the page can each go away
    // independently of the others.
    QPointer<AppSheet> shown(sheet);
    QPointer<QWidget> inSheet(body);
    auto* inside = new PrimaryButton(QStringLiteral("Написать в Quorvane"), [shown, inSheet, page, contact] {
        // Both refusals return before the dismiss, so the sheet stays open and the other button
        // can still be used. The id is tested first because the code below dereferences it.
        if (!contact.userId) {
            toast(inSheet, QStringLiteral("Продавец сейчас недоступен — напиши в ") + outsideMessenger().name,
                  true);
            return;
        }
        if (contact.ownAccount) {
            toast(inSheet, QStringLiteral("Это твой аккаунт продавца 🙂"), false,
                  bold(icons::info));
            return;
        }
        // The sheet goes first, then the chat opens from the page, taking the order text along. A
        // click handler cannot await the task, so it is started and left to run.
        if (shown) shown->dismiss();
        if (page) fireAndForget(routes::openDirectChat(page, *contact.userId, contact.order));
    });
    inside->setObjectName(QStringLiteral("writeInside"));
    inside->setIcon(bold(icons::chatCircle));
    column->addWidget(inside);

    auto* outsideButton =
        new PrimaryButton(QStringLiteral("Написать в ") + outside.name, [shown, inSheet, page, contact] {
            const QString name = outsideMessenger().name;
            // Copied before the launch, because both messages below tell the user that the text is
            // already on the clipboard, whether or not the messenger opened.
            QGuiApplication::clipboard()->setText(contact.order);
            const bool opened = launchOutside(messengerChatAddress(contact.userName, contact.order));
            // Looked at again after the launch: with the sheet or its body gone there is nothing
            // to close and nowhere to show the failure.
            if (!shown || !inSheet) return;
            if (opened) {
                shown->dismiss();
                // Shown on the page, since the sheet that held the button is closing.
                if (page)
                    toast(page, QStringLiteral("Текст заказа скопирован — отправь его в ") + name, false,
                          kCopyIcon);
                return;
            }
            // The sheet stays open here, and the message gives the name by which the seller can be
            // found by hand.
            toast(inSheet,
                  QStringLiteral("Не удалось открыть ") + name + QStringLiteral(". Ник: @") +
                      contact.userName + QStringLiteral(" (текст скопирован)"),
                  true);
        });
    outsideButton->setObjectName(QStringLiteral("writeOutside"));
    outsideButton->setIcon(bold(icons::arrowSquareOut));
    outsideButton->setGradient(
        QList<QColor>{QColor::fromRgba(kOutsideBlueTop), QColor::fromRgba(kOutsideBlueBottom)});
    column->addWidget(outsideButton);

    column->addWidget(centredText(QStringLiteral("@") + contact.userName + QStringLiteral(" в ") +
                                      outside.name +
                                      QStringLiteral(" · оплата картой прямо в приложении скоро появится"),
                                  {.size = 12, .role = TextRole::Subtle}, QStringLiteral("sellerFooter")));
    return body;
}

// One tile per plan. A tap closes the sheet with that plan as its result, which
// showPremiumRubPicker then receives as a QJsonObject. Each callback holds its own copy of the
// plan, as the loop's reference ends with the loop.
QWidget* planPickerBody(AppSheet* sheet, const QList<QJsonObject>& plans) {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("premiumRubPicker"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(18, 4, 18, 14);
    column->setSpacing(0);
    column->addWidget(centredText(QStringLiteral("Premium за рубли"), {.size = 19, .weight = 800},
                                  QStringLiteral("pickerTitle")));
    column->addSpacing(4);
    column->addWidget(centredText(QStringLiteral("Выбери срок — оформим в личке"),
                                  {.size = 13.5, .role = TextRole::Subtle}, QStringLiteral("pickerHint")));
    column->addSpacing(8);
    QPointer<AppSheet> shown(sheet);
    for (const QJsonObject& plan : plans) {
        auto* tile = new _PlanTile(plan, [shown, plan] {
            if (shown) shown->closeWith(QVariant(plan));
        });
        column->addWidget(tile);
    }
    return body;
}

} // namespace

// ---------------------------------------------------------------- settings and texts

QString _orderText(const QString& what, const QString& price) {
    const AppState& state = AppState::instance();
    const QString handle = state.handle().value_or(QString());
    // The handle is preferred and gets an at sign; the user name stands in without one. Handle
    // "neo" with display name "Neo" reads "@neo (Neo)", and an empty display name leaves out the
    // brackets as well.
    const QString account = handle.isEmpty() ? state.username() : QStringLiteral("@") + handle;
    const QString name = state.displayName().isEmpty()
                             ? QString()
                             : QStringLiteral(" (") + state.displayName() + QStringLiteral(")");
    const QString id = state.userId().value_or(QString());
    return QStringLiteral("Привет! Хочу купить ") + what + QStringLiteral(" за ") + price +
           QStringLiteral(".\n") + QStringLiteral("Мой аккаунт в Quorvane: ") + account + name +
           QStringLiteral("\n") + QStringLiteral("ID: ") + (id.isEmpty() ? QStringLiteral("—") : id);
}

QString messengerUserName(const QJsonObject& seller) {
    // Static, so the pattern is built once and not for each call.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
    QString name = records::textOf(seller.value(outsideMessenger().sellerKey), textbounds::kName);
    // At signs go before the match, otherwise "@shop_1" would fail the pattern and give the
    // default seller. Now it yields "shop_1", while "shop/1" or an empty name still falls back.
    name.remove(QLatin1Char('@'));
    return plain.match(name).hasMatch() ? name : outsideMessenger().defaultSeller;
}

QUrl messengerChatAddress(const QString& userName, const QString& text) {
    // As a URI component: only letters, digits and -_.!~*'() stay as they are.
    const QByteArray encoded = QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()"));
    // The user name is put in unencoded, so callers must pass one that came through
    // messengerUserName. Strict mode takes the address as written, without trying to repair it.
    return QUrl(outsideMessenger().linkPrefix + userName + QStringLiteral("?text=") +
                    QString::fromLatin1(encoded),
                QUrl::StrictMode);
}

// Drops only the kept reply: a request still running fills the cache again when it succeeds.
void resetShopCacheForTests() {
    _shopCache.reset();
}

// ---------------------------------------------------------------- operations

QCoro::Task<std::optional<QJsonObject>> loadShop() {
    // Copied first: QCoro's promise moves from any non-const lvalue given to co_return.
    if (_shopCache) {
        const std::optional<QJsonObject> kept = _shopCache;
        co_return kept;
    }
    const std::function<QCoro::Task<std::optional<QJsonObject>>()> ask = &askShopOnce;
    co_return co_await shopFlight().run(ask);
}

// The texts and the seller are taken by value because a coroutine's reference parameters may be
// gone by the time it resumes. The context is a bare pointer, so it moves into a QPointer before
// the first wait.
QCoro::Task<> showBuyContact(QWidget* context, QString what, QString price, std::optional<QJsonObject> seller,
                             bool premium) {
    QPointer<QWidget> page(context);
    // The plan picker passes the seller it already has, which saves this load. When the load fails
    // or the reply has no seller object, the seller stays empty and sellerContact works from an
    // empty record: the default name outside and no id inside.
    if (!seller) {
        const std::optional<QJsonObject> shop = co_await loadShop();
        if (!page) co_return;
        const QJsonValue loaded = shop ? shop->value(QLatin1String("seller")) : QJsonValue();
        if (loaded.isObject()) seller = loaded.toObject();
    }
    // The built-in record names only the default seller outside, so nobody can be written to inside.
    const SellerContact contact = sellerContact(seller.value_or(QJsonObject()), what, price);
    // Captures by value, so the builder does not depend on this coroutine's variables.
    const SheetBuilder build = [page, contact, what, price, premium](AppSheet* sheet) -> QWidget* {
        return sellerSheetBody(sheet, page, contact, what, price, premium);
    };
    co_await showAppSheetValue(page, build, true);
}

QCoro::Task<> showPremiumRubPicker(QWidget* context) {
    QPointer<QWidget> page(context);
    const std::optional<QJsonObject> shop = co_await loadShop();
    if (!page) co_return;
    QList<QJsonObject> plans;
    // Both branches give a QJsonArray by value, which the loop keeps alive. Without a reply, or
    // with something other than an array under the key, the loop does not run.
    for (const QJsonValue& entry :
         shop ? shop->value(QLatin1String("premium_plans")).toArray() : QJsonArray()) {
        // Entries that are not objects are skipped and do not use up the limit; of 15 good plans
        // the first 12 are listed.
        if (entry.isObject() && plans.size() < kMaxPlans) plans.append(entry.toObject());
    }
    // Also covers a failed load, which leaves the list empty. Past this point the shop reply is
    // therefore known to be there, and the lines below rely on that.
    if (plans.isEmpty()) {
        toast(page, QStringLiteral("Не удалось загрузить тарифы, попробуй позже"), true);
        co_return;
    }
    const QJsonValue sellerValue = shop->value(QLatin1String("seller"));
    // Taken from the same reply as the plans. If it is missing, showBuyContact looks for a seller
    // itself.
    const std::optional<QJsonObject> seller =
        sellerValue.isObject() ? std::optional<QJsonObject>(sellerValue.toObject()) : std::nullopt;
    const SheetBuilder build = [plans](AppSheet* sheet) -> QWidget* { return planPickerBody(sheet, plans); };
    const std::optional<QJsonObject> picked = co_await showAppSheet<QJsonObject>(page, build);
    // Nothing is picked when the sheet closes without a tap on a plan, and the page may have
    // closed while the sheet was up.
    if (!picked || !page) co_return;
    const QString what = QStringLiteral("Premium на ") + records::textOf(*picked, "title", textbounds::kName);
    // The currency sign is added here, as in priceText, so the sheet shows the same price as the
    // tile: a value that reads "990" becomes "990 ₽".
    const QString price = serverValueText(picked->value(QLatin1String("rub"))) + QStringLiteral(" ₽");
    co_await showBuyContact(page, what, price, seller, true);
}

// ---------------------------------------------------------------- views

_PlanTile::_PlanTile(QJsonObject plan, std::function<void()> onTap, QWidget* parent)
    : Pressable(parent)
    , m_plan(std::move(plan)) {
    // Reads m_plan and not the parameter, which has been moved from by now.
    setObjectName(QStringLiteral("plan-") + records::textOf(m_plan, "id"));
    setTapAction(std::move(onTap));
    setPressScale(0.96);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followLook(this);
}

bool _PlanTile::highlighted() const {
    return records::textOf(m_plan, "id") == QLatin1String("p12");
}

QString _PlanTile::title() const {
    return records::textOf(m_plan, "title", textbounds::kName);
}

QString _PlanTile::priceText() const {
    return serverValueText(m_plan.value(QLatin1String("rub"))) + QStringLiteral(" ₽");
}

// A discount of 20 gives "выгода 20%". An empty result makes paintEvent draw the title alone,
// centred in height.
QString _PlanTile::savingText() const {
    const int percent = discountPercent(m_plan.value(QLatin1String("discount")));
    return percent > 0 ? QStringLiteral("выгода %1%").arg(percent) : QString();
}

namespace {
// Room around a plan's box for its glow; two tiles' rooms make the 10 px between them.
constexpr int kPlanGlowRoom = 5;
constexpr int kPlanBoxHeight = 68;
} // namespace

// The height is 68 + 2 * 5 = 78, the box plus its glow room above and below. The width is only a
// wish, since the tile expands sideways.
QSize _PlanTile::sizeHint() const {
    return {320, kPlanBoxHeight + 2 * kPlanGlowRoom};
}

void _PlanTile::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::current();
    const QColor gold = QColor::fromRgba(kContactGold);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The box is drawn inset because a widget cannot paint outside its own rectangle: without the
    // room the highlighted plan's glow would be cut off at the edges.
    const QRectF box = QRectF(rect()).adjusted(kPlanGlowRoom, kPlanGlowRoom, -kPlanGlowRoom, -kPlanGlowRoom);
    BoxDecoration look;
    look.fill = {theme.background};
    look.corners = Corners::all(18);
    if (highlighted()) {
        look.borderColor = gold;
        look.borderWidth = 1.8;
        look.shadows = {BoxShadow{withAlpha(gold, 0.22), QPointF(0, 0), 14}};
    } else {
        look.borderColor = withAlpha(gold, 0.25);
        look.borderWidth = 1;
    }
    paintBox(p, box, look);

    const QRectF mark(box.left() + 14, box.center().y() - 20, 40, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(premiumGradient(mark));
    p.drawEllipse(mark);
    paintGlyph(p, mark, kContactPremiumMark, Qt::white, 20);

    // The row is laid out from both ends. The mark is fixed on the left, the chevron and then the
    // price on the right, and the title gets what remains between them.
    const QRectF chevron(box.right() - 14 - 18, box.center().y() - 9, 18, 18);
    paintGlyph(p, chevron, bold(icons::caretRight), subtleText(), 18);
    const QFont priceFont = uiFont(15, 800);
    const QString price = priceText();
    const double priceWidth = textWidth(price, priceFont);
    const QRectF priceRect(chevron.left() - 8 - priceWidth, box.top(), priceWidth, box.height());
    p.setFont(priceFont);
    p.setPen(theme.onSurface);
    p.drawText(priceRect, Qt::AlignVCenter | Qt::AlignRight, price);

    const double textLeft = mark.right() + 12;
    // In a tile 340 wide the box ends at 335, the chevron starts at 303 and a price 60 wide at
    // 235. The text starts at 71, so 235 - 10 - 71 = 154 remain. The lower limit of 0 keeps a
    // narrow tile with a long price from producing a negative width.
    const double textWidthLeft = std::max(0.0, priceRect.left() - 10 - textLeft);
    const QFont titleFont = uiFont(15, 700);
    const QString saving = savingText();
    // Shortened in the font it is drawn with, so that a long title ends in an ellipsis before it
    // reaches the price.
    const QString titleShown = QFontMetricsF(titleFont).elidedText(title(), Qt::ElideRight, textWidthLeft);
    p.setFont(titleFont);
    if (saving.isEmpty()) {
        p.drawText(QRectF(textLeft, box.top(), textWidthLeft, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   titleShown);
        return;
    }
    // The two lines meet around the middle of the box: the title sits on it and the saving starts
    // 1 px below.
    const double middle = box.center().y();
    p.drawText(QRectF(textLeft, middle - 22, textWidthLeft, 22), Qt::AlignBottom | Qt::AlignLeft, titleShown);
    p.setFont(uiFont(12.5, 700));
    p.setPen(QColor::fromRgba(kContactSavingGreen));
    p.drawText(QRectF(textLeft, middle + 1, textWidthLeft, 18), Qt::AlignTop | Qt::AlignLeft, saving);
}

_Badge::_Badge(bool premium, QWidget* parent)
    : QWidget(parent)
    , m_premium(premium) {
    setObjectName(QStringLiteral("buyBadge"));
    setFixedSize(kSize, kSize);
    followLook(this);
}

void _Badge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF whole(0, 0, kSize, kSize);
    const QColor colour = m_premium ? QColor::fromRgba(kContactGold) : accentColor();
    // The glow reaches zero opacity exactly at the edge of the circle, so no rim shows.
    QRadialGradient glow(whole.center(), kSize / 2.0);
    glow.setColorAt(0, withAlpha(colour, 0.28));
    glow.setColorAt(1, withAlpha(colour, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(whole);
    if (!m_premium) {
        // Half of 62 is 31, which centres the crystal: in a badge of 78 it runs from 8 to 70.
        paintCrystal(p, QRectF(whole.center() - QPointF(31, 31), QSizeF(62, 62)));
        return;
    }
    const QRectF disc(whole.center() - QPointF(29, 29), QSizeF(58, 58));
    // The shadow has to come before the disc, which then covers its inner part and leaves only the
    // halo outside.
    paintShadow(p, disc, Corners::all(29),
                BoxShadow{withAlpha(QColor::fromRgba(kContactGold), 0.45), QPointF(0, 0), 18});
    p.setPen(Qt::NoPen);
    p.setBrush(premiumGradient(disc));
    p.drawEllipse(disc);
    paintGlyph(p, disc, kContactPremiumMark, Qt::white, 34);
}

namespace {
constexpr int kStepDisc = 24;
constexpr int kStepGap = 12;
} // namespace

_Step::_Step(int number, const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_number(number) {
    setObjectName(QStringLiteral("step-%1").arg(number));
    auto* row = new QHBoxLayout(this);
    // The left margin of 24 + 12 = 36 px is where paintEvent draws the disc, which has no widget
    // of its own. Changing the margin alone would let the text run into the disc or drift away
    // from it.
    row->setContentsMargins(kStepDisc + kStepGap, 2, 0, 2);
    auto* label = new TextLabel(text, {.size = 14, .weight = 500});
    m_text = label;
    row->addWidget(label, 1);
    // Room for the disc with 2 px above and below, even when the text is a single low line.
    setMinimumHeight(kStepDisc + 4);
    followLook(this);
}

QString _Step::text() const {
    // The cast holds because the constructor puts a TextLabel into m_text and nothing else assigns
    // it.
    return static_cast<TextLabel*>(m_text)->text();
}

void _Step::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = accentColor();
    // The top of 2 matches the row's margin, so the number stays beside the first line when the
    // text wraps.
    const QRectF disc(0, 2, kStepDisc, kStepDisc);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(accent, 0.14));
    p.drawEllipse(disc);
    p.setPen(accent);
    p.setFont(uiFont(13, 800));
    p.drawText(disc, Qt::AlignCenter, QString::number(m_number));
}

_OrderBox::_OrderBox(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text) {
    setObjectName(QStringLiteral("orderBox"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 6, 12);
    row->setSpacing(6);
    m_label = new QLabel(text);
    m_label->setObjectName(QStringLiteral("orderText"));
    // The order contains the user's display name. With QLabel's automatic format, a name that
    // looks like markup could be rendered as such; this way it is shown as typed, just as it is
    // copied.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_label->setWordWrap(true);
    m_label->setFont(uiFont(13.5, 500));
    m_label->setStyleSheet(
        QStringLiteral("QLabel { background: transparent; color: %1; }").arg(cssColor(subtleText())));
    row->addWidget(m_label, 1);
    // The callback may hold a bare this, because the button becomes a child of the box through the
    // layout and is destroyed with it.
    auto* copyButton = new IconButton(
        kCopyIcon, [this] { copy(); }, 19);
    copyButton->setObjectName(QStringLiteral("copyOrder"));
    copyButton->setToolTip(QStringLiteral("Скопировать"));
    row->addWidget(copyButton, 0, Qt::AlignTop);
    followLook(this);
}

// Copies the whole order, whatever part of the label is selected. Setting the clipboard notifies
// its listeners, so the box is looked up again before the message, and a hidden box shows none.
void _OrderBox::copy() {
    QPointer<_OrderBox> self(this);
    QGuiApplication::clipboard()->setText(m_text);
    if (self && self->isVisible()) toast(self, QStringLiteral("Скопировано"), false, kCopyIcon);
}

void _OrderBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    BoxDecoration look;
    // The colours are read at each paint, so a repaint after a theme change picks up the new ones.
    look.fill = {Theme::current().background};
    look.borderColor = hairline();
    look.borderWidth = 1;
    look.corners = Corners::all(16);
    paintBox(p, QRectF(rect()), look);
}
