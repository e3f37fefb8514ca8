// What the message list is made of before it becomes widgets: day labels and runs, the one-line preview
// and the author of a message, and the placeholder an empty chat shows.
#pragma once

#include "conversation/message.h"
#include "ui/glyph.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

struct MessageListRow {
    enum class Kind { Day, Service, Bubble };
    Kind kind = Kind::Bubble;
    // Stable per row: "day-<yyyy-MM-dd>" or the message id, so a row keeps its widget as the list changes.
    QString key;
    QString dayLabel;
    int message = -1; // index into the visible messages
    bool firstInRun = false;
    bool lastInRun = false;
};

// "Сегодня", "Вчера", "5 марта", or "5 марта 2024" for another year; by calendar days, never durations.
QString dayLabel(const QDateTime& at, const QDate& today = QDate::currentDate());
// The month's name in the genitive, 1..12.
QString monthGenitive(int month);
// Two messages of one sender less than five whole minutes apart on the same day; service breaks runs.
bool sameRun(const Message* a, const Message& b);
QList<MessageListRow> buildRows(const QList<const Message*>& visible,
                                const QDate& today = QDate::currentDate());

QString previewOf(const Message& m);
// "Вы" for an own message outside channels, else the sender's name, else the chat's title.
QString authorOf(const Message& m, bool isChannel, const QString& chatTitle);

// The empty chat's placeholder, chosen by the kind of chat.
struct EmptyHint {
    enum class Action { None, Start, Greetings };
    Glyph icon;
    QString title;
    QString text;
    Action action = Action::None;
    QString artwork;
};
struct EmptyHintFacts {
    bool isSystem = false;
    bool isBot = false;
    QString type; // "group", "channel", anything else counts as direct
    QString title;
    QString peerBio;
    bool canSend = false;
    bool blockedByMe = false;
    bool e2eOn = false;
};
EmptyHint emptyHintFor(const EmptyHintFacts& facts);
inline const QStringList kGreetings = {QStringLiteral("👋"), QStringLiteral("😊"), QStringLiteral("🔥")};
