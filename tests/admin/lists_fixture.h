// A console list tab against the demo server: the administrator signed in, the tab alone on the first
// page of a window, and what a person reads of its overlays.
#pragma once

#include "../shell/shell_fixtures.h"
#include "../shop/wallet_fixture.h"
#include "admin/admin_list_tab.h"
#include "overlay_probe.h"
#include "test_server.h"
#include "test_support.h"
#include "ui/dialogs.h"
#include "ui/lazy_list.h"
#include "ui/overlay_host.h"
#include "ui/states.h"

#include <QJsonDocument>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace liststest {

using wallettest::refusal;
using wallettest::tap;

// A row widget showing in the list by its name; the list keeps rows that left it hidden for reuse.
template <typename W> W* shownChild(QWidget* root, const QString& name) {
    for (W* found : root->findChildren<W*>(name))
        if (found->isVisibleTo(root)) return found;
    return nullptr;
}

// The text of the message bar showing now, or empty.
inline QString toastShown(QWidget* anywhere) {
    OverlayHost* host = OverlayHost::of(anywhere);
    OverlayEntry* bar = host ? host->messageBar() : nullptr;
    auto* content = bar && !bar->isClosed() ? qobject_cast<ToastContent*>(bar->content()) : nullptr;
    return content ? content->text() : QString();
}

// The widget is in sight and the message bar showing now stands clear of it.
inline bool toastLeavesClear(QWidget* widget) {
    OverlayHost* host = OverlayHost::of(widget);
    OverlayEntry* bar = host ? host->messageBar() : nullptr;
    if (widget->visibleRegion().isEmpty()) return false;
    if (!bar || bar->isClosed()) return true;
    QWidget* window = widget->window();
    const QRect shown(host->mapFrom(window, widget->mapTo(window, QPoint(0, 0))), widget->size());
    return !bar->geometry().intersects(shown);
}

// The dialog on top, or null.
inline DialogCard* topDialog(QWidget* anywhere) {
    OverlayHost* host = OverlayHost::of(anywhere);
    OverlayEntry* top = host ? host->topmost() : nullptr;
    return top && !top->isClosed() ? top->findChild<DialogCard*>() : nullptr;
}

inline TestServer::Fault answer(const QString& method, const QString& pattern, const QJsonValue& body,
                                int status, int delayMs = 0, int times = 1) {
    TestServer::Fault fault;
    fault.method = method;
    fault.path = QRegularExpression(pattern);
    fault.status = status;
    fault.body = body.isArray() ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                                : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    fault.delayMs = delayMs;
    fault.times = times;
    return fault;
}

// The title of the empty view showing in the tab, or empty.
inline QString emptyTitle(QWidget* tab) {
    auto* state = tab->findChild<EmptyState*>(QStringLiteral("adminEmpty"));
    return state && state->isVisible() ? state->title() : QString();
}

struct ListsSession {
    std::unique_ptr<TestServer> server;
    ShellWindow w;

    void begin() {
        server = testsupport::freshInstall();
        testsupport::signIn(QStringLiteral("admin"));
        appState().setChatSettings({.animations = false});
    }

    // The tab on the window's first page, once its first load has ended.
    template <typename Tab> Tab* open(QSize size = QSize(440, 820)) {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        auto* tab = new Tab;
        column->addWidget(tab);
        if (!w.open(page, size)) return nullptr;
        if (!testsupport::waitUntil([tab] { return tab->loadsFinished() >= 1; }, 5000)) return nullptr;
        QCoreApplication::processEvents();
        return tab;
    }

    int requests(const QString& method, const QString& path) const {
        return int(server->requestsTo(method, path).size());
    }

    // The window in light and dark, narrow and wide.
    void pictures(const QString& name) {
        for (bool light : {true, false}) {
            w.setLight(light);
            for (int width : {380, 960}) {
                w.resize(width, 760);
                testsupport::stillFrame(w.window.get());
                w.save(name + (light ? "_light_" : "_dark_") + QString::number(width));
            }
        }
        w.setLight(false);
        w.resize(440, 820);
    }

    void end() {
        w.window.reset();
        server.reset();
    }
};

} // namespace liststest
