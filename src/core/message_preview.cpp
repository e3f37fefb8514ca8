/*
 * Picks one line of Russian text for a message by its kind. messagePreview tests the kinds in
 * turn, hands calls to callTitleOf and bounds names, gift titles and plain text through
 * textbounds, while hasKindPreview answers from its own list of the same kinds.
 */
#include "core/message_preview.h"

#include "core/text_bounds.h"

#include <QStringList>

// The status is tested first, and an absent or unknown one falls through to the direction. For
// example, video true with status "missed" and mine false gives "Пропущенный видеозвонок".
QString callTitleOf(const QJsonObject& call, bool mine) {
    const QString w = call.value(QLatin1String("video")).toBool(false) ? QStringLiteral("видеозвонок")
                                                                       : QStringLiteral("звонок");
    const QString status = call.value(QLatin1String("status")).toString();
    // Must stay ahead of the shared missed/busy test, or an own call to a busy line would read
    // "Отменённый звонок".
    if (status == QLatin1String("busy") && mine) return QStringLiteral("Линия занята");
    if (status == QLatin1String("missed") || status == QLatin1String("busy"))
        return (mine ? QStringLiteral("Отменённый ") : QStringLiteral("Пропущенный ")) + w;
    if (status == QLatin1String("declined")) return QStringLiteral("Отклонённый ") + w;
    if (status == QLatin1String("failed")) return QStringLiteral("Неудачный ") + w;
    return (mine ? QStringLiteral("Исходящий ") : QStringLiteral("Входящий ")) + w;
}

bool hasKindPreview(const QString& kind) {
    // Keep in step with the branches of messagePreview: a kind added to just one of them would
    // make the two disagree.
    static const QStringList kinds{
        QStringLiteral("image"),    QStringLiteral("video"),   QStringLiteral("file"),
        QStringLiteral("voice"),    QStringLiteral("round"),   QStringLiteral("call"),
        QStringLiteral("location"), QStringLiteral("contact"), QStringLiteral("gift")};
    return kinds.contains(kind);
}

QString messagePreview(const MessagePreviewFacts& f) {
    const QString& k = f.kind;
    if (k == QLatin1String("image")) return QStringLiteral("📷 Фото");
    if (k == QLatin1String("video")) return QStringLiteral("🎬 Видео");
    if (k == QLatin1String("file")) {
        // An absent name and an empty one both end as "Файл".
        const QString name = f.fileName.value_or(QString());
        return QStringLiteral("📎 ") +
               (name.isEmpty() ? QStringLiteral("Файл") : textbounds::bounded(name, textbounds::kName));
    }
    if (k == QLatin1String("voice")) return QStringLiteral("🎤 Голосовое");
    if (k == QLatin1String("round")) return QStringLiteral("📹 Видеосообщение");
    if (k == QLatin1String("call")) return QStringLiteral("📞 ") + callTitleOf(f.call, f.mine);
    if (k == QLatin1String("location")) return QStringLiteral("📍 Геолокация");
    if (k == QLatin1String("contact")) return QStringLiteral("👤 Контакт");
    if (k == QLatin1String("gift")) {
        // A title that is missing, empty or not a string gives "Подарок".
        const QJsonValue title = f.gift.value(QLatin1String("title"));
        const QString text =
            title.isString() ? textbounds::bounded(title.toString(), textbounds::kName) : QString();
        return QStringLiteral("🎁 ") + (text.isEmpty() ? QStringLiteral("Подарок") : text);
    }
    return textbounds::bounded(f.text, textbounds::kPreview);
}
