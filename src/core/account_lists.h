// What the user did to chats and messages that only this machine keeps, per account: pins, archive,
// mutes (also sent to the server), hidden messages, played voice notes and revealed gifts. Operations
// answer whether the lists changed in a way the views show. The lists live in the cache database, one
// row per entry, so marking one voice note writes one small row; older versions kept them in the
// preferences document, from where they are moved on load.
#pragma once

#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

// Ids in the order they were added, with constant-time membership.
class IdSet {
public:
    bool contains(const QString& id) const { return m_members.contains(id); }
    // False when the id was there already.
    bool insert(const QString& id);
    bool remove(const QString& id);
    void clear();
    qsizetype size() const { return m_order.size(); }
    bool isEmpty() const { return m_order.isEmpty(); }
    const QStringList& ids() const { return m_order; }
    // The last `count` ids in the order they were added.
    QStringList last(qsizetype count) const;
    // The insertions (true) and removals (false) since the last call, in order; a clear forgets them.
    QList<QPair<QString, bool>> takeChanges() { return std::exchange(m_changes, {}); }

private:
    QStringList m_order;
    QSet<QString> m_members;
    QList<QPair<QString, bool>> m_changes;
};

// Chat id -> mute end (ms since the epoch; 0 for ever), in the order the entries were added.
class MuteMap {
public:
    bool contains(const QString& chatId) const { return m_ends.contains(chatId); }
    std::optional<qint64> value(const QString& chatId) const;
    void set(const QString& chatId, qint64 end);
    bool remove(const QString& chatId);
    void clear();
    qsizetype size() const { return m_order.size(); }
    const QStringList& chatIds() const { return m_order; }
    quint64 revision() const { return m_revision; }

private:
    QStringList m_order;
    QHash<QString, qint64> m_ends;
    quint64 m_revision = 0;
};

class AccountLists {
public:
    static constexpr int kMaxPins = 5;
    static constexpr int kMaxPinsPremium = 10;
    static constexpr int kKeptVoices = 3000;
    static constexpr int kKeptGifts = 500;
    // Hidden messages beyond this many go, the oldest first.
    static constexpr int kKeptHidden = 10000;

    // `currentUser` gives the signed-in account; the lists are stored under its id.
    explicit AccountLists(std::function<std::optional<QString>()> currentUser);

    const IdSet& archived() const { return m_archived; }
    // Most recently pinned first.
    const QStringList& pinned() const { return m_pinned; }
    const IdSet& playedVoices() const { return m_playedVoices; }
    const IdSet& hiddenMessages() const { return m_hiddenMessages; }
    const IdSet& giftsSeen() const { return m_giftsSeen; }
    // Chat id -> end in ms since the epoch, 0 for ever.
    const MuteMap& mutes() const { return m_mutes; }

    // Transient: the chat on screen and the unread total the chat list computed.
    const std::optional<QString>& openChatId() const { return m_openChatId; }
    void setOpenChatId(std::optional<QString> chatId) { m_openChatId = std::move(chatId); }
    int unread() const { return m_unread; }
    // True when the total changed.
    bool setUnread(int total);

    // The lists of the current account, read from the store (after moving any that an older version
    // kept in the preferences document).
    void load();
    // Writes the entries that changed since the last load or save, for the account in force only.
    void save();
    // The preferences key an older version kept a list of the current account under.
    QString key(const QString& name) const;
    // Moves every account's lists that an older version kept in the preferences document into the cache
    // database; each leaves the document once the database holds it. A list that cannot be read stays.
    static void moveOlderLists();

    // False when all pin slots are taken.
    bool togglePin(const QString& chatId, bool premium);
    void setArchived(const QString& chatId, bool on);
    // An ended mute is dropped here.
    bool isMuted(const QString& chatId);
    void muteFor(const QString& chatId, std::optional<qint64> durationMs);
    void unmute(const QString& chatId);
    bool syncMutes(const QJsonArray& chats);
    bool forgetMissingChats(const QSet<QString>& present);
    void hideMessage(const QString& messageId);
    void markVoicePlayed(const QString& messageId);
    void markGiftRevealed(const QString& messageId);

    // Tests arrange states that no operation reaches.
    MuteMap& mutesForTests() { return m_mutes; }
    std::optional<QString>& openChatIdForTests() { return m_openChatId; }

private:
    std::function<std::optional<QString>()> m_currentUser;
    IdSet m_archived;
    QStringList m_pinned;
    IdSet m_playedVoices;
    IdSet m_hiddenMessages;
    IdSet m_giftsSeen;
    MuteMap m_mutes;
    std::optional<QString> m_openChatId;
    int m_unread = 0;

    // The account whose lists are in memory ("none" without a user).
    QString m_listsAccount = QStringLiteral("none");

    // What the cache database holds of the account's lists, so that a save writes only what changed.
    struct Stored {
        IdSet archived, voices, hidden, gifts;
        QStringList pinned;
        QHash<QString, qint64> mutes;
        // The revision of the mutes when they were last written.
        std::optional<quint64> mutesRevision;
        qint64 nextSeq = 0;
    };
    Stored m_stored;
    void saveSet(const QString& name, IdSet& list, qsizetype keep, IdSet& stored);
    void saveMutes();
};
