/*
 * Turns counts, times, names, addresses and numbers into the Russian text shown on screen. Numbers
 * are written by one fixed locale and then pass through shownDigits, so whole and fractional
 * amounts share the same spaces, minus and point. Names and addresses that do not fit the rules
 * come back unchanged.
 */
#include "ui/ui_text.h"

#include "core/record_readers.h"

#include <QHash>
#include <QLocale>
#include <QStringList>
#include <cmath>

QString plural(qint64 count, const QString& one, const QString& few, const QString& many) {
    // Floor remainders, so that -1 counts like 9 and 99.
    const qint64 r10 = ((count % 10) + 10) % 10;
    const qint64 r100 = ((count % 100) + 100) % 100;
    // The last two digits rule out the teens: 21 gives one and 22 few, but 11 and 112 (r100 is 12)
    // fall through to many.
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
    // A time ahead of `now` gives zero or negative minutes and also lands here.
    if (minutes < 1) return QStringLiteral("был(а) только что");
    // Tested before the calendar day, so 23:50 seen at 00:10 reads as 20 minutes ago and not as
    // yesterday.
    if (minutes < 60) return QStringLiteral("был(а) %1 мин назад").arg(minutes);
    const QString clock = dateText(local, DateForm::Clock);
    // Calendar days, so a day with a clock change still counts as one.
    const qint64 days = local.date().daysTo(localNow.date());
    if (days == 0) return QStringLiteral("был(а) в ") + clock;
    if (days == 1) return QStringLiteral("был(а) вчера в ") + clock;
    return QStringLiteral("был(а) ") + dateText(local, DateForm::DayMonth) + QStringLiteral(" в ") + clock;
}

namespace {

// The letters А to я form one unbroken range, while Ё and ё lie outside it. An empty word passes,
// so the caller checks the length.
bool isCyrillicWord(const QString& word) {
    for (const QChar c : word) {
        const bool cyrillic =
            (c >= QChar(0x0410) && c <= QChar(0x044F)) || c == QChar(0x0401) || c == QChar(0x0451);
        if (!cyrillic) return false;
    }
    return true;
}

} // namespace

QString nameInCase(const QString& name, NameCase nameCase) {
    const QString word = name.trimmed();
    // The length is tested first because front(), back() and the letter before the last need two
    // characters. The untrimmed name is returned, while a declined one loses its outer spaces.
    if (word.size() < 2 || !isCyrillicWord(word) || !word.front().isUpper() || !word.back().isLower())
        return name;
    const bool genitive = nameCase == NameCase::Genitive;
    const QString stem = word.chopped(1);
    const QChar last = word.back();
    const QChar beforeLast = word.at(word.size() - 2);
    // Feminine names: Вера → Веры / Веру, Ольга → Ольги, Мария → Марии / Марию; Никита and Илья alike.
    if (last == QChar(u'а')) {
        if (!genitive) return stem + QChar(u'у');
        return stem + (QStringView(u"гкхжчшщ").contains(beforeLast) ? QChar(u'и') : QChar(u'ы'));
    }
    if (last == QChar(u'я')) return stem + (genitive ? QChar(u'и') : QChar(u'ю'));
    // Feminine names in -ь: Любовь → Любови, the same word after "Заблокировать".
    static const QStringList feminineSoft{QStringLiteral("Любовь"), QStringLiteral("Нинель"),
                                          QStringLiteral("Адель"), QStringLiteral("Ассоль")};
    // Must come before the test for ь below, which would decline these as masculine. From here on
    // the case no longer matters: masculine names take one form in both.
    if (feminineSoft.contains(word)) return genitive ? stem + QChar(u'и') : word;
    // Masculine names: Андрей → Андрея, Игорь → Игоря, Борис → Бориса (Павел → Павла, Лев → Льва).
    if (last == QChar(u'й') || last == QChar(u'ь')) return stem + QChar(u'я');
    if (QStringView(u"аеёиоуыэюяйь").contains(last)) return name;
    static const QHash<QString, QString> fleetingVowel{{QStringLiteral("Павел"), QStringLiteral("Павл")},
                                                       {QStringLiteral("Лев"), QStringLiteral("Льв")},
                                                       {QStringLiteral("Пётр"), QStringLiteral("Петр")}};
    return fleetingVowel.value(word, word) + QChar(u'а');
}

QString maskEmail(const QString& address) {
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    if (at <= 0) return address;
    const QString local = address.left(at);
    const QString rest = address.mid(at);
    // One and two characters look alike once masked: "a" and "ab" both become "a*".
    if (local.size() <= 2) return local.left(1) + QLatin1Char('*') + rest;
    return local.left(1) + QString(local.size() - 2, QLatin1Char('*')) + local.right(1) + rest;
}

namespace {

// Russian grouping, written as the screens always showed it: plain spaces, a true minus and a point.
QString shownDigits(QString text) {
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    text.replace(QChar(0x202F), QLatin1Char(' '));
    text.replace(QLatin1Char('-'), QChar(0x2212));
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    return text;
}

const QLocale& russianNumbers() {
    static const QLocale locale(QLocale::Russian, QLocale::Russia);
    return locale;
}

} // namespace

QString amountText(qint64 amount) {
    return shownDigits(russianNumbers().toString(amount));
}

QString decimalText(double value) {
    if (!std::isfinite(value) || std::fabs(value) > double(records::kExactWholeLimit))
        return QStringLiteral("—");
    // Six places at most: a share such as 0.5 % stays readable, noise below a millionth does not show.
    QString text = russianNumbers().toString(value, 'f', 6);
    const QString point = russianNumbers().decimalPoint();
    // Six places are written in full, so the loop stops at the decimal point and spares zeros of
    // the whole part: "100,000000" becomes "100," and then "100".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(point)) text.chop(point.size());
    // A tiny negative such as -0.0000001 is trimmed to this. The test has to run before
    // shownDigits, which swaps the hyphen for a true minus.
    if (text == QLatin1String("-0")) text = QStringLiteral("0");
    return shownDigits(text);
}

QString serverValueText(const QJsonValue& value) {
    if (value.isDouble()) return decimalText(value.toDouble());
    return records::textOf(value, textbounds::kName);
}

QString dateText(const QDateTime& time, DateForm form) {
    // Indexed by the enumerator's value, so the order must follow DateForm: Clock is 2 and picks
    // "HH:mm".
    static const QString formats[] = {QStringLiteral("dd.MM.yyyy"), QStringLiteral("dd.MM"),
                                      QStringLiteral("HH:mm"), QStringLiteral("dd.MM.yyyy HH:mm")};
    return QLocale::c().toString(time.toLocalTime(), formats[int(form)]);
}
