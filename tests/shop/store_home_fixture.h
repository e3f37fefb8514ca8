// The shop home against the demo server: a window with the home as its first page, the shop's
// hand-moved clock, replies of GET /shop made to order and the home's sections as named.
#pragma once

#include "../shell/shell_fixtures.h"
#include "shop/shop_timer.h"
#include "shop/store_screen.h"
#include "test_server.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLayout>
#include <QScrollArea>
#include <QTest>
#include <memory>

namespace hometest {

inline void homeTap(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// GET /shop answered with `body` (and `status`), `times` times, `delayMs` late.
inline TestServer::Fault homeReply(const QJsonObject& body, int status = 200, int times = 1,
                                   int delayMs = 0) {
    TestServer::Fault fault;
    fault.method = "GET";
    fault.path = QRegularExpression("^/shop$");
    fault.status = status;
    fault.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    fault.times = times;
    fault.delayMs = delayMs;
    return fault;
}

inline QJsonObject homeItem(const QString& id) {
    return QJsonObject{
        {"id", id}, {"kind", "frame"}, {"title", QString("Рамка " + id)}, {"price", 50}, {"final_price", 50}};
}

inline QJsonArray homeItems(int n, const QString& prefix) {
    QJsonArray list;
    for (int i = 1; i <= n; ++i)
        list.append(homeItem(prefix + QString::number(i)));
    return list;
}

inline QJsonArray homeCollections(int n) {
    QJsonArray list;
    for (int i = 1; i <= n; ++i)
        list.append(QJsonObject{{"id", QStringLiteral("c%1").arg(i)},
                                {"title", QStringLiteral("Коллекция %1").arg(i)},
                                {"colors", QJsonArray{"#1E3A8A", "#60A5FA"}}});
    return list;
}

// The home's sections top to bottom, each by its own name or its first named child's.
inline QStringList homeSections(StoreScreen* screen) {
    QStringList names;
    QLayout* column = screen->scrollArea()->widget()->layout();
    for (int i = 0; i < column->count(); ++i) {
        QWidget* section = column->itemAt(i)->widget();
        if (!section) continue;
        QString name = section->objectName();
        if (name.isEmpty()) {
            for (QWidget* child : section->findChildren<QWidget*>()) {
                if (!child->objectName().isEmpty() && !child->objectName().startsWith("qt_")) {
                    name = child->objectName();
                    break;
                }
            }
        }
        names.append(name);
    }
    return names;
}

struct StoreHomeSession {
    std::unique_ptr<TestServer> server;
    std::unique_ptr<ShopTimer::ManualClock> clock;
    ShellWindow w;

    void begin() {
        server = testsupport::freshInstall();
        testsupport::signIn(QStringLiteral("alice"));
        appState().setChatSettings({.animations = false});
        clock = std::make_unique<ShopTimer::ManualClock>();
    }
    void end() {
        w.window.reset();
        clock.reset();
        server.reset();
    }
    // The home as the first page of the window, once its first load ended.
    StoreScreen* open(QSize size = QSize(430, 900)) {
        auto* screen = new StoreScreen;
        if (!w.open(screen, size)) return nullptr;
        if (!testsupport::waitUntil([screen] { return screen->model()->inFlight() == 0; }, 5000))
            return nullptr;
        testsupport::settle();
        return screen;
    }
    int homeLoads() const { return int(server->requestsTo("GET", "/shop").size()); }
};

} // namespace hometest
