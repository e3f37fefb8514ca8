// The item sheet and the recipient picker against the demo server: a plain first page of the window's
// navigator to open them from, the shop's hand-moved clock, the messages shown and what the server got.
#pragma once

#include "../shell/shell_fixtures.h"
#include "overlay_probe.h"
#include "shop/item_sheet.h"
#include "shop/recipient_picker.h"
#include "shop/shop_models.h"
#include "shop/shop_timer.h"
#include "shop_demo.h"
#include "test_server.h"
#include "test_support.h"
#include "wallet_fixture.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTest>
#include <memory>

namespace sheettest {

using wallettest::reply;
using wallettest::tap;
using wallettest::ToastLog;

inline AppSheet* sheetAround(QWidget* content) {
    for (QWidget* w = content; w; w = w->parentWidget())
        if (auto* sheet = qobject_cast<AppSheet*>(w)) return sheet;
    return nullptr;
}

struct SheetSession {
    std::unique_ptr<TestServer> server;
    std::unique_ptr<ShopTimer::ManualClock> clock;
    ShellWindow w;
    QPointer<QWidget> page;

    bool begin(const QString& login = QStringLiteral("alice"), QSize size = QSize(420, 820)) {
        server = testsupport::freshInstall();
        addSheetItems(server->data());
        testsupport::signIn(login);
        appState().setChatSettings({.animations = false});
        clock = std::make_unique<ShopTimer::ManualClock>();
        page = new QWidget;
        return w.open(page, size) != nullptr;
    }
    void end() {
        w.window.reset();
        clock.reset();
        server.reset();
    }

    template <typename W = QWidget> W* overlay(const QString& name) const {
        return qobject_cast<W*>(overlayNamed(w.window.get(), name));
    }
    ItemSheet* sheet() const { return overlay<ItemSheet>(QStringLiteral("itemSheet")); }
    RecipientSheet* picker() const { return overlay<RecipientSheet>(QStringLiteral("recipientSheet")); }

    // Opens the item's sheet (the demo's copy of it) and waits for the server's copy.
    ItemSheet* open(const QString& id) { return openMap(QJsonObject{{"id", id}}); }
    ItemSheet* openMap(const QJsonObject& item) {
        showShopItem(page, item);
        if (!testsupport::waitUntil([this] { return sheet() != nullptr; })) return nullptr;
        ItemSheet* s = sheet();
        if (!testsupport::waitUntil([s] { return s->model()->inFlight() == 0; }, 3000)) return nullptr;
        testsupport::settle();
        return s;
    }
    // The item map as the server answers it, always, for the sheet's own load.
    void serve(const QJsonObject& item) {
        QJsonObject answer = item;
        answer["similar"] = QJsonArray{};
        server->addFault(reply("GET", "^/shop/items/" + item.value("id").toString() + "$", answer));
    }

    int sent(const QString& method, const QString& path) const {
        return int(server->requestsTo(method, path).size());
    }
    // The paths of the shop's POST requests, in the order they came.
    QStringList posts() const {
        QStringList paths;
        for (const TestServer::Request& request : server->requests())
            if (request.method == QLatin1String("POST") && request.path.startsWith(QLatin1String("/shop/")))
                paths.append(request.path);
        return paths;
    }
    QJsonObject lastBody(const QString& method, const QString& path) const {
        const auto requests = server->requestsTo(method, path);
        return requests.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(requests.last().body).object();
    }
    // The question on top: its title and body, or nothing.
    DialogCard* question() const {
        OverlayHost* host = OverlayHost::of(w.window.get());
        OverlayEntry* top = host ? host->topmost() : nullptr;
        return top ? top->findChild<DialogCard*>() : nullptr;
    }
    bool answer(const QString& label) {
        if (!testsupport::waitUntil([&] { return dialogAction(w.window.get(), label) != nullptr; }))
            return false;
        dialogAction(w.window.get(), label)->trigger();
        return true;
    }
    QString topPage() const {
        QWidget* top = w.nav()->top();
        return top ? QString::fromLatin1(top->metaObject()->className()) : QString();
    }
    void saveAll(const QString& name) {
        for (const bool light : {true, false}) {
            w.setLight(light);
            for (const int width : {360, 760}) {
                w.resize(width, 820);
                testsupport::stillFrame(w.window.get());
                w.save(QStringLiteral("%1_%2_%3").arg(name, light ? "light" : "dark").arg(width));
            }
        }
        w.setLight(false);
        w.resize(420, 820);
    }
};

} // namespace sheettest
