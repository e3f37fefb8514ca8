// What the server does with the frames clients send on /ws (pings are answered by the server itself).
#include "call_relay.h"
#include "routes.h"

using namespace routes;

void installRealtimeRoutes(TestServer& server) {
    installCallRelay(server);
    QObject::connect(&server, &TestServer::webSocketFrame, &server,
                     [&server](QWebSocket*, const QString& userId, const QJsonObject& frame) {
                         if (frame.value("type").toString() != QLatin1String("typing")) return;
                         const DemoData& data = server.data();
                         const QString chatId = frame.value("chat_id").toString();
                         if (!data.chats.contains(chatId) || !isMember(data.chats.value(chatId), userId))
                             return;
                         const QJsonValue state = frame.value("state");
                         // A typing notice reaches the chat's other members, with who is typing.
                         pushToMembers(
                             server, chatId,
                             QJsonObject{{"type", "typing"},
                                         {"chat_id", chatId},
                                         {"user_id", userId},
                                         {"name", data.users.value(userId).value("display_name")},
                                         {"state", state.isString() ? state : QJsonValue("typing")}},
                             userId);
                     });
}
