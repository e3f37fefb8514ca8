// The client's one road to the server: JSON over HTTP under one base address with a bearer token that is
// refreshed with a refresh token, multipart uploads, and one static operation per server endpoint.
// Every failure reaches the caller as ApiException, ConnectionError, TimeoutError or FormatError (errors.h).
#pragma once

#include "core/errors.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class QUrl;

// A JSON object that keeps its keys in the order they were added: request bodies are sent that way.
class JsonBody {
public:
    JsonBody() = default;
    JsonBody(std::initializer_list<std::pair<QString, QJsonValue>> items);
    // The keys of a map the caller built (their order is the map's own).
    static JsonBody from(const QJsonObject& object);

    JsonBody& add(const QString& key, const QJsonValue& value);
    // Adds the key only when the value is given.
    template <typename T> JsonBody& addIf(const QString& key, const std::optional<T>& value) {
        if (value) add(key, QJsonValue(*value));
        return *this;
    }
    const QList<QPair<QString, QJsonValue>>& items() const { return m_items; }
    QByteArray toJson() const;

private:
    QList<QPair<QString, QJsonValue>> m_items;
};

// Query items in the order they are sent; values are percent-encoded when the address is built.
using Query = QList<QPair<QString, QString>>;

// Progress of a streamed upload: bytes sent divided by the whole length, rising to 1.
using ProgressFn = std::function<void(double)>;

struct ApiResponse {
    int status = 0;
    QByteArray body;
};

struct ApiCallOptions {
    bool auth = true;
    std::optional<JsonBody> body;
    std::optional<Query> query;   // replaces the address's query
    std::optional<int> timeoutMs; // nothing: Api::defaultTimeoutMs
};

struct ApiFileUpload {
    QString path;
    std::optional<QString> filename;
    ProgressFn onProgress;
};

struct ApiRegistration {
    QString username, email, password, displayName;
    std::optional<QString> code;
    QString deviceId, platform;
};

struct ApiPrivacy {
    std::optional<QJsonObject> values;
    std::optional<bool> readReceipts;
};

struct ApiNewChat {
    std::optional<QString> title, description, handle, avatarUrl;
};

struct ApiSend {
    QString kind = QStringLiteral("text");
    std::optional<QString> mediaUrl, fileName, replyToId, forwardedFrom, effect;
    bool silent = false;
    std::optional<QDateTime> openAt;
    std::optional<QString> storyId;
};

struct ApiNewStory {
    QString mediaUrl;
    QString kind = QStringLiteral("image");
    QString caption;
    QString audience = QStringLiteral("all");
    bool pinned = false;
    int hours = 24;
    QJsonArray overlays;
    std::optional<QString> musicUrl, musicTitle;
};

struct ApiShopQuery {
    QString q, kind, collection, filter, rarity;
    QString sort = QStringLiteral("popular");
    int offset = 0;
};

struct ApiGiftImage {
    std::optional<QString> fileName, path;
    bool removeBg = true;
    std::optional<QString> src;
};

struct ApiRelease {
    QString platform = QStringLiteral("windows");
    QString version;
    int build = 0;
    QString notes;
    bool mandatory = false;
    std::optional<QString> path, filename;
    ProgressFn onProgress;
};

class Api {
public:
    Api() = delete;

    // ---- addresses and process-wide state ----
    static QString kBaseUrl();
    static QString kWsUrl();
    // Replaces the base address read from QUORVANE_BASE_URL (tests, a later settings screen).
    static void setBaseUrl(const QString& base);
    // The one network manager of the process (the media cache shares it).
    static QNetworkAccessManager& network();
    // Whether the address has the base address's scheme, host and port: only such requests carry the token.
    static bool isServerAddress(const QUrl& url);

    static inline std::optional<QString> accessToken;
    static inline std::optional<QString> refreshToken;
    // Raised whenever another account's session (or none) takes over; a refresh does not change it.
    // A 401 for a call sent under an earlier session is that session's business, not the current one's.
    static inline quint64 sessionGeneration = 0;
    // Called with the new pair after a refresh of the tokens that are still held.
    static inline std::function<void(QString access, std::optional<QString> refresh)> onTokensRefreshed;
    // Called when a refresh succeeded after the tokens it started with were replaced (an account switch):
    // the server has retired those tokens, so the new pair belongs wherever the old one is kept.
    static inline std::function<void(QString usedRefresh, QString access, std::optional<QString> refresh)>
        onReplacedTokensRefreshed;
    // Called when a 401 survives the refresh, once for all the calls that waited on the same refresh.
    static inline std::function<void()> onSessionEnded;

    // How long a whole JSON exchange may take unless its endpoint states another limit.
    static inline int defaultTimeoutMs = 20000;
    static constexpr int kRefreshTimeoutMs = 15000;
    // A reply body past this size is refused while it arrives (FormatError).
    static constexpr qint64 kMaxReplyBytes = 32 * 1024 * 1024;

    // ---- request core ----
    using Response = ApiResponse;
    using CallOptions = ApiCallOptions;

    static QCoro::Task<Response> _raw(QString verb, QString path, CallOptions options = {});
    // The decoded JSON of a 200/201/204 reply (undefined for an empty body); ApiException otherwise.
    static QCoro::Task<QJsonValue> _call(QString verb, QString path, CallOptions options = {});
    // A call whose answer is a list: an empty 204 is an empty list, but an empty 200 or 201 is a
    // FormatError, so that a broken reply never reads as "nothing there".
    static QCoro::Task<QJsonArray> _callList(QString verb, QString path, CallOptions options = {});
    static QJsonValue _json(const QByteArray& body);
    static QJsonObject _map(const QJsonValue& value);
    static QJsonArray _list(const QJsonValue& value);
    static QString _err(const Response& response);
    static QCoro::Task<bool> _tryRefresh();
    // The outcome of the refresh a 401 waited on; round 0 when none could be tried.
    struct RefreshRound {
        bool refreshed = false;
        quint64 round = 0;
    };
    // One path segment taken from data (an id, a code), percent-encoded so that it stays one segment.
    static QString _seg(const QString& value);
    // For tests: no tokens, and no memory of a session end already reported.
    static void resetForTests();

    // ---- uploads (no time-out) ----
    using FileUpload = ApiFileUpload;
    static QCoro::Task<QJsonObject> uploadPath(QString path);
    static QCoro::Task<QJsonObject> _sendFile(QString endpoint, FileUpload file);

    // ---- sign-in, sessions, own account, people ----
    static QCoro::Task<QJsonObject> login(QString login, QString password, QString deviceId,
                                          QString platform);
    static QCoro::Task<QJsonObject> loginVerify(QString login, QString password, QString code,
                                                QString deviceId, QString platform);
    static QCoro::Task<QJsonObject> login2fa(QString ticket, QString password);
    static QCoro::Task<QJsonObject> login2faForgot(QString ticket);
    static QCoro::Task<QJsonObject> login2faReset(QString ticket, QString code);
    static QCoro::Task<QJsonObject> registerCode(QString email, QString username);
    using Registration = ApiRegistration;
    static QCoro::Task<QJsonObject> registerAccount(Registration registration);
    static QCoro::Task<> passwordForgot(QString email);
    static QCoro::Task<> passwordReset(QString email, QString code, QString newPassword);
    static QCoro::Task<QJsonObject> qrStart(QString deviceId, QString platform);
    static QCoro::Task<QJsonObject> qrPoll(QString token);

    static QCoro::Task<QJsonObject> upgradeSession(QString deviceId, QString platform);
    static QCoro::Task<> logoutServer();
    static QCoro::Task<QJsonArray> loginEvents();
    static QCoro::Task<QJsonArray> sessions();
    static QCoro::Task<> terminateSession(QString id);
    static QCoro::Task<> terminateOtherSessions();

    static QCoro::Task<QJsonObject> me();
    static QCoro::Task<QJsonObject> updateMe(QJsonObject fields);
    static QCoro::Task<> deleteMe();
    using Privacy = ApiPrivacy;
    static QCoro::Task<QJsonObject> setPrivacy(Privacy privacy);
    static QCoro::Task<QJsonObject> setNotify(QJsonObject switches);
    static QCoro::Task<QJsonObject> setCloudPassword(std::optional<QString> current,
                                                     std::optional<QString> newPassword = std::nullopt,
                                                     std::optional<QString> hint = std::nullopt);
    static QCoro::Task<> changePassword(QString oldPassword, QString newPassword);
    static QCoro::Task<QJsonObject> changeEmailStart(QString newEmail, QString password);
    static QCoro::Task<QJsonObject> changeEmailConfirm(QString newEmail, QString code);

    static QCoro::Task<QJsonObject> userProfile(QString id);
    static QCoro::Task<QJsonArray> searchUsers(QString text);
    static QCoro::Task<> blockUser(QString id);
    static QCoro::Task<> unblockUser(QString id);
    static QCoro::Task<QJsonArray> blockedUsers();
    static QCoro::Task<QJsonObject> userGifts(QString id);
    static QCoro::Task<QJsonArray> userPosts(QString id);
    static QCoro::Task<QJsonObject> setHandle(QString handle);

    // ---- chats, members, messages, keys, calls ----
    static QCoro::Task<QJsonArray> chats();
    static QCoro::Task<QJsonObject> chatInfo(QString chatId);
    using NewChat = ApiNewChat;
    static QCoro::Task<QJsonObject> createChat(QStringList memberIds, QString type, NewChat details = {});
    static QCoro::Task<QJsonObject> editChat(QString chatId, QJsonObject fields);
    static QCoro::Task<> deleteChat(QString chatId, bool both = false);
    static QCoro::Task<> leaveChat(QString chatId);
    static QCoro::Task<QJsonObject> joinPublic(QString chatId);
    static QCoro::Task<> markRead(QString chatId);
    // until: epoch milliseconds of the mute's end; -1 for ever, 0 to unmute.
    static QCoro::Task<> setMute(QString chatId, qint64 until);
    static QCoro::Task<QJsonObject> setChatTtl(QString chatId, int seconds);
    static QCoro::Task<std::optional<QJsonObject>> peerInfo(QString chatId);
    static QCoro::Task<QJsonArray> searchPublicChats(QString text);

    static std::optional<QString> inviteCodeOf(const QString& text);
    static QCoro::Task<QJsonObject> invitePreview(QString code);
    static QCoro::Task<QJsonObject> joinByInvite(QString code);
    static QCoro::Task<QJsonObject> regenerateInvite(QString chatId);
    static QCoro::Task<> report(std::optional<QString> chatId, QString reason,
                                std::optional<QString> targetId = std::nullopt);

    static QCoro::Task<QJsonArray> members(QString chatId);
    static QCoro::Task<QJsonObject> addMembers(QString chatId, QStringList userIds);
    static QCoro::Task<> kickMember(QString chatId, QString userId);
    static QCoro::Task<> setMemberRole(QString chatId, QString userId, QString role);
    static QCoro::Task<> transferOwnership(QString chatId, QString userId);
    static QCoro::Task<QJsonArray> chatBans(QString chatId);
    static QCoro::Task<> unbanMember(QString chatId, QString userId);

    static QCoro::Task<QJsonArray> messages(QString chatId, int limit = 400);
    using Send = ApiSend;
    static QCoro::Task<QJsonObject> sendMessage(QString chatId, QString text, Send options = {});
    static QCoro::Task<QJsonObject> editMessage(QString chatId, QString messageId, QString text);
    static QCoro::Task<> deleteMessage(QString chatId, QString messageId);
    static QCoro::Task<QJsonArray> react(QString chatId, QString messageId, QString emoji);
    static QCoro::Task<> pinMessage(QString chatId, QString messageId, bool pinned);
    static QCoro::Task<> clearHistory(QString chatId, bool all);

    static QCoro::Task<QJsonObject> registerKey(QString deviceId, QString publicKey);
    static QCoro::Task<QJsonObject> chatKeys(QString chatId);
    static QCoro::Task<QJsonObject> callPrepare(QString chatId);

    // ---- stories, outside content, bots, application checks ----
    static QCoro::Task<QJsonObject> storiesFeed();
    static QCoro::Task<QJsonObject> userStories(QString userId);
    static QCoro::Task<QJsonObject> storyLimits();
    using NewStory = ApiNewStory;
    static QCoro::Task<QJsonObject> createStory(NewStory story);
    static QCoro::Task<> viewStory(QString storyId, bool stealth);
    static QCoro::Task<> reactStory(QString storyId, std::optional<QString> emoji);
    static QCoro::Task<> deleteStory(QString storyId);
    static QCoro::Task<QJsonObject> pinStory(QString storyId, bool pinned);
    static QCoro::Task<QJsonArray> storyViewers(QString storyId);
    static QCoro::Task<QJsonObject> weather(std::optional<double> lat, std::optional<double> lon);

    static QCoro::Task<QJsonObject> gifs(QString text, int offset);
    static QCoro::Task<QJsonObject> gifImport(QString url);
    static QCoro::Task<QJsonArray> musicSearch(QString text);
    static QCoro::Task<QJsonObject> musicImport(QString url);
    static QCoro::Task<QJsonObject> translate(QString text, QString to);
    static QCoro::Task<QJsonArray> builtinBots();

    static QCoro::Task<QJsonArray> myBots();
    static QCoro::Task<QJsonObject> createBot(QString name, QString username);
    static QCoro::Task<QJsonObject> editBot(QString botId, QJsonObject fields);
    static QCoro::Task<> deleteBot(QString botId);
    static QCoro::Task<QJsonObject> regenerateBotToken(QString botId);

    static QCoro::Task<bool> ping();
    static constexpr int kClientBuild = 11;
    static QCoro::Task<std::optional<QJsonObject>> checkUpdate();

    // ---- shop, coins, gifts, premium ----
    static QCoro::Task<QJsonObject> shopHome();
    using ShopQuery = ApiShopQuery;
    static QCoro::Task<QJsonObject> shopItems(ShopQuery query = {});
    static QCoro::Task<QJsonObject> shopItem(QString itemId);
    static QCoro::Task<QJsonObject> shopInventory();
    static QCoro::Task<QJsonObject> shopBuy(QString itemId, std::optional<QString> toUserId = std::nullopt);
    static QCoro::Task<QJsonObject> shopEquip(QString itemId);
    static QCoro::Task<QJsonObject> shopUnequip(QString kind);

    static QCoro::Task<QJsonObject> wallet();
    static QCoro::Task<QJsonArray> coinHistory();
    static QCoro::Task<QJsonObject> shop();
    static QCoro::Task<QJsonObject> buyCoins(QString packageId);
    static QCoro::Task<QJsonObject> paymentStatus(QString paymentId);
    static QCoro::Task<QJsonObject> claimDaily();
    static QCoro::Task<QJsonObject> buyPremiumWithCoins(QString planId,
                                                        std::optional<QString> toUserId = std::nullopt);

    static QCoro::Task<QJsonObject> premiumStatus();
    static QCoro::Task<QJsonObject> redeemPromo(QString code);

    static QCoro::Task<QJsonObject> giftCatalog();
    static QCoro::Task<QJsonObject> sendGift(QString toUserId, QString giftId, bool anonymous, QString text);
    static QCoro::Task<QJsonObject> convertGift(QString giftId);
    static QCoro::Task<QJsonObject> hideGift(QString giftId, bool hidden);
    static QCoro::Task<QJsonObject> pinGift(QString giftId, bool pinned);
    static QCoro::Task<QJsonObject> upgradeGift(QString giftId);
    static QCoro::Task<QJsonObject> giftUpgradeInfo();

    // ---- administration ----
    static QCoro::Task<QJsonObject> adminStats();
    static QCoro::Task<QJsonObject> adminMailCheck();
    static QCoro::Task<qint64> adminBroadcast(QString text, QString target, QStringList userIds = {});
    static QCoro::Task<QJsonArray> adminUsers(QString text);
    static QCoro::Task<QJsonObject> adminUserDetail(QString userId);
    static QCoro::Task<QJsonObject> adminSetPremium(QString userId, int days);
    static QCoro::Task<QJsonObject> adminGiveCoins(QString userId, qint64 amount);
    static QCoro::Task<QJsonArray> adminUserCoins(QString userId);
    static QCoro::Task<> adminSetBan(QString userId, bool ban);
    static QCoro::Task<> adminDeleteUser(QString userId);
    static QCoro::Task<> adminMessageUser(QString userId, QString text);
    static QCoro::Task<QJsonObject> adminVerify(QString userId, bool value);
    static QCoro::Task<QJsonObject> adminGift(QString userId, QString giftId, QString text);
    static QCoro::Task<qint64> adminLogoutUser(QString userId);
    static QCoro::Task<QJsonArray> adminPremiumUsers();

    static QCoro::Task<QJsonArray> adminChats(QString text);
    static QCoro::Task<> adminDeleteChat(QString chatId);
    static QCoro::Task<QJsonObject> adminVerifyChat(QString chatId, bool value);
    static QCoro::Task<QJsonArray> adminSupport();
    static QCoro::Task<QJsonArray> adminSupportMessages(QString chatId);
    static QCoro::Task<> adminSupportReply(QString chatId, QString text);
    static QCoro::Task<QJsonArray> adminReports();
    static QCoro::Task<QJsonArray> adminPromos();
    static QCoro::Task<QJsonObject> adminCreatePromo(int days, int uses, std::optional<QString> code,
                                                     qint64 coins);
    static QCoro::Task<> adminDeletePromo(QString code);
    static QCoro::Task<QJsonObject> adminEconomy();
    static QCoro::Task<QJsonArray> adminStories();
    static QCoro::Task<> adminDeleteStory(QString storyId);

    static QCoro::Task<QJsonArray> adminGifts();
    static QCoro::Task<QJsonObject> adminSaveGift(QJsonObject gift,
                                                  std::optional<QString> giftId = std::nullopt);
    static QCoro::Task<QJsonObject> adminDeleteGift(QString giftId);
    using GiftImage = ApiGiftImage;
    static QCoro::Task<QJsonObject> adminGiftImage(GiftImage image);
    static QCoro::Task<QJsonObject> adminRelease();
    using Release = ApiRelease;
    static QCoro::Task<QJsonObject> adminPublishRelease(Release release);

    static QCoro::Task<QJsonArray> adminShopItems();
    static QCoro::Task<QJsonObject> adminSaveShopItem(QJsonObject item,
                                                      std::optional<QString> itemId = std::nullopt);
    static QCoro::Task<QJsonObject> adminDeleteShopItem(QString itemId);
    static QCoro::Task<QJsonArray> adminShopCollections();
    static QCoro::Task<QJsonObject> adminSaveCollection(QJsonObject collection,
                                                        std::optional<QString> collectionId = std::nullopt);
    static QCoro::Task<QJsonObject> adminDeleteCollection(QString collectionId);
    static QCoro::Task<QJsonObject> adminShopMedia(FileUpload file);
    static QCoro::Task<QJsonObject> adminShopImport(FileUpload file);

private:
    static QJsonValue _decoded(const Response& response);
    static QUrl _address(const QString& path, const std::optional<Query>& query);
    static QCoro::Task<Response> _attempt(QString verb, QUrl url, std::optional<QByteArray> body, bool auth,
                                          int timeoutMs);
    static QCoro::Task<RefreshRound> _refreshRound();
    static QCoro::Task<bool> _refresh(QString usedRefreshToken);
    static void _sessionEnded(const std::optional<QString>& sentWith, quint64 round);
    struct MultipartField {
        QString name, value;
    };
    static QCoro::Task<QJsonObject> _upload(QString endpoint, QList<MultipartField> fields,
                                            std::optional<QString> path, std::optional<QString> filename,
                                            bool refreshOn401, ProgressFn onProgress);
};

// A server time text as local time: a time with "T" and no zone counts as UTC; nothing for an empty or
// unparsable text.
std::optional<QDateTime> parseServerTime(const QString& text);
std::optional<QDateTime> parseServerTime(const QJsonValue& value);
