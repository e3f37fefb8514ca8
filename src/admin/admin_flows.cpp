/*
 * Carries out the console's actions on one user: granting or revoking Premium, crediting or
 * debiting coins, sending a message or a gift, and listing the coin history. The flows are
 * coroutines that ask through a sheet or prompt over the calling screen, await the server call and
 * report the outcome there as a toast. A sheet's rows answer through closeWith with a QVariant,
 * whose type has to match the one the flow asks showAppSheet for. The calling widget is held in a
 * QPointer and checked with flowShown, since it can be hidden or destroyed during an await. The
 * Premium and coin flows return the server's reply, or nothing when they were cancelled, refused
 * or failed.
 */
#include "admin/admin_flows.h"

#include "admin/admin_common.h"
#include "admin/sheet_list.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/record_readers.h"
#include "core/text_bounds.h"
#include "gifts/gift_tiles.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/text_label.h"
#include "ui/tiles.h"
#include "ui/ui_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using records::textOf;

namespace {

// Both the value behind the ten-year choice and the upper bound for a typed number of days.
constexpr int kFlowMaxDays = 3650;
constexpr Glyph kFlowStar = fill(icons::star);
constexpr Glyph kFlowCoin = fill(icons::sparkle);
constexpr Glyph kFlowOwnAmount = bold(icons::pencilSimple);
// The leading FF is the alpha, which fromRgba reads; without it the text would be fully
// transparent.
constexpr QRgb kFlowGain = 0xFF22C55E;

// Every message and sheet of a flow goes over the calling screen, and only while it is shown.
bool flowShown(const QPointer<QWidget>& context) {
    // A destroyed widget reads as null, and isVisible is also false when a parent is hidden, such
    // as a tab that was switched away.
    return context && context->isVisible();
}

bool isOwnId(const QString& userId) {
    const std::optional<QString>& own = AppState::instance().userId();
    // The empty test keeps an unset own id from matching an empty `userId`.
    return own && !own->isEmpty() && *own == userId;
}

// A typed count; the typographic minus some keyboards give counts as a sign.
std::optional<qint64> typedWhole(QString text) {
    // The text is taken by value because replace edits it in place. "−200" with U+2212 becomes
    // "-200" and parses as -200.
    return admin::parseWhole(text.replace(QChar(0x2212), QLatin1Char('-')));
}

// The typed prompt's answer closes the sheet that opened it, whatever it was: a cancelled prompt ends
// the whole flow.
QCoro::Task<> closeWithTyped(QPointer<AppSheet> sheet, QString title, AskTextOptions options) {
    // Runs detached from the click that started it, so its arguments are copies. The sheet stays
    // open under the prompt and may be gone by the time the answer comes.
    const std::optional<QString> answer = co_await askText(sheet, title, options);
    if (!sheet) co_return;
    // A cancelled prompt and an unreadable text such as "2.5" both give no number and dismiss the
    // sheet. Any whole number goes through, so the range check is left to the flow.
    const std::optional<qint64> number = answer ? typedWhole(*answer) : std::nullopt;
    if (number)
        sheet->closeWith(QVariant::fromValue<qlonglong>(*number));
    else
        sheet->dismiss();
}

QWidget* choiceColumn(const QString& name) {
    // Returned without a parent for the sheet to take in. The layout set here is what the two
    // functions below add their rows to through box->layout().
    auto* box = new QWidget;
    box->setObjectName(name);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    return box;
}

void addChoice(QWidget* box, AppSheet* sheet, Glyph icon, const QString& title, qlonglong value,
               const QString& name, bool danger = false) {
    // `value` is a qlonglong even when the caller passes an int, so the QVariant holds the type
    // the flows read back with showAppSheet<qlonglong>.
    auto* row = new SheetItem(
        icon, title, [sheet, value] { sheet->closeWith(QVariant::fromValue(value)); }, danger);
    row->setObjectName(name);
    box->layout()->addWidget(row);
}

void addTypedChoice(QWidget* box, AppSheet* sheet, const QString& label, const QString& prompt, int maxLength,
                    const QString& name) {
    // The prompt outlasts this click, so the sheet is tracked by a pointer that turns null if it
    // closes first.
    QPointer<AppSheet> target(sheet);
    auto* row = new SheetItem(kFlowOwnAmount, label, [target, prompt, maxLength] {
        AskTextOptions options;
        options.keyboard = KeyboardKind::Number;
        options.maxLength = maxLength;
        // A click handler cannot await, so the prompt runs on by itself and delivers its answer by
        // closing the sheet.
        fireAndForget(closeWithTyped(target, prompt, options));
    });
    row->setObjectName(name);
    box->layout()->addWidget(row);
}

// A catalogue of tiles in three columns, each 0.74 as wide as it is tall.
class GiftGrid : public QWidget {
public:
    static constexpr int kColumns = 3;
    static constexpr double kAspect = 0.74;
    static constexpr int kGap = 10;
    static constexpr int kSide = 14;

    void addTile(QWidget* tile) {
        // The grid becomes the tile's owner. Tiles get their place in resizeEvent alone, so they
        // are added before the grid is laid out; updateGeometry tells the parent layout that the
        // height has changed.
        tile->setParent(this);
        m_tiles.append(tile);
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // Rounds up to whole rows: 7 tiles give (7 + 2) / 3 = 3.
        const int rows = int((m_tiles.size() + kColumns - 1) / kColumns);
        if (rows == 0) return 0;
        // Gaps lie between the rows, with one more below the last. At a width of 360 a tile is 104
        // by 140, so 7 tiles need 3 * 140 + 2 * 10 + 10 = 450.
        return int(rows * tileHeight(width) + (rows - 1) * kGap) + kGap;
    }
    QSize sizeHint() const override { return QSize(360, heightForWidth(360)); }

protected:
    void resizeEvent(QResizeEvent*) override {
        // Uses the same two helpers as heightForWidth, so the rows fill exactly the height that
        // was asked for.
        const double w = tileWidth(width());
        const double h = tileHeight(width());
        for (int i = 0; i < m_tiles.size(); ++i) {
            const int row = i / kColumns, col = i % kColumns;
            // At a width of 360 tile 4 falls in row 1, column 1, at x = 14 + 114 = 128 and y =
            // 150. toRect rounds the fractions that other widths leave.
            m_tiles[i]->setGeometry(QRectF(kSide + col * (w + kGap), row * (h + kGap), w, h).toRect());
        }
    }

private:
    static double tileWidth(int width) {
        // Below a width of 48 the margins and gaps alone exceed the space; the floor of zero keeps
        // sizes from turning negative.
        return std::max(0.0, (width - 2 * kSide - (kColumns - 1) * kGap) / double(kColumns));
    }
    // Rounding down keeps row heights whole, so they add up without a drift: 104 / 0.74 = 140.5
    // becomes 140.
    static double tileHeight(int width) { return std::floor(tileWidth(width) / kAspect); }
    QList<QWidget*> m_tiles;
};

// One line of the coin history: the title and date, and the amount at the end.
QWidget* historyLine(const QJsonObject& item) {
    auto* row = new ListRow;
    row->setObjectName(QStringLiteral("coinLine"));
    row->setTitle(textOf(item, "title", textbounds::kName));
    row->setTitleFont(14.5, 600);
    row->setSubtitle(adminDate(item.value(QLatin1StringView("created_at"))));
    row->setSubtitleFont(12.5, 1);
    row->setPadding(18, 4);
    const qint64 amount = records::wholeNumberOf(item.value(QLatin1StringView("amount")));
    // A zero amount is no gain: it shows as "0" without a sign or the green. A debit needs no sign
    // added, as QString::number writes its minus.
    const bool gain = amount > 0;
    auto* value =
        new TextLabel(gain ? QStringLiteral("+") + QString::number(amount) : QString::number(amount),
                      {.size = 15, .weight = 800, .maxLines = 1});
    if (gain)
        value->setLook({.size = 15, .weight = 800, .color = QColor::fromRgba(kFlowGain), .maxLines = 1});
    value->setObjectName(QStringLiteral("coinAmount"));
    row->setTrailing(value);
    return row;
}

QString crystalsText(qint64 count) {
    // The three forms are those for counts like 1, 2 and 5, in that order.
    return plural(count, QStringLiteral("кристалл"), QStringLiteral("кристалла"),
                  QStringLiteral("кристаллов"));
}

// A balance never goes below zero: a debit beyond the known one is refused here, before the server is
// asked; any other debit needs a yes naming who loses how much.
QCoro::Task<bool> agreedToDebit(QPointer<QWidget> where, qint64 debit, QString name,
                                std::optional<qint64> balance) {
    // `debit` is the positive size of the loss; giveCoinsFlow turns the sign before calling.
    if (!flowShown(where)) co_return false;
    // Taking the whole balance is allowed and leaves 0. When the balance is unknown this check is
    // skipped and the question below names no figures.
    if (balance && debit > *balance) {
        toast(where, QStringLiteral("Нельзя списать %1: на балансе %2").arg(debit).arg(*balance), true);
        co_return false;
    }
    const QString title = QStringLiteral("Списать ") + crystalsText(debit) + QStringLiteral("?");
    // A debit of 300 from 1000 reads "на балансе 1000, останется 700." Without a name the first
    // letter is raised, because the text then starts the sentence.
    const QString left =
        balance ? QStringLiteral("на балансе %1, останется %2.").arg(*balance).arg(*balance - debit)
                : QStringLiteral("кристаллы спишутся с баланса сразу.");
    // A name is not declined: it heads the line instead.
    const QString body = name.isEmpty() ? QString(left.left(1).toUpper() + left.mid(1))
                                        : QString(name + QStringLiteral(": ") + left);
    const bool sure = co_await confirmDanger(where.data(), QStringLiteral("Списать"), title, body);
    if (!sure) co_return false;
    // The screen may have gone while the question was open, and a yes given then does not count.
    co_return flowShown(where);
}

} // namespace

// ---------------------------------------------------------------- premium

QCoro::Task<std::optional<QJsonObject>> grantPremiumFlow(QWidget* context, QString userId, QString name,
                                                         bool hasPremium) {
    QPointer<QWidget> where(context);
    if (userId.isEmpty() || !flowShown(where)) co_return std::nullopt;
    // The builder copies what it needs, so it does not depend on this frame's variables when the
    // sheet calls it.
    const SheetBuilder build = [hasPremium](AppSheet* sheet) -> QWidget* {
        QWidget* box = choiceColumn(QStringLiteral("premiumSheet"));
        const QString verb = hasPremium ? QStringLiteral("Продлить") : QStringLiteral("Выдать");
        for (int days : {7, 30, 90, 365}) {
            addChoice(box, sheet, kFlowStar,
                      verb + QStringLiteral(" на ") +
                          plural(days, QStringLiteral("день"), QStringLiteral("дня"), QStringLiteral("дней")),
                      days, QStringLiteral("premium-") + QString::number(days));
        }
        addChoice(box, sheet, kFlowStar, QStringLiteral("Навсегда (10 лет)"), kFlowMaxDays,
                  QStringLiteral("premium-") + QString::number(kFlowMaxDays));
        // Four characters fit 3650 but also 9999, so the length alone does not hold the limit; the
        // check after the sheet does.
        addTypedChoice(box, sheet, QStringLiteral("Своё количество дней"), QStringLiteral("Сколько дней?"), 4,
                       QStringLiteral("premium-custom"));
        // Revoking is the choice of 0 days, offered just to someone who has Premium.
        if (hasPremium)
            addChoice(box, sheet, bold(icons::x), QStringLiteral("Снять Premium"), 0,
                      QStringLiteral("premium-revoke"), true);
        return box;
    };
    const std::optional<qlonglong> days = co_await showAppSheet<qlonglong>(where.data(), build);
    // A dismissed sheet and a typed number out of range, such as -5 or 5000, both end the flow
    // without a message.
    if (!days || *days < 0 || *days > kFlowMaxDays) co_return std::nullopt;
    // A typed 0 arrives here too and gets the same question as the revoke row.
    if (*days == 0) {
        // A name is not declined: it stands as the subject, so any name reads right.
        const QString who = isOwnId(userId)  ? QStringLiteral("Ты останешься")
                            : name.isEmpty() ? QStringLiteral("Человек останется")
                                             : name + QStringLiteral(" останется");
        const QString body = who + QStringLiteral(" без Premium сразу, оставшиеся дни пропадут.");
        const bool sure = co_await confirmDanger(where.data(), QStringLiteral("Снять"),
                                                 QStringLiteral("Снять Premium?"), body);
        if (!sure || !flowShown(where)) co_return std::nullopt;
    }
    // After the range check the value fits an int, so the cast loses nothing.
    auto answer = co_await attempt(Api::adminSetPremium(userId, int(*days)));
    if (!answer) {
        if (flowShown(where)) toast(where, answer.error(), true);
        co_return std::nullopt;
    }
    // A change to one's own account also alters the state the app holds about the signed-in user,
    // so it is fetched again before the success message.
    if (isOwnId(userId)) co_await AppState::instance().refreshMe();
    if (flowShown(where)) {
        toast(where, *days > 0 ? QStringLiteral("Premium выдан ⭐") : QStringLiteral("Premium снят"), false,
              kFlowStar);
    }
    // The reply is returned even if the screen has been hidden or closed, because the server has
    // already made the change; the caller has to check its own widgets before using it.
    co_return answer.take();
}

// ---------------------------------------------------------------- coins

QCoro::Task<std::optional<QJsonObject>> giveCoinsFlow(QWidget* context, QString userId, QString name,
                                                      std::optional<qint64> balance) {
    QPointer<QWidget> where(context);
    if (!flowShown(where)) co_return std::nullopt;
    const SheetBuilder build = [](AppSheet* sheet) -> QWidget* {
        QWidget* box = choiceColumn(QStringLiteral("coinsSheet"));
        for (int amount : {50, 100, 500, 1000, 5000}) {
            addChoice(box, sheet, kFlowCoin, QStringLiteral("Начислить ") + QString::number(amount), amount,
                      QStringLiteral("coins-") + QString::number(amount));
        }
        // The eight characters include the sign: up to 99999999 can be added, and up to 9999999
        // debited.
        addTypedChoice(box, sheet, QStringLiteral("Своё количество (минус — списать)"),
                       QStringLiteral("Сколько коинов?"), 8, QStringLiteral("coins-custom"));
        return box;
    };
    const std::optional<qlonglong> amount = co_await showAppSheet<qlonglong>(where.data(), build);
    // Zero would change nothing, so it ends the flow like a dismissed sheet, without asking the
    // server.
    if (!amount || *amount == 0) co_return std::nullopt;
    if (*amount < 0) {
        // The prompt's length keeps the amount small enough that negating it cannot overflow.
        // Credits skip this question.
        const bool agreed = co_await agreedToDebit(where, -*amount, name, balance);
        if (!agreed) co_return std::nullopt;
    }
    // The signed amount goes out as it is, so one call serves both credit and debit.
    auto answer = co_await attempt(Api::adminGiveCoins(userId, *amount));
    if (!answer) {
        if (flowShown(where)) toast(where, answer.error(), true);
        co_return std::nullopt;
    }
    if (isOwnId(userId)) co_await AppState::instance().refreshMe();
    if (flowShown(where)) {
        const QString text = *amount > 0 ? QStringLiteral("+%1 коинов начислено").arg(*amount)
                                         : QStringLiteral("Списано %1").arg(-*amount);
        toast(where, text, false, kFlowCoin);
    }
    co_return answer.take();
}

// ---------------------------------------------------------------- message

QCoro::Task<> adminMessageFlow(QWidget* context, QString userId) {
    QPointer<QWidget> where(context);
    if (!flowShown(where)) co_return;
    AskTextOptions options;
    options.action = QStringLiteral("Отправить");
    options.hint = QStringLiteral("Придёт в чат «Quorvane»");
    options.maxLength = 4000;
    const std::optional<QString> text =
        co_await askText(where.data(), QStringLiteral("Сообщение от Quorvane"), options);
    // Cancelling and sending an empty text both end here without a message.
    if (!text || text->isEmpty()) co_return;
    auto sent = co_await attempt(Api::adminMessageUser(userId, *text));
    if (!flowShown(where)) co_return;
    // toast returns nothing, so co_return can report the failure and end the coroutine in one
    // statement.
    if (!sent) co_return toast(where, sent.error(), true);
    toast(where, QStringLiteral("Отправлено"), false, fill(icons::paperPlaneRight));
}

// ---------------------------------------------------------------- coin history

QCoro::Task<> adminCoinHistory(QWidget* context, QString userId, QString displayName) {
    QPointer<QWidget> where(context);
    if (!flowShown(where)) co_return;
    // The history is loaded before any sheet opens, so a failure shows as a toast on the screen
    // instead of an empty sheet.
    auto items = co_await attempt(Api::adminUserCoins(userId));
    if (!flowShown(where)) co_return;
    if (!items) co_return toast(where, items.error(), true);
    // The builder below captures this array by value, so the rows do not depend on the reply
    // object.
    const QJsonArray list = *items;
    const SheetBuilder build = [list, displayName](AppSheet*) -> QWidget* {
        auto* body = new SheetList(QStringLiteral("Коины · ") + displayName, 0.7);
        body->setObjectName(QStringLiteral("coinHistorySheet"));
        // An empty history gets a line of its own, and the loop below then adds nothing.
        if (list.isEmpty()) {
            auto* none = new TextLabel(QStringLiteral("Операций пока нет"),
                                       {.size = 14.5, .role = TextRole::Subtle, .align = Qt::AlignHCenter});
            none->setObjectName(QStringLiteral("coinHistoryEmpty"));
            none->setContentsMargins(18, 16, 18, 16);
            body->addRow(none);
        }
        for (const QJsonValue& item : list)
            body->addRow(historyLine(records::mapOf(item)));
        return body;
    };
    co_await showAppSheetValue(where.data(), build, true);
}

// ---------------------------------------------------------------- gift

QCoro::Task<> adminGiftFlow(QWidget* context, QString userId) {
    QPointer<QWidget> where(context);
    if (!flowShown(where)) co_return;
    auto catalogue = co_await attempt(Api::giftCatalog());
    if (!flowShown(where)) co_return;
    if (!catalogue) co_return toast(where, catalogue.error(), true);
    const QJsonValue giftsValue = catalogue->value(QLatin1StringView("gifts"));
    // Anything but an array counts as an empty catalogue: the sheet still opens, with no tiles in
    // it.
    const QJsonArray gifts = giftsValue.isArray() ? giftsValue.toArray() : QJsonArray();
    const SheetBuilder build = [gifts](AppSheet* sheet) -> QWidget* {
        auto* body = new SheetList(QStringLiteral("Подарок от Quorvane"), 0.75);
        body->setObjectName(QStringLiteral("adminGiftSheet"));
        auto* grid = new GiftGrid;
        QPointer<AppSheet> target(sheet);
        for (const QJsonValue& value : gifts) {
            const QJsonObject gift = records::mapOf(value);
            auto* price = new TextLabel(QStringLiteral("бесплатно"), {.size = 12.5,
                                                                      .weight = 700,
                                                                      .role = TextRole::Subtle,
                                                                      .maxLines = 1,
                                                                      .align = Qt::AlignHCenter});
            // The tile answers with the whole gift object, so the flow has both the id to send and
            // the title for its last message without searching the catalogue again.
            auto* tile = new GiftTile(gift, price, std::nullopt, [target, gift] {
                if (target) target->closeWith(QVariant(gift));
            });
            tile->setObjectName(QStringLiteral("gift-") + admin::idOf(gift));
            grid->addTile(tile);
        }
        body->addRow(grid);
        return body;
    };
    // The type asked for matches the QJsonObject that the tile wraps in its QVariant.
    const std::optional<QJsonObject> gift = co_await showAppSheet<QJsonObject>(where.data(), build, true);
    if (!gift || !flowShown(where)) co_return;
    const QString giftId = admin::idOf(*gift);
    // idOf gives an empty text for an id that is missing or longer than a name, and sending that
    // could not name a gift; it is reported as an unreadable reply.
    if (giftId.isEmpty()) co_return toast(where, userErrorText(FormatError()), true);
    AskTextOptions options;
    options.hint = QStringLiteral("Подарок от команды Quorvane 💜");
    options.maxLength = 200;
    const std::optional<QString> caption =
        co_await askText(where.data(), QStringLiteral("Подпись к подарку"), options);
    // A cancelled prompt stops the gift, while an empty caption is a valid answer and the gift
    // goes out without words.
    if (!caption || !flowShown(where)) co_return;
    auto sent = co_await attempt(Api::adminGift(userId, giftId, *caption));
    if (!flowShown(where)) co_return;
    if (!sent) co_return toast(where, sent.error(), true);
    toast(where,
          QStringLiteral("Подарок «") + textOf(*gift, "title", textbounds::kName) +
              QStringLiteral("» отправлен"),
          false, bold(icons::gift));
}
