#include "core/platform.h"

#include <QPointer>
#include <QWidget>

#include <chrono>

namespace {
QPointer<QWidget>& window() {
    static QPointer<QWidget> w;
    return w;
}
} // namespace

void setAppWindow(QWidget* w) {
    window() = w;
}

QWidget* appWindow() {
    return window().data();
}

bool diagFlag(const QString& name) {
    const QByteArray value = qgetenv(("QUORVANE_" + name).toLocal8Bit().constData());
    return !value.isEmpty() && value != "0";
}

qint64 microsSinceEpoch() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

bool appWindowFocused() {
    QWidget* w = appWindow();
    if (!w) return true;
    return w->isActiveWindow() && !w->isMinimized();
}

void bringAppToFront() {
    QWidget* w = appWindow();
    if (!w) return;
    if (w->isMinimized()) w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    w->show();
    w->raise();
    w->activateWindow();
}

void initDesktopWindow(QWidget* w) {
    if (!w) return;
    w->setWindowTitle(QStringLiteral("Quorvane"));
    w->setMinimumSize(kMinWindowWidth, kMinWindowHeight);
}
