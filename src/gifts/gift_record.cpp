#include "gifts/gift_record.h"

#include "core/api.h"
#include "core/app_state.h"
#include "core/record_readers.h"
#include "gifts/gift_style.h"
#include "ui/coins.h"

#include <cmath>

namespace {
constexpr qint64 kGiftDaySecs = 24 * 3600;
} // namespace

std::optional<qint64> giftAmount(const QJsonValue& value) {
    return records::wholeNumberIn(value, 0, records::kExactWholeLimit);
}

qint64 giftWhole(const QJsonValue& value) {
    return giftAmount(value).value_or(0);
}

QString giftShownValue(const QJsonValue& value) {
    if (!value.isDouble()) return value.toString();
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::fabs(number) > double(records::kExactWholeLimit))
        return QStringLiteral("—");
    // Six places at most, without the zeros at the end: a share such as 0.5 % stays readable.
    QString digits = QString::number(std::fabs(number), 'f', 6);
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    if (digits.endsWith(QLatin1Char('.'))) digits.chop(1);
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    const QString whole = fmtCoins(digits.left(point).toLongLong());
    const QString fraction = point < 0 ? QString() : digits.mid(point);
    const bool negative = number < 0 && digits != QLatin1String("0");
    return (negative ? QString(QChar(0x2212)) : QString()) + whole + fraction;
}

std::optional<QString> giftSaleCorner(const QJsonObject& type, const QDateTime& now) {
    const std::optional<QDateTime> end = parseServerTime(type.value(QLatin1String("sale_until")));
    if (!end || !end->isValid()) return std::nullopt;
    const qint64 secs = now.secsTo(*end);
    if (secs <= 0) return std::nullopt;
    if (secs < kGiftDaySecs) return QStringLiteral("ещё %1 ч").arg(std::max<qint64>(1, secs / 3600));
    return QStringLiteral("до ") + end->toLocalTime().toString(QStringLiteral("dd.MM"));
}

bool giftSoldOut(const QJsonObject& type) {
    const QJsonValue left = type.value(QLatin1String("left"));
    return left.isDouble() && giftWhole(left) <= 0;
}

std::optional<QString> giftTileCorner(const QJsonObject& type, const QDateTime& now) {
    if (type.value(QLatin1String("supply")).isDouble()) {
        if (giftSoldOut(type)) return QStringLiteral("нет");
        return QStringLiteral("осталось ") + QString::number(giftWhole(type.value(QLatin1String("left"))));
    }
    return giftSaleCorner(type, now);
}

QString giftDate(const QJsonValue& serverTime) {
    const std::optional<QDateTime> at = parseServerTime(serverTime);
    if (!at || !at->isValid()) return {};
    return at->toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
}

QString giftSenderLine(const QJsonObject& owned) {
    const bool anonymous = records::flagOf(owned, "anonymous");
    const QJsonValue from = owned.value(QLatin1String("from"));
    if (from.isObject()) {
        QString name = records::textOf(from.toObject(), "display_name");
        if (name.isEmpty()) name = QStringLiteral("?");
        return anonymous ? name + QStringLiteral(" · анонимно") : name;
    }
    return anonymous ? QStringLiteral("Аноним") : QStringLiteral("Quorvane");
}

qint64 giftWorth(const QJsonObject& owned) {
    const QJsonValue value = owned.value(QLatin1String("value"));
    if (value.isDouble()) return giftWhole(value);
    return giftWhole(giftTypeOf(owned).value(QLatin1String("price")));
}

QJsonObject giftMerged(const QJsonObject& held, const QJsonObject& reply) {
    QJsonObject merged = held;
    for (auto it = reply.begin(); it != reply.end(); ++it)
        merged.insert(it.key(), it.value());
    return merged;
}

void giftTakeBalance(const QString& askedFor, const QJsonObject& reply) {
    const std::optional<qint64> balance = giftAmount(reply.value(QLatin1String("balance")));
    if (!balance) return;
    AppState::instance().setCoinsQuietly(askedFor, *balance);
}
