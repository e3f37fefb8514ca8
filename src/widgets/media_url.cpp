/*
 * Makes server paths absolute and passes picture lookups to two replaceable hooks held in one
 * function-local static; with no hook set, a lookup answers nothing.
 */
#include "widgets/media_url.h"

#include <QtGlobal>

namespace {

QString baseUrl() {
    static const QString base = [] {
        QString value = qEnvironmentVariable("QUORVANE_BASE_URL");
        if (value.isEmpty()) value = QStringLiteral("http://127.0.0.1:8765");
        // Server paths are appended as they are, so a slash left here would double the one they
        // start with.
        while (value.endsWith(QLatin1Char('/')))
            value.chop(1);
        return value;
    }();
    return base;
}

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
    return baseUrl() + path;
}

void setMediaFileFetcher(MediaFileFetcher fetcher, MediaFilePeeker peeker) {
    hooks() = Hooks{std::move(fetcher), std::move(peeker)};
}

QCoro::Task<std::optional<QString>> fetchMediaFile(QString url) {
    // The copy lives in the coroutine frame, so the callable survives the wait even if the hooks
    // are replaced meanwhile.
    const MediaFileFetcher fetch = hooks().fetch;
    if (!fetch) co_return std::nullopt;
    try {
        co_return co_await fetch(std::move(url));
    } catch (...) {
        co_return std::nullopt;
    }
}

std::optional<QString> peekMediaFile(const QString& url) {
    const MediaFilePeeker peek = hooks().peek;
    return peek ? peek(url) : std::nullopt;
}
