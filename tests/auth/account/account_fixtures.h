// Shared pieces of the account page tests: a fresh installation against the in-process server, a
// window with the root view, and the ways a person reaches and presses things in it.
#pragma once

#include "app/quorvane_app.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/cache.h"
#include "core/io/secret_store.h"
#include "core/realtime.h"
#include "shell/home_shell.h"
#include "test_server.h"
#include "test_support.h"
#include "ui/app_window.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/ui.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace accounttest {

using testsupport::await;

// Empty stores, a new state and a new demo server; pages change without movement.
inline std::unique_ptr<TestServer> freshInstall() {
    auto server = testsupport::freshInstall();
    AppState::instance().setChatSettings({.animations = false});
    AppState::instance().setOnboardingDone(); // accounts that signed in before: no introduction
    return server;
}

// Signs in each login in turn: the last one is current, the others stay saved.
inline void signInAll(const QStringList& logins) {
    for (const QString& login : logins)
        testsupport::signIn(login);
}

// A window with the root view: the home shell at the bottom of the root stack, like after sign-in.
struct Window {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QuorvaneApp* app = nullptr;

    explicit Window(QSize size = {440, 820}) {
        initDesktopWindow(window.get());
        window->resize(size);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        app = new QuorvaneApp(new HomeShell());
        layout->addWidget(app);
        AppState::instance().setOnSessionEndedUi(&handleSessionEndedUi);
        window->show();
        window->activateWindow();
        QVERIFY(testsupport::waitActive(window.get()));
    }

    Navigator* nav() const { return app->navigator(); }
    OverlayHost* overlays() const { return app->overlays(); }

    template <typename T> T* push(T* page) {
        nav()->push(page);
        nav()->finishTransition();
        QApplication::processEvents();
        return page;
    }

    OverlayEntry* top() const { return overlays()->topmost(); }
    template <typename T> T* topContent() const {
        return top() ? qobject_cast<T*>(top()->content()) : nullptr;
    }
    DialogCard* dialog() const { return topContent<DialogCard>(); }

    // The text of the message bar shown now, or empty.
    QString toastText() const {
        OverlayEntry* bar = overlays()->messageBar();
        auto* content = bar ? qobject_cast<ToastContent*>(bar->content()) : nullptr;
        return content ? content->text() : QString();
    }
    bool toastIsError() const {
        OverlayEntry* bar = overlays()->messageBar();
        auto* content = bar ? qobject_cast<ToastContent*>(bar->content()) : nullptr;
        return content && content->icon() == kToastErrorIcon;
    }

    QString topName() const { return nav()->top() ? nav()->top()->objectName() : QString(); }
    void settle() const {
        nav()->finishTransition();
        QApplication::processEvents();
    }
};

// Scrolls the widget into view when it sits in a scroll area, then clicks its middle.
inline void tap(QWidget* widget) {
    testsupport::tapInView(widget);
}

template <typename T = QWidget> T* find(QWidget* root, const QString& name) {
    return root->findChild<T*>(name);
}

inline DialogAction* actionOf(DialogCard* card, const QString& label) {
    if (!card) return nullptr;
    for (DialogAction* a : card->actions())
        if (a->label() == label) return a;
    return nullptr;
}

// Types text one character at a time, Cyrillic included.
inline void typeText(QWidget* target, const QString& text) {
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Through the state, as the settings do: the root view rebuilds its theme and palette.
inline void useTheme(Brightness brightness) {
    AppState::instance().setThemeMode(brightness == Brightness::Dark ? ThemeMode::Dark : ThemeMode::Light);
    QApplication::processEvents();
}

// Review pictures in both themes.
inline void saveBoth(QWidget* widget, const QString& name) {
    for (Brightness b : {Brightness::Light, Brightness::Dark}) {
        useTheme(b);
        testsupport::stillFrame(widget);
        testsupport::saveScreen(
            widget, name + (b == Brightness::Dark ? QStringLiteral("_dark") : QStringLiteral("_light")));
    }
}

} // namespace accounttest
