// Reading a gift record's look: rarity label and colour, the style keys and their rarity defaults, the
// colour steps and the seeded numbers every gift picture draws its particles from. The record stays the
// server's map; these only read it.
#pragma once

#include <QColor>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <optional>

// "common" when the gift carries no rarity text.
QString giftRarity(const QJsonObject& gift);
// "Обычный", "Редкий", "Эпический", "Легендарный"; anything unknown reads as common.
QString rarityName(const QString& rarity);
QColor rarityColor(const QString& rarity);

struct GiftStyle {
    QString anim;
    QString bg;
    QString fx;
    bool operator==(const GiftStyle&) const = default;
};
// The rarity's own motion, background and particles; unknown rarities take common's.
GiftStyle giftDefaultStyle(const QString& rarity);
// A style key is set when it holds a non-empty text other than "auto" ("none" counts).
bool giftStyleKeySet(const QJsonValue& value);
// True when `bg`, `fx` or `anim` is set: the gift is drawn by its own style.
bool giftHasCustomStyle(const QJsonObject& gift);
// Each key its own value when set, else the rarity default.
GiftStyle giftResolvedStyle(const QJsonObject& gift);
// The trimmed `symbol`; empty when missing or blank.
QString giftSymbol(const QJsonObject& gift);

// The catalogue type of a record: its `gift` map when it has one, else the record itself.
QJsonObject giftTypeOf(const QJsonObject& record);
// The record's `unique` map; nothing when absent or not a map.
std::optional<QJsonObject> giftUniqueOf(const QJsonObject& record);

// The colour in HSL with its lightness moved by `amount` and held in 0..1.
QColor giftLighten(const QColor& color, double amount);
QColor giftDarken(const QColor& color, double amount);
// `color` with its alpha set (not multiplied) to `alpha`.
QColor giftAt(const QColor& color, double alpha);

// The seed of a gift id: FNV-1a over its UTF-8, as a signed 64-bit number; the same on every run.
qint64 giftSeed(const QString& id);
// The seeded hash of channel `k` of particle `i`, in 0..1, in wrapping 64-bit arithmetic.
double giftRnd(qint64 seed, qint64 i, qint64 k);

// A small generator of our own (splitmix64), so a seed gives the same sequence with every library.
class GiftRandom {
public:
    explicit GiftRandom(qint64 seed);
    // In [0, 1).
    double nextReal();
    // In [0, below).
    int nextInt(int below);

private:
    uint64_t next();
    uint64_t m_state;
};
