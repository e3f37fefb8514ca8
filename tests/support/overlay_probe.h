// What a test reads of the window's overlays (sheets, dialogs) and the addresses handed to the system.
#pragma once

#include "ui/dialogs.h"
#include "ui/open_link.h"
#include "ui/overlay_host.h"

#include <QList>
#include <QUrl>
#include <QWidget>
#include <memory>

// The open sheet or dialog whose content has this object name, or null.
inline QWidget* overlayNamed(QWidget* anywhere, const QString& name) {
    OverlayHost* host = OverlayHost::of(anywhere);
    if (!host) return nullptr;
    for (OverlayEntry* entry : host->entries()) {
        if (entry->isClosed()) continue;
        if (QWidget* found = entry->findChild<QWidget*>(name)) return found;
    }
    return nullptr;
}

// The action of the topmost dialog with that label, or null.
inline DialogAction* dialogAction(QWidget* anywhere, const QString& label) {
    OverlayHost* host = OverlayHost::of(anywhere);
    OverlayEntry* top = host ? host->topmost() : nullptr;
    if (!top) return nullptr;
    for (DialogAction* action : top->findChildren<DialogAction*>())
        if (action->label() == label) return action;
    return nullptr;
}

// Catches the addresses handed to the system while it lives.
struct LaunchLog {
    std::shared_ptr<QList<QUrl>> urls = std::make_shared<QList<QUrl>>();
    LaunchLog() {
        auto log = urls;
        setLinkLauncher([log](const QUrl& url) {
            log->append(url);
            return true;
        });
    }
    ~LaunchLog() { setLinkLauncher({}); }
};
