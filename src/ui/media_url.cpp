/*
 * Turns server paths into full addresses, and addresses into local files through the media cache
 * or a pair of replacement functions held in one static slot.
 */
#include "ui/media_url.h"
#include "core/api.h"
#include "core/media_cache.h"

#include <QtGlobal>

namespace {

struct Hooks {
    MediaFileFetcher fetch;
    MediaFilePeeker peek;
};

Hooks& hooks() {
    static Hooks h;
    return h;
}

} // namespace

QString mediaUrl(const QString& path) {
    if (path.startsWith(QLatin1String("http"))) return path;
    const QString base = Api::kBaseUrl();
    // A path without its leading "/" still gets exactly one between it and the base address.
    if (path.startsWith(QLatin1Char('/')) || base.endsWith(QLatin1Char('/'))) return base + path;
    return base + QLatin1Char('/') + path;
}

void setMediaFileFetcher(MediaFileFetcher fetcher, MediaFilePeeker peeker) {
    // Both hooks change together: a fetcher set without a peeker leaves peekMediaFile asking the
    // cache.
    hooks() = Hooks{std::move(fetcher), std::move(peeker)};
}

QCoro::Task<std::optional<QString>> fetchMediaFile(QString url) {
    // Copied into the coroutine, so replacing the hook while a fetch is suspended cannot destroy
    // the function being run.
    const MediaFileFetcher fetch = hooks().fetch;
    if (!fetch) co_return co_await MediaCache::file(std::move(url));
    try {
        co_return co_await fetch(std::move(url));
    } catch (const QuorvaneError&) {
        co_return std::nullopt;
    }
}

std::optional<QString> peekMediaFile(const QString& url) {
    const MediaFilePeeker peek = hooks().peek;
    return peek ? peek(url) : MediaCache::peek(url);
}
