/*
 * Holds the gift editor's fixed choices and works out its sale times. The lists are static locals,
 * built on first use and handed out by const reference, so callers share one copy. Holidays name
 * their backdrop, effect and motion by the same keys the option lists use, so a key renamed in a
 * list has to be renamed there too. The time helpers take now as an argument and read no clock
 * themselves.
 */
#include "admin/gift_editor_presets.h"

#include <QTimeZone>

// The editor pairs its backdrop tiles with these entries by position, so the order here is the
// order of the strip.
const QList<GiftStyleOpt>& giftBackdropOpts() {
    static const QList<GiftStyleOpt> list{
        {"auto", "Классика"},     {"none", "Без фона"}, {"soft", "Мягкий"},     {"glow", "Свечение"},
        {"gradient", "Градиент"}, {"aurora", "Сияние"}, {"rays", "Лучи"},       {"starry", "Звёздная ночь"},
        {"gold", "Золото"},       {"neon", "Неон"},     {"holo", "Голограмма"}, {"pattern", "Узор"},
        {"velvet", "Бархат"},     {"sunset", "Закат"}};
    return list;
}

const QList<GiftStyleOpt>& giftEffectOpts() {
    static const QList<GiftStyleOpt> list{
        {"auto", "Классика"},    {"none", "Без эффекта"},  {"sparkles", "Искры"}, {"stars", "Звёзды"},
        {"bubbles", "Пузырьки"}, {"snow", "Снег"},         {"embers", "Угольки"}, {"fireflies", "Светлячки"},
        {"hearts", "Сердечки"},  {"confetti", "Конфетти"}, {"orbit", "Орбита"},   {"shine", "Блик"},
        {"float", "Свой символ"}};
    return list;
}

const QList<GiftStyleOpt>& giftMotionOpts() {
    static const QList<GiftStyleOpt> list{{"auto", "Классика"},  {"none", "Стоит"},   {"float", "Парит"},
                                          {"bounce", "Прыгает"}, {"pulse", "Пульс"},  {"swing", "Качается"},
                                          {"wobble", "Танцует"}, {"spin", "Кружится"}};
    return list;
}

// The entry without colours is the automatic choice; the others hold exactly two, the start and
// end of the pill's gradient.
const QList<GiftColorPreset>& giftColorPresets() {
    static const QList<GiftColorPreset> list{
        {"Авто", std::nullopt},
        {"Хэллоуин", QStringList{"#FF8A00", "#4C1D95"}},
        {"Тыква", QStringList{"#FDBA74", "#C2410C"}},
        {"Новый год", QStringList{"#86EFAC", "#B91C1C"}},
        {"Зима", QStringList{"#E0F2FE", "#2563EB"}},
        {"Любовь", QStringList{"#FDA4AF", "#BE123C"}},
        {"Весна", QStringList{"#BBF7D0", "#16A34A"}},
        {"Космос", QStringList{"#A78BFA", "#1E1B4B"}},
        {"Океан", QStringList{"#67E8F9", "#0E7490"}},
        {"Золото", QStringList{"#FEF3C7", "#B45309"}},
        {"Ночь", QStringList{"#64748B", "#020617"}},
    };
    return list;
}

bool giftSameColors(const std::optional<QStringList>& a, const std::optional<QStringList>& b) {
    if (!a || !b) return !a && !b;
    if (a->size() != b->size()) return false;
    for (qsizetype i = 0; i < a->size(); ++i)
        if (a->at(i).compare(b->at(i), Qt::CaseInsensitive) != 0) return false;
    return true;
}

// Values go in by position, month before day: 10, 24, 11, 2 runs from 24 October to 2 November.
const QList<GiftHoliday>& giftHolidays() {
    static const QList<GiftHoliday> list{
        {"Хэллоуин",
         "🎃",
         "Тыква",
         {"#FF8A00", "#4C1D95"},
         "epic",
         10,
         24,
         11,
         2,
         "aurora",
         "float",
         "swing",
         "🦇"},
        {"Новый год",
         "🎄",
         "Ёлка",
         {"#86EFAC", "#B91C1C"},
         "rare",
         12,
         20,
         1,
         9,
         "starry",
         "snow",
         "float",
         ""},
        {"14 февраля",
         "💘",
         "Сердце",
         {"#FDA4AF", "#BE123C"},
         "rare",
         2,
         10,
         2,
         16,
         "glow",
         "hearts",
         "pulse",
         ""},
        {"8 марта",
         "🌷",
         "Тюльпаны",
         {"#BBF7D0", "#DB2777"},
         "rare",
         3,
         4,
         3,
         10,
         "sunset",
         "float",
         "float",
         "🌸"},
        {"День рождения Quorvane",
         "🥳",
         "Праздник",
         {"#C4B5FD", "#6D28D9"},
         "legendary",
         6,
         14,
         6,
         19,
         "rays",
         "confetti",
         "bounce",
         ""},
    };
    return list;
}

std::pair<QDateTime, QDateTime> GiftHoliday::window(const QDateTime& now) const {
    const int year = now.date().year();
    const bool crosses = endMonth < startMonth; // the end falls in the next year
    const auto midnight = [](int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0)); };
    QDateTime start = midnight(year, startMonth, startDay);
    // For 20 December to 9 January, a now of 25 December 2025 gives an end of 9 January 2026.
    QDateTime end = midnight(crosses ? year + 1 : year, endMonth, endDay);
    // The end is midnight at the start of its day, so on 2 November 2025 the autumn window is
    // already over and becomes 24 October 2026 to 2 November 2026.
    if (end <= now) {
        start = midnight(year + 1, startMonth, startDay);
        end = midnight(crosses ? year + 2 : year + 1, endMonth, endDay);
    }
    return {start < now ? now : start, end};
}

QString giftUtcIso(const QDateTime& time) {
    // Converted to UTC first, since the Z is appended as plain text and claims UTC whatever the
    // value was.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QDateTime giftEndAfter(const std::optional<QDateTime>& start, const QDateTime& now, int days) {
    // With a start on 24 October still ahead, 7 days give 31 October at the same hour; a start
    // already past is ignored.
    const QDateTime base = start && *start > now ? *start : now;
    return base.addDays(days);
}

QDateTime giftStartIn(const QDateTime& now, int days) {
    return QDateTime(now.date().addDays(days), QTime(0, 0), now.timeZone());
}
