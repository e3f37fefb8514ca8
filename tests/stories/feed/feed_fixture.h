// A window with the app's navigator and overlays around a page of story views, against the demo server
// with the demo stories, Alice signed in.
#pragma once

#include "app/quorvane_app.h"
#include "core/app_state.h"
#include "stories/stories_store.h"
#include "stories_demo.h"
#include "test_server.h"
#include "test_support.h"
#include "ui/app_window.h"
#include "ui/dialogs.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/page.h"
#include "ui/theme.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace feedtest {

using testsupport::await;

// Serves the given story groups as the feed.
inline void serveFeed(TestServer& server, const QJsonArray& groups) {
    // The lambda keeps its own copy of the array, so the caller's may be gone before a request
    // arrives. The reply has no limits entry.
    server.route("GET", "/stories", [groups](const TestServer::Request&, const QStringList&) {
        return TestServer::Reply::json(QJsonObject{{"groups", groups}});
    });
}

// Nothing is loaded yet when this returns: a test calls refresh() itself, after changing the feed
// route if it needs other groups. The caller must hold the returned server for as long as requests
// are made.
inline std::unique_ptr<TestServer> aliceWithStories(bool animations = false) {
    auto server = testsupport::freshInstall();
    storiesdemo::addStoriesDemo(server->data());
    stories().resetForTests();
    AppState::instance().setChatSettings({.animations = animations});
    AppState::instance().setOnboardingDone();
    testsupport::signIn(QStringLiteral("alice"));
    return server;
}

// page stands before column because column's initializer uses it. Only window is owned here; the
// layout makes app a child of the window, so Qt deletes it together with the window.
struct StoryWindow {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QuorvaneApp* app = nullptr;
    Page* page = new Page;
    QVBoxLayout* column = new QVBoxLayout(page);

    explicit StoryWindow(QSize size = {420, 760}) {
        initDesktopWindow(window.get());
        window->resize(size);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        column->setContentsMargins(0, 0, 0, 0);
        app = new QuorvaneApp(page);
        layout->addWidget(app);
        window->show();
        QVERIFY(testsupport::waitExposed(window.get()));
    }

    Navigator* nav() const { return app->navigator(); }
    OverlayHost* overlays() const { return app->overlays(); }

    // Gives an empty string while there is no message bar, so a test can poll it with QTRY_COMPARE
    // until the toast appears.
    QString toastText() const {
        OverlayEntry* bar = overlays()->messageBar();
        if (!bar) return {};
        for (ToastContent* t : bar->findChildren<ToastContent*>())
            return t->text();
        if (auto* content = qobject_cast<ToastContent*>(bar->content())) return content->text();
        return {};
    }

    void save(const QString& name) {
        // Queued layout and paint events run first, so the picture shows the latest state.
        QApplication::processEvents();
        testsupport::saveScreen(window.get(), name);
    }
};

} // namespace feedtest
