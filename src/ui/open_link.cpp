/*
 * Turns link text or a ready URL into a launch outside the application: text is given a scheme and
 * parsed, then both routes pass the scheme and host check before the launcher or the system gets
 * them.
 */
#include "ui/open_link.h"

#include <QDesktopServices>

namespace {

LinkLauncher& launcher() {
    static LinkLauncher l;
    return l;
}

} // namespace

QUrl linkAddress(const QString& text) {
    QString address = text.trimmed();
    if (!address.startsWith(QLatin1String("http://")) && !address.startsWith(QLatin1String("https://")))
        address.prepend(QLatin1String("https://"));
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty()) return {};
    return url;
}

void openLink(const QString& text) {
    const QUrl url = linkAddress(text);
    if (url.isEmpty()) return;
    openExternally(url);
}

bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool openExternally(const QUrl& url) {
    // Addresses come from messages and the server: another scheme could start any program the system
    // links to it.
    if (!isWebAddress(url)) return false;
    if (launcher()) return launcher()(url);
    return QDesktopServices::openUrl(url);
}

void setLinkLauncher(LinkLauncher l) {
    launcher() = std::move(l);
}
