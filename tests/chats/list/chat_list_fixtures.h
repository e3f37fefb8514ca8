// A window with the chats tab against the in-process server, and the ways a person reaches things in it.
#pragma once

#include "app/quorvane_app.h"
#include "chats/chat_list_widgets.h"
#include "chats/chat_tile.h"
#include "chats/chats_screen.h"
#include "chats/mute_sheet.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/realtime.h"
#include "test_server.h"
#include "test_support.h"
#include "ui/app_window.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/lazy_list.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/pull_to_refresh.h"
#include "ui/states.h"
#include "ui/theme.h"
#include "ui/tiles.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace listtest {

using testsupport::await;
using testsupport::runOut;

// A fresh installation with Alice signed in; pages and rows change without movement.
inline std::unique_ptr<TestServer> aliceSignedIn(const std::function<void(DemoData&)>& arrange = {}) {
    auto server = testsupport::freshInstall();
    if (arrange) arrange(server->data());
    AppState::instance().setChatSettings({.animations = false});
    AppState::instance().setOnboardingDone();
    testsupport::signIn(QStringLiteral("alice"));
    return server;
}

struct ListWindow {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QuorvaneApp* app = nullptr;
    ChatsScreen* screen = nullptr;

    explicit ListWindow(QSize size = {420, 820})
        : ListWindow(new ChatsScreen, size) {}

    // Around a screen built by the test.
    explicit ListWindow(ChatsScreen* page, QSize size = {420, 820}) {
        initDesktopWindow(window.get());
        window->resize(size);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        screen = page;
        app = new QuorvaneApp(screen);
        layout->addWidget(app);
        window->show();
        window->activateWindow();
        QVERIFY(testsupport::waitExposed(window.get()));
    }

    Navigator* nav() const { return app->navigator(); }
    OverlayHost* overlays() const { return app->overlays(); }

    bool waitLoaded(int ms = 5000) {
        return testsupport::waitUntil([this] { return !screen->isLoading() && !screen->chats().isEmpty(); },
                                      ms);
    }

    // The text of the message bar shown now, empty without one.
    QString toastText() const {
        OverlayEntry* bar = overlays()->messageBar();
        if (!bar) return {};
        if (auto* content = qobject_cast<ToastContent*>(bar->content())) return content->text();
        if (auto* label = qobject_cast<QLabel*>(bar->content())) return label->text();
        const QList<QWidget*> all = bar->findChildren<QWidget*>();
        for (QWidget* w : all) {
            if (auto* t = qobject_cast<ToastContent*>(w)) return t->text();
        }
        return bar->property("text").toString();
    }

    // The title of the open dialog.
    DialogCard* dialog() const {
        OverlayEntry* top = overlays()->topmost();
        return top ? top->findChild<DialogCard*>() : nullptr;
    }

    DialogAction* dialogAction(const QString& label) const {
        DialogCard* card = dialog();
        if (!card) return nullptr;
        for (DialogAction* action : card->actions()) {
            if (action->label() == label) return action;
        }
        return nullptr;
    }

    // A row of the open sheet or popup by its title.
    ListRow* overlayRow(const QString& title) const {
        OverlayEntry* top = overlays()->topmost();
        if (!top) return nullptr;
        for (ListRow* row : top->findChildren<ListRow*>()) {
            if (row->title() == title) return row;
        }
        return nullptr;
    }

    ChatTile* tile(const QString& chatId) const { return screen->tileFor(chatId); }

    void save(const QString& name) {
        QApplication::processEvents();
        testsupport::saveScreen(window.get(), name);
    }
};

inline void click(QWidget* widget, QPoint at = {}) {
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at.isNull() ? widget->rect().center() : at);
}

// A mouse drag across the row by dx pixels.
inline void drag(QWidget* row, int dx) {
    const QPoint start(row->width() / 2, row->height() / 2);
    QTest::mousePress(row, Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 6; ++step)
        QTest::mouseMove(row, start + QPoint(dx * step / 6, 0), 5);
    QTest::mouseRelease(row, Qt::LeftButton, Qt::NoModifier, start + QPoint(dx, 0));
    testsupport::settle();
    QVERIFY(testsupport::transitionsDone(row));
}

// The screen's wait before a reload (of `waitMs`, the scaled delay), when one is running.
inline QTimer* reloadTimer(ChatsScreen* screen, int waitMs = ChatsScreen::kReloadDelayMs) {
    for (QTimer* t : screen->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
        if (t->isSingleShot() && t->interval() == waitMs) return t;
    return nullptr;
}

// No load runs nor waits to start, and every answer has come.
inline bool listQuiet(ChatsScreen* screen, int waitMs = ChatsScreen::kReloadDelayMs) {
    const bool idle = testsupport::waitUntil([&] {
        QTimer* t = reloadTimer(screen, waitMs);
        return !screen->isLoading() && !(t && t->isActive());
    });
    return idle && testsupport::networkQuiet();
}

inline int countRequests(TestServer& server, const QString& method, const QString& path) {
    return int(server.requestsTo(method, path).size());
}

} // namespace listtest
