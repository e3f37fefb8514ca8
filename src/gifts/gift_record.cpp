/*
 * Turns the loose JSON values of a gift record into the texts and amounts that screens show.
 * Amounts go through giftAmount, which tells an unreadable value from a real 0; giftWhole drops
 * that difference, so code that depends on it tests isDouble first. Only giftTakeBalance changes
 * shared state.
 */
#include "gifts/gift_record.h"

#include "core/api.h"
#include "core/app_state.h"
#include "core/record_readers.h"
#include "gifts/gift_style.h"
#include "ui/ui_text.h"

#include <algorithm>

namespace {
constexpr qint64 kGiftDaySecs = 24 * 3600;
} // namespace

std::optional<qint64> giftAmount(const QJsonValue& value) {
    return records::wholeNumberIn(value, 0, records::kExactWholeLimit);
}

qint64 giftWhole(const QJsonValue& value) {
    return giftAmount(value).value_or(0);
}

std::optional<QString> giftSaleCorner(const QJsonObject& type, const QDateTime& now) {
    const std::optional<QDateTime> end = parseServerTime(type.value(QLatin1String("sale_until")));
    if (!end || !end->isValid()) return std::nullopt;
    // Counted in whole seconds, so less than one second left already means over.
    const qint64 secs = now.secsTo(*end);
    if (secs <= 0) return std::nullopt;
    // Hours are rounded down: 86399 s gives 23, 5400 s gives 1, and 600 s would give 0 but is
    // raised to 1.
    if (secs < kGiftDaySecs) return QStringLiteral("ещё %1 ч").arg(std::max<qint64>(1, secs / 3600));
    return QStringLiteral("до ") + dateText(*end, DateForm::DayMonth);
}

bool giftSoldOut(const QJsonObject& type) {
    const QJsonValue left = type.value(QLatin1String("left"));
    // giftAmount refuses a negative `left`, giftWhole makes it 0, and so it counts as sold out.
    return left.isDouble() && giftWhole(left) <= 0;
}

std::optional<QString> giftTileCorner(const QJsonObject& type, const QDateTime& now) {
    // A numeric `supply` decides alone: a limited type never shows its sale's end.
    if (type.value(QLatin1String("supply")).isDouble()) {
        if (giftSoldOut(type)) return QStringLiteral("нет");
        return QStringLiteral("осталось ") + amountText(giftWhole(type.value(QLatin1String("left"))));
    }
    return giftSaleCorner(type, now);
}

QString giftDate(const QJsonValue& serverTime) {
    const std::optional<QDateTime> at = parseServerTime(serverTime);
    if (!at || !at->isValid()) return {};
    return dateText(*at, DateForm::Day);
}

QString giftSenderLine(const QJsonObject& owned) {
    const bool anonymous = records::flagOf(owned, "anonymous");
    const QJsonValue from = owned.value(QLatin1String("from"));
    if (from.isObject()) {
        QString name = records::textOf(from.toObject(), "display_name", textbounds::kName);
        if (name.isEmpty()) name = QStringLiteral("?");
        return anonymous ? name + QStringLiteral(" · анонимно") : name;
    }
    return anonymous ? QStringLiteral("Аноним") : QStringLiteral("Quorvane");
}

qint64 giftWorth(const QJsonObject& owned) {
    const QJsonValue value = owned.value(QLatin1String("value"));
    // Any number wins over the price, even 0.
    if (value.isDouble()) return giftWhole(value);
    return giftWhole(giftTypeOf(owned).value(QLatin1String("price")));
}

// `held` is not altered, and a null in the reply overwrites like any other value.
QJsonObject giftMerged(const QJsonObject& held, const QJsonObject& reply) {
    QJsonObject merged = held;
    for (auto it = reply.begin(); it != reply.end(); ++it)
        merged.insert(it.key(), it.value());
    return merged;
}

void giftTakeBalance(const QString& askedFor, const QJsonObject& reply) {
    // Not giftWhole: a missing balance would become 0 and wipe the held one.
    const std::optional<qint64> balance = giftAmount(reply.value(QLatin1String("balance")));
    if (!balance) return;
    AppState::instance().setCoinsQuietly(askedFor, *balance);
}
