/*
 * Turns the visible messages into a flat list of rows and supplies the wording around them.
 * buildRows walks the messages once, putting a day label before the first message of each stretch
 * of one local day and using sameRun on both neighbours to mark where a run starts and ends.
 * dayLabel and monthGenitive word the dates, while previewOf, authorOf and emptyHintFor work on
 * their own from the values passed in. The functions keep no changing state between calls.
 */
#include "conversation/message_list.h"

#include "conversation/call_contents.h"
#include "core/message_preview.h"
#include "ui/icons.h"

#include <QJsonObject>
#include <QtGlobal>

namespace {

// Local creation time: labels and runs follow the reader's calendar.
QDateTime localOf(const QDateTime& at) {
    return at.toLocalTime();
}

} // namespace

QString monthGenitive(int month) {
    static const QStringList names = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                      "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    // Out-of-range months give an empty string, as at() requires a valid index; month 1 maps to
    // index 0.
    if (month < 1 || month > 12) return {};
    return names.at(month - 1);
}

QString dayLabel(const QDateTime& at, const QDate& today) {
    const QDate day = localOf(at).date();
    // Counts dates, so a message from 23:59 is "yesterday" two minutes later. A date after today
    // gives a negative count and is written out in full.
    const qint64 days = day.daysTo(today);
    if (days == 0) return QStringLiteral("Сегодня");
    if (days == 1) return QStringLiteral("Вчера");
    QString label = QString::number(day.day()) + QLatin1Char(' ') + monthGenitive(day.month());
    if (day.year() != today.year()) label += QLatin1Char(' ') + QString::number(day.year());
    return label;
}

bool sameRun(const Message* a, const Message& b) {
    // A null a stands for "no previous message" and never joins a run.
    if (!a || a->isService() || b.isService()) return false;
    if (a->senderId != b.senderId) return false;
    // Integer division drops the seconds: 299 s gives 4 and stays in the run, 300 s gives 5 and
    // breaks it. The absolute value makes the order of the two irrelevant.
    const qint64 wholeMinutes = qAbs(a->dt.secsTo(b.dt)) / 60;
    if (wholeMinutes >= 5) return false;
    // Comparing the day of the month is enough, because the two are already known to be under five
    // minutes apart. 23:58 and 00:01 fall into different runs.
    return localOf(a->dt).date().day() == localOf(b.dt).date().day();
}

QList<MessageListRow> buildRows(const QList<const Message*>& visible, const QDate& today) {
    QList<MessageListRow> rows;
    // The extra 8 leaves room for day labels; it is no limit, and the list grows if more are
    // needed.
    rows.reserve(visible.size() + 8);
    QDate previousDay;
    for (int i = 0; i < visible.size(); ++i) {
        const Message& m = *visible.at(i);
        const QDate day = localOf(m.dt).date();
        if (i == 0 || day != previousDay) {
            MessageListRow label;
            label.kind = MessageListRow::Kind::Day;
            label.key = QStringLiteral("day-") + day.toString(Qt::ISODate);
            label.dayLabel = dayLabel(m.dt, today);
            rows << label;
        }
        previousDay = day;
        MessageListRow row;
        row.kind = m.isService() ? MessageListRow::Kind::Service : MessageListRow::Kind::Bubble;
        row.key = m.id;
        // An index, not a pointer, so the row is valid only against the same list in the same
        // order.
        row.message = i;
        // Both flags come from the same test on adjacent messages, so one row's end always agrees
        // with the next row's start. A lone message is both first and last, and so is a service
        // message.
        row.firstInRun = !sameRun(i > 0 ? visible.at(i - 1) : nullptr, m);
        row.lastInRun = i + 1 == visible.size() || !sameRun(&m, *visible.at(i + 1));
        rows << row;
    }
    return rows;
}

QString previewOf(const Message& m) {
    // A message without gift data passes an empty object.
    return messagePreview({m.kind, m.text, m.fileName, callOf(m), m.gift().value_or(QJsonObject()), m.mine});
}

QString authorOf(const Message& m, bool isChannel, const QString& chatTitle) {
    // Tested before mine, so the user's own channel posts also carry the channel's title.
    if (isChannel) return chatTitle;
    if (m.mine) return QStringLiteral("Вы");
    return m.senderName.isEmpty() ? chatTitle : m.senderName;
}

EmptyHint emptyHintFor(const EmptyHintFacts& f) {
    EmptyHint hint;
    // The order sets the priority: system chats win over bots, and both win over the chat type.
    if (f.isSystem) {
        hint.icon = bold(icons::shieldCheck);
        hint.title = QStringLiteral("Служебные уведомления");
        hint.text =
            QStringLiteral("Здесь появляются уведомления о входе в аккаунт и ответы поддержки. Напиши "
                           "сюда, если нужна помощь.");
        hint.artwork = QStringLiteral("mascot");
        return hint;
    }
    if (f.isBot) {
        hint.icon = bold(icons::robot);
        hint.title = f.title;
        hint.text = f.peerBio.isEmpty() ? QStringLiteral("Это бот. Нажми «Старт», чтобы начать.") : f.peerBio;
        // The start action is offered only if the user can write and has not blocked the bot;
        // otherwise it stays None.
        if (f.canSend && !f.blockedByMe) hint.action = EmptyHint::Action::Start;
        return hint;
    }
    if (f.type == QLatin1StringView("group")) {
        hint.icon = bold(icons::users);
        hint.title = QStringLiteral("Сообщений пока нет");
        hint.text = QStringLiteral("Напиши первым — поздоровайся с участниками 👋");
        hint.artwork = QStringLiteral("empty_chat");
        return hint;
    }
    if (f.type == QLatin1StringView("channel")) {
        hint.icon = bold(icons::megaphone);
        hint.title = QStringLiteral("Пока нет публикаций");
        hint.text = f.canSend ? QStringLiteral("Напиши первый пост — его увидят все подписчики")
                              : QStringLiteral("Здесь появятся посты канала");
        return hint;
    }
    // Any type other than group or channel ends here and is treated as a direct chat.
    hint.icon = bold(icons::chatCircle);
    hint.title = QStringLiteral("Сообщений пока нет");
    hint.text =
        QStringLiteral("Отправь ") + f.title + QStringLiteral(" первое сообщение 🙂");
    if (f.e2eOn) hint.text += QStringLiteral("\n🔒 Переписка защищена сквозным шифрованием");
    if (f.canSend && !f.blockedByMe) hint.action = EmptyHint::Action::Greetings;
    hint.artwork = QStringLiteral("empty_chat");
    return hint;
}
