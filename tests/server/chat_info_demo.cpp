/*
 * Fills a DemoData with the people and chats of the information page, and separately arms a
 * running TestServer with refusals. addChatInfoDemo expects the base users u1 to u6 to be there,
 * since its chats refer to them by id. addCrowd extends the group's member list, so it has to come
 * after addChatInfoDemo. The fail functions differ only in the method and path pattern they pass
 * to addFault.
 */
#include "chat_info_demo.h"
#include "routes.h"

#include "test_server.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace chatinfodemo {

namespace {

// Starts from DemoData::makeUser and overrides presence. Without seenAgo the person was last seen
// an hour ago.
void addPerson(DemoData& d, const QString& id, const QString& username, const QString& name, bool online,
               qint64 seenAgo = 3600) {
    QJsonObject user = DemoData::makeUser(id, username, name, username + QStringLiteral("@example.com"));
    user["online"] = online;
    user["last_seen"] = isoAgo(seenAgo);
    user["is_bot"] = false;
    d.users.insert(id, user);
}

QJsonObject chat(const QString& id, const QString& type, const QString& title, const QStringList& members,
                 const QString& owner) {
    return DemoData::makeChat(id, type, title, members, 86400 * 20, owner);
}

void addFault(TestServer& server, const QString& method, const QString& pattern, int status,
              const QString& detail) {
    TestServer::Fault fault;
    fault.method = method;
    fault.path = QRegularExpression(pattern);
    fault.status = status;
    // The server's text travels in the "detail" key of a JSON body.
    fault.body = QJsonDocument(QJsonObject{{"detail", detail}}).toJson(QJsonDocument::Compact);
    server.addFault(fault);
}

} // namespace

void addChatInfoDemo(DemoData& d) {
    addPerson(d, "ci_u1", "kira", QStringLiteral("Кира"), true);
    addPerson(d, "ci_u2", "lev", QStringLiteral("Лев"), true);
    addPerson(d, "ci_u3", "mila", QStringLiteral("Мила"), false, 600);
    addPerson(d, "ci_u4", "nikita_travel", QStringLiteral("Никита"), false, 86400 * 3);
    addPerson(d, "ci_u5", "olga", QStringLiteral("Ольга"), false, 7200);
    addPerson(d, kShy, "shy_sasha", QStringLiteral("Саша"), false);
    // Replaces the whole privacy object, so "invites" is its single key.
    d.users[kShy]["privacy"] = QJsonObject{{"invites", "none"}};
    addPerson(d, "ci_b1", "pavel", QStringLiteral("Павел"), false);
    addPerson(d, "ci_b2", "rita", QStringLiteral("Рита"), false);

    QJsonObject group =
        chat(kGroup, "group", QStringLiteral("Клуб путешественников"),
             {"u1", "u2", "ci_u1", "u3", "u4", "u6", "ci_u2", "ci_u3", "ci_u4", "ci_u5"}, "u1");
    group["admin_ids"] = QJsonArray{"u2", "ci_u1"};
    // Banned people have user records but no place in the member list above.
    group["banned_ids"] = QJsonArray{"ci_b1", "ci_b2"};
    group["description"] = QStringLiteral("Делимся маршрутами и собираемся в поездки");
    d.chats.insert(kGroup, group);
    // Each chat also gets an empty history, so its id is present in both maps.
    d.messages.insert(kGroup, QJsonArray{});

    QJsonObject own = chat(kOwnChannel, "channel", QStringLiteral("Заметки Алисы"), {"u1", "u2", "u3"}, "u1");
    own["handle"] = "alice_notes";
    own["description"] = QStringLiteral("Короткие заметки о горах");
    d.chats.insert(kOwnChannel, own);
    d.messages.insert(kOwnChannel, QJsonArray{});

    QJsonObject foreign = chat(kForeignChannel, "channel", QStringLiteral("Новости путешествий"),
                               {"u5", "u2", "u3", "ci_u2"}, "u5");
    foreign["handle"] = "travel_news";
    foreign["is_verified"] = true;
    foreign["description"] = QStringLiteral("Куда поехать на выходных");
    d.chats.insert(kForeignChannel, foreign);
    d.messages.insert(kForeignChannel, QJsonArray{});
}

QString crowdId(int n) {
    return QStringLiteral("crowd_%1").arg(n);
}

void addCrowd(DemoData& d, int people) {
    // The records are made once per process and shared: ten thousand fresh JSON records per test row
    // cost seconds in the sanitizer build.
    static DemoData made;
    // Only the people missing from the shared store are made: after a call for 100, a call for 250
    // starts at n = 100. The last-seen age cycles by minutes: n = 0 gives 60 seconds, n = 499
    // gives 30,000, n = 500 gives 60 again.
    for (int n = int(made.users.size()); n < people; ++n)
        addPerson(made, crowdId(n), QStringLiteral("crowd%1").arg(n), QStringLiteral("Участник %1").arg(n),
                  n % 7 == 0, 60 * (n % 500 + 1));
    QJsonObject& group = d.chats[kGroup];
    QJsonArray ids = group.value("member_ids").toArray();
    // Ids start from crowd_0 on each call, so a second call on the same data would list those
    // members twice.
    for (int n = 0; n < people; ++n) {
        const QString id = crowdId(n);
        d.users.insert(id, made.users.value(id));
        ids.append(id);
    }
    // toArray() returned a copy, so without this line the group wouldn't grow.
    group["member_ids"] = ids;
}

// The anchors matter, as a regular expression matches anywhere in the text: /chats/ci_group fits,
// /chats/ci_group/members/u2 doesn't.
void failChatEdits(TestServer& server, int status, const QString& detail) {
    addFault(server, "PATCH", "^/chats/[^/]+$", status, detail);
}

void failKicks(TestServer& server, int status, const QString& detail) {
    addFault(server, "DELETE", "^/chats/[^/]+/members/[^/]+$", status, detail);
}

// The path is the same as for edits; only the method tells them apart.
void failChatDeletes(TestServer& server, int status, const QString& detail) {
    addFault(server, "DELETE", "^/chats/[^/]+$", status, detail);
}

void failBans(TestServer& server, int status, const QString& detail) {
    addFault(server, "GET", "^/chats/[^/]+/bans$", status, detail);
}

} // namespace chatinfodemo
