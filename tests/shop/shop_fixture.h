// The shop's models against the demo server: Alice signed in, a hand-moved clock for the shop's timers
// and what the server was asked.
#pragma once

#include "shop/shop_models.h"
#include "shop/shop_timer.h"
#include "shop_demo.h"
#include "test_server.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QTest>
#include <QUrlQuery>
#include <memory>

namespace shoptest {

struct ShopSession {
    std::unique_ptr<TestServer> server;
    std::unique_ptr<ShopTimer::ManualClock> clock;

    void begin() {
        server = testsupport::freshInstall();
        testsupport::signIn(QStringLiteral("alice"));
        clock = std::make_unique<ShopTimer::ManualClock>();
    }
    void end() {
        clock.reset();
        server.reset();
    }

    // The queries of GET /shop/items in the order they came, as "kind=frame&sort=popular&...".
    QStringList itemQueries() const {
        QStringList queries;
        for (const TestServer::Request& request : server->requestsTo("GET", "/shop/items"))
            queries.append(request.query.toString(QUrl::FullyDecoded));
        return queries;
    }
    int requests(const QString& path) const { return int(server->requestsTo("GET", path).size()); }
};

// Every request to GET /shop/items with this query item is answered `ms` late, `times` times.
inline TestServer::Fault lateItems(int ms, const QString& key = {}, const QString& value = {},
                                   int times = 1) {
    TestServer::Fault fault;
    fault.method = "GET";
    fault.path = QRegularExpression("^/shop/items$");
    fault.delayMs = ms;
    fault.times = times;
    if (!key.isEmpty()) fault.queryItem = qMakePair(key, value);
    return fault;
}

inline TestServer::Fault answer(const QString& pattern, int status, const QJsonObject& body, int times = 1) {
    TestServer::Fault fault;
    fault.method = "GET";
    fault.path = QRegularExpression(pattern);
    fault.status = status;
    fault.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    fault.times = times;
    return fault;
}

inline QStringList idsOf(const QList<QJsonObject>& items) {
    QStringList ids;
    for (const QJsonObject& item : items)
        ids.append(item.value("id").toString());
    return ids;
}

inline QStringList kindsOf(const QList<QJsonObject>& items) {
    QStringList kinds;
    for (const QJsonObject& item : items)
        kinds.append(item.value("kind").toString());
    kinds.removeDuplicates();
    return kinds;
}

} // namespace shoptest
