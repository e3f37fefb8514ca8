// Texts every screen uses: count phrases, the presence line of a person and a masked e-mail address.
#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <optional>

// The count, a space and the Russian form that goes with it: one (1, 21, 101), few (2–4, 22, 104) or
// many (0, 5–20, 11–14, 111, negative counts by their remainder).
QString plural(qint64 count, const QString& one, const QString& few, const QString& many);

// "в сети", "был(а) недавно", "был(а) только что", "был(а) N мин назад", "был(а) в HH:MM",
// "был(а) вчера в HH:MM" or "был(а) DD.MM в HH:MM", seen from `now` in local time.
QString lastSeenText(const std::optional<QDateTime>& time, bool online,
                     const QDateTime& now = QDateTime::currentDateTime());

// The case a word before a person's name asks for: "для", "от" take the genitive ("для Бориса", "от Веры"),
// "Заблокировать" the accusative ("Заблокировать Веру?").
enum class NameCase { Genitive, Accusative };
// A first name in that case, by its ending (Борис, Андрей, Игорь, Вера, Ольга, Мария, Илья). A name it
// cannot decline (several words, not Cyrillic, an ending that does not change) comes back as is.
QString nameInCase(const QString& name, NameCase nameCase);

// Most of an address hidden for display: "a*@x.ru", "i**n@x.ru"; without a local part it comes back as is.
QString maskEmail(const QString& address);

// An amount in digits grouped by threes with spaces and a true minus ("1 234 567", "−1 500"): every count,
// price and balance a screen shows, so that no two of them are grouped differently.
QString amountText(qint64 amount);

// A value with a fraction, grouped the same way with up to six places and no zeros at the end ("0.5",
// "1 234 567.25"), never in exponent form; "—" for a value that is not finite or lies beyond the range a
// server number carries exactly.
QString decimalText(double value);

// A number the server sent as decimalText writes it; a text as it came, bounded as a name; empty for
// anything else.
QString serverValueText(const QJsonValue& value);

// The fixed forms of a moment the screens show, in local time.
enum class DateForm {
    Day,      // 31.12.2026
    DayMonth, // 31.12
    Clock,    // 09:05
    DayClock, // 31.12.2026 09:05
};
QString dateText(const QDateTime& time, DateForm form);
