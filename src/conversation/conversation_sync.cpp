/*
 * Keeps a conversation's held messages in step with the server along two paths: whole lists
 * fetched and merged, and single realtime frames applied as they arrive. Both change the
 * controller's message list on the UI thread and then emit its signals. Sealed texts and gifts are
 * handled by follow-up tasks that scan that list, each behind a busy flag. Every co_await lets
 * other code change the list or destroy the controller, so tasks hold a QPointer, test it on
 * resuming, and look messages up again by id instead of keeping positions or references.
 */
#include "conversation/conversation_sync.h"

#include <vector>

#include "conversation/conversation_timers.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/cache.h"
#include "core/e2e.h"
#include "core/errors.h"
#include "core/realtime.h"
#include "core/record_readers.h"
#include "ui/haptics.h"

#include <QCoroTimer>
#include <QPointer>

#include <algorithm>
#include <chrono>

namespace {

using records::textOf;

} // namespace

// ---------------------------------------------------------------- load and merge

// Brings a held message up to date with the server's record.
// Each key is read once: a long history is mostly unchanged messages.
ConversationSync::HeldUpdate ConversationSync::mergeInto(Message& m, const MessageRecord& record,
                                                         std::optional<QDateTime> created) {
    using K = MessageRecord::Key;
    // Sealed to unsealed is the one transition that rebuilds the whole message, since more than
    // the text may differ. The local path is carried over because it is known only on this side.
    if (m.sealed && !record.flag(K::Sealed)) {
        // The capsule has opened.
        m = Message::fromRecord(record, m_c.isMineId(record.senderId()), m.localPath, created);
        // Marked as appearing, like a new arrival. The haptic is left out when the record carries
        // an effect.
        m_c.m_appearIds.insert(m.id);
        if (!record.effect()) Haptics::medium();
        return HeldUpdate::Replaced;
    }
    bool changed = false;
    // Read only ever goes from false to true here, so an answer prepared before a realtime read
    // event cannot turn the mark back off.
    if (!m.read && record.flag(K::Read)) {
        m.read = true;
        changed = true;
    }
    // The record carries no ciphertext. A message that was encrypted until now drops its enc and
    // decrypting state even if its text is equal, so that no pending decryption later writes over
    // the plain text. Without a text in the record, the held text stays.
    if (!record.isText(K::Enc)) {
        const bool hasText = record.isText(K::Text);
        if (m.enc || (hasText && record.text(K::Text) != m.text)) {
            if (hasText) m.text = record.text(K::Text);
            m.enc.reset();
            m.decrypting = false;
            m.edited = record.flag(K::Edited);
            changed = true;
        }
    } else if (const QString& enc = record.text(K::Enc); !m.enc || enc != *m.enc) {
        // New or changed ciphertext. If its plaintext is already cached it is shown at once;
        // otherwise the placeholder stands in and decrypting is set, which is the mark
        // decryptPending looks for. Unchanged ciphertext never gets here, so an opened text is not
        // reset by each refresh.
        const std::optional<QString> plain = E2E::cachedEnv(enc);
        m.enc = enc;
        m.edited = record.flag(K::Edited);
        m.text = plain.value_or(kSealedPlaceholder);
        m.decrypting = !plain.has_value();
        changed = true;
    }
    const bool pinned = record.flag(K::Pinned);
    if (pinned != m.pinned) {
        m.pinned = pinned;
        changed = true;
    }
    // The usual case, no reactions on either side, needs no copy.
    const bool reactionsListed = record.type(K::Reactions) == QJsonValue::Array;
    if (!m.reactions.isEmpty() || (reactionsListed && !record.value(K::Reactions).toArray().isEmpty())) {
        const QJsonArray reactions = reactionsOf(record.value(K::Reactions));
        // Compared before assigning, so that equal reactions do not count as a change and cause a
        // needless redraw.
        if (!sameReactions(reactions, m.reactions)) {
            m.reactions = reactions;
            changed = true;
        }
    }
    return changed ? HeldUpdate::Changed : HeldUpdate::Same;
}

// Applies one server list to the held messages in three steps: update or append each record,
// remove what the server no longer lists, then sort if needed. It emits nothing; the caller
// decides from the outcome which signals to send.
ConversationController::MergeOutcome ConversationSync::merge(const ReadAnswer& answer, bool firstLoad,
                                                             const QSet<QString>& heldAtStart) {
    ConversationController::MergeOutcome out;
    out.countBefore = int(m_c.m_messages.size());
    // Which held messages the answer names, by position: the positions hold while the loop only appends.
    std::vector<char> seenAt(m_c.m_messages.size(), 0);
    // The earliest readable time in the answer, which marks how far back the list reaches. Records
    // without a readable time do not move it.
    std::optional<QDateTime> oldest;
    bool replaced = false;

    // Answers come in time order, like the held list: the next record is most often the next held
    // message, and checking that first spares a hash look-up per record.
    qsizetype next = -1;
    for (const ReadMessage& read : answer.records) {
        const MessageRecord& record = read.record;
        const QString& id = record.id();
        const bool followsOn = next >= 0 && next < m_c.m_messages.size() && m_c.m_messages.at(next).id == id;
        const qsizetype at = followsOn ? next : m_c._indexOf(id);
        // After a match at position 7 the guess for the next record is 8. A record that is not
        // held resets the guess to -1, so the one after it is looked up by id.
        next = at >= 0 ? at + 1 : -1;
        // Positions past the end of seenAt belong to messages appended by this same loop, for
        // example when an answer names a new id twice. They need no mark, as the removal step
        // looks only at the earlier ones.
        if (at >= 0 && at < qsizetype(seenAt.size())) seenAt[at] = 1;
        if (read.created && (!oldest || *read.created < *oldest)) oldest = read.created;

        if (at < 0) {
            // On a first load nothing is marked as appearing, so a whole history does not come in
            // as if it were new.
            if (m_c._append(record, read.created) && !firstLoad) m_c.m_appearIds.insert(id);
            continue;
        }
        const HeldUpdate update = mergeInto(m_c.m_messages[at], record, read.created);
        if (update != HeldUpdate::Same) out.changed = true;
        if (update == HeldUpdate::Replaced) replaced = true;
    }

    // Vanished messages: only ids this request could have seen.
    int removed = 0;
    // Without any readable time there is no range to compare. Only a truly empty list then means
    // that the chat is empty and clears the messages held at the start; a list with entries but no
    // times removes nothing.
    if (!oldest) {
        if (answer.listed == 0)
            removed =
                m_c._removeIf([&](const Message& m) { return !m.isTemp() && heldAtStart.contains(m.id); });
    } else {
        // An unlisted message older than the answer's earliest one may simply lie beyond the list,
        // so it is kept. If the answer reaches back to 10:00, an unlisted message from 9:50 stays,
        // while one from 10:05 goes, provided it was held when the request began and is not
        // provisional.
        const QDateTime from = *oldest;
        QSet<QString> vanished;
        for (qsizetype i = 0; i < qsizetype(seenAt.size()); ++i) {
            const Message& m = m_c.m_messages.at(i);
            if (!seenAt[i] && m.dt >= from && !m.isTemp() && heldAtStart.contains(m.id))
                vanished.insert(m.id);
        }
        if (!vanished.isEmpty())
            removed = m_c._removeIf([&](const Message& m) { return vanished.contains(m.id); });
    }
    if (removed > 0) out.changed = true;
    // Size plus removals differs from the old count exactly when something was appended: 50 held,
    // 2 appended and 3 removed leave 49, and 49 + 3 is 52, not 50. A replaced message may also
    // have a new time, so it calls for the sort too.
    if (replaced || int(m_c.m_messages.size()) + removed != out.countBefore) m_c._sortIfNeeded();
    out.added = std::max(0, int(m_c.m_messages.size()) - out.countBefore);
    return out;
}

// Loads the chat's messages, merges them, and falls back to the cached copy if the load fails with
// nothing held. Afterwards it starts the decryption and gift passes, whether the load succeeded or
// not.
QCoro::Task<> ConversationSync::refresh() {
    QPointer<ConversationController> self(&m_c);
    // Stamped when the request starts, not when it succeeds. The poll timer measures its quiet
    // time from here.
    m_c.m_lastRefresh = m_c._now();
    // Taken before the wait, as are the ids and membership below, because the answer must be
    // judged by the state at the time of asking.
    const bool firstLoad = m_c.m_loading;
    const QString chatId = m_c.m_chatId;
    // The account the load belongs to: an answer that comes back after a switch is not this account's.
    const QString account = Cache::accountKey();
    // A message that arrives by realtime during the request may be absent from the answer. As it
    // is not in this set, the merge does not take it for a deleted one.
    const QSet<QString> heldAtStart = m_c.heldIds();
    // Kept as a fallback for the cache decision below, for when the controller is gone by the time
    // the answer arrives.
    const bool member = m_c.isMember();

    bool failed = false;
    try {
        const QJsonArray answer = co_await Api::messages(chatId);
        // A long history is read off the UI thread; only the merge runs here.
        // Named: GCC 12 can destroy a lambda argument of a co_await expression twice.
        auto reading = [answer] { return readAnswer(answer); };
        const ReadAnswer read = co_await runAside(reading);
        // A list none of whose messages reads is a broken reply: what is held and cached stays.
        if (read.records.empty() && read.listed > 0) throw FormatError(QStringLiteral("no message reads"));
        // The cache is written before the test of self, so an answer is still stored if the
        // conversation was closed meanwhile. The save captures its own copies and does not touch
        // the controller. An account switch during the request prevents the write.
        const bool sameAccount = Cache::accountKey() == account;
        if ((self ? self->isMember() : member) && sameAccount)
            fireAndForget([chatId, answer] { return Cache::saveMessages(chatId, answer); });
        if (!self) co_return;
        const ConversationController::MergeOutcome out = merge(read, firstLoad, heldAtStart);
        m_c._trim();
        if (out.changed || int(m_c.m_messages.size()) != out.countBefore || firstLoad) Q_EMIT m_c.changed();
        if (firstLoad)
            Q_EMIT m_c.scrollToEndRequested(true);
        else if (out.added > 0)
            Q_EMIT m_c.newBelow(out.added);
    } catch (const QuorvaneError&) {
        // Only noted here, because C++ does not allow co_await inside a catch handler and the
        // fallback has to wait for the cache.
        failed = true;
    }
    if (!self) co_return;
    // The cached copy is used only for an empty screen; messages already held are not mixed with
    // it.
    if (failed && m_c.m_messages.isEmpty()) {
        co_await loadCached(account);
        if (!self) co_return;
    }
    // Ends the loading state on failure as well, so the view does not stay in it when neither
    // server nor cache gave anything.
    if (m_c.m_loading) {
        m_c.m_loading = false;
        Q_EMIT m_c.changed();
    }
    fireAndForget(decryptPending());
    fireAndForget(checkGifts());
}

// Fills the list from the cache for the account that refresh started with. The account is compared
// before the read and again after it, since a switch can happen during the wait and the records
// would then belong to someone else.
QCoro::Task<> ConversationSync::loadCached(QString account) {
    QPointer<ConversationController> self(&m_c);
    if (Cache::accountKey() != account) co_return;
    const std::optional<QJsonArray> cached = co_await Cache::loadMessages(m_c.m_chatId);
    if (!self || !cached || Cache::accountKey() != account) co_return;
    for (const QJsonValue& value : *cached) {
        if (value.isObject()) m_c.addFromMap(value.toObject());
    }
    Q_EMIT m_c.changed();
    Q_EMIT m_c.scrollToEndRequested(true);
}

// Asks for as many messages as are held plus one page, then merges the longer list. With 60 held
// and a page of 40 it asks for the latest 100. The busy flag keeps a second call from starting the
// same request while this one waits.
QCoro::Task<> ConversationSync::loadOlder() {
    if (m_olderBusy || !m_c.hasOlder()) co_return;
    m_olderBusy = true;
    QPointer<ConversationController> self(&m_c);
    const QSet<QString> heldAtStart = m_c.heldIds();
    // The held list is in time order, so the first message that is not provisional is the oldest
    // one the server knows. The lambda runs before the request and again after the merge.
    const auto oldestHeld = [this]() -> std::optional<QDateTime> {
        for (const Message& m : m_c.m_messages) {
            if (!m.isTemp()) return m.dt;
        }
        return std::nullopt;
    };
    const std::optional<QDateTime> oldestBefore = oldestHeld();
    // The server lists only a chat's latest messages: the page above the held ones comes with a longer list.
    const auto answer =
        co_await attempt(Api::messages(m_c.m_chatId, int(heldAtStart.size()) + m_c.m_olderPage));
    if (!self) co_return;
    if (answer) {
        // The lambda owns a copy of the list, since it is read off the UI thread. It is named for
        // the same reason as in refresh.
        auto reading = [list = *answer] { return readAnswer(list); };
        const ReadAnswer read = co_await runAside(reading);
        if (!self) co_return;
        // As a first load: the page above does not play the arrival of new messages.
        merge(read, true, heldAtStart);
        // Nothing older came back: asking again would bring the same.
        const std::optional<QDateTime> oldestNow = oldestHeld();
        // If the oldest message was from 10:00 and still is, the marker is cleared; if it is now
        // from 9:20, the marker stays and a further page can be asked for.
        if (!oldestNow || (oldestBefore && *oldestNow >= *oldestBefore)) m_c.m_trimmedFrom.reset();
        Q_EMIT m_c.changed();
    } else {
        Q_EMIT m_c.toastRequested(answer.error(), true, 0);
    }
    m_olderBusy = false;
}

// Reloads the chat record, and with it the online state. A chat that turns out to be a support
// chat has its messages loaded anew, and a refusal by the server closes the conversation.
QCoro::Task<> ConversationSync::loadInfo() {
    QPointer<ConversationController> self(&m_c);
    std::optional<ApiException> refused;
    try {
        const QJsonObject reply = co_await Api::chatInfo(m_c.m_chatId);
        if (!self) co_return;
        // Read before the record is replaced, as isSupport may answer differently afterwards.
        const bool wasSupport = m_c.isSupport();
        QJsonObject record = reply;
        // A reply without a string id gets this chat's own, so the new record still names its
        // chat.
        if (!record.value(QLatin1StringView("id")).isString())
            record.insert(QStringLiteral("id"), m_c.m_chatId);
        m_c.m_chat = ChatRecord(record);
        m_c.m_peerOnline = m_c.m_chat.peerOnline();
        // Updated only when the reply has the key; otherwise the last known time is kept.
        if (reply.contains(QLatin1StringView("peer_last_seen"))) m_c.m_peerSeen = m_c.m_chat.peerLastSeen();
        Q_EMIT m_c.changed();
        if (!wasSupport && m_c.isSupport()) {
            // What was loaded before the chat was known as support is dropped, except provisional
            // messages. Setting m_loading makes the refresh count as a first load, which scrolls
            // to the end and does not announce the messages as new.
            m_c._removeIf([](const Message& m) { return !m.isTemp(); });
            m_c.m_loading = true;
            Q_EMIT m_c.changed();
            fireAndForget(refresh());
        }
        if (m_c.isDirect()) fireAndForget(refreshPresence());
    } catch (const ApiException& e) {
        // Only 403 and 404 mean that the chat is closed to this user. Other failures, such as a
        // lost connection, leave the conversation open with the record it has.
        if (e.statusCode == 403 || e.statusCode == 404) refused = e;
    } catch (const QuorvaneError&) {
    }
    if (!self || !refused) co_return;
    Q_EMIT m_c.toastRequested(refused->message, true, 0);
    Q_EMIT m_c.closeRequested(QString());
}

// Updates what is shown about the other person in a direct chat. Failures are silent and leave the
// last values, since the presence timer asks again.
QCoro::Task<> ConversationSync::refreshPresence() {
    QPointer<ConversationController> self(&m_c);
    if (!m_c.isDirect() || !m_c.isMember()) co_return;
    std::optional<QJsonObject> peer;
    try {
        peer = co_await Api::peerInfo(m_c.m_chatId);
    } catch (const QuorvaneError&) {
        co_return;
    }
    if (!self || !peer) co_return;
    const ChatRecord info(*peer);
    m_c.m_peerOnline = info.flag(QLatin1StringView("online"));
    if (peer->contains(QLatin1StringView("last_seen")))
        m_c.m_peerSeen = parseServerTime(peer->value(QLatin1StringView("last_seen")));
    m_c.m_blockedByMe = info.flag(QLatin1StringView("blocked_by_me"));
    const QJsonValue bio = peer->value(QLatin1StringView("bio"));
    // A missing bio clears the old one, unlike last_seen above, which is kept when the key is
    // absent.
    m_c.m_peerBio = bio.isString() ? std::optional<QString>(bio.toString()) : std::nullopt;
    m_c.m_botCommands = reactionsOf(peer->value(QLatin1StringView("commands"))); // the maps among them
    Q_EMIT m_c.changed();
}

// Opens waiting texts in passes until none is left. A call made during a pass can return at once,
// because the running loop collects again and finds the newly added messages.
QCoro::Task<> ConversationSync::decryptPending() {
    if (m_decryptBusy) co_return;
    m_decryptBusy = true;
    QPointer<ConversationController> self(&m_c);
    struct Pending {
        QString id, enc, senderId;
    };
    try {
        while (true) {
            // Ids and ciphertexts are copied out, since the list can change during each wait
            // below.
            QList<Pending> pending;
            for (const Message& m : m_c.m_messages) {
                if (m.decrypting && m.enc) pending.append({m.id, *m.enc, m.senderId});
            }
            if (pending.isEmpty()) break;
            for (const Pending& p : pending) {
                const std::optional<QString> plain = co_await E2E::open(p.enc, m_c.m_chatId, p.senderId);
                if (!self) co_return;
                const qsizetype at = m_c._indexOf(p.id);
                // The message may have been removed or edited while its text was being opened. A
                // result for old ciphertext is dropped; the new one still has decrypting set and
                // is taken up by the next pass.
                if (at < 0 || m_c.m_messages.at(at).enc != p.enc) continue;
                // A text that cannot be opened gets a notice and also loses its decrypting mark.
                // Without that the outer loop would collect it again forever.
                m_c.m_messages[at].text = plain.value_or(kSealedUnavailable);
                m_c.m_messages[at].decrypting = false;
            }
            Q_EMIT m_c.changed();
        }
    } catch (const QuorvaneError&) {
    }
    // Also reached after an error. Messages not yet opened keep their mark, so a later call tries
    // them again.
    if (self) m_decryptBusy = false;
}

// A sealed gift does not count yet. Once its capsule has opened and a refresh has replaced the
// message, the gift check after that refresh finds it.
bool ConversationSync::isUnrevealedGift(const Message& m) const {
    return m.isGift() && m.gift() && !m.mine && !m.isTemp() && !m.sealed &&
           !AppState::instance().isGiftRevealed(m.id);
}

// Shows the reveal for gifts received recently and quietly marks older ones as revealed, so that
// opening an old chat does not play them all. Candidates are copied because the list can change
// during the waits.
QCoro::Task<> ConversationSync::checkGifts() {
    if (m_giftBusy) co_return;
    QPointer<ConversationController> self(&m_c);
    const QDateTime now = m_c._now();
    QList<Message> candidates;
    for (const Message& m : m_c.m_messages) {
        if (isUnrevealedGift(m)) candidates.append(m);
    }
    if (candidates.isEmpty()) co_return;
    m_giftBusy = true;
    AppState& app = AppState::instance();
    QList<Message> fresh;
    for (const Message& m : std::as_const(candidates)) {
        if (m.dt.msecsTo(now) < ConversationController::kGiftFreshMs)
            fresh.append(m);
        else
            app.markGiftRevealed(m.id);
    }
    try {
        if (!fresh.isEmpty()) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(m_c.m_periods.giftDelayMs));
            if (!self) co_return;
            int shown = 0;
            for (const Message& m : std::as_const(fresh)) {
                // Marked before the card is shown, so a gift is not presented again if the
                // conversation closes during its reveal. Gifts beyond the limit per pass are
                // marked without a card: with a limit of 2, five fresh gifts give two cards and
                // five marks.
                AppState::instance().markGiftRevealed(m.id);
                if (shown++ >= ConversationController::kGiftRevealsPerPass || !self || !m_c.m_giftReveal)
                    continue;
                const QJsonObject payload = m.gift().value_or(QJsonObject());
                const QJsonValue giftValue = payload.value(QLatin1StringView("gift"));
                const QJsonObject gift = giftValue.isObject() ? giftValue.toObject() : QJsonObject();
                const bool anonymous = payload.value(QLatin1StringView("anonymous")).toBool();
                const bool fromService = payload.value(QLatin1StringView("from_quorvane")).toBool();
                QJsonObject card{{"gift", gift},
                                 {"serial", payload.value(QLatin1StringView("serial"))},
                                 {"supply", gift.value(QLatin1StringView("supply"))},
                                 {"text", m.text},
                                 {"anonymous", anonymous}};
                // The sender is named only for an ordinary gift; the card of an anonymous one must
                // not carry the name.
                if (!anonymous && !fromService)
                    card.insert("from", QJsonObject{{"display_name", m.senderName}});
                // The service heading is tested first, so it wins when both flags are set.
                const QString heading = fromService ? QStringLiteral("Подарок от Quorvane")
                                        : anonymous ? QStringLiteral("Анонимный подарок")
                                                    : QStringLiteral("Вам подарок!");
                // A copy: the screen's hook must outlive this controller while the reveal shows.
                const ConversationController::GiftReveal reveal = m_c.m_giftReveal;
                co_await reveal(card, heading);
                if (!self) co_return;
            }
        }
    } catch (const QuorvaneError&) {
    }
    if (!self) co_return;
    m_giftBusy = false;
    // Gifts that came during the delay or a reveal had their own check turned away by the busy
    // flag, so they are picked up here.
    const bool more = std::any_of(m_c.m_messages.cbegin(), m_c.m_messages.cend(),
                                  [this](const Message& m) { return isUnrevealedGift(m); });
    if (more) fireAndForget(checkGifts());
}

// ---------------------------------------------------------------- realtime

void ConversationSync::onIncoming(const QJsonObject& frame) {
    // Frames for other chats are dropped, and an empty chat id on both sides does not count as a
    // match. Each branch below applies one type of event; unknown types fall through without
    // effect.
    if (textOf(frame.value(QLatin1StringView("chat_id"))) != m_c.m_chatId || m_c.m_chatId.isEmpty()) return;
    const QString type = textOf(frame.value(QLatin1StringView("type")));
    const QString id = textOf(frame.value(QLatin1StringView("id")));
    // Stays -1 for a frame without an id or for a message not held. It is valid only until the
    // list changes.
    const qsizetype at = id.isEmpty() ? -1 : m_c._indexOf(id);

    if (type == QLatin1StringView("typing")) {
        // The user's own typing, for instance on another device, is not shown back to them.
        if (m_c.isMineId(textOf(frame.value(QLatin1StringView("user_id"))))) return;
        const QString state = textOf(frame.value(QLatin1StringView("state")));
        std::optional<QString> who;
        if (m_c.isGroup()) who = textOf(frame.value(QLatin1StringView("name")));
        m_c.m_timers->showPeerActivity(state.isEmpty() ? QStringLiteral("typing") : state, who);
    } else if (type == QLatin1StringView("reactions")) {
        if (at < 0) return;
        const QString me = AppState::instance().userId().value_or(QString());
        QJsonArray items;
        for (const QJsonValue& value : reactionsOf(frame.value(QLatin1StringView("reactions")))) {
            QJsonObject item = value.toObject();
            const QJsonArray users = item.value(QLatin1StringView("user_ids")).toArray();
            // Worked out here from user_ids: with users 7 and 9 and the own id 9, the reaction is
            // mine. Without a known own id, none is.
            item.insert(QStringLiteral("mine"), !me.isEmpty() && users.contains(QJsonValue(me)));
            items.append(item);
        }
        m_c.m_messages[at].reactions = items;
        Q_EMIT m_c.changed();
    } else if (type == QLatin1StringView("chat_updated")) {
        fireAndForget(loadInfo());
    } else if (type == QLatin1StringView("chat_deleted")) {
        Q_EMIT m_c.toastRequested(m_c.isDirect() ? QStringLiteral("Чат удалён собеседником")
                                                 : QStringLiteral("Вы больше не участник этого чата"),
                                  true, 0);
        Q_EMIT m_c.closeRequested(QStringLiteral("left"));
    } else if (type == QLatin1StringView("cleared")) {
        // Frames held back for own sends belong to the cleared history too, and would otherwise
        // reappear when those sends settle. Provisional messages stay, as their sends are still to
        // finish.
        m_heldEchoes.clear();
        m_c._removeIf([](const Message& m) { return !m.isTemp(); });
        Q_EMIT m_c.changed();
    } else if (type == QLatin1StringView("edited")) {
        if (at < 0) return;
        Message& m = m_c.m_messages[at];
        m.edited = true;
        const QJsonValue encValue = frame.value(QLatin1StringView("enc"));
        // An edit without ciphertext makes the message plain, so any decryption still running for
        // it must find no matching enc when it returns.
        if (!encValue.isString()) {
            m.enc.reset();
            m.decrypting = false;
            const QJsonValue text = frame.value(QLatin1StringView("text"));
            if (text.isString()) m.text = text.toString();
        } else if (encValue.toString() != m.enc) {
            const QString enc = encValue.toString();
            m.enc = enc;
            if (const std::optional<QString> plain = E2E::cachedEnv(enc)) {
                m.text = *plain;
                m.decrypting = false;
            } else {
                // The previous text stays in place until the new one is opened, where a merge
                // would show the placeholder.
                m.decrypting = true;
                openEdited(m.id, enc, m.senderId);
            }
        }
        Q_EMIT m_c.changed();
    } else if (type == QLatin1StringView("msg_deleted")) {
        // The deleted message may not be in the list yet but waiting among the held frames, from
        // where settled would bring it back.
        m_heldEchoes.remove(id);
        if (m_c._removeIf([&](const Message& m) { return m.id == id; }) > 0) Q_EMIT m_c.changed();
    } else if (type == QLatin1StringView("pinned")) {
        const QJsonValue pinned = frame.value(QLatin1StringView("pinned"));
        const bool on = pinned.isBool() && pinned.toBool();
        // At most one message is pinned after this event: the old pin is cleared even if the newly
        // pinned message is not held here.
        if (on) {
            for (Message& m : m_c.m_messages)
                m.pinned = false;
        }
        if (at >= 0) m_c.m_messages[at].pinned = on;
        m_c.m_pinHidden = false;
        Q_EMIT m_c.changed();
    } else if (type == QLatin1StringView("read")) {
        bool any = false;
        for (Message& m : m_c.m_messages) {
            if (m.mine && !m.isTemp() && !m.read) {
                m.read = true;
                any = true;
            }
        }
        if (any) Q_EMIT m_c.changed();
    } else if (type == QLatin1StringView("message")) {
        // A message already held is ignored, so a frame that repeats a loaded message or a placed
        // own send adds no duplicate.
        if (id.isEmpty() || at >= 0) return;
        const MessageRecord record(frame);
        const bool mine = m_c.isMineId(record.senderId());
        if (!mine) m_c.m_timers->showPeerActivity(QStringLiteral("stop"));
        // Ciphertext not in the cache hides what kind of message it is, so an empty kind is passed
        // and any own send in flight holds the frame back. Otherwise only a send of the same kind
        // does.
        const std::optional<QString> enc = record.enc();
        // An own message while own sends are in flight may be one of them: each send's reply places
        // its own message. The frame waits until those sends settle; what none of them claimed (a
        // message from another device, a send whose reply was lost) is shown then.
        if (mine && sendInFlight(enc && !E2E::cachedEnv(*enc) ? QString() : record.kind())) {
            m_heldEchoes.insert(id, frame);
            return;
        }
        const bool added = m_c.addFromMap(frame);
        if (added) {
            m_c.m_appearIds.insert(id);
            m_c._trim();
        }
        Q_EMIT m_c.changed();
        if (enc) fireAndForget(decryptPending());
        // The effect of a sealed message is not given away on arrival.
        if (!mine && record.effect() && !record.flag(QLatin1StringView("sealed")))
            Q_EMIT m_c.effectRequested(*record.effect());
        if (mine) {
            Q_EMIT m_c.scrollToEndRequested(false);
        } else {
            Q_EMIT m_c.newBelow(1);
            // The message came into an open conversation, so it is reported as read at once, but
            // only for a member.
            if (m_c.isMember()) m_c.m_timers->markRead();
            if (record.kind() == QLatin1StringView("gift")) fireAndForget(checkGifts());
        }
    }
}

// A send counts as in flight while its provisional message is in the list and still uploading. A
// failed one that is no longer uploading holds nothing back.
bool ConversationSync::sendInFlight(const QString& kind) const {
    return std::any_of(m_c.m_messages.cbegin(), m_c.m_messages.cend(), [&](const Message& m) {
        return m.isTemp() && m.uploading && (kind.isEmpty() || m.kind == kind);
    });
}

// Call this after the provisional message has been replaced or has stopped uploading; until then
// sendInFlight still sees it and the frames go straight back to waiting. The frame of the settled
// send is dropped first, as its reply has already placed the message.
void ConversationSync::settled(const QString& serverId) {
    if (!serverId.isEmpty()) m_heldEchoes.remove(serverId);
    if (m_heldEchoes.isEmpty()) return;
    // Copied and cleared before the replay, because onIncoming may insert into m_heldEchoes again
    // while the loop runs.
    const QList<QJsonObject> waiting = m_heldEchoes.values();
    m_heldEchoes.clear();
    // Frames whose sends are still in flight go back to waiting.
    for (const QJsonObject& frame : waiting)
        onIncoming(frame);
}

// Takes its arguments by value: the caller passes fields of a message in the list, and the task
// must still have them after the list changes.
void ConversationSync::openEdited(QString id, QString enc, QString senderId) {
    fireAndForget(openEditedTask(std::move(id), std::move(enc), std::move(senderId)));
}

QCoro::Task<> ConversationSync::openEditedTask(QString id, QString enc, QString senderId) {
    QPointer<ConversationController> self(&m_c);
    const std::optional<QString> plain = co_await E2E::open(enc, m_c.m_chatId, senderId);
    if (!self) co_return;
    const qsizetype at = m_c._indexOf(id);
    // A second edit during the wait changes enc, and the older result must not overwrite it.
    if (at < 0 || m_c.m_messages.at(at).enc != enc) co_return;
    m_c.m_messages[at].text = plain.value_or(kSealedUnavailable);
    m_c.m_messages[at].decrypting = false;
    Q_EMIT m_c.changed();
}
