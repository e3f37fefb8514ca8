/*
 * Keeps an account's chat and message lists in memory and mirrors them as rows in the cache
 * database. load() fills memory from those rows, or from the older preferences lists where the
 * account has not been moved yet, and has to run again after the user changes. The operations edit
 * memory first and then call save(), which compares against m_stored, the picture of what the
 * database holds, so that it can write single rows. Lists stay tied to m_listsAccount: while the
 * current user differs from it, save() writes nothing. Mutes alone also go to the server, and
 * syncMutes() brings the server's answer back.
 */
#include "core/account_lists.h"
#include "core/api.h"
#include "core/api_net.h"
#include "core/async.h"
#include "core/io/cache_store.h"
#include "core/io/prefs_store.h"
#include "core/record_readers.h"

#include <QDateTime>
#include <QRegularExpression>

#include <limits>

namespace {

PrefsStore& prefs() {
    return PrefsStore::instance();
}

CacheStore& store() {
    return CacheStore::instance();
}

// These names serve both as list names in the database and as endings of the older preferences
// keys. The pattern in moveOlderLists() spells them out again, so a renamed or added list has to
// be changed there too.
const QString kArchived = QStringLiteral("archived");
const QString kPinned = QStringLiteral("pinned");
const QString kVoices = QStringLiteral("voices");
const QString kHidden = QStringLiteral("hidden");
const QString kGiftsSeen = QStringLiteral("gifts_seen");
const QString kMuted = QStringLiteral("muted");

// The cache database row that says an account's lists live there: from then on the lists an older
// version kept for every account alike are no longer read for it.
QString movedMarkerKey(const QString& account) {
    return QStringLiteral("acc_") + account + QStringLiteral("_lists");
}

qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

// `until` uses the server's convention, not that of MuteMap: -1 mutes for ever and 0 unmutes,
// while a local end of 0 means for ever. The caller gets no result, so the local change stands
// whatever comes of the request.
void sendMute(const QString& chatId, qint64 until) {
    fireAndForget([chatId, until] { return Api::setMute(chatId, until); });
}

// "chat id:end" — only the last colon separates, so a chat id may itself hold colons.
std::optional<std::pair<QString, qint64>> parseMute(const QString& text) {
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    // Covers a missing colon (-1) and an empty chat id (0). "a:b:15" splits at its second colon
    // into "a:b" and 15.
    if (colon <= 0) return std::nullopt;
    const QString end = text.mid(colon + 1);
    // toLongLong() alone would also take a leading plus sign or surrounding spaces; the pattern
    // admits just digits with an optional minus.
    static const QRegularExpression decimal(QStringLiteral("^-?[0-9]+$"));
    if (!decimal.match(end).hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 value = end.toLongLong(&ok);
    // A number of digits only can still be too large for 64 bits, and such an entry is rejected as
    // well.
    if (!ok) return std::nullopt;
    return std::make_pair(text.left(colon), value);
}

} // namespace

// ---------------------------------------------------------------- small containers

bool IdSet::insert(const QString& id) {
    // A repeated id keeps its old position and records no change, so callers can skip the save
    // when this returns false.
    if (m_members.contains(id)) return false;
    m_members.insert(id);
    m_order.append(id);
    m_changes.append({id, true});
    return true;
}

bool IdSet::remove(const QString& id) {
    // A copy: `id` may be an entry of the list itself.
    const QString removed = id;
    if (!m_members.remove(removed)) return false;
    m_order.removeOne(removed);
    m_changes.append({removed, false});
    return true;
}

void IdSet::clear() {
    for (const QString& id : std::as_const(m_order))
        m_changes.append({id, false});
    m_order.clear();
    m_members.clear();
}

QStringList IdSet::last(qsizetype count) const {
    // With five ids, a count of 2 takes them from position 3 on; a count of five or more gives the
    // whole list.
    if (m_order.size() <= count) return m_order;
    return m_order.mid(m_order.size() - count);
}

std::optional<qint64> MuteMap::value(const QString& chatId) const {
    const auto it = m_ends.constFind(chatId);
    if (it == m_ends.constEnd()) return std::nullopt;
    return *it;
}

// A chat that is already muted keeps its place and just gets the new end. The revision rises even
// if the end is the same; saveMutes() then compares the values and finds nothing to write.
void MuteMap::set(const QString& chatId, qint64 end) {
    if (!m_ends.contains(chatId)) m_order.append(chatId);
    m_ends.insert(chatId, end);
    ++m_revision;
}

bool MuteMap::remove(const QString& chatId) {
    if (!m_ends.remove(chatId)) return false;
    m_order.removeOne(chatId);
    ++m_revision;
    return true;
}

void MuteMap::clear() {
    m_order.clear();
    m_ends.clear();
    ++m_revision;
}

// ---------------------------------------------------------------- loading and saving

AccountLists::AccountLists(std::function<std::optional<QString>()> currentUser)
    : m_currentUser(std::move(currentUser)) {}

// Follows the user signed in at the moment of the call, not m_listsAccount. User "7" and "pinned"
// give "acc_7_pinned"; without a user the middle part is "none".
QString AccountLists::key(const QString& name) const {
    return QStringLiteral("acc_") + m_currentUser().value_or(QStringLiteral("none")) + QLatin1Char('_') +
           name;
}

void AccountLists::moveOlderLists() {
    // The first group is greedy, so an account id may hold underscores itself:
    // "acc_a_b_gifts_seen" gives account "a_b" and list "gifts_seen".
    static const QRegularExpression listKey(
        QStringLiteral("^acc_(.+)_(archived|pinned|voices|hidden|gifts_seen|muted)$"));
    QHash<QString, QStringList> keysByAccount;
    for (const QString& key : prefs().keys()) {
        const QRegularExpressionMatch match = listKey.match(key);
        // Without a user nothing was ever written: such lists are only read.
        if (match.hasMatch() && match.captured(1) != QLatin1String("none"))
            keysByAccount[match.captured(1)].append(key);
    }
    if (keysByAccount.isEmpty()) return;
    QStringList moved;
    for (auto it = keysByAccount.constBegin(); it != keysByAccount.constEnd(); ++it) {
        const QString& account = it.key();
        const QString prefix = QStringLiteral("acc_") + account + QLatin1Char('_');
        for (const QString& key : it.value()) {
            const std::optional<QStringList> list = prefs().getTextList(key);
            if (!list) continue; // not in a form this version reads: left as stored
            const QString name = key.mid(prefix.size());
            QStringList ids = *list;
            // These lists have the newest entries last, so the cut falls on the front: of 3200
            // played voices the first 200 are dropped and 3000 are moved.
            if (name == kVoices) ids = ids.mid(std::max<qsizetype>(0, ids.size() - kKeptVoices));
            if (name == kGiftsSeen) ids = ids.mid(std::max<qsizetype>(0, ids.size() - kKeptGifts));
            if (name == kHidden) ids = ids.mid(std::max<qsizetype>(0, ids.size() - kKeptHidden));
            // The document's list replaces any rows under this name. That lets a move whose flush
            // failed be repeated from the start.
            store().clearList(account, name);
            QSet<QString> seen;
            qint64 seq = 0;
            for (const QString& text : std::as_const(ids)) {
                CacheStore::ListEntry entry{text, seq, 0};
                if (name == kMuted) {
                    const auto mute = parseMute(text);
                    if (!mute) continue;
                    entry.item = mute->first;
                    entry.value = mute->second;
                }
                // The first of several equal entries wins. Since `seq` rises only for entries that
                // are written, skipped and unreadable ones leave no gaps.
                if (seen.contains(entry.item)) continue;
                seen.insert(entry.item);
                store().putListEntry(account, name, entry);
                ++seq;
            }
            moved << key;
        }
        store().setText(movedMarkerKey(account), QStringLiteral("1"));
    }
    // Out of the document only once the database holds them.
    if (!store().flush()) return;
    for (const QString& key : std::as_const(moved))
        prefs().remove(key);
}

void AccountLists::load() {
    m_archived.clear();
    m_pinned.clear();
    m_playedVoices.clear();
    m_hiddenMessages.clear();
    m_giftsSeen.clear();
    m_mutes.clear();
    // An empty m_stored also has no mutesRevision, which makes the next saveMutes() compare all
    // mutes whatever their revision is.
    m_stored = Stored();
    const std::optional<QString> user = m_currentUser();
    // Has to be set before the save() at the end, which refuses to write when this differs from
    // the current user.
    m_listsAccount = user.value_or(QStringLiteral("none"));

    QHash<QString, QList<CacheStore::ListEntry>> rows;
    bool moved = false;
    if (user) {
        // The move comes before the rows are read; otherwise lists just taken out of the document
        // would be missing from `rows`.
        moveOlderLists();
        rows = store().lists(*user);
        moved = store().text(movedMarkerKey(*user)).has_value();
        // New entries are numbered after everything stored, across all lists: with 7 as the
        // highest number, the next one is 8.
        for (const QList<CacheStore::ListEntry>& list : std::as_const(rows)) {
            for (const CacheStore::ListEntry& entry : list)
                m_stored.nextSeq = std::max(m_stored.nextSeq, entry.seq + 1);
        }
    }

    // Without a user the document's lists are read (and never written). An account new to the database
    // starts from the lists older versions kept for every account, where it has none of its own.
    // (An own list still there was not moved: unreadable, or the database is out of use.)
    const auto fromDocument = [&](const QString& name, const QString& legacyKey) -> QStringList {
        // A list the user has emptied has no rows and looks just like one that was never stored.
        // The marker tells them apart; without it, chats unarchived long ago would come back from
        // the older list.
        if (user && moved) return {};
        QString key = this->key(name);
        // The account's own list wins even when it is empty; the shared one is used only if the
        // own key does not exist.
        if (!prefs().contains(key) && !legacyKey.isEmpty() && prefs().contains(legacyKey)) key = legacyKey;
        if (!prefs().contains(key)) return {};
        return prefs().getTextList(key).value_or(QStringList());
    };
    const auto idsOf = [&](const QString& name, const QString& legacyKey) -> QStringList {
        if (!rows.contains(name)) return fromDocument(name, legacyKey);
        QStringList ids;
        for (const CacheStore::ListEntry& entry : rows.value(name))
            ids.append(entry.item);
        return ids;
    };
    const auto read = [&](IdSet& list, IdSet& stored, const QString& name, const QString& legacyKey) {
        for (const QString& id : idsOf(name, legacyKey))
            list.insert(id);
        // Only ids that came from rows count as stored. Those taken from the document are absent
        // here, so save() sees them as new and writes them.
        for (const CacheStore::ListEntry& entry : rows.value(name))
            stored.insert(entry.item);
    };
    read(m_archived, m_stored.archived, kArchived, QStringLiteral("archivedChats"));
    read(m_playedVoices, m_stored.voices, kVoices, {});
    read(m_giftsSeen, m_stored.gifts, kGiftsSeen, {});
    read(m_hiddenMessages, m_stored.hidden, kHidden, QStringLiteral("hiddenMessages"));
    // A list from the document may exceed the limit. With 10002 ids the first two go.
    while (m_hiddenMessages.size() > kKeptHidden)
        m_hiddenMessages.remove(m_hiddenMessages.ids().first());
    for (const QString& id : idsOf(kPinned, {})) {
        if (!m_pinned.contains(id)) m_pinned.append(id);
    }
    for (const CacheStore::ListEntry& entry : rows.value(kPinned))
        m_stored.pinned.append(entry.item);
    if (rows.contains(kMuted)) {
        for (const CacheStore::ListEntry& entry : rows.value(kMuted)) {
            m_mutes.set(entry.item, entry.value);
            m_stored.mutes.insert(entry.item, entry.value);
        }
    } else {
        for (const QString& text : fromDocument(kMuted, QStringLiteral("mutedUntil"))) {
            if (const auto mute = parseMute(text)) m_mutes.set(mute->first, mute->second);
        }
    }

    // Entries already stored are not written again; what was taken from the older lists is.
    save();
    // The older lists are not read for this account again.
    if (user && !moved) store().setText(movedMarkerKey(*user), QStringLiteral("1"));
}

// The changes since the last save, entry by entry; of a long list only the last `keep` stay stored.
void AccountLists::saveSet(const QString& name, IdSet& list, qsizetype keep, IdSet& stored) {
    // Changes are replayed in order, so an id added and then removed ends up without a row.
    // `stored` guards both branches: an id that already has a row is not put again, and one
    // without a row causes no removal.
    for (const auto& [id, added] : list.takeChanges()) {
        if (added && stored.insert(id))
            store().putListEntry(m_listsAccount, name, {id, m_stored.nextSeq++, 0});
        else if (!added && stored.remove(id))
            store().removeListEntry(m_listsAccount, name, id);
    }
    // Trims the rows but not `list`, so played voices and revealed gifts past the limit remain
    // known in memory until the next load. With `keep` at 3000, a 3001st row pushes out the
    // oldest.
    while (stored.size() > keep) {
        const QString oldest = stored.ids().first();
        stored.remove(oldest);
        store().removeListEntry(m_listsAccount, name, oldest);
    }
}

void AccountLists::saveMutes() {
    // The revision is a cheap test that spares the comparison below when no mute was touched since
    // the last write.
    if (m_stored.mutesRevision == m_mutes.revision()) return;
    m_stored.mutesRevision = m_mutes.revision();
    // A copy of the keys, because the loop removes entries from the hash it walks through.
    const QStringList storedIds = m_stored.mutes.keys();
    for (const QString& chatId : storedIds) {
        if (m_mutes.contains(chatId)) continue;
        store().removeListEntry(m_listsAccount, kMuted, chatId);
        m_stored.mutes.remove(chatId);
    }
    for (const QString& chatId : m_mutes.chatIds()) {
        const qint64 end = m_mutes.value(chatId).value_or(0);
        const auto known = m_stored.mutes.constFind(chatId);
        if (known != m_stored.mutes.constEnd() && *known == end) continue;
        store().putListEntry(m_listsAccount, kMuted, {chatId, m_stored.nextSeq++, end});
        m_stored.mutes.insert(chatId, end);
    }
}

void AccountLists::save() {
    // Only the lists of the account in force, under its own rows.
    const std::optional<QString> user = m_currentUser();
    if (!user || *user != m_listsAccount) {
        // Recorded changes belong to lists that may not be written now. They are dropped so that a
        // later save cannot apply them to another account's rows. Pins and mutes keep no such
        // record.
        for (IdSet* list : {&m_archived, &m_playedVoices, &m_hiddenMessages, &m_giftsSeen})
            list->takeChanges();
        return;
    }
    // Archived chats have no limit, so none of their rows is ever trimmed.
    saveSet(kArchived, m_archived, std::numeric_limits<qsizetype>::max(), m_stored.archived);
    saveSet(kVoices, m_playedVoices, kKeptVoices, m_stored.voices);
    saveSet(kHidden, m_hiddenMessages, kKeptHidden, m_stored.hidden);
    saveSet(kGiftsSeen, m_giftsSeen, kKeptGifts, m_stored.gifts);
    saveMutes();
    if (m_pinned != m_stored.pinned) {
        // At most a few: written whole, most recent first.
        store().clearList(m_listsAccount, kPinned);
        // The index itself is the sequence number, 0 being the latest pin; nextSeq is not needed
        // because the whole list is rewritten.
        for (qsizetype i = 0; i < m_pinned.size(); ++i)
            store().putListEntry(m_listsAccount, kPinned, {m_pinned.at(i), qint64(i), 0});
        m_stored.pinned = m_pinned;
    }
}

// ---------------------------------------------------------------- transient values

bool AccountLists::setUnread(int total) {
    if (m_unread == total) return false;
    m_unread = total;
    return true;
}

// ---------------------------------------------------------------- pins and archive

bool AccountLists::togglePin(const QString& chatId, bool premium) {
    if (m_pinned.contains(chatId)) {
        m_pinned.removeAll(chatId);
    } else {
        // The limit applies only to adding. Someone with 7 pins who loses premium keeps them and
        // can unpin, but cannot pin again until fewer than 5 are left.
        if (m_pinned.size() >= (premium ? kMaxPinsPremium : kMaxPins)) return false;
        m_pinned.prepend(chatId);
        // Pinning takes a chat out of the archive, and setArchived() unpins in turn, so neither
        // operation leaves a chat in both lists.
        m_archived.remove(chatId);
    }
    save();
    return true;
}

void AccountLists::setArchived(const QString& chatId, bool on) {
    if (on) {
        m_archived.insert(chatId);
        m_pinned.removeAll(chatId);
    } else {
        m_archived.remove(chatId);
    }
    save();
}

// `present` has to be the complete set of chats: whatever is absent loses its pin and archive
// state, and an empty set clears both lists. Mutes are left alone.
bool AccountLists::forgetMissingChats(const QSet<QString>& present) {
    const qsizetype before = m_pinned.size() + m_archived.size();
    m_pinned.removeIf([&](const QString& id) { return !present.contains(id); });
    const QStringList archived = m_archived.ids();
    for (const QString& id : archived) {
        if (!present.contains(id)) m_archived.remove(id);
    }
    // Entries are only removed here, so an equal total proves that nothing changed.
    if (m_pinned.size() + m_archived.size() == before) return false;
    save();
    return true;
}

// ---------------------------------------------------------------- mutes

bool AccountLists::isMuted(const QString& chatId) {
    const std::optional<qint64> end = m_mutes.value(chatId);
    if (!end) return false;
    // An end equal to the current time already counts as over. Dropping it is a local matter, so
    // the server is not told, but this query may therefore write to the database.
    if (*end == 0 || *end > nowMs()) return true;
    m_mutes.remove(chatId);
    save();
    return false;
}

// No duration means for ever, which is stored as 0 but sent as -1. A duration of 60000 at time
// 1000000 stores and sends 1060000.
void AccountLists::muteFor(const QString& chatId, std::optional<qint64> durationMs) {
    const qint64 end = durationMs ? nowMs() + *durationMs : 0;
    m_mutes.set(chatId, end);
    save();
    sendMute(chatId, durationMs ? end : -1);
}

void AccountLists::unmute(const QString& chatId) {
    m_mutes.remove(chatId);
    save();
    sendMute(chatId, 0);
}

bool AccountLists::syncMutes(const QJsonArray& chats) {
    const qint64 now = nowMs();
    bool changed = false;
    for (const QJsonValue& item : chats) {
        const QJsonObject chat = item.toObject();
        const QJsonValue id = chat.value(QLatin1String("id"));
        if (!id.isString()) continue;
        const qint64 server = records::wholeNumberOf(chat.value(QLatin1String("muted_until")));
        // Stays empty when the server's value is neither -1 nor in the future, which removes the
        // local mute. Chats that are not in `chats` keep theirs.
        std::optional<qint64> end;
        if (server == -1)
            end = 0;
        else if (server > now)
            end = server;
        const QString chatId = id.toString();
        if (!end) {
            // remove() stands first on purpose: after `changed ||` it would be skipped once an
            // earlier chat had changed.
            changed = m_mutes.remove(chatId) || changed;
        } else if (m_mutes.value(chatId) != end) {
            m_mutes.set(chatId, *end);
            changed = true;
        }
    }
    if (!changed) return false;
    save();
    return true;
}

// ---------------------------------------------------------------- hidden, played, revealed

void AccountLists::hideMessage(const QString& messageId) {
    if (!m_hiddenMessages.insert(messageId)) return;
    // The new id was appended last, so the first one is the oldest. Its removal is recorded too,
    // and save() deletes its row along with writing the new one.
    while (m_hiddenMessages.size() > kKeptHidden)
        m_hiddenMessages.remove(m_hiddenMessages.ids().first());
    save();
}

void AccountLists::markVoicePlayed(const QString& messageId) {
    // Playing the same note again changes nothing and costs no write.
    if (m_playedVoices.insert(messageId)) save();
}

void AccountLists::markGiftRevealed(const QString& messageId) {
    if (m_giftsSeen.insert(messageId)) save();
}
