#include "ui/ui_text.h"

QString plural(qint64 count, const QString& one, const QString& few, const QString& many) {
    // Floor remainders, so that -1 counts like 9 and 99.
    const qint64 r10 = ((count % 10) + 10) % 10;
    const qint64 r100 = ((count % 100) + 100) % 100;
    const QString& form = (r10 == 1 && r100 != 11)                             ? one
                          : (r10 >= 2 && r10 <= 4 && (r100 < 12 || r100 > 14)) ? few
                                                                               : many;
    return QString::number(count) + QLatin1Char(' ') + form;
}

QString lastSeenText(const std::optional<QDateTime>& time, bool online, const QDateTime& now) {
    if (online) return QStringLiteral("в сети");
    if (!time || !time->isValid()) return QStringLiteral("был(а) недавно");
    const QDateTime local = time->toLocalTime();
    const QDateTime localNow = now.toLocalTime();
    const qint64 minutes = local.msecsTo(localNow) / 60000; // cut toward zero
    if (minutes < 1) return QStringLiteral("был(а) только что");
    if (minutes < 60) return QStringLiteral("был(а) %1 мин назад").arg(minutes);
    const QString clock = local.toString(QStringLiteral("HH:mm"));
    // Calendar days, so a day with a clock change still counts as one.
    const qint64 days = local.date().daysTo(localNow.date());
    if (days == 0) return QStringLiteral("был(а) в ") + clock;
    if (days == 1) return QStringLiteral("был(а) вчера в ") + clock;
    return QStringLiteral("был(а) ") + local.toString(QStringLiteral("dd.MM")) + QStringLiteral(" в ") +
           clock;
}

QString maskEmail(const QString& address) {
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    if (at <= 0) return address;
    const QString local = address.left(at);
    const QString rest = address.mid(at);
    if (local.size() <= 2) return local.left(1) + QLatin1Char('*') + rest;
    return local.left(1) + QString(local.size() - 2, QLatin1Char('*')) + local.right(1) + rest;
}
