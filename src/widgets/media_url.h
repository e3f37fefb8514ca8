// Media addresses: server paths made absolute, and the way a picture address becomes a local file.
#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

// An address that does not begin with "http" is a server path: the server's base address goes in front.
// The base address is QUORVANE_BASE_URL when set, else http://127.0.0.1:8765 (read once).
QString mediaUrl(const QString& path);

// Turns a full address into a local file (or nothing); never raises.
using MediaFileFetcher = std::function<QCoro::Task<std::optional<QString>>(QString url)>;
// Answers a file already at hand without waiting, or nothing.
using MediaFilePeeker = std::function<std::optional<QString>(const QString& url)>;

// Until a fetcher is set, pictures are not loaded and views show their fallbacks.
void setMediaFileFetcher(MediaFileFetcher fetcher, MediaFilePeeker peeker = {});
QCoro::Task<std::optional<QString>> fetchMediaFile(QString url);
std::optional<QString> peekMediaFile(const QString& url);
