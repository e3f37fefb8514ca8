// A window with the root view, as the start-up builds it, for the shell's screen tests.
#pragma once

#include "app/quorvane_app.h"
#include "core/api.h"
#include "shell/home_shell.h"
#include "test_support.h"
#include "ui/app_window.h"
#include "ui/navigator.h"
#include "ui_fixtures.h"

#include <QTest>
#include <QVBoxLayout>
#include <memory>

// Nothing listens here: every request fails at once as when the server is down.
inline const QString kDeadServer = QStringLiteral("http://127.0.0.1:1");

class ShellWindow {
public:
    // The root view with `first` (the splash screen when null) as its first page.
    QuorvaneApp* open(QWidget* first, QSize size) {
        window = std::make_unique<QWidget>();
        initDesktopWindow(window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        appState().setOnSessionEndedUi(&handleSessionEndedUi); // as the start-up sets it
        appState().setOnboardingDone(); // a returning account: the shell shows no introduction
        app = new QuorvaneApp(first, window.get());
        layout->addWidget(app);
        window->resize(size);
        window->show();
        window->activateWindow();
        if (!testsupport::waitExposed(window.get())) return nullptr;
        return app;
    }

    Navigator* nav() const { return app->navigator(); }
    HomeShell* shell() const { return qobject_cast<HomeShell*>(nav()->top()); }
    void resize(int width, int height = 760) {
        window->resize(width, height);
        QCoreApplication::processEvents();
    }
    QString save(const QString& name) { return testsupport::saveScreen(window.get(), name); }
    void setLight(bool light) {
        appState().setThemeMode(light ? ThemeMode::Light : ThemeMode::Dark);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    QuorvaneApp* app = nullptr;
};

// A home shell with no server behind it (its chat list finds nothing and sets no counter).
inline HomeShell* openShell(ShellWindow& w, QSize size) {
    Api::setBaseUrl(kDeadServer);
    auto* shell = new HomeShell;
    if (!w.open(shell, size)) return nullptr;
    if (!testsupport::networkQuiet())
        return nullptr; // the pane's reset after attach, the chat list's failed load
    return shell;
}
