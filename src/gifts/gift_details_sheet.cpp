/*
 * Builds the sheet of an owned gift and the preview sheet that asks before a paid upgrade.
 * GiftDetails reads everything from one GiftDetailsCopy: an action sends a request and puts the
 * reply into that copy, whose change signal queues a rebuild that throws the whole body away and
 * makes it again. m_busy admits one request at a time and is drawn into the buttons by the same
 * rebuild. The upgrade opens UpgradePreview, which answers through its sheet and shows sample
 * looks from its loader, faded by GiftLookSwitch. The request coroutines can outlast the widget,
 * so they check a QPointer to it after waiting.
 */
#include "gifts/gift_details_sheet.h"

#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/record_readers.h"
#include "gifts/gift_art.h"
#include "gifts/gift_loaders.h"
#include "gifts/gift_record.h"
#include "gifts/gift_reveal.h"
#include "gifts/gift_sheet_column.h"
#include "gifts/gift_style.h"
#include "gifts/gift_tiles.h"
#include "ui/anim_clock.h"
#include "ui/avatar.h"
#include "ui/buttons.h"
#include "ui/coins.h"
#include "ui/desktop_pane.h"
#include "ui/dialogs.h"
#include "ui/glyph_box.h"
#include "ui/haptics.h"
#include "ui/icons.h"
#include "ui/routes.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/ui_text.h"
#include "ui/wrap_row.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr double kDetailsShare = 0.85;
constexpr int kDetSide = 18;
constexpr int kDetLabelColumn = 92;
constexpr QRgb kDetViolet = 0xFF8B5CF6;
constexpr QRgb kDetPink = 0xFFEC4899;
constexpr QRgb kDetAmber = 0xFFFFB020;
constexpr const char* kDetLabelProperty = "giftRowLabel";

// An index past the end takes the last colour: a backdrop with one colour asked for index 1
// returns that same colour, and its chip is then plain, not a gradient. An empty list gives a
// fixed colour.
QColor giftBackdropColour(const QJsonObject& backdrop, int at = 0) {
    const QJsonArray colours = backdrop.value(QLatin1String("colors")).toArray();
    if (colours.isEmpty()) return hexColor(QStringLiteral("#6366F1"));
    return hexColor(
        records::textOf(colours.at(std::min<qsizetype>(at, colours.size() - 1)), textbounds::kName));
}

QString giftPctText(const QJsonObject& map) {
    const QJsonValue pct = map.value(QLatin1String("pct"));
    return serverValueText(pct) + QStringLiteral("%");
}

GiftPill* giftVioletPill(const QString& text) {
    return new GiftPill(text, {.fill = QColor(kDetViolet), .text = Qt::white, .size = 11});
}

// A round dot in one colour.
class GiftColourDot : public QWidget {
public:
    explicit GiftColourDot(const QColor& colour)
        : m_colour(colour) {
        setFixedSize(14, 14);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour);
        // The inset of 1 leaves a dot 12 wide in the box of 14, with room for its smoothed edge.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

private:
    QColor m_colour;
};

// A backdrop's chip: its name and share in white on a gradient of its first two colours.
class GiftBackdropChip : public QWidget {
public:
    GiftBackdropChip(const QString& text, QColor from, QColor to)
        : m_text(text)
        , m_from(from)
        , m_to(to) {
        // UpgradePreview::backdropChips finds chips by this name and casts them without a check,
        // so no other class may use it inside the chip box.
        setObjectName(QStringLiteral("giftBackdropChip"));
        // The font is kept because sizeHint measures with it and paintEvent draws with it; if the
        // two differed, the text would not fit its chip.
        m_font = font();
        m_font.setPixelSize(12);
        m_font.setWeight(QFont::Bold);
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override {
        const QFontMetrics metrics(m_font);
        // The text gets 10 on each side and 5 above and below.
        return {metrics.horizontalAdvance(m_text) + 20, metrics.height() + 10};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient ground(0, 0, width(), height());
        ground.setColorAt(0, m_from);
        ground.setColorAt(1, m_to);
        p.setPen(Qt::NoPen);
        p.setBrush(ground);
        // A radius of half the height makes the ends full half circles at any text height.
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.setFont(m_font);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    QFont m_font;
    QColor m_from, m_to;
};

// The layouts take ownership of the row's caption and values, and the returned row has no parent
// until it is added to a card.
QWidget* giftInfoRow(const QString& label, QList<QWidget*> values) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("giftDetailsRow"));
    // The label is kept as a property so that rowLabels and rowText can find a row without telling
    // its caption from its values.
    row->setProperty(kDetLabelProperty, label);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(14, 8, 14, 8);
    line->setSpacing(8);
    auto* caption = new TextLabel(label, {.size = 13.5, .role = TextRole::Subtle});
    // One fixed caption width lines up the values of all rows in a column.
    caption->setFixedWidth(kDetLabelColumn);
    line->addWidget(caption);
    for (QWidget* value : values)
        line->addWidget(value, 0, Qt::AlignVCenter);
    line->addStretch(1);
    return row;
}

TextLabel* giftValueText(const QString& text) {
    return new TextLabel(text, {.size = 14, .weight = 600, .maxLines = 1});
}

// The card under the title: a tinted rounded box around its rows.
class GiftInfoCard : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor ground = roleColor(TextRole::Main);
        // A faint wash of the main text colour, so the card follows the theme without a colour of
        // its own.
        ground.setAlphaF(0.05);
        p.setPen(Qt::NoPen);
        p.setBrush(ground);
        p.drawRoundedRect(QRectF(rect()), 16, 16);
    }
};

// Pin or hide: one request, made in a coroutine of its own so the call is never a temporary of a choice.
QCoro::Task<QJsonObject> giftFlagRequest(bool pin, QString id, bool value) {
    if (pin) co_return co_await Api::pinGift(id, value);
    co_return co_await Api::hideGift(id, value);
}

const QList<QColor> kDetUpgradeGradient{QColor(kDetViolet), QColor(kDetPink)};

} // namespace

// ---------------------------------------------------------------- details

GiftDetails::GiftDetails(QJsonObject owned, AppSheet* sheet, QWidget* caller, QWidget* parent)
    : QWidget(parent)
    , m_sheet(sheet)
    , m_caller(caller)
    , m_copy(new GiftDetailsCopy(std::move(owned), this)) {
    setObjectName(QStringLiteral("giftDetails"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_column = new GiftSheetColumn(kDetailsShare);
    outer->addWidget(m_column);
    // Changes to the record are queued, not drawn at once, since they may arrive from a button
    // inside the body being replaced.
    connect(m_copy, &GiftDetailsCopy::changed, this, &GiftDetails::scheduleRebuild);
    // The first build is direct, so the name, rarity and card exist as soon as the constructor
    // returns.
    rebuild();
}

const QJsonObject& GiftDetails::record() const {
    return m_copy->record();
}

QString GiftDetails::id() const {
    return records::textOf(record(), "id");
}

bool GiftDetails::isMine() const {
    return records::flagOf(record(), "mine");
}

bool GiftDetails::isUnique() const {
    return giftUniqueOf(record()).has_value();
}

QString GiftDetails::nameText() const {
    return m_name ? m_name->text() : QString();
}

QString GiftDetails::rarityText() const {
    return m_rarity ? m_rarity->text() : QString();
}

QStringList GiftDetails::rowLabels() const {
    QStringList labels;
    if (!m_card) return labels;
    for (QWidget* row : m_card->findChildren<QWidget*>(QStringLiteral("giftDetailsRow")))
        labels.append(row->property(kDetLabelProperty).toString());
    return labels;
}

// Collects the texts of the row's direct children in order and joins them with spaces: a value
// \"Ночь\" with a pill \"5%\" reads \"Ночь 5%\". Dots, avatars and glyphs add nothing, and an
// unknown label gives an empty text.
QString GiftDetails::rowText(const QString& label) const {
    if (!m_card) return {};
    for (QWidget* row : m_card->findChildren<QWidget*>(QStringLiteral("giftDetailsRow"))) {
        if (row->property(kDetLabelProperty).toString() != label) continue;
        QStringList texts;
        for (QWidget* child : row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (auto* text = qobject_cast<TextLabel*>(child); text && text->text() != label)
                texts.append(text->text());
            else if (auto* pill = qobject_cast<GiftPill*>(child))
                texts.append(pill->text());
            else if (auto* coins = qobject_cast<CoinAmount*>(child))
                texts.append(coins->text());
        }
        return texts.join(QLatin1Char(' '));
    }
    return {};
}

QList<SmallGiftButton*> GiftDetails::smallButtons() const {
    return m_smallRow ? m_smallRow->findChildren<SmallGiftButton*>() : QList<SmallGiftButton*>{};
}

// The worth, sender and date rows are there for every gift; backdrop and pattern need a unique
// gift, the supply row a number, and the note a text that is not empty. The caller places the
// returned card in a layout, which then owns it.
QWidget* GiftDetails::infoCard(const QJsonObject& gift, const QJsonObject& type,
                               const std::optional<QJsonObject>& unique) {
    auto* card = new GiftInfoCard;
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 6, 0, 6);
    rows->setSpacing(0);
    rows->addWidget(giftInfoRow(QStringLiteral("Ценность"), {new CoinAmount(giftWorth(gift), 14)}));
    if (unique) {
        const QJsonObject backdrop = records::mapOf(unique->value(QLatin1String("backdrop")));
        rows->addWidget(giftInfoRow(QStringLiteral("Фон"),
                                    {new GiftColourDot(giftBackdropColour(backdrop)),
                                     giftValueText(records::textOf(backdrop, "name", textbounds::kName)),
                                     giftVioletPill(giftPctText(backdrop))}));
        const QJsonObject pattern = records::mapOf(unique->value(QLatin1String("pattern")));
        rows->addWidget(giftInfoRow(
            QStringLiteral("Узор"),
            {giftValueText(records::textOf(pattern, "symbol", textbounds::kName) + QLatin1Char(' ') +
                           records::textOf(pattern, "name", textbounds::kName)),
             giftVioletPill(giftPctText(pattern))}));
    }
    // The supply is read from the gift's type here, while the rarity line in rebuild reads serial
    // and supply from the owned record itself.
    if (type.value(QLatin1String("supply")).isDouble()) {
        rows->addWidget(
            giftInfoRow(QStringLiteral("Выпуск"),
                        {giftValueText(QStringLiteral("лимит ") + serverValueText(type.value("supply")) +
                                       QStringLiteral(" шт."))}));
    }
    QWidget* who = nullptr;
    const QJsonValue from = gift.value(QLatin1String("from"));
    // Without a sender object the row shows the detective glyph instead of an avatar. A sender
    // whose name is empty still gets an avatar, made from a question mark.
    if (from.isObject()) {
        const QJsonObject sender = from.toObject();
        QString name = records::textOf(sender, "display_name", textbounds::kName);
        if (name.isEmpty()) name = QStringLiteral("?");
        Avatar::Options look;
        look.picture = records::linkOf(sender, "avatar_url");
        who = new Avatar(name, 22, look);
    } else {
        who = new GlyphBox(bold(icons::detective), roleColor(TextRole::Subtle), 18);
    }
    rows->addWidget(giftInfoRow(QStringLiteral("От кого"), {who, giftValueText(giftSenderLine(gift))}));
    rows->addWidget(giftInfoRow(QStringLiteral("Дата"),
                                {giftValueText(giftDate(gift.value(QLatin1String("created_at"))))}));
    const QString note = records::textOf(gift, "text", textbounds::kPreview);
    if (!note.isEmpty()) {
        auto* quote = new TextLabel(QStringLiteral("«") + note + QStringLiteral("»"), {.size = 14});
        quote->setObjectName(QStringLiteral("giftDetailsNote"));
        // Indented like the rows' captions above it, not against the card's edge.
        auto* inset = new QVBoxLayout;
        inset->setContentsMargins(14, 6, 14, 8);
        inset->addWidget(quote);
        rows->addLayout(inset);
    }
    return card;
}

// Deletes the whole body and builds it from the current record, so no widget has to be updated in
// place. Pointers to widgets inside it are valid only until the next rebuild.
void GiftDetails::rebuild() {
    delete m_body;
    // These two are made only for some gifts, so they are cleared here; the name, rarity and card
    // are set again on every pass.
    m_upgradeButton = nullptr;
    m_smallRow = nullptr;
    const QJsonObject gift = record();
    const QJsonObject type = records::mapOf(gift.value(QLatin1String("gift")));
    const std::optional<QJsonObject> unique = giftUniqueOf(gift);
    const QString rarity = giftRarity(type);

    m_body = new QWidget;
    auto* rows = new QVBoxLayout(m_body);
    rows->setContentsMargins(kDetSide, 4, kDetSide, 0);
    rows->setSpacing(10);

    auto* art = new GiftArt(type, 150, true, unique);
    // The record is read when the picture is tapped, not when it is built, so the reveal shows the
    // copy as it stands then.
    auto* artTap = new Pressable(art, [this] {
        fireAndForget(showGiftReveal(
            this, record(), isUnique() ? QStringLiteral("Уникальный подарок") : QStringLiteral("Подарок")));
    });
    rows->addWidget(artTap, 0, Qt::AlignHCenter);

    QString name = records::textOf(type, "title", textbounds::kName);
    if (unique) name += QStringLiteral(" #") + serverValueText(unique->value(QLatin1String("no")));
    m_name = new TextLabel(name, {.size = 21, .weight = 800, .align = Qt::AlignHCenter});
    m_name->setObjectName(QStringLiteral("giftDetailsName"));
    rows->addWidget(m_name);

    // The line grows by what is known, for example \"Уникальный · \", the rarity, then \" · №12 из
    // 500\". The total appears only after a serial, as it means nothing alone.
    QString line = unique ? QStringLiteral("Уникальный · ") : QString();
    line += rarityName(rarity);
    if (gift.value(QLatin1String("serial")).isDouble()) {
        line += QStringLiteral(" · №") + serverValueText(gift.value(QLatin1String("serial")));
        if (gift.value(QLatin1String("supply")).isDouble())
            line += QStringLiteral(" из ") + serverValueText(gift.value(QLatin1String("supply")));
    }
    m_rarity = new TextLabel(
        line, {.size = 13.5, .weight = 700, .color = rarityColor(rarity), .align = Qt::AlignHCenter});
    m_rarity->setObjectName(QStringLiteral("giftDetailsRarity"));
    rows->addWidget(m_rarity);

    m_card = infoCard(gift, type, unique);
    rows->addWidget(m_card);

    // Pinning, hiding, exchanging and upgrading are offered only to the gift's owner.
    if (isMine()) {
        // A cost that cannot be read is no offer: the upgrade would charge an unknown amount.
        const std::optional<qint64> upgradeCost = giftAmount(gift.value(QLatin1String("upgrade_cost")));
        if (!unique && upgradeCost) {
            m_upgradeButton =
                new PrimaryButton(QStringLiteral("Сделать уникальным · ") + amountText(*upgradeCost),
                                  [this] { fireAndForget(upgrade()); });
            m_upgradeButton->setObjectName(QStringLiteral("giftUpgradeButton"));
            m_upgradeButton->setIcon(fill(icons::sparkle));
            m_upgradeButton->setGradient(kDetUpgradeGradient);
            // The button is new after each rebuild, so its loading state has to be set again from
            // m_busy.
            m_upgradeButton->setLoading(m_busy);
            auto* box = new QWidget;
            auto* boxLine = new QVBoxLayout(box);
            boxLine->setContentsMargins(PrimaryButton::shadowRoom()); // its glow fades out on every side
            boxLine->addWidget(m_upgradeButton);
            rows->addWidget(box);
        }
        m_smallRow = new QWidget;
        auto* small = new QHBoxLayout(m_smallRow);
        small->setContentsMargins(0, 0, 0, 0);
        small->setSpacing(8);
        // While a request runs the small buttons are built with an empty action. The rebuild that
        // does this comes a moment after m_busy is set, so the coroutines test m_busy themselves
        // as well.
        auto guarded = [this](auto action) -> std::function<void()> {
            if (m_busy) return {};
            return [this, action] { fireAndForget((this->*action)()); };
        };
        const bool pinned = records::flagOf(gift, "pinned");
        small->addWidget(
            new SmallGiftButton(bold(pinned ? icons::pushPinSlash : icons::pushPin),
                                pinned ? QStringLiteral("Открепить") : QStringLiteral("Закрепить"),
                                guarded(&GiftDetails::pin)),
            1);
        const bool hidden = records::flagOf(gift, "hidden");
        small->addWidget(new SmallGiftButton(bold(hidden ? icons::eye : icons::eyeSlash),
                                             hidden ? QStringLiteral("Показать") : QStringLiteral("Скрыть"),
                                             guarded(&GiftDetails::hide)),
                         1);
        const qint64 convertValue = giftWhole(gift.value(QLatin1String("convert_value")));
        // A unique gift gets no exchange button, in line with what the upgrade preview tells the
        // user, and neither does one whose value is zero.
        if (!unique && convertValue > 0) {
            small->addWidget(new SmallGiftButton(fill(icons::sparkle),
                                                 QStringLiteral("+") + amountText(convertValue),
                                                 guarded(&GiftDetails::convert), QColor(kDetAmber)),
                             1);
        }
        rows->addWidget(m_smallRow);
    }

    auto* close =
        new DialogAction(QStringLiteral("Закрыть"), TextRole::Subtle, [this] { m_sheet->dismiss(); });
    close->setObjectName(QStringLiteral("giftDetailsClose"));
    rows->addWidget(close, 0, Qt::AlignHCenter);
    m_column->addRow(m_body);
    // The new body may have another height, so the column and this view both ask their layouts to
    // measure again.
    m_column->updateGeometry();
    updateGeometry();
}

void GiftDetails::setBusy(bool busy) {
    // An unchanged state queues nothing, which lets setFlag end with setBusy(false) even after it
    // has cleared the flag itself.
    if (m_busy == busy) return;
    m_busy = busy;
    scheduleRebuild();
}

void GiftDetails::scheduleRebuild() {
    // Drawn again after the tap that asked for it has ended: the tapped button is among what goes.
    if (m_rebuildQueued) return;
    // Several changes before control returns to the event loop, such as a busy flag and a merge,
    // end in one rebuild.
    m_rebuildQueued = true;
    // With this view as the timer's context, the call is dropped if the view is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so a change raised during it can queue the next one.
        m_rebuildQueued = false;
        rebuild();
    });
}

void GiftDetails::failed(const QString& text) {
    // A hidden sheet drops the message, as the toast would have no visible place to belong to.
    if (isVisible()) toast(this, text, true);
}

// The shared path of pin and hide: sends the opposite of the present flag and merges the reply
// into the copy.
QCoro::Task<> GiftDetails::setFlag(bool pin) {
    if (m_busy) co_return;
    QPointer<GiftDetails> self(this);
    const char* key = pin ? "pinned" : "hidden";
    // Worked out before the wait, so the request asks for a definite state and not for a toggle of
    // whatever the record says later.
    const bool wanted = !records::flagOf(record(), key);
    setBusy(true);
    const QString giftId = id();
    auto reply = co_await attempt(giftFlagRequest(pin, giftId, wanted));
    // The view may have been destroyed during the request; nothing of it may be touched before
    // this check.
    if (!self) co_return;
    if (!reply) {
        failed(reply.error());
    } else {
        if (pin) Haptics::selection();
        if (isVisible()) {
            m_busy = false; // the merge draws the sheet again
            m_copy->merge(*reply);
        }
    }
    // Ends the busy state after a failure or when the sheet was hidden; after a merge the flag is
    // already clear and this does nothing.
    setBusy(false);
}

QCoro::Task<> GiftDetails::pin() {
    return setFlag(true);
}

QCoro::Task<> GiftDetails::hide() {
    return setFlag(false);
}

// Asks for confirmation, exchanges the gift for crystals, takes over the new balance and closes
// the sheet with a toast. The busy state begins only after the user agrees, so refusing leaves
// nothing to undo.
QCoro::Task<> GiftDetails::convert() {
    if (m_busy) co_return;
    QPointer<GiftDetails> self(this);
    const QString worth = amountText(giftWhole(record().value(QLatin1String("convert_value"))));
    const QString action = QStringLiteral("Обменять");
    const QString title = QStringLiteral("Обменять на ") + worth + QStringLiteral(" кристаллов?");
    const QString body = QStringLiteral("Подарок исчезнет из профиля, а кристаллы придут на баланс.");
    const bool sure = co_await confirm(this, action, title, body);
    // While the question was open the view may have gone or been hidden, or another action may
    // have started, so all of it is tested again.
    if (!self || !sure || !isVisible() || m_busy) co_return;
    setBusy(true);
    // Noted before the request, so the balance in the reply is tied to the user who asked, even if
    // the signed-in user changes during the wait.
    const QString askedFor = AppState::instance().userId().value_or(QString());
    const QString giftId = id();
    auto reply = co_await attempt(Api::convertGift(giftId));
    // The exchange has taken place even though the sheet is gone, so the balance is still taken
    // from the reply. Only locals are used on this path.
    if (!self) {
        if (reply) giftTakeBalance(askedFor, *reply);
        co_return;
    }
    if (!reply) {
        failed(reply.error());
        setBusy(false);
        co_return;
    }
    // Comes before the visibility check: a hidden sheet skips the closing and the toast but not
    // the balance.
    giftTakeBalance(askedFor, *reply);
    fireAndForget([] { return AppState::instance().refreshMe(); });
    if (!isVisible()) co_return;
    // The window and the text are fetched before the sheet closes, because the toast must belong
    // to something that outlasts this view.
    QWidget* host = window();
    const QString coins = serverValueText(reply->value(QLatin1String("coins")));
    m_sheet->closeWith(true);
    toast(host, QStringLiteral("+") + coins + QStringLiteral(" кристаллов на балансе"), false,
          fill(icons::sparkle));
}

// Shows the preview, and only after a yes sends the paid request. Then it takes the balance, puts
// the unique gift into the copy and plays the reveal.
QCoro::Task<> GiftDetails::upgrade() {
    if (m_busy) co_return;
    QPointer<GiftDetails> self(this);
    const qint64 cost = giftWhole(record().value(QLatin1String("upgrade_cost")));
    // The preview works on a copy of the record, so a change to this sheet's record does not alter
    // an open preview.
    const QJsonObject owned = record();
    QPointer<QWidget> caller = m_caller;
    const SheetBuilder build = [owned, cost, caller](AppSheet* sheet) -> QWidget* {
        return new UpgradePreview(owned, cost, sheet, caller);
    };
    const std::optional<bool> go = co_await showAppSheet<bool>(this, build, true);
    // The answer is empty when the sheet closes without one, and false when the preview sends the
    // user to the wallet; neither may go on to the request.
    if (!self || !go || !*go || !isVisible() || m_busy) co_return;
    setBusy(true);
    const QString askedFor = AppState::instance().userId().value_or(QString());
    const QString giftId = id();
    auto reply = co_await attempt(Api::upgradeGift(giftId));
    if (!self) {
        // The crystals were spent even if the view is gone, so the balance is still taken from the
        // reply.
        if (reply) giftTakeBalance(askedFor, *reply);
        co_return;
    }
    if (!reply) {
        failed(reply.error());
        setBusy(false);
        co_return;
    }
    giftTakeBalance(askedFor, *reply);
    fireAndForget([] { return AppState::instance().refreshMe(); });
    const QJsonValue upgraded = reply->value(QLatin1String("gift"));
    if (!upgraded.isObject()) {
        // The crystals are gone and the gift is unique on the server: close so the wall shows it.
        if (isVisible()) m_sheet->closeWith(true);
        co_return;
    }
    if (!isVisible()) co_return;
    // Cleared directly, without setBusy, because replacing the record already leads to a rebuild
    // that draws the buttons free.
    m_busy = false;
    const QJsonObject unique = upgraded.toObject();
    // The reply holds the upgraded gift itself, so it takes the old record's place instead of
    // being merged into it as in setFlag.
    m_copy->replace(unique);
    const QString title = QStringLiteral("Подарок стал уникальным!");
    const QString button = QStringLiteral("Вау!");
    const QString noSubtitle;
    co_await showGiftReveal(this, unique, title, button, noSubtitle);
}

// Waits until the sheet closes and then returns true, whatever value the sheet was closed with.
QCoro::Task<bool> showGiftDetails(QWidget* context, QJsonObject ownedGift) {
    QPointer<QWidget> caller(context);
    // The builder holds its own copy of the record and a guarded pointer, as the calling widget
    // may vanish while the sheet is open.
    const SheetBuilder build = [ownedGift, caller](AppSheet* sheet) -> QWidget* {
        return new GiftDetails(ownedGift, sheet, caller);
    };
    co_await showAppSheetValue(context, build, true);
    co_return true;
}

// ---------------------------------------------------------------- look switch

GiftLookSwitch::GiftLookSwitch(const QJsonObject& type, double size, QWidget* parent)
    : QWidget(parent)
    , m_type(type)
    , m_size(size)
    , m_fade(new AnimController(kFadeMs, this)) {
    // The outer size stays fixed while the picture inside grows, so a change of look does not move
    // the sheet's layout.
    setFixedSize(int(size), int(size));
    m_current = new GiftArt(m_type, m_size, true, std::nullopt, this);
    place();
    connect(m_fade, &AnimController::changed, this, &GiftLookSwitch::place);
    // With the old picture gone, the last call of place puts the new one at full size and removes
    // its opacity effect.
    connect(m_fade, &AnimController::completed, this, [this] {
        delete m_leaving;
        m_leaving = nullptr;
        place();
    });
}

void GiftLookSwitch::show(const std::optional<QJsonObject>& unique) {
    // A look that arrives during a fade drops the picture still leaving, so at most two are held:
    // the one just replaced and the new one.
    delete m_leaving;
    m_leaving = m_current;
    m_current = new GiftArt(m_type, m_size, true, unique, this);
    // A child added to a parent that is already visible stays hidden until it is shown.
    m_current->show();
    if (!motionEnabled()) {
        delete m_leaving;
        m_leaving = nullptr;
        // Without motion the change is immediate: the fade is stopped and set to its end, so no
        // later tick shrinks the new picture.
        m_fade->stop();
        m_fade->setValue(1);
    } else {
        m_fade->setValue(0);
        m_fade->forward();
    }
    place();
}

void GiftLookSwitch::place() {
    // With no picture leaving, the fade's own value is ignored and the current picture stands at
    // full size and opacity.
    const double t = m_leaving ? m_fade->value() : 1.0;
    auto fadeTo = [](QWidget* art, double opacity) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(art->graphicsEffect());
        // An opaque picture needs no effect, and one left on would send each repaint through an
        // extra off-screen picture. Setting a null effect also deletes the old one.
        if (opacity >= 1.0) {
            if (effect) art->setGraphicsEffect(nullptr);
            return;
        }
        if (!effect) {
            effect = new QGraphicsOpacityEffect(art);
            art->setGraphicsEffect(effect);
        }
        effect->setOpacity(opacity);
    };
    // At t = 0 the side is kGrowFrom of the full size and at t = 1 the full size, rising evenly
    // between.
    const double side = m_size * (kGrowFrom + (1 - kGrowFrom) * t);
    m_current->setArtSize(side);
    // The growing picture stays centred: a side of 120 in a switch of 140 lies at 10, 10.
    m_current->setGeometry(QRect(int((m_size - side) / 2), int((m_size - side) / 2), int(side), int(side)));
    fadeTo(m_current, t);
    if (m_leaving) {
        // The leaving picture keeps its full size and only fades; at t = 0.25 it stands at opacity
        // 0.75 and the new one at 0.25.
        m_leaving->setGeometry(rect());
        fadeTo(m_leaving, 1 - t);
        // Kept underneath, so the new picture comes in over the old one.
        m_leaving->lower();
    }
}

// ---------------------------------------------------------------- preview

UpgradePreview::UpgradePreview(QJsonObject owned, qint64 cost, AppSheet* sheet, QWidget* caller,
                               QWidget* parent)
    : QWidget(parent)
    , m_owned(std::move(owned))
    , m_cost(cost)
    , m_sheet(sheet)
    , m_caller(caller)
    , m_loader(new UpgradePreviewLoader(this)) {
    setObjectName(QStringLiteral("upgradePreview"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new GiftSheetColumn(0.9);
    outer->addWidget(column);
    auto* body = new QWidget;
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(kDetSide, 4, kDetSide, 0);
    rows->setSpacing(12);
    column->addRow(body);

    m_art = new GiftLookSwitch(records::mapOf(m_owned.value(QLatin1String("gift"))), 140);
    rows->addWidget(m_art, 0, Qt::AlignHCenter);
    rows->addWidget(new TextLabel(QStringLiteral("Сделать уникальным"),
                                  {.size = 20, .weight = 800, .align = Qt::AlignHCenter}));
    rows->addWidget(
        new TextLabel(QStringLiteral("Подарок получит случайный фон, узор и свой номер. Чем реже "
                                     "выпадет — тем выше ценность. Обменять уникальный подарок на "
                                     "кристаллы уже нельзя."),
                      {.size = 13.5, .role = TextRole::Subtle, .align = Qt::AlignHCenter}));
    // Stays empty until the loader has its information; showChips fills it.
    m_chipBox = new QWidget;
    auto* chipRows = new QVBoxLayout(m_chipBox);
    chipRows->setContentsMargins(0, 0, 0, 0);
    chipRows->setSpacing(8);
    rows->addWidget(m_chipBox);
    // Made without a label because redraw writes it from the balance and the cost.
    m_button = new PrimaryButton(QString(), [this] { press(); });
    m_button->setObjectName(QStringLiteral("upgradePreviewButton"));
    m_button->setIcon(fill(icons::sparkle));
    m_button->setGradient(kDetUpgradeGradient);
    auto* box = new QWidget;
    auto* boxLine = new QVBoxLayout(box);
    boxLine->setContentsMargins(PrimaryButton::shadowRoom()); // its glow fades out on every side
    boxLine->addWidget(m_button);
    rows->addWidget(box);

    // Connected and drawn once before the loader opens, so a change it reports straight away is
    // not missed and the button has its label while loading.
    connect(m_loader, &UpgradePreviewLoader::changed, this, &UpgradePreview::redraw);
    redraw();
    fireAndForget(m_loader->open());
}

UpgradePreview::~UpgradePreview() {
    // The loader is a child and would be destroyed only after this class's own part is gone, so it
    // is closed while the preview is still whole.
    m_loader->close();
}

QStringList UpgradePreview::backdropChips() const {
    QStringList texts;
    for (QWidget* chip : m_chipBox->findChildren<QWidget*>(QStringLiteral("giftBackdropChip")))
        texts.append(static_cast<GiftBackdropChip*>(chip)->text());
    return texts;
}

QStringList UpgradePreview::patternChips() const {
    QStringList texts;
    // Found by type alone, which works while patterns are the only GiftPill widgets in the box.
    for (GiftPill* chip : m_chipBox->findChildren<GiftPill*>())
        texts.append(chip->text());
    return texts;
}

void UpgradePreview::showChips() {
    QLayout* chipRows = m_chipBox->layout();
    // Taking an item out of a layout does not delete its widget, so widget and item are both
    // deleted here.
    while (QLayoutItem* item = chipRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::optional<QJsonObject>& info = m_loader->info();
    // Without information the box is left empty, not filled with old chips.
    if (!info) return;
    QList<QWidget*> backdrops;
    for (const QJsonValue& entry : info->value(QLatin1String("backdrops")).toArray()) {
        const QJsonObject backdrop = entry.toObject();
        // Each chip asks for colours 0 and 1; the clamp in giftBackdropColour covers a backdrop
        // that lists just one.
        backdrops.append(new GiftBackdropChip(records::textOf(backdrop, "name", textbounds::kName) +
                                                  QStringLiteral(" · ") + giftPctText(backdrop),
                                              giftBackdropColour(backdrop, 0),
                                              giftBackdropColour(backdrop, 1)));
    }
    // An empty list adds no row, so the layout's spacing leaves no gap for it.
    if (!backdrops.isEmpty()) chipRows->addWidget(new WrapRow(backdrops, 6));
    QList<QWidget*> patterns;
    QColor tint(kDetViolet);
    tint.setAlphaF(0.14);
    for (const QJsonValue& entry : info->value(QLatin1String("patterns")).toArray()) {
        const QJsonObject pattern = entry.toObject();
        patterns.append(new GiftPill(records::textOf(pattern, "symbol", textbounds::kName) +
                                         QLatin1Char(' ') +
                                         records::textOf(pattern, "name", textbounds::kName) +
                                         QStringLiteral(" · ") + giftPctText(pattern),
                                     {.fill = tint,
                                      .text = roleColor(TextRole::Main),
                                      .radius = 12,
                                      .padX = 10,
                                      .padY = 5,
                                      .size = 12,
                                      .weight = 700}));
    }
    if (!patterns.isEmpty()) chipRows->addWidget(new WrapRow(patterns, 6));
}

// Runs on every change of the loader and brings look, chips and button up to date; it remembers
// the tick shown, so a change within the same tick starts no second fade.
void UpgradePreview::redraw() {
    if (m_loader->tick() != m_shownTick) {
        // While the shown tick is negative the tick is only noted, so the first pass keeps the
        // plain gift without a fade.
        if (m_shownTick >= 0) m_art->show(m_loader->unique());
        m_shownTick = m_loader->tick();
    }
    // Done once: later changes leave the chips as they are and move only the look and the label.
    if (m_loader->info() && !m_lookShown) {
        // The looks came within a tick: the artwork takes the look of this tick without a fade.
        m_lookShown = true;
        m_art->current()->setGift(records::mapOf(m_owned.value(QLatin1String("gift"))), m_loader->unique());
        showChips();
    }
    const qint64 balance = AppState::instance().coins();
    // With a cost of 500, a balance of 500 offers the upgrade, and a balance of 320 says that 180
    // are missing. press makes the same comparison, and the two must agree or the label would
    // promise the wrong action.
    m_button->setLabel(balance >= m_cost
                           ? QString(QStringLiteral("Улучшить за ") + amountText(m_cost))
                           : QString(QStringLiteral("Не хватает ") + amountText(m_cost - balance) +
                                     QStringLiteral(" · пополнить")));
    updateGeometry();
}

void UpgradePreview::press() {
    // The balance is read again at the press, since it may have changed after the label was
    // written.
    if (AppState::instance().coins() >= m_cost) {
        m_sheet->closeWith(true);
        return;
    }
    // The caller is copied to a local before the sheet closes, because closing may take this
    // preview and its members with it. The wallet is opened from the caller, which lies outside
    // the sheet, and is skipped if that has gone.
    QPointer<QWidget> caller = m_caller;
    m_sheet->closeWith(false);
    if (caller) fireAndForget(openFullPage(caller, routes::Screen::Wallet));
}
