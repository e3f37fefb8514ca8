/*
 * Turns gift records into drawing inputs: rarity names and colours, a resolved style, adjusted
 * colours and repeatable random numbers. Rarity picks the default style, which giftResolvedStyle()
 * then overrides with the gift's own keys. Randomness comes in two forms: giftRnd() computes a
 * value from its arguments alone, while GiftRandom walks a sequence, so its order of calls
 * matters.
 */
#include "gifts/gift_style.h"
#include "core/record_readers.h"

#include <QJsonValue>
#include <algorithm>

QString giftRarity(const QJsonObject& gift) {
    return records::textOr(gift, "rarity", QStringLiteral("common"));
}

// A rarity outside the three named here gets the common name; rarityColor() and giftDefaultStyle()
// fall back the same way.
QString rarityName(const QString& rarity) {
    if (rarity == QLatin1String("rare")) return QStringLiteral("Редкий");
    if (rarity == QLatin1String("epic")) return QStringLiteral("Эпический");
    if (rarity == QLatin1String("legendary")) return QStringLiteral("Легендарный");
    return QStringLiteral("Обычный");
}

QColor rarityColor(const QString& rarity) {
    if (rarity == QLatin1String("rare")) return QColor::fromRgba(0xFF3B82F6);
    if (rarity == QLatin1String("epic")) return QColor::fromRgba(0xFFA855F7);
    if (rarity == QLatin1String("legendary")) return QColor::fromRgba(0xFFF5A60B);
    return QColor::fromRgba(0xFF64748B);
}

GiftStyle giftDefaultStyle(const QString& rarity) {
    if (rarity == QLatin1String("rare"))
        return {QStringLiteral("float"), QStringLiteral("gradient"), QStringLiteral("sparkles")};
    if (rarity == QLatin1String("epic"))
        return {QStringLiteral("swing"), QStringLiteral("aurora"), QStringLiteral("orbit")};
    if (rarity == QLatin1String("legendary"))
        return {QStringLiteral("pulse"), QStringLiteral("rays"), QStringLiteral("stars")};
    return {QStringLiteral("float"), QStringLiteral("glow"), QStringLiteral("sparkles")};
}

// A value of another type, an empty string and "auto" all count as unset and leave the rarity's
// default in place.
bool giftStyleKeySet(const QJsonValue& value) {
    if (!value.isString()) return false;
    const QString text = value.toString();
    return !text.isEmpty() && text != QLatin1String("auto");
}

bool giftHasCustomStyle(const QJsonObject& gift) {
    return giftStyleKeySet(gift.value(QLatin1String("bg"))) ||
           giftStyleKeySet(gift.value(QLatin1String("fx"))) ||
           giftStyleKeySet(gift.value(QLatin1String("anim")));
}

GiftStyle giftResolvedStyle(const QJsonObject& gift) {
    GiftStyle style = giftDefaultStyle(giftRarity(gift));
    // Each slot is overridden separately: an epic gift with its own bg, fx "auto" and no anim
    // keeps the epic fx and anim.
    const auto own = [&gift](const char* key, QString& slot) {
        const QJsonValue value = gift.value(QLatin1String(key));
        if (giftStyleKeySet(value)) slot = records::textOf(value, textbounds::kName);
    };
    own("anim", style.anim);
    own("bg", style.bg);
    own("fx", style.fx);
    return style;
}

QString giftSymbol(const QJsonObject& gift) {
    return records::textOf(gift, "symbol", textbounds::kName).trimmed();
}

// A record without a gift object is taken as the type itself, so callers may pass either shape.
QJsonObject giftTypeOf(const QJsonObject& record) {
    const QJsonValue type = record.value(QLatin1String("gift"));
    return type.isObject() ? type.toObject() : record;
}

std::optional<QJsonObject> giftUniqueOf(const QJsonObject& record) {
    const QJsonValue unique = record.value(QLatin1String("unique"));
    if (!unique.isObject()) return std::nullopt;
    return unique.toObject();
}

// Moves only the HSL lightness: 0.9 raised by 0.2 stops at 1.0, white. A grey has hue −1, which
// fromHslF() accepts.
QColor giftLighten(const QColor& color, double amount) {
    const QColor hsl = color.toHsl();
    const double lightness = std::clamp(hsl.lightnessF() + amount, 0.0, 1.0);
    return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), lightness, hsl.alphaF()).toRgb();
}

QColor giftDarken(const QColor& color, double amount) {
    return giftLighten(color, -amount);
}

// Replaces the alpha instead of scaling it: a half-transparent colour given 0.5 stays at 0.5.
QColor giftAt(const QColor& color, double alpha) {
    QColor out = color;
    out.setAlphaF(std::clamp(alpha, 0.0, 1.0));
    return out;
}

// 64-bit FNV-1a over the UTF-8 bytes, so an id gives the same seed on each run. The uint8_t cast
// stops bytes above 127 from being sign-extended.
qint64 giftSeed(const QString& id) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char byte : id.toUtf8()) {
        hash ^= uint64_t(uint8_t(byte));
        hash *= 0x100000001b3ull;
    }
    return qint64(hash);
}

double giftRnd(qint64 seed, qint64 i, qint64 k) {
    // Products and XOR wrap in unsigned arithmetic; the shifts are arithmetic on the signed value.
    uint64_t x = (uint64_t(seed) * 73856093ull) ^ (uint64_t(i) * 19349663ull) ^ (uint64_t(k) * 83492791ull);
    x ^= uint64_t(qint64(x) >> 13);
    x *= 1274126177ull;
    const uint64_t mixed = x ^ uint64_t(qint64(x) >> 16);
    // The low 24 bits over 2^24 − 1 reach both 0.0 and 1.0, so an index made from this needs a
    // bound at the top.
    return double(mixed & 0xFFFFFFull) / 16777215.0;
}

GiftRandom::GiftRandom(qint64 seed)
    : m_state(uint64_t(seed)) {}

// SplitMix64: the state moves by a fixed step and the mixing touches only the copy.
uint64_t GiftRandom::next() {
    uint64_t z = (m_state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// The top 53 bits over 2^53 fit a double exactly and stay below 1.0.
double GiftRandom::nextReal() {
    return double(next() >> 11) * (1.0 / 9007199254740992.0);
}

int GiftRandom::nextInt(int below) {
    // Returns without drawing, so the sequence does not advance; otherwise the result lies in
    // 0..below − 1.
    if (below <= 1) return 0;
    return int(next() % uint64_t(below));
}
