// Texts every screen uses: count phrases, the presence line of a person and a masked e-mail address.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// The count, a space and the Russian form that goes with it: one (1, 21, 101), few (2–4, 22, 104) or
// many (0, 5–20, 11–14, 111, negative counts by their remainder).
QString plural(qint64 count, const QString& one, const QString& few, const QString& many);

// "в сети", "был(а) недавно", "был(а) только что", "был(а) N мин назад", "был(а) в HH:MM",
// "был(а) вчера в HH:MM" or "был(а) DD.MM в HH:MM", seen from `now` in local time.
QString lastSeenText(const std::optional<QDateTime>& time, bool online,
                     const QDateTime& now = QDateTime::currentDateTime());

// Most of an address hidden for display: "a*@x.ru", "i**n@x.ru"; without a local part it comes back as is.
QString maskEmail(const QString& address);
