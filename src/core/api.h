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
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;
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

// Stops an upload while its body goes: the request is aborted and the call ends in UploadCancelled.
// Once the whole body is sent it can no longer be stopped (the server may be storing the file), and
// cancel() does nothing. One handle serves one call; the screen keeps it as long as it shows "Отменить".
class ApiUploadCancel : public std::enable_shared_from_this<ApiUploadCancel> {
public:
    void cancel();
    bool requested() const { return m_requested; }
    bool bodySent() const { return m_bodySent; }
    bool cancellable() const { return !m_bodySent; }

    // For the request core.
    void attach(QNetworkReply* reply);
    void markBodySent() { m_bodySent = true; }

private:
    QPointer<QNetworkReply> m_reply;
    bool m_requested = false;
    bool m_bodySent = false;
};
using UploadCancelHandle = std::shared_ptr<ApiUploadCancel>;

struct ApiFileUpload {
    QString path;
    std::optional<QString> filename;
    ProgressFn onProgress;
    UploadCancelHandle cancel; // optional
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
    ProgressFn onProgress;
    UploadCancelHandle cancel; // optional
};

struct ApiRelease {
    QString platform = QStringLiteral("windows");
    QString version;
    int build = 0;
    QString notes;
    bool mandatory = false;
    std::optional<QString> path, filename;
    ProgressFn onProgress;
    UploadCancelHandle cancel; // optional
};

namespace Api {

// ---- addresses and process-wide state ----
QString kBaseUrl();
QString kWsUrl();
// Replaces the base address read from QUORVANE_BASE_URL (tests, a later settings screen).
void setBaseUrl(const QString& base);
// The one network manager of the process (the media cache shares it).
QNetworkAccessManager& network();
// At exit, before the process-wide objects end: every request still running fails now, so each coroutine
// waiting on one runs to its end and frees itself instead of staying suspended for ever.
void abortRunning();
// Whether the address has the base address's scheme, host and port: only such requests carry the token.
bool isServerAddress(const QUrl& url);

inline std::optional<QString> accessToken;
inline std::optional<QString> refreshToken;
// Raised whenever another account's session (or none) takes over; a refresh does not change it.
// A 401 for a call sent under an earlier session is that session's business, not the current one's.
inline quint64 sessionGeneration = 0;
// Called with the new pair after a refresh of the tokens that are still held.
inline std::function<void(QString access, std::optional<QString> refresh)> onTokensRefreshed;
// Called when a refresh succeeded after the tokens it started with were replaced (an account switch):
// the server has retired those tokens, so the new pair belongs wherever the old one is kept.
inline std::function<void(QString usedRefresh, QString access, std::optional<QString> refresh)>
    onReplacedTokensRefreshed;
// Called when a 401 survives the refresh, once for all the calls that waited on the same refresh.
inline std::function<void()> onSessionEnded;

// How long a whole JSON exchange may take unless its endpoint states another limit.
inline int defaultTimeoutMs = 20000;
inline constexpr int kRefreshTimeoutMs = 15000;
// A reply body past this size is refused while it arrives (FormatError).
inline constexpr qint64 kMaxReplyBytes = 32 * 1024 * 1024;

// ---- request core ----
using Response = ApiResponse;
using CallOptions = ApiCallOptions;

QCoro::Task<Response> raw(QString verb, QString path, CallOptions options = {});
// The decoded JSON of a 200/201/204 reply (undefined for an empty body); ApiException otherwise.
QCoro::Task<QJsonValue> call(QString verb, QString path, CallOptions options = {});
// A call whose answer is a list: an empty 204 is an empty list, but an empty 200 or 201 is a
// FormatError, so that a broken reply never reads as "nothing there".
QCoro::Task<QJsonArray> callList(QString verb, QString path, CallOptions options = {});
QJsonValue json(const QByteArray& body);
QJsonObject map(const QJsonValue& value);
// A list of records (maps): anything else, null included, is a FormatError, and so is a list none of
// whose items is a record. Single items that are no record are left to the caller.
QJsonArray list(const QJsonValue& value);
QString err(const Response& response);
QCoro::Task<bool> tryRefresh();
// The outcome of the refresh a 401 waited on; round 0 when none could be tried.
struct RefreshRound {
    bool refreshed = false;
    quint64 round = 0;
};
// One path segment taken from data (an id, a code), percent-encoded so that it stays one segment.
QString seg(const QString& value);
// For tests: no tokens, and no memory of a session end already reported.
void resetForTests();

// ---- uploads: time out after apinet::uploadIdleTimeoutMs without progress or uploadTotalTimeoutMs in all;
// a file over apinet::uploadMaxBytes is refused before anything is sent (ApiException 413) ----
using FileUpload = ApiFileUpload;
QCoro::Task<QJsonObject> uploadPath(QString path);
QCoro::Task<QJsonObject> sendFile(QString endpoint, FileUpload file);

// ---- sign-in, sessions, own account, people ----
QCoro::Task<QJsonObject> login(QString login, QString password, QString deviceId, QString platform);
QCoro::Task<QJsonObject> loginVerify(QString login, QString password, QString code, QString deviceId,
                                     QString platform);
QCoro::Task<QJsonObject> login2fa(QString ticket, QString password);
QCoro::Task<QJsonObject> login2faForgot(QString ticket);
QCoro::Task<QJsonObject> login2faReset(QString ticket, QString code);
QCoro::Task<QJsonObject> registerCode(QString email, QString username);
using Registration = ApiRegistration;
QCoro::Task<QJsonObject> registerAccount(Registration registration);
QCoro::Task<> passwordForgot(QString email);
QCoro::Task<> passwordReset(QString email, QString code, QString newPassword);
QCoro::Task<QJsonObject> qrStart(QString deviceId, QString platform);
QCoro::Task<QJsonObject> qrPoll(QString token);

QCoro::Task<QJsonObject> upgradeSession(QString deviceId, QString platform);
QCoro::Task<> logoutServer();
QCoro::Task<QJsonArray> loginEvents();
QCoro::Task<QJsonArray> sessions();
QCoro::Task<> terminateSession(QString id);
QCoro::Task<> terminateOtherSessions();

QCoro::Task<QJsonObject> me();
QCoro::Task<QJsonObject> updateMe(QJsonObject fields);
QCoro::Task<> deleteMe();
using Privacy = ApiPrivacy;
QCoro::Task<QJsonObject> setPrivacy(Privacy privacy);
QCoro::Task<QJsonObject> setNotify(QJsonObject switches);
QCoro::Task<QJsonObject> setCloudPassword(std::optional<QString> current,
                                          std::optional<QString> newPassword = std::nullopt,
                                          std::optional<QString> hint = std::nullopt);
QCoro::Task<> changePassword(QString oldPassword, QString newPassword);
QCoro::Task<QJsonObject> changeEmailStart(QString newEmail, QString password);
QCoro::Task<QJsonObject> changeEmailConfirm(QString newEmail, QString code);

QCoro::Task<QJsonObject> userProfile(QString id);
QCoro::Task<QJsonArray> searchUsers(QString text);
QCoro::Task<> blockUser(QString id);
QCoro::Task<> unblockUser(QString id);
QCoro::Task<QJsonArray> blockedUsers();
QCoro::Task<QJsonObject> userGifts(QString id);
QCoro::Task<QJsonArray> userPosts(QString id);
QCoro::Task<QJsonObject> setHandle(QString handle);

// ---- chats, members, messages, keys, calls ----
QCoro::Task<QJsonArray> chats();
QCoro::Task<QJsonObject> chatInfo(QString chatId);
using NewChat = ApiNewChat;
QCoro::Task<QJsonObject> createChat(QStringList memberIds, QString type, NewChat details = {});
QCoro::Task<QJsonObject> editChat(QString chatId, QJsonObject fields);
QCoro::Task<> deleteChat(QString chatId, bool both = false);
QCoro::Task<> leaveChat(QString chatId);
QCoro::Task<QJsonObject> joinPublic(QString chatId);
QCoro::Task<> markRead(QString chatId);
// until: epoch milliseconds of the mute's end; -1 for ever, 0 to unmute.
QCoro::Task<> setMute(QString chatId, qint64 until);
QCoro::Task<QJsonObject> setChatTtl(QString chatId, int seconds);
QCoro::Task<std::optional<QJsonObject>> peerInfo(QString chatId);
QCoro::Task<QJsonArray> searchPublicChats(QString text);

std::optional<QString> inviteCodeOf(const QString& text);
QCoro::Task<QJsonObject> invitePreview(QString code);
QCoro::Task<QJsonObject> joinByInvite(QString code);
QCoro::Task<QJsonObject> regenerateInvite(QString chatId);
QCoro::Task<> report(std::optional<QString> chatId, QString reason,
                     std::optional<QString> targetId = std::nullopt);

QCoro::Task<QJsonArray> members(QString chatId);
QCoro::Task<QJsonObject> addMembers(QString chatId, QStringList userIds);
QCoro::Task<> kickMember(QString chatId, QString userId);
QCoro::Task<> setMemberRole(QString chatId, QString userId, QString role);
QCoro::Task<> transferOwnership(QString chatId, QString userId);
QCoro::Task<QJsonArray> chatBans(QString chatId);
QCoro::Task<> unbanMember(QString chatId, QString userId);

QCoro::Task<QJsonArray> messages(QString chatId, int limit = 400);
using Send = ApiSend;
QCoro::Task<QJsonObject> sendMessage(QString chatId, QString text, Send options = {});
QCoro::Task<QJsonObject> editMessage(QString chatId, QString messageId, QString text);
QCoro::Task<> deleteMessage(QString chatId, QString messageId);
QCoro::Task<QJsonArray> react(QString chatId, QString messageId, QString emoji);
QCoro::Task<> pinMessage(QString chatId, QString messageId, bool pinned);
QCoro::Task<> clearHistory(QString chatId, bool all);

QCoro::Task<QJsonObject> registerKey(QString deviceId, QString publicKey);
QCoro::Task<QJsonObject> chatKeys(QString chatId);
QCoro::Task<QJsonObject> callPrepare(QString chatId);

// ---- stories, outside content, bots, application checks ----
QCoro::Task<QJsonObject> storiesFeed();
QCoro::Task<QJsonObject> userStories(QString userId);
QCoro::Task<QJsonObject> storyLimits();
using NewStory = ApiNewStory;
QCoro::Task<QJsonObject> createStory(NewStory story);
QCoro::Task<> viewStory(QString storyId, bool stealth);
QCoro::Task<> reactStory(QString storyId, std::optional<QString> emoji);
QCoro::Task<> deleteStory(QString storyId);
QCoro::Task<QJsonObject> pinStory(QString storyId, bool pinned);
QCoro::Task<QJsonArray> storyViewers(QString storyId);
QCoro::Task<QJsonObject> weather(std::optional<double> lat, std::optional<double> lon);

QCoro::Task<QJsonObject> gifs(QString text, int offset);
QCoro::Task<QJsonObject> gifImport(QString url);
QCoro::Task<QJsonArray> musicSearch(QString text);
QCoro::Task<QJsonObject> musicImport(QString url);
QCoro::Task<QJsonObject> translate(QString text, QString to);
QCoro::Task<QJsonArray> builtinBots();

QCoro::Task<QJsonArray> myBots();
QCoro::Task<QJsonObject> createBot(QString name, QString username);
QCoro::Task<QJsonObject> editBot(QString botId, QJsonObject fields);
QCoro::Task<> deleteBot(QString botId);
QCoro::Task<QJsonObject> regenerateBotToken(QString botId);

// The plain checks below (no token, no refresh) give up after this long.
inline int checkTimeoutMs = 6000;
QCoro::Task<bool> ping();
inline constexpr int kClientBuild = 11;
// GET /app_version: the windows entry (its url_direct taken from url when given) when its build is above
// kClientBuild. checkUpdate answers nothing on any failure; checkUpdateOrThrow passes a connection
// failure, a time-out, an error status or a reply that is not JSON on to the caller.
QCoro::Task<std::optional<QJsonObject>> checkUpdate();
QCoro::Task<std::optional<QJsonObject>> checkUpdateOrThrow();

// ---- shop, coins, gifts, premium ----
QCoro::Task<QJsonObject> shopHome();
using ShopQuery = ApiShopQuery;
QCoro::Task<QJsonObject> shopItems(ShopQuery query = {});
QCoro::Task<QJsonObject> shopItem(QString itemId);
QCoro::Task<QJsonObject> shopInventory();
QCoro::Task<QJsonObject> shopBuy(QString itemId, std::optional<QString> toUserId = std::nullopt);
QCoro::Task<QJsonObject> shopEquip(QString itemId);
QCoro::Task<QJsonObject> shopUnequip(QString kind);

QCoro::Task<QJsonObject> wallet();
QCoro::Task<QJsonArray> coinHistory();
QCoro::Task<QJsonObject> shop();
QCoro::Task<QJsonObject> buyCoins(QString packageId);
QCoro::Task<QJsonObject> paymentStatus(QString paymentId);
QCoro::Task<QJsonObject> claimDaily();
QCoro::Task<QJsonObject> buyPremiumWithCoins(QString planId, std::optional<QString> toUserId = std::nullopt);

QCoro::Task<QJsonObject> premiumStatus();
QCoro::Task<QJsonObject> redeemPromo(QString code);

QCoro::Task<QJsonObject> giftCatalog();
QCoro::Task<QJsonObject> sendGift(QString toUserId, QString giftId, bool anonymous, QString text);
QCoro::Task<QJsonObject> convertGift(QString giftId);
QCoro::Task<QJsonObject> hideGift(QString giftId, bool hidden);
QCoro::Task<QJsonObject> pinGift(QString giftId, bool pinned);
QCoro::Task<QJsonObject> upgradeGift(QString giftId);
QCoro::Task<QJsonObject> giftUpgradeInfo();

// ---- administration ----
QCoro::Task<QJsonObject> adminStats();
QCoro::Task<QJsonObject> adminMailCheck();
QCoro::Task<qint64> adminBroadcast(QString text, QString target, QStringList userIds = {});
QCoro::Task<QJsonArray> adminUsers(QString text);
QCoro::Task<QJsonObject> adminUserDetail(QString userId);
QCoro::Task<QJsonObject> adminSetPremium(QString userId, int days);
QCoro::Task<QJsonObject> adminGiveCoins(QString userId, qint64 amount);
QCoro::Task<QJsonArray> adminUserCoins(QString userId);
QCoro::Task<> adminSetBan(QString userId, bool ban);
QCoro::Task<> adminDeleteUser(QString userId);
QCoro::Task<> adminMessageUser(QString userId, QString text);
QCoro::Task<QJsonObject> adminVerify(QString userId, bool value);
QCoro::Task<QJsonObject> adminGift(QString userId, QString giftId, QString text);
QCoro::Task<qint64> adminLogoutUser(QString userId);
QCoro::Task<QJsonArray> adminPremiumUsers();

QCoro::Task<QJsonArray> adminChats(QString text);
QCoro::Task<> adminDeleteChat(QString chatId);
QCoro::Task<QJsonObject> adminVerifyChat(QString chatId, bool value);
QCoro::Task<QJsonArray> adminSupport();
QCoro::Task<QJsonArray> adminSupportMessages(QString chatId);
QCoro::Task<> adminSupportReply(QString chatId, QString text);
QCoro::Task<QJsonArray> adminReports();
QCoro::Task<QJsonArray> adminPromos();
QCoro::Task<QJsonObject> adminCreatePromo(int days, int uses, std::optional<QString> code, qint64 coins);
QCoro::Task<> adminDeletePromo(QString code);
QCoro::Task<QJsonObject> adminEconomy();
QCoro::Task<QJsonArray> adminStories();
QCoro::Task<> adminDeleteStory(QString storyId);

QCoro::Task<QJsonArray> adminGifts();
QCoro::Task<QJsonObject> adminSaveGift(QJsonObject gift, std::optional<QString> giftId = std::nullopt);
QCoro::Task<QJsonObject> adminDeleteGift(QString giftId);
using GiftImage = ApiGiftImage;
QCoro::Task<QJsonObject> adminGiftImage(GiftImage image);
QCoro::Task<QJsonObject> adminRelease();
using Release = ApiRelease;
QCoro::Task<QJsonObject> adminPublishRelease(Release release);

QCoro::Task<QJsonArray> adminShopItems();
QCoro::Task<QJsonObject> adminSaveShopItem(QJsonObject item, std::optional<QString> itemId = std::nullopt);
QCoro::Task<QJsonObject> adminDeleteShopItem(QString itemId);
QCoro::Task<QJsonArray> adminShopCollections();
QCoro::Task<QJsonObject> adminSaveCollection(QJsonObject collection,
                                             std::optional<QString> collectionId = std::nullopt);
QCoro::Task<QJsonObject> adminDeleteCollection(QString collectionId);
QCoro::Task<QJsonObject> adminShopMedia(FileUpload file);
QCoro::Task<QJsonObject> adminShopImport(FileUpload file);

// Internals of the request core, shared by the api sources.
namespace detail {
QJsonValue decoded(const Response& response);
QUrl address(const QString& path, const std::optional<Query>& query);
QCoro::Task<Response> exchange(QString verb, QUrl url, std::optional<QByteArray> body, bool auth,
                               int timeoutMs);
QCoro::Task<RefreshRound> refreshRound();
QCoro::Task<bool> refresh(QString usedRefreshToken);
void sessionEnded(const std::optional<QString>& sentWith, quint64 round);
struct MultipartField {
    QString name, value;
};
QCoro::Task<QJsonObject> upload(QString endpoint, QList<MultipartField> fields, std::optional<QString> path,
                                std::optional<QString> filename, bool refreshOn401, ProgressFn onProgress,
                                UploadCancelHandle cancel = {});
} // namespace detail

} // namespace Api

// A server time text as local time: a time with "T" and no zone counts as UTC; nothing for an empty or
// unparsable text.
std::optional<QDateTime> parseServerTime(const QString& text);
std::optional<QDateTime> parseServerTime(const QJsonValue& value);
