// Media addresses: server paths made absolute, and the way a picture address becomes a local file.
#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

// An address that does not begin with "http" is a server path: the server's base address goes in front
// (with a "/" between them when neither has one).
QString mediaUrl(const QString& path);

// Turns a full address into a local file (or nothing); never raises.
using MediaFileFetcher = std::function<QCoro::Task<std::optional<QString>>(QString url)>;
// Answers a file already at hand without waiting, or nothing.
using MediaFilePeeker = std::function<std::optional<QString>(const QString& url)>;

// Pictures come from the media cache unless a test puts another fetcher in its place.
void setMediaFileFetcher(MediaFileFetcher fetcher, MediaFilePeeker peeker = {});
QCoro::Task<std::optional<QString>> fetchMediaFile(QString url);
std::optional<QString> peekMediaFile(const QString& url);
