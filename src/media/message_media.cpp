#include "media/message_media.h"

#include <QRandomGenerator>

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

namespace {
QStringList& played() {
    static QStringList ids;
    return ids;
}
} // namespace

void playEffect(const std::optional<QString>& id) {
    if (!id || !fxOf(*id)) return;
    played().append(*id);
}

const QStringList& playedEffectsForTests() {
    return played();
}

void clearPlayedEffectsForTests() {
    played().clear();
}

QString _capsuleDate(const QDateTime& time) {
    static const QStringList months{"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                    "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    const QDateTime local = time.toLocalTime();
    const QDate date = local.date();
    return QStringLiteral("%1 %2 %3, %4")
        .arg(date.day())
        .arg(months.value(date.month() - 1))
        .arg(date.year())
        .arg(local.toString(QStringLiteral("HH:mm")));
}

std::optional<Wave> parseWave(const QString& text) {
    if (!text.startsWith(QLatin1StringView("wave:"))) return std::nullopt;
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 3) return std::nullopt;
    static const QString alphabet = QStringLiteral("0123456789abcdefghijklmnopqrstuv");
    Wave wave;
    wave.ms = parts.at(1).toLongLong(); // 0 when it is no number
    for (const QChar c : parts.at(2))
        wave.bars.append(double(alphabet.indexOf(c)) / 31.0);
    return wave;
}

QList<double> _fallbackBars(const QString& messageId) {
    QRandomGenerator random(quint32(qHash(messageId, 0)));
    QList<double> bars;
    bars.reserve(48);
    for (int i = 0; i < 48; ++i)
        bars.append(0.12 + random.generateDouble() * 0.88);
    return bars;
}

} // namespace media
