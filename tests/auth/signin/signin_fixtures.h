// Shared pieces of the sign-in tests: a window with the root view over the demo server, and what a
// person sees and does on it.
#pragma once

#include "app/quorvane_app.h"
#include "auth/login_screen.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/cache.h"
#include "core/io/secret_store.h"
#include "core/realtime.h"
#include "test_server.h"
#include "test_support.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/text_field.h"
#include "ui/theme.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace signin {

using testsupport::await;

// A new installation against a fresh demo server, motion off so that pages change at once.
inline std::unique_ptr<TestServer> freshInstall() {
    auto server = testsupport::freshInstall();
    AppState::instance().setChatSettings({.animations = false});
    return server;
}

// The root view of a window showing `first` as its only page.
struct Window {
    std::unique_ptr<QWidget> host; // the top-level window, as start-up gives the root view one
    QuorvaneApp* app;

    explicit Window(QWidget* first, QSize size = {480, 820}) {
        host = std::make_unique<QWidget>();
        app = new QuorvaneApp(first, host.get());
        auto* fill = new QVBoxLayout(host.get());
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(app);
        host->resize(size);
        host->show();
        host->activateWindow();
        (void)testsupport::waitActive(host.get());
        QApplication::processEvents();
    }
    ~Window() {
        // The focus leaves first, so that no focus change reaches the root view while it is destroyed.
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        host.reset();
        QApplication::processEvents();
    }

    Navigator* nav() const { return app->navigator(); }
    QWidget* top() const { return nav()->top(); }
    template <typename T> T* topAs() const { return qobject_cast<T*>(top()); }
    QString topName() const { return top() ? top()->objectName() : QString(); }

    // The text of the message bar on screen ("" when none shows).
    QString toastText() const {
        OverlayEntry* bar = app->overlays()->messageBar();
        if (!bar) return {};
        auto* content = qobject_cast<ToastContent*>(bar->content());
        return content ? content->text() : QString();
    }
    void dismissToast() const {
        if (OverlayEntry* bar = app->overlays()->messageBar()) bar->close({});
        QApplication::processEvents();
    }
    void useTheme(Brightness brightness) {
        AppState::instance().setThemeMode(brightness == Brightness::Dark ? ThemeMode::Dark
                                                                         : ThemeMode::Light);
        QApplication::processEvents();
    }
    void save(const QString& name) {
        testsupport::stillFrame(app);
        testsupport::saveScreen(app, name);
    }
};

inline void typeInto(AppTextField* field, const QString& text) {
    field->lineEdit()->clear();
    QTest::keyClicks(field->lineEdit(), text);
}

inline void tap(QWidget* widget) {
    testsupport::tap(widget);
    QApplication::processEvents();
}

inline void pressEnter(AppTextField* field) {
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
}

// The JSON bodies of the requests the server got for a route.
inline QList<QJsonObject> bodiesOf(const TestServer& server, const QString& path) {
    QList<QJsonObject> out;
    for (const TestServer::Request& r : server.requestsTo(QStringLiteral("POST"), path))
        out << r.jsonObject();
    return out;
}

inline TestServer::Fault delayOn(const QString& path, int ms) {
    TestServer::Fault fault;
    fault.method = QStringLiteral("POST");
    fault.path =
        QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(path) + QStringLiteral("$"));
    fault.delayMs = ms;
    return fault;
}

} // namespace signin
