// The test server's in-memory world: people, chats with their messages, stories, gifts, shop items.
// Records are kept in the shape the server sends them; keys the server keeps to itself (members, owners,
// per-user counters) sit beside them and are left out of the replies.
#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

struct DemoData {
    QMap<QString, QJsonObject> users;   // id -> user record
    QHash<QString, QString> passwords;  // user id -> password
    QMap<QString, QJsonObject> chats;   // id -> chat record (members under "member_ids")
    QMap<QString, QJsonArray> messages; // chat id -> messages, oldest first
    QList<QJsonObject> stories;
    QJsonObject storyLimits; // when set, GET /stories/limits answers exactly this
    QList<QJsonObject> giftCatalogue;
    QList<QJsonObject> shopItems;

    QHash<QString, QString> accessTokens;  // token -> user id
    QHash<QString, QString> refreshTokens; // token -> user id
    int nextId = 1000;
    // A posted message also reaches the sender's own connections (as the realtime echo of a send).
    bool echoOwnMessages = false;

    // ---- accounts and sign-in ----
    static inline const QString kCode = QStringLiteral("123456"); // every mailed code of the demo
    QHash<QString, QJsonObject> cloudPasswords;                   // user id -> {password, hint}
    QSet<QString> codeOnNewDevice;            // users who confirm a device they never used with a code
    QHash<QString, QStringList> knownDevices; // user id -> device ids that signed in before
    QHash<QString, QString> tickets;          // cloud-password step -> user id
    QMap<QString, QJsonObject> qrLogins;      // QR token -> {status, code, user_id, serial}
    bool registrationCodeRequired = true;     // registration asks for a mailed code first
    int qrSerial = 0;                         // orders the QR sign-ins, newest highest
    QMap<QString, QJsonObject> sessions;      // session id -> {id, user_id, platform, city, ip, last_active}
    QHash<QString, QString> sessionOfToken;   // access or refresh token -> session id
    QHash<QString, QJsonArray> loginEvents;   // user id -> {platform, city, created_at}, newest first
    bool emailChangesAtOnce = false;          // POST /me/email changes the address without a code
    QHash<QString, QStringList> blocks;       // user id -> the people they blocked
    QSet<QString> banned;                     // accounts an administrator banned

    // ---- chats ----
    QList<QJsonObject> reports;
    QMap<QString, QJsonObject> deviceKeys; // key id -> {key_id, user_id, device_id, public_key}
    QMap<QString, QJsonObject>
        bots; // bot user id -> {id, owner_id, username, display_name, avatar_url, token}
    QList<QJsonObject> builtinBots;
    // GET /join/<code> leaves the chat's id out of the preview, as some servers do.
    bool invitePreviewWithoutId = false;

    // ---- gifts, shop, coins ----
    QMap<QString, QJsonObject> ownedGifts;  // id -> owned gift (owner under "owner_id", sender "from_id")
    QHash<QString, QJsonArray> coinHistory; // user id -> entries, newest first
    QHash<QString, QJsonObject> inventory;  // user id -> {item id: equipped}
    QList<QJsonObject> shopCollections;
    QList<QJsonObject> promos;              // {code, days, coins, uses_left}
    QHash<QString, QStringList> promosUsed; // user id -> codes redeemed
    QMap<QString, QJsonObject> payments;    // payment id -> {id, user_id, status, coins, money, polls}
    QHash<QString, QString> dailyClaimed;   // user id -> the day (yyyy-MM-dd) of the last claim
    QHash<QString, int> dailyStreak;        // user id -> days in a row claimed, up to the last claim
    bool sellerNameUnsafe = false;          // the seller's outside user name is "x/../y?z#"
    bool shopWithoutPlans = false;          // GET /coins/shop lists no premium plans
    bool paymentsEnabled = true;            // GET /coins offers paying through the server
    // How a created payment ends once polled twice: "succeeded", "canceled", or anything else for never.
    QString paymentOutcome = QStringLiteral("succeeded");
    std::optional<QString> confirmationUrl; // when set, the payment page POST /coins/buy answers

    // ---- files and releases ----
    QHash<QString, QByteArray> media; // name under /media/ -> bytes
    QJsonObject releases;             // platform -> the published release
    QJsonArray releaseHistory;
    // What GET /app_version publishes for windows in place of `releases`, when switched: build 11 (what
    // the client runs) or 12 with an https installer, or 12 without one, with empty notes, or with a
    // file: address.
    enum class ReleaseSwitch {
        AsStored,
        Build11,
        Build12,
        Build12WithoutUrl,
        Build12EmptyNotes,
        Build12FileUrl
    };
    ReleaseSwitch releaseSwitch = ReleaseSwitch::AsStored;

    // A fresh id with a readable prefix ("u", "c", "m", ...).
    QString newId(const QString& prefix) { return prefix + QString::number(nextId++); }

    // The user whose e-mail, user name or handle matches (case-insensitive), or an empty text.
    QString findLogin(const QString& login) const;

    // A new token pair for the user, remembered as valid, with a session of its own.
    QPair<QString, QString> issueTokens(const QString& userId);
    QPair<QString, QString> issueTokens(const QString& userId, const QString& platform,
                                        const QString& deviceId);
    // A new pair for the session of a valid refresh token (the old pair stops working); nothing when unknown.
    std::optional<QPair<QString, QString>> rotateTokens(const QString& refreshToken);
    // Every access token stops working; refresh tokens still do (as after the access lifetime ran out).
    void expireAccessTokens();
    // Ends a session with both its tokens.
    void endSession(const QString& sessionId);
    // Every session of the user ends (signed out elsewhere, or expired): neither token works any more.
    // Answers how many ended.
    int endSessionsOf(const QString& userId);
    // The phone side of a QR sign-in: the waiting desktop gets the user's sign-in answer (a session, or the
    // cloud-password or new-device step that user's password sign-in would meet).
    void approveQr(const QString& token, const QString& userId);
    // The phone scanned the picture but has not approved yet.
    void scanQr(const QString& token);
    // The QR sign-in started last that is still waiting, or an empty text.
    QString newestQr() const;

    // `count` new people ("Заблокированный 1", ...) on the user's block list, after the ones already there.
    void blockNewPeople(const QString& userId, int count);

    qint64 balance(const QString& userId) const;
    // Adds (or, negative, takes) coins and writes the history entry.
    void addCoins(const QString& userId, qint64 amount, const QString& kind, const QString& title);

    // `count` more people ("Участник 1", ... with user names "member1", ...), varied enough to exercise the
    // console's list: every 7th online, every 5th with premium, every 11th verified, every 97th a bot.
    void addManyPeople(int count);
    // Long lists for the console's benchmarks: `count` groups and channels owned by the administrator,
    // stories by the demo people, reports against them, and messages in the support conversation `chatId`
    // (every third one the service's answer, every tenth a photo).
    void addManyChats(int count);
    void addManyStories(int count);
    void addManyReports(int count);
    void addSupportMessages(const QString& chatId, int count);

    // A new person's record with every key of the user record, as registration makes it.
    static QJsonObject makeUser(const QString& id, const QString& username, const QString& name,
                                const QString& email);

    // A chat record with every key a chat has: nobody's unread, plain settings, made `ageSecs` ago.
    // The owner is the first member unless named.
    static QJsonObject makeChat(const QString& id, const QString& type, const QString& title,
                                const QStringList& members, qint64 ageSecs, const QString& owner = {});

    // What a received copy of a gift type of this price can be exchanged for: 70 % of the price, as the
    // wallet tells people.
    static int giftConvertValue(int price) { return price * 7 / 10; }

    // Russian demo content: people, an administrator, private chats, a group, a channel, a bot,
    // stories, gifts and shop items.
    static DemoData demo();
    // Just two people who can sign in (alice / bob, password "password1"); nothing else.
    static DemoData minimal();
};
