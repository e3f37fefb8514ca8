/*
 * Turns voice notes, round notes, time capsules and effects into the strings and numbers a
 * conversation shows, and reads such strings back. encodeWave folds level samples through
 * bucketPeaks into bar characters, parseWave turns those characters back into heights, and
 * displayBars applies the same folding to a text with too many bars. Text that cannot be read
 * gives zero or nothing instead of an error.
 */
#include "media/message_media.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace media {

const QList<Fx>& effects() {
    static const QList<Fx> table{
        {"confetti", "🎉", "Конфетти", false}, {"hearts", "❤️", "Сердца", false},
        {"fire", "🔥", "Огонь", false},        {"snow", "❄️", "Снег", false},
        {"balloons", "🎈", "Шарики", false},   {"fireworks", "🎆", "Салют", true},
        {"money", "💸", "Деньги", true},       {"lightning", "⚡", "Молния", true},
        {"rainbow", "🌈", "Радуга", true},     {"stars", "🌠", "Звездопад", true},
        {"sakura", "🌸", "Сакура", true},
    };
    return table;
}

std::optional<Fx> fxOf(const QString& id) {
    for (const Fx& fx : effects()) {
        if (fx.id == id) return fx;
    }
    return std::nullopt;
}

// Confetti, hearts and fire have no entry here, so they take the 3.3 at the end just as an unknown
// id does.
double _fxDuration(const QString& id) {
    static const QList<QPair<QString, double>> durations{
        {"snow", 4.2},  {"balloons", 4.4}, {"fireworks", 4.4}, {"sakura", 4.4},
        {"stars", 3.8}, {"money", 3.6},    {"rainbow", 3.6},   {"lightning", 2.6},
    };
    for (const auto& [name, seconds] : durations) {
        if (name == id) return seconds;
    }
    return 3.3;
}

QString _capsuleDate(const QDateTime& time) {
    static const QStringList months{"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                    "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    // Converted first, so day, month and hour all belong to the reader's time zone. An invalid
    // date has month 0, and value(-1) then gives an empty month name instead of an assertion.
    const QDateTime local = time.toLocalTime();
    const QDate date = local.date();
    return QStringLiteral("%1 %2 %3, %4")
        .arg(date.day())
        .arg(months.value(date.month() - 1))
        .arg(date.year())
        .arg(local.toString(QStringLiteral("HH:mm")));
}

// Picks the two largest useful units and cuts off the rest: 93784000 ms is 1 day, 2 hours and 3
// minutes and shows as "1 д 2 ч". The last 999 ms show as "00:00", since only a negative remainder
// counts as past.
QString _capsuleLeft(qint64 remainingMs) {
    if (remainingMs < 0) return QStringLiteral("сейчас откроется");
    const qint64 seconds = remainingMs / 1000;
    const qint64 days = seconds / 86400;
    const qint64 hours = seconds % 86400 / 3600;
    const qint64 minutes = seconds % 3600 / 60;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (days >= 1) return QStringLiteral("%1 д %2 ч").arg(days).arg(hours);
    if (hours >= 1) return QStringLiteral("%1 ч %2 мин").arg(hours).arg(two(minutes));
    return two(minutes) + QLatin1Char(':') + two(seconds % 60);
}

namespace {

// The peak of each of 48 buckets over the values (never below 0; values that are not numbers are skipped).
QList<double> bucketPeaks(const QList<double>& values) {
    const qsizetype n = values.size();
    QList<double> peaks;
    peaks.reserve(kWaveBars);
    for (int i = 0; i < kWaveBars; ++i) {
        const auto start = qsizetype(std::floor(double(i) * double(n) / kWaveBars));
        const auto end = qsizetype(std::floor(double(i + 1) * double(n) / kWaveBars));
        // With fewer than 48 values some buckets come out empty and borrow the value at their
        // start: for 10 values, bucket 5 runs from 1 to 1 and is widened to 1..2. An empty list
        // fails k < n at once and gives 48 zeros.
        const qsizetype last = end > start ? end : start + 1;
        double peak = 0;
        for (qsizetype k = start; k < last && k < n; ++k) {
            const double v = values.at(k);
            if (!std::isnan(v) && v > peak) peak = v;
        }
        peaks.append(peak);
    }
    return peaks;
}

// FNV-1a over the UTF-8 bytes: unlike qHash the same on every run and every machine.
quint64 stableHash(const QString& text) {
    quint64 hash = 14695981039346656037ULL;
    for (const char byte : text.toUtf8()) {
        // The cast stops a signed char above 127 from spreading its sign over the upper bits.
        hash ^= quint8(byte);
        hash *= 1099511628211ULL;
    }
    return hash;
}

} // namespace

QString encodeWave(const QList<double>& samples, qint64 ms) {
    QString text = QStringLiteral("wave:") + QString::number(ms) + QLatin1Char(':');
    if (samples.isEmpty()) return text;
    const QList<double> peaks = bucketPeaks(samples);
    // The floor avoids dividing by zero on silence and keeps faint noise from being stretched to
    // full height. With a loudest peak of 0.8, a peak of 0.4 gives 15.5, rounds to 16 and is
    // written as "g".
    const double loudest = std::max(0.05, *std::max_element(peaks.cbegin(), peaks.cend()));
    for (const double value : peaks) {
        const long k = std::lround(value / loudest * 31.0); // halves away from zero
        text.append(QLatin1Char(kWaveAlphabet.at(std::clamp<long>(k, 0, 31))));
    }
    return text;
}

std::optional<VoiceMeta> parseWave(const QString& text) {
    if (!text.startsWith(QLatin1StringView("wave:"))) return std::nullopt;
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 3) return std::nullopt;
    VoiceMeta meta;
    bool ok = false;
    // A length that is no number becomes 0, yet the bars are still read.
    meta.ms = parts.at(1).toLongLong(&ok);
    if (!ok) meta.ms = 0;
    for (const QChar c : parts.at(2)) {
        const qsizetype index = kWaveAlphabet.indexOf(c);
        if (index >= 0) meta.bars.append(double(index) / 31.0);
    }
    return meta;
}

QList<double> _fallbackBars(const QString& messageId) {
    const quint64 hash = stableHash(messageId);
    const quint32 seed[2] = {quint32(hash), quint32(hash >> 32)};
    QRandomGenerator random(seed, 2);
    QList<double> bars;
    bars.reserve(kWaveBars);
    for (int i = 0; i < kWaveBars; ++i) {
        // Two separate statements fix the order of the draws; inside one expression it would be
        // unspecified and the bars could differ between builds.
        const double r1 = random.generateDouble();
        const double r2 = random.generateDouble();
        const double s = std::sin(0.45 * i + r1);
        const double h = ((0.5 * s + 0.5) * 0.55 + 0.25) * (0.5 * r2 + 0.6);
        bars.append(std::clamp(h, 0.12, 1.0));
    }
    return bars;
}

qint64 _roundMs(const QString& text) {
    if (!text.startsWith(QLatin1StringView("round:"))) return 0;
    bool ok = false;
    // Skips the six characters of "round:".
    const qint64 ms = text.mid(6).toLongLong(&ok);
    return ok ? ms : 0;
}

QList<double> displayBars(const QList<double>& bars) {
    return bars.size() > kWaveBars ? bucketPeaks(bars) : bars;
}

} // namespace media
