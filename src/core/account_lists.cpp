#include "core/account_lists.h"
#include "core/api.h"
#include "core/api_net.h"
#include "core/async.h"
#include "core/io/prefs_store.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

PrefsStore& prefs() {
    return PrefsStore::instance();
}

const QString kArchived = QStringLiteral("archived");
const QString kPinned = QStringLiteral("pinned");
const QString kVoices = QStringLiteral("voices");
const QString kHidden = QStringLiteral("hidden");
const QString kGiftsSeen = QStringLiteral("gifts_seen");
const QString kMuted = QStringLiteral("muted");

qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

void sendMute(const QString& chatId, qint64 until) {
    fireAndForget([chatId, until] { return Api::setMute(chatId, until); });
}

// "chat id:end" — only the last colon separates, so a chat id may itself hold colons.
std::optional<std::pair<QString, qint64>> parseMute(const QString& text) {
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0) return std::nullopt;
    const QString end = text.mid(colon + 1);
    static const QRegularExpression decimal(QStringLiteral("^-?[0-9]+$"));
    if (!decimal.match(end).hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 value = end.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return std::make_pair(text.left(colon), value);
}

} // namespace

// ---------------------------------------------------------------- small containers

bool IdSet::insert(const QString& id) {
    if (m_members.contains(id)) return false;
    m_members.insert(id);
    m_order.append(id);
    return true;
}

bool IdSet::remove(const QString& id) {
    if (!m_members.remove(id)) return false;
    m_order.removeOne(id);
    return true;
}

void IdSet::clear() {
    m_order.clear();
    m_members.clear();
}

QStringList IdSet::last(qsizetype count) const {
    if (m_order.size() <= count) return m_order;
    return m_order.mid(m_order.size() - count);
}

std::optional<qint64> MuteMap::value(const QString& chatId) const {
    const auto it = m_ends.constFind(chatId);
    if (it == m_ends.constEnd()) return std::nullopt;
    return *it;
}

void MuteMap::set(const QString& chatId, qint64 end) {
    if (!m_ends.contains(chatId)) m_order.append(chatId);
    m_ends.insert(chatId, end);
}

bool MuteMap::remove(const QString& chatId) {
    if (!m_ends.remove(chatId)) return false;
    m_order.removeOne(chatId);
    return true;
}

void MuteMap::clear() {
    m_order.clear();
    m_ends.clear();
}

// ---------------------------------------------------------------- loading and saving

AccountLists::AccountLists(std::function<std::optional<QString>()> currentUser)
    : m_currentUser(std::move(currentUser)) {}

QString AccountLists::key(const QString& name) const {
    return QStringLiteral("acc_") + m_currentUser().value_or(QStringLiteral("none")) + QLatin1Char('_') +
           name;
}

void AccountLists::load() {
    m_archived.clear();
    m_pinned.clear();
    m_playedVoices.clear();
    m_hiddenMessages.clear();
    m_giftsSeen.clear();
    m_mutes.clear();
    m_unreadableLists.clear();
    m_listsAccount = m_currentUser().value_or(QStringLiteral("none"));

    // Each list is read on its own. A stored list that cannot be read is left alone: the lists start
    // empty for this run and that one is never written back over what is stored. An older global list
    // is never written anyway, so one that cannot be read does not stop the account's own list.
    const auto read = [this](const QString& name, const QString& legacyKey) -> QStringList {
        const QString ownKey = key(name);
        QString key = ownKey;
        if (!prefs().contains(key) && !legacyKey.isEmpty() && prefs().contains(legacyKey)) key = legacyKey;
        if (!prefs().contains(key)) return {};
        if (const std::optional<QStringList> list = prefs().getTextList(key)) return *list;
        if (key == ownKey) m_unreadableLists.insert(name);
        return {};
    };
    for (const QString& id : read(kArchived, QStringLiteral("archivedChats")))
        m_archived.insert(id);
    for (const QString& id : read(kPinned, {})) {
        if (!m_pinned.contains(id)) m_pinned.append(id);
    }
    for (const QString& id : read(kVoices, {}))
        m_playedVoices.insert(id);
    for (const QString& id : read(kGiftsSeen, {}))
        m_giftsSeen.insert(id);
    for (const QString& id : read(kHidden, QStringLiteral("hiddenMessages")))
        m_hiddenMessages.insert(id);
    for (const QString& text : read(kMuted, QStringLiteral("mutedUntil"))) {
        if (const auto mute = parseMute(text)) m_mutes.set(mute->first, mute->second);
    }
}

void AccountLists::save() {
    // Only the lists of the account in force, under its own keys.
    const std::optional<QString> user = m_currentUser();
    if (!user || *user != m_listsAccount) return;
    const QString prefix = QStringLiteral("acc_") + m_listsAccount + QLatin1Char('_');
    const auto write = [&](const QString& name, const QStringList& list) {
        if (m_unreadableLists.contains(name)) return;
        prefs().setTextList(prefix + name, list);
    };
    write(kArchived, m_archived.ids());
    write(kPinned, m_pinned);
    write(kVoices, m_playedVoices.last(kKeptVoices));
    write(kHidden, m_hiddenMessages.ids());
    write(kGiftsSeen, m_giftsSeen.last(kKeptGifts));
    QStringList muteTexts;
    for (const QString& chatId : m_mutes.chatIds())
        muteTexts.append(chatId + QLatin1Char(':') + QString::number(m_mutes.value(chatId).value_or(0)));
    write(kMuted, muteTexts);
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
        if (m_pinned.size() >= (premium ? kMaxPinsPremium : kMaxPins)) return false;
        m_pinned.prepend(chatId);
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

bool AccountLists::forgetMissingChats(const QSet<QString>& present) {
    const qsizetype before = m_pinned.size() + m_archived.size();
    m_pinned.removeIf([&](const QString& id) { return !present.contains(id); });
    const QStringList archived = m_archived.ids();
    for (const QString& id : archived) {
        if (!present.contains(id)) m_archived.remove(id);
    }
    if (m_pinned.size() + m_archived.size() == before) return false;
    save();
    return true;
}

// ---------------------------------------------------------------- mutes

bool AccountLists::isMuted(const QString& chatId) {
    const std::optional<qint64> end = m_mutes.value(chatId);
    if (!end) return false;
    if (*end == 0 || *end > nowMs()) return true;
    m_mutes.remove(chatId);
    save();
    return false;
}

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
        const qint64 server = apinet::wholeNumber(chat.value(QLatin1String("muted_until"))).value_or(0);
        std::optional<qint64> end;
        if (server == -1)
            end = 0;
        else if (server > now)
            end = server;
        const QString chatId = id.toString();
        if (!end) {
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
    m_hiddenMessages.insert(messageId);
    save();
}

void AccountLists::markVoicePlayed(const QString& messageId) {
    if (m_playedVoices.insert(messageId)) save();
}

void AccountLists::markGiftRevealed(const QString& messageId) {
    if (m_giftsSeen.insert(messageId)) save();
}
