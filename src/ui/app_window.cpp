/*
 * Keeps the main window behind a guarded pointer and hands the platform hooks two functions that
 * look it up on each call, so they cope with a window already destroyed.
 */
#include "ui/app_window.h"

#include <QPointer>
#include <QWidget>

namespace {

QPointer<QWidget>& window() {
    static QPointer<QWidget> w;
    return w;
}

bool focused() {
    QWidget* w = appWindow();
    if (!w) return true;
    return w->isActiveWindow() && !w->isMinimized();
}

void bringToFront() {
    QWidget* w = appWindow();
    if (!w) return;
    // Clears only the minimized bit, so a maximized window comes back maximized.
    if (w->isMinimized()) w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    w->show();
    w->raise();
    w->activateWindow();
}

} // namespace

void setAppWindow(QWidget* w) {
    window() = w;
    setAppWindowHooks({focused, bringToFront});
}

QWidget* appWindow() {
    return window().data();
}

void initDesktopWindow(QWidget* w) {
    if (!w) return;
    w->setWindowTitle(QStringLiteral("Quorvane"));
    w->setMinimumSize(kMinWindowWidth, kMinWindowHeight);
}
