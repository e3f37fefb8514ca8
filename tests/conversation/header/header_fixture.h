// The conversation header, its menu and the message actions against the demo server: a conversation
// pushed over a root page (so that it can close with a result), sheets and dialogs driven by taps.
#pragma once

#include "../composer/composer_fixture.h"
#include "conversation/chat_header.h"
#include "conversation/chat_menu.h"
#include "conversation/message_actions.h"
#include "conversation/pinned_banner.h"
#include "conversation/selection_bar.h"
#include "overlay_probe.h"
#include "test_support.h"
#include "ui/badges.h"
#include "ui/navigator.h"

#include <QJsonDocument>
#include <QTimer>

namespace headertest {

using namespace composertest;

// A conversation pushed on the window's navigator, and what it closed with once it closed. The result
// is shared with the navigator's callback, which may run after the test that opened it.
struct Pushed {
    struct Closing {
        bool closed = false;
        QVariant result;
    };
    ChatScreen* screen = nullptr;
    std::shared_ptr<Closing> closing = std::make_shared<Closing>();
    bool closed() const { return closing->closed; }
    QVariant result() const { return closing->result; }
};

inline bool openPushed(ScreenSession& ss, Pushed& out, const QJsonObject& chat,
                       QSize size = QSize(520, 820)) {
    if (!ss.w.open(new QWidget, size)) return false;
    auto* screen = new ChatScreen(chat, chat.value("title").toString());
    screen->controller()->setPeriods(enginetest::quietPeriods());
    std::shared_ptr<Pushed::Closing> closing = out.closing;
    ss.w.nav()->push(screen, [closing](const QVariant& result) {
        closing->closed = true;
        closing->result = result;
    });
    // The history and the chat record from the server (the menu and the header read it).
    const auto ready = [screen] {
        return screen->isVisible() && !screen->controller()->loading() &&
               screen->controller()->chat().contains(QLatin1String("my_role"));
    };
    if (!testsupport::waitUntil(ready, 5000)) return false;
    // The push has ended and the first jumps to the end have run.
    if (!testsupport::transitionsDone(screen) || !jumpsDone()) return false;
    out.screen = screen;
    return true;
}

// Waits for the overlay child with that name and taps it.
inline bool tapNamed(QWidget* anywhere, const QString& name) {
    QWidget* target = nullptr;
    if (!testsupport::waitUntil([&] { return (target = overlayNamed(anywhere, name)) != nullptr; }, 3000))
        return false;
    if (!testsupport::transitionsDone(target)) return false; // the sheet's entrance
    tap(target);
    return true;
}

// The titles of the sheet items of the topmost open sheet, top to bottom.
inline QStringList sheetTitles(QWidget* anywhere) {
    QStringList out;
    OverlayEntry* top = OverlayHost::of(anywhere)->topmost();
    if (!top) return out;
    QList<SheetItem*> items = top->findChildren<SheetItem*>();
    std::sort(items.begin(), items.end(), [](SheetItem* a, SheetItem* b) {
        return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y();
    });
    for (SheetItem* item : items)
        out << item->title();
    return out;
}

inline bool waitSheet(QWidget* anywhere, const QString& name) {
    return testsupport::waitUntil([&] { return overlayNamed(anywhere, name) != nullptr; }, 3000);
}

inline bool dialogOpen(QWidget* anywhere) {
    OverlayEntry* top = OverlayHost::of(anywhere)->topmost();
    return top && !top->isClosed() && top->kind() == OverlayEntry::Kind::Dialog;
}

// A refusal of every request of this method to paths matching the pattern, with a server text.
inline TestServer::Fault refusal(const QString& method, const QString& pattern, const QString& detail,
                                 int status = 500) {
    TestServer::Fault fault;
    fault.method = method;
    fault.path = QRegularExpression(pattern);
    fault.status = status;
    fault.body = QJsonDocument(QJsonObject{{"detail", detail}}).toJson(QJsonDocument::Compact);
    return fault;
}

// The timer that takes the message bar away (the overlay host's one timer), or null.
inline QTimer* messageBarTimer(QWidget* anywhere) {
    OverlayHost* host = OverlayHost::of(anywhere);
    const QList<QTimer*> timers =
        host ? host->findChildren<QTimer*>(Qt::FindDirectChildrenOnly) : QList<QTimer*>{};
    return timers.size() == 1 ? timers.first() : nullptr;
}

inline QString subtitleOf(ChatScreen* screen) {
    return screen->header()->subtitleLabel()->text();
}

// The messages' ids in the controller's list.
inline QStringList idsOf(ChatScreen* screen) {
    return enginetest::idsOf(*screen->controller());
}

} // namespace headertest
