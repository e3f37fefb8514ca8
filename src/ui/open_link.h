// Opening web links from messages and lists. There is no in-app browser: links go to the external
// browser whatever the in-app setting says (the setting is kept for when one exists).
#pragma once

#include <QString>
#include <QUrl>
#include <functional>

// "https://" goes in front unless the trimmed text starts with "http://" or "https://"; a text that does
// not parse is dropped silently.
QUrl linkAddress(const QString& text);
void openLink(const QString& text);
// An http or https address with a host.
bool isWebAddress(const QUrl& url);
// Hands an http or https address to the external application as it is (map pages, files); any other
// address is ignored. True when the system took it.
bool openExternally(const QUrl& url);

// Tests catch the launches here instead of starting a browser, answering whether it opened; an empty
// function restores the system's.
using LinkLauncher = std::function<bool(const QUrl&)>;
void setLinkLauncher(LinkLauncher launcher);
