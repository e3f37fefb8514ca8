// The console's account flows and pages against the demo server: the administrator signed in, a plain
// first page of the window's navigator to call them from, and the prompts answered as a person would.
#pragma once

#include "../shop/wallet_fixture.h"
#include "gifts/gift_tiles.h"
#include "task_outcome.h"
#include "test_support.h"
#include "ui/page.h"
#include "ui/text_field.h"

#include <QJsonDocument>

namespace accounttest {

using wallettest::delay;
using wallettest::refusal;
using wallettest::reply;
using wallettest::tap;
using wallettest::ToastLog;

// The field of the topmost prompt, or null.
inline AppTextField* promptField(QWidget* anywhere) {
    OverlayHost* host = OverlayHost::of(anywhere);
    OverlayEntry* top = host ? host->topmost() : nullptr;
    return top ? top->findChild<AppTextField*>() : nullptr;
}

// Waits for the prompt, types the answer and presses the action; false when no prompt came.
inline bool answerPrompt(QWidget* anywhere, const QString& text,
                         const QString& action = QStringLiteral("Готово")) {
    if (!testsupport::waitUntil([anywhere] { return promptField(anywhere) != nullptr; }, 5000)) return false;
    promptField(anywhere)->setText(text);
    DialogAction* button = dialogAction(anywhere, action);
    if (!button) return false;
    button->trigger();
    return true;
}

// The row with that object name in the open sheet, once it is there.
template <typename W = QWidget> W* sheetRow(QWidget* anywhere, const QString& sheet, const QString& row) {
    QWidget* found = nullptr;
    testsupport::waitUntil(
        [&] {
            QWidget* box = overlayNamed(anywhere, sheet);
            found = box ? box->findChild<W*>(row) : nullptr;
            return found != nullptr;
        },
        5000);
    return qobject_cast<W*>(found);
}

inline bool noOverlay(QWidget* anywhere) {
    OverlayHost* host = OverlayHost::of(anywhere);
    if (!host) return true;
    for (OverlayEntry* entry : host->entries())
        if (!entry->isClosed() && entry != host->messageBar()) return false;
    return true;
}

// The titles of the open sheet's rows, top to bottom.
inline QStringList sheetTitles(QWidget* anywhere, const QString& sheet) {
    QStringList titles;
    if (QWidget* box = overlayNamed(anywhere, sheet))
        for (SheetItem* item : box->findChildren<SheetItem*>())
            titles.append(item->title());
    return titles;
}

// A task without a value run in the background: the flag turns true when it has ended.
inline QCoro::Task<> markEnd(QCoro::Task<> task, std::shared_ptr<bool> done) {
    co_await std::move(task);
    *done = true;
}
inline std::shared_ptr<bool> startPlain(QCoro::Task<>&& task) {
    auto done = std::make_shared<bool>(false);
    markEnd(std::move(task), done);
    return done;
}

struct AdminSession {
    std::unique_ptr<TestServer> server;
    ShellWindow w;
    QWidget* page = nullptr;

    // The administrator signed in, a plain page shown to call from.
    bool begin(QSize size = QSize(440, 860)) {
        server = testsupport::freshInstall();
        testsupport::signIn(QStringLiteral("admin"));
        appState().setChatSettings({.animations = false});
        page = new Page;
        page->setObjectName(QStringLiteral("hostPage"));
        return w.open(page, size) != nullptr;
    }

    QList<QJsonObject> bodies(const QString& method, const QString& path) const {
        QList<QJsonObject> out;
        for (const TestServer::Request& request : server->requestsTo(method, path))
            out.append(request.jsonObject());
        return out;
    }

    void end() {
        w.window.reset();
        server.reset();
    }
};

} // namespace accounttest
