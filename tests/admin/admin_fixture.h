// The console against the demo server: the administrator signed in, the console pushed over a plain first
// page (narrow) or opened from the settings hub into the detail pane (wide), and what the window shows.
#pragma once

#include "../shell/shell_fixtures.h"
#include "../shop/wallet_fixture.h"
#include "admin/admin_screen.h"
#include "admin/admin_users.h"
#include "core/app_state.h"
#include "overlay_probe.h"
#include "test_server.h"
#include "test_support.h"
#include "ui/badges.h"
#include "ui/desktop_pane.h"
#include "ui/lazy_list.h"
#include "ui/pager.h"
#include "ui/states.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/tiles.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <memory>

namespace admintest {

using wallettest::delay;
using wallettest::refusal;
using wallettest::tap;
using wallettest::ToastLog;

struct ConsoleSession {
    std::unique_ptr<TestServer> server;
    ShellWindow w;
    QPointer<AdminScreen> console;

    explicit ConsoleSession(const QString& login = QStringLiteral("admin")) {
        freshAppState(false);
        server = testsupport::freshInstall();
        testsupport::signIn(login);
        setMotion(false, false); // pictures and taps see pages and sheets where they settle
    }
    ~ConsoleSession() {
        w.window.reset();
        Api::resetForTests();
    }

    // The console pushed over a plain first page.
    AdminScreen* open(QSize size = QSize(440, 860)) {
        if (!w.open(new QWidget, size)) return nullptr;
        console = new AdminScreen;
        w.nav()->push(console);
        w.nav()->finishTransition();
        return console;
    }

    AdminUsersTab* people() {
        console->selectTab(AdminScreen::kPeopleTab);
        return qobject_cast<AdminUsersTab*>(console->tab(AdminScreen::kPeopleTab));
    }
    // People once its load has ended.
    AdminUsersTab* loadedPeople() {
        AdminUsersTab* tab = people();
        if (!tab || !testsupport::waitUntil([tab] { return !tab->loading(); }, 5000)) return nullptr;
        return tab;
    }

    int gets(const QString& path) const { return int(server->requestsTo("GET", path).size()); }
};

// The built line of the row with this id (scrolled into reach first).
inline QWidget* lineOf(AdminUsersTab* tab, const QString& id) {
    for (int i = 0; i < tab->rows().size(); ++i) {
        if (tab->rows()[i].value("id").toString() != id) continue;
        const QString key = tab->list()->items().value(i).key;
        tab->list()->ensureVisible(key);
        QCoreApplication::processEvents();
        return tab->list()->widgetFor(key);
    }
    return nullptr;
}

inline QJsonObject rowOf(AdminUsersTab* tab, const QString& id) {
    for (const QJsonObject& row : tab->rows())
        if (row.value("id").toString() == id) return row;
    return {};
}

// The titles of the open user sheet's entries, top to bottom.
inline QStringList sheetEntries(QWidget* anywhere) {
    QWidget* sheet = overlayNamed(anywhere, QStringLiteral("adminUserSheet"));
    QStringList titles;
    if (!sheet) return titles;
    for (SheetItem* item : sheet->findChildren<SheetItem*>())
        titles.append(item->title());
    return titles;
}

inline SheetItem* sheetEntry(QWidget* anywhere, const QString& title) {
    QWidget* sheet = overlayNamed(anywhere, QStringLiteral("adminUserSheet"));
    if (!sheet) return nullptr;
    for (SheetItem* item : sheet->findChildren<SheetItem*>())
        if (item->title() == title) return item;
    return nullptr;
}

} // namespace admintest
