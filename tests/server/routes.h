// The REST routes of the test server, one installer per endpoint family, and the helpers they share.
#pragma once

#include "test_server.h"

#include <QDateTime>
#include <functional>

// Installs every family below; the TestServer constructor calls it.
void installApiRoutes(TestServer& server);

void installAuthRoutes(TestServer& server);    // sign-in, registration, refresh, sessions
void installAccountRoutes(TestServer& server); // the own account and other people
void installChatRoutes(TestServer& server);    // chats, members, invites, reports, keys, calls
void installMessageRoutes(TestServer& server); // messages of a chat
void installStoryRoutes(TestServer& server);   // stories, outside content, bots, the version check
void installShopRoutes(TestServer& server);    // shop, coins, premium, gifts
void installAdminRoutes(TestServer& server);   // the administration console
void installMediaRoutes(TestServer& server);   // uploads and the stored files under /media/
void installRealtimeRoutes(TestServer& server);

namespace routes {

using Request = TestServer::Request;
using Reply = TestServer::Reply;

// A handler that only runs for a signed-in user; others get 401 with the server's detail.
using UserHandler = std::function<Reply(const Request&, const QStringList& captures, const QString& userId)>;
TestServer::Handler signedIn(TestServer& server, UserHandler handler);
// As signedIn, and 403 for an account without the administrator flag.
TestServer::Handler adminOnly(TestServer& server, UserHandler handler);

// The JSON body as a map (empty when absent or not a map) and a decoded query value.
QJsonObject body(const Request& request);
QString query(const Request& request, const QString& key);

// Premium for that many more days: counted from the end of a running subscription, else from now.
void grantPremium(QJsonObject& user, int days);

QString isoNow();
QString isoIn(qint64 seconds);
QString isoAgo(qint64 seconds);
QString maskEmail(const QString& email);
// A user name, handle or bot login: 3 to 32 Latin letters, digits and underscores.
bool validHandle(const QString& text);

// A user as others see it, with what the viewer's relation adds (blocked, shared direct chat, stories).
QJsonObject publicUser(const DemoData& data, const QString& userId, const QString& viewerId = {});
// The own account as GET /me answers it.
QJsonObject ownUser(const DemoData& data, const QString& userId);
// The short form inside lists of people and story groups.
QJsonObject userBrief(const DemoData& data, const QString& userId);

bool isMember(const QJsonObject& chat, const QString& userId);
QString roleOf(const QJsonObject& chat, const QString& userId);
// A chat with a handle: found by search, readable and joinable by anyone.
bool isPublic(const QJsonObject& chat);
// Anyone in a direct chat, the owner and the administrators elsewhere.
bool mayModerate(const QJsonObject& chat, const QString& userId);
// The other member of a direct chat (empty when there is none).
QString peerOf(const QJsonObject& chat, const QString& userId);
// The refusal for a chat the user may not read (404 unknown; 403 neither a member nor public), else none.
std::optional<Reply> refuseChat(const DemoData& data, const QString& chatId, const QString& userId);
// The record with this id in a list of records (shop items, gift types, collections), or nothing.
template <typename List> std::optional<QJsonObject> findById(const List& list, const QString& id) {
    for (const auto& record : list) {
        if (record.value("id").toString() == id) return record;
    }
    return std::nullopt;
}
// A list of ids under the record's key: an id is added once and removed wherever it stands.
void addId(QJsonObject& record, const char* key, const QString& id);
void removeId(QJsonObject& record, const char* key, const QString& id);
// A chat as the viewer's chat list and chat screen read it.
QJsonObject chatView(const TestServer& server, const QString& chatId, const QString& viewerId);
// A stored message as the viewer reads it (reactions with "mine").
QJsonObject messageView(const DemoData& data, const QJsonObject& message, const QString& viewerId);
// The direct chat of two people, or an empty text.
QString directChatOf(const DemoData& data, const QString& a, const QString& b);
// Stores a new message in the chat, updates unread counters and pushes it to the other members.
QJsonObject postMessage(TestServer& server, const QString& chatId, const QString& senderId,
                        QJsonObject fields);
// Sends the frame to every member of the chat (except one user, when given).
void pushToMembers(TestServer& server, const QString& chatId, const QJsonObject& frame,
                   const QString& except = {});

// A story as the viewer reads it.
QJsonObject storyView(const QJsonObject& story, const QString& viewerId);
// A shop item with the viewer's prices and ownership.
QJsonObject shopItemView(const DemoData& data, const QJsonObject& item, const QString& viewerId);
// An owned gift with its type and sender as the viewer may see them.
QJsonObject ownedGiftView(const DemoData& data, const QJsonObject& gift, const QString& viewerId);
QJsonObject giftTypeView(const DemoData& data, const QJsonObject& type);

// One part of a multipart/form-data body.
struct FormPart {
    QString name;
    QString filename;
    QByteArray data;
};
QList<FormPart> formParts(const Request& request);
// Keeps an uploaded file under /media/ and answers its server-relative address.
QString storeMedia(DemoData& data, const QString& fileName, const QByteArray& bytes);

} // namespace routes
