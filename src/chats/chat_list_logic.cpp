/*
 * Turns chat JSON from the server into records and works out what the chat list shows from them:
 * the order, the filtered rows, the unread total, the activity line and the scope of a search.
 * Most functions depend only on their arguments. The unread total and the two forgetting functions
 * also use the pin, archive and mute marks in the shared AppState, so their results change with
 * it. The id sets that forgetMissingMarks compares have the form idsOf returns.
 */
#include "chats/chat_list_logic.h"

#include "core/api.h"
#include "core/app_state.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>

namespace chatlist {

QList<ChatRecord> readChats(const QJsonArray& list) {
    QList<ChatRecord> chats;
    chats.reserve(list.size());
    for (const QJsonValue& value : list) {
        if (!value.isObject()) continue;
        QJsonObject json = value.toObject();
        // A whole-number id reads as its decimal text, as the cached lists of older versions hold it.
        const QJsonValue id = json.value(QLatin1String("id"));
        // The 1e15 bound keeps the number where a double holds whole values exactly, so the cast
        // loses nothing: 42.0 becomes "42", while 4.5 is left as it came.
        if (id.isDouble() && id.toDouble() == std::floor(id.toDouble()) && std::abs(id.toDouble()) < 1e15)
            json.insert(QStringLiteral("id"), QString::number(qint64(id.toDouble())));
        ChatRecord chat(json);
        if (!chat.id().isEmpty()) chats.append(std::move(chat));
    }
    return chats;
}

QSet<QString> idsOf(const QList<ChatRecord>& chats) {
    QSet<QString> ids;
    ids.reserve(chats.size());
    for (const ChatRecord& chat : chats)
        ids.insert(chat.id());
    return ids;
}

QList<ChatRecord> sortedChats(const QList<ChatRecord>& chats, const QStringList& pinned) {
    if (pinned.isEmpty()) return chats;
    // Indexes are kept per id, so records sharing a pinned id all move up in their given order. A
    // pin without a record adds nothing: chats a, b, c with pins c, x, a give c, a, b.
    QHash<QString, QList<qsizetype>> byId;
    for (qsizetype i = 0; i < chats.size(); ++i)
        byId[chats[i].id()].append(i);
    const QSet<QString> pinnedSet(pinned.begin(), pinned.end());
    QList<ChatRecord> result;
    result.reserve(chats.size());
    for (const QString& id : pinned) {
        for (qsizetype i : byId.value(id))
            result.append(chats[i]);
    }
    for (const ChatRecord& chat : chats) {
        if (!pinnedSet.contains(chat.id())) result.append(chat);
    }
    return result;
}

QList<ChatRecord> filterChats(const QList<ChatRecord>& chats, const QString& query) {
    if (query.isEmpty()) return chats;
    QString needle = query.toLower();
    // "@name" has to match a handle held without the sign. A query of "@" alone leaves an empty
    // needle, which every record contains.
    needle.remove(QLatin1Char('@'));
    QList<ChatRecord> result;
    for (const ChatRecord& chat : chats) {
        if (chat.title().toLower().contains(needle) || chat.handle().toLower().contains(needle) ||
            chat.lastMessage().toLower().contains(needle))
            result.append(chat);
    }
    return result;
}

int unreadTotal(const QList<ChatRecord>& chats) {
    AppState& state = AppState::instance();
    qint64 total = 0;
    for (const ChatRecord& chat : chats) {
        const qint64 count = chat.unreadCount();
        if (count <= 0 || state.isArchived(chat.id()) || state.isMuted(chat.id())) continue;
        // Capping each count before adding, and returning once the limit is reached, keeps the
        // 64-bit sum itself from overflowing.
        total += qMin<qint64>(count, std::numeric_limits<int>::max());
        if (total >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    }
    return int(total);
}

std::optional<TypingLine> typingLine(const QJsonObject& frame, const QList<ChatRecord>& chats,
                                     const std::optional<QString>& myId) {
    const QJsonValue chatIdValue = frame.value(QLatin1String("chat_id"));
    if (!chatIdValue.isString()) return std::nullopt;
    const QString chatId = chatIdValue.toString();
    const QJsonValue userValue = frame.value(QLatin1String("user_id"));
    const QString userId = userValue.isString() ? userValue.toString() : QString();
    if (myId && !userId.isEmpty() && userId == *myId) return std::nullopt;
    const QJsonValue stateValue = frame.value(QLatin1String("state"));
    const QString state = stateValue.isString() ? stateValue.toString() : QStringLiteral("typing");
    // "stop" is answered before the chat is looked up, so a line can be cleared for a chat that is
    // not in the list. Any state other than "stop", "voice" and "video" ends up as typing.
    if (state == QLatin1String("stop")) return TypingLine{chatId, {}};

    const ChatRecord* chat = nullptr;
    for (const ChatRecord& candidate : chats) {
        if (candidate.id() == chatId) {
            chat = &candidate;
            break;
        }
    }
    if (chat && chat->isSupport() && !userId.isEmpty() && userId == chat->supportBotId()) return std::nullopt;
    QString prefix;
    if (chat && chat->isGroup()) {
        const QJsonValue name = frame.value(QLatin1String("name"));
        prefix =
            (name.isString() && !name.toString().isEmpty() ? name.toString() : QStringLiteral("Кто-то")) +
            QLatin1Char(' ');
    }
    if (state == QLatin1String("voice"))
        return TypingLine{chatId, prefix + QStringLiteral("записывает голосовое…")};
    if (state == QLatin1String("video"))
        return TypingLine{chatId, prefix + QStringLiteral("записывает видео…")};
    return TypingLine{chatId, prefix + QStringLiteral("печатает…")};
}

SearchPlan searchPlan(const QString& trimmed) {
    SearchPlan plan;
    if (trimmed.isEmpty()) return plan;
    // An invite code excludes the other searches. Otherwise people are searched for any text, and
    // public chats from two characters without at signs: "@a" finds people only, "@ab" both.
    plan.inviteCode = Api::inviteCodeOf(trimmed);
    if (plan.inviteCode) return plan;
    plan.people = true;
    QString bare = trimmed;
    bare.remove(QLatin1Char('@'));
    plan.publicChats = bare.size() >= 2;
    return plan;
}

void forgetLocalMarks(const QString& chatId) {
    AppState& state = AppState::instance();
    if (state.isArchived(chatId)) state.setArchived(chatId, false);
    // togglePin flips the mark, so without this check an unpinned chat would become pinned.
    if (state.isPinned(chatId)) state.togglePin(chatId);
}

bool forgetMissingMarks(const QSet<QString>& known, const QSet<QString>& listed) {
    AppState& state = AppState::instance();
    QSet<QString> all = known;
    for (const QString& id : state.pinned())
        all.insert(id);
    for (const QString& id : state.archived().ids())
        all.insert(id);
    const qsizetype missing =
        std::count_if(all.cbegin(), all.cend(), [&](const QString& id) { return !listed.contains(id); });
    // Exactly half missing still counts as a real change: of 10 chats, 5 missing are forgotten, 6
    // missing keep all marks.
    if (missing * 2 > all.size()) return false;
    state.forgetMissingChats(listed);
    return true;
}

} // namespace chatlist
