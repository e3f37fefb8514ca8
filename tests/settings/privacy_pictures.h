// Review pictures of the privacy and notifications pages where the settings open them: beside the
// settings tab in the detail pane of a wide window, over the home shell in a narrow one.
#pragma once

#include "../shell/shell_fixtures.h"
#include "test_support.h"
#include "ui/routes.h"

#include <QTest>

// The home shell on its settings tab with the section opened from it; the section's page, or null.
template <typename Page> Page* openSectionInShell(ShellWindow& w, QSize size, routes::Screen section) {
    auto* shell = new HomeShell;
    if (!w.open(shell, size)) return nullptr;
    shell->onRailTap(2);
    shell->onBarTap(2);
    routes::openSection(shell->tabPage(2), section);
    if (!testsupport::waitUntil([&] { return w.window->findChild<Page*>() != nullptr; }, 5000))
        return nullptr;
    w.nav()->finishTransition();
    if (Navigator* pane = shell->paneNavigator()) pane->finishTransition();
    return w.window->findChild<Page*>();
}

// Light and dark pictures of the window as it is, named <name>_light and <name>_dark.
inline void savePicturesBothThemes(ShellWindow& w, const QString& name) {
    w.setLight(true);
    testsupport::saveScreen(w.window.get(), name + QStringLiteral("_light"));
    w.setLight(false);
    testsupport::saveScreen(w.window.get(), name + QStringLiteral("_dark"));
}
