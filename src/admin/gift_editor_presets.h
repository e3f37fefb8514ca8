// What the gift editor offers to pick from: the backdrop, effect and motion lists, the colour presets and
// the holiday presets with their sale windows; and the times the sale-window rows hand out.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

struct GiftStyleOpt {
    QString key;
    QString label;
};
const QList<GiftStyleOpt>& giftBackdropOpts(); // `bg`
const QList<GiftStyleOpt>& giftEffectOpts();   // `fx`
const QList<GiftStyleOpt>& giftMotionOpts();   // `anim`

struct GiftColorPreset {
    QString label;
    std::optional<QStringList> colors; // none: the artwork chooses
};
const QList<GiftColorPreset>& giftColorPresets();

// Both none, or the same texts position by position, letter case aside.
bool giftSameColors(const std::optional<QStringList>& a, const std::optional<QStringList>& b);

struct GiftHoliday {
    QString name, emoji, title;
    QStringList colors;
    QString rarity;
    int startMonth, startDay, endMonth, endDay;
    QString bg, fx, anim;
    QString symbol; // empty: none

    // The coming sale window from `now` (local): this year's, or next year's once this one has ended; a
    // window already running starts now.
    std::pair<QDateTime, QDateTime> window(const QDateTime& now) const;
};
const QList<GiftHoliday>& giftHolidays();

// A time as the server takes it: UTC with milliseconds and "Z" ("2025-10-23T21:00:00.000Z").
QString giftUtcIso(const QDateTime& time);

// The end row's "+N д": N calendar days after the start when it lies ahead, else after now. Calendar
// days keep the wall-clock time across a change of the clocks.
QDateTime giftEndAfter(const std::optional<QDateTime>& start, const QDateTime& now, int days);
// The start row's "через N д": local midnight N calendar days after today.
QDateTime giftStartIn(const QDateTime& now, int days);
