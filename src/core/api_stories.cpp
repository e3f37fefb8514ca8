// Stories, outside content fetched through the server, built-in and own bots.
#include "core/api.h"
#include "core/api_net.h"

using namespace apinet;

namespace {

// Fetching the outside file first takes the server longer.
constexpr int kImportTimeoutMs = 40000;

// Shared by the calls on one story. userStories builds its own path, because its id names a user
// and not a story.
QString storyPath(const QString& storyId) {
    return QStringLiteral("/stories/") + Api::seg(storyId);
}
QString botPath(const QString& botId) {
    return QStringLiteral("/bots/") + Api::seg(botId);
}

} // namespace

// ---- stories ----

QCoro::Task<QJsonObject> Api::storiesFeed() {
    co_return map(co_await call(kGet, QStringLiteral("/stories")));
}

QCoro::Task<QJsonObject> Api::userStories(QString userId) {
    co_return map(co_await call(kGet, QStringLiteral("/stories/user/") + seg(userId)));
}

QCoro::Task<QJsonObject> Api::storyLimits() {
    co_return map(co_await call(kGet, QStringLiteral("/stories/limits")));
}

// Six keys go with every story; the overlays and the music depend on what the caller filled in.
// Without overlays their key is left out rather than sent as an empty list.
QCoro::Task<QJsonObject> Api::createStory(NewStory story) {
    JsonBody body{{"media_url", story.mediaUrl}, {"kind", story.kind},     {"caption", story.caption},
                  {"audience", story.audience},  {"pinned", story.pinned}, {"hours", story.hours}};
    if (!story.overlays.isEmpty()) body.add("overlays", story.overlays);
    body.addIf("music_url", story.musicUrl);
    body.addIf("music_title", story.musicTitle);
    co_return map(co_await call(kPost, QStringLiteral("/stories"), withBody(body)));
}

// A QuorvaneError ends here, so the caller is not told that the mark failed and needs no handler
// for it; exceptions of other types still pass through.
QCoro::Task<> Api::viewStory(QString storyId, bool stealth) {
    try {
        CallOptions options;
        // Stealth is sent only when asked for: a plain view carries no query at all, not
        // stealth=false.
        if (stealth) options.query = Query{{QStringLiteral("stealth"), QStringLiteral("true")}};
        co_await call(kPost, storyPath(storyId) + QStringLiteral("/view"), options);
    } catch (const QuorvaneError&) {
        // A view mark is a background step.
    }
}

QCoro::Task<> Api::reactStory(QString storyId, std::optional<QString> emoji) {
    // The key is sent even without an emoji, as null, so the lack of one is stated in the body
    // rather than left to a missing key.
    const CallOptions options = withBody({{"emoji", orNull(emoji)}});
    co_await call(kPost, storyPath(storyId) + QStringLiteral("/react"), options);
}

QCoro::Task<> Api::deleteStory(QString storyId) {
    co_await call(kDelete, storyPath(storyId));
}

QCoro::Task<QJsonObject> Api::pinStory(QString storyId, bool pinned) {
    const CallOptions options = withBody({{"pinned", pinned}});
    co_return map(co_await call(kPut, storyPath(storyId) + QStringLiteral("/pin"), options));
}

QCoro::Task<QJsonArray> Api::storyViewers(QString storyId) {
    co_return co_await callList(kGet, storyPath(storyId) + QStringLiteral("/viewers"));
}

// Presence is tested, not value, so a latitude of 0 counts as given. One coordinate alone is
// treated as none, and no query is sent.
QCoro::Task<QJsonObject> Api::weather(std::optional<double> lat, std::optional<double> lon) {
    CallOptions options;
    // Without both coordinates the server places the user itself.
    if (lat && lon) {
        // The shortest digits that read back as the same double: 55.755826 goes out whole, while
        // the default six digits of 'g' would cut it to 55.7558.
        options.query =
            Query{{QStringLiteral("lat"), QString::number(*lat, 'g', QLocale::FloatingPointShortest)},
                  {QStringLiteral("lon"), QString::number(*lon, 'g', QLocale::FloatingPointShortest)}};
    }
    co_return map(co_await call(kGet, QStringLiteral("/stories/weather"), options));
}

// ---- outside content ----

QCoro::Task<QJsonObject> Api::gifs(QString text, int offset) {
    // withSearch holds the text to the search bound and puts it first, so the query is q, then
    // offset.
    const CallOptions options = withSearch(text, {{QStringLiteral("offset"), QString::number(offset)}});
    co_return map(co_await call(kGet, QStringLiteral("/ext/gifs"), options));
}

QCoro::Task<QJsonObject> Api::gifImport(QString url) {
    // This call and musicImport set a limit of their own, 40 seconds; the other calls here leave
    // timeoutMs unset.
    const CallOptions options = withBody({{"url", url}}, kImportTimeoutMs);
    co_return map(co_await call(kPost, QStringLiteral("/ext/gifs/import"), options));
}

QCoro::Task<QJsonArray> Api::musicSearch(QString text) {
    const CallOptions options = withSearch(text);
    co_return co_await callList(kGet, QStringLiteral("/ext/music"), options);
}

QCoro::Task<QJsonObject> Api::musicImport(QString url) {
    const CallOptions options = withBody({{"url", url}}, kImportTimeoutMs);
    co_return map(co_await call(kPost, QStringLiteral("/ext/music/import"), options));
}

QCoro::Task<QJsonObject> Api::translate(QString text, QString to) {
    const CallOptions options = withBody({{"text", text}, {"to", to}});
    co_return map(co_await call(kPost, QStringLiteral("/ext/translate"), options));
}

// The reply is a list, so it comes through callList and needs no map() around it.
QCoro::Task<QJsonArray> Api::builtinBots() {
    co_return co_await callList(kGet, QStringLiteral("/ext/bots"));
}

// ---- own bots ----

QCoro::Task<QJsonArray> Api::myBots() {
    co_return co_await callList(kGet, QStringLiteral("/bots"));
}

QCoro::Task<QJsonObject> Api::createBot(QString name, QString username) {
    const CallOptions options = withBody({{"name", name}, {"username", username}});
    co_return map(co_await call(kPost, QStringLiteral("/bots"), options));
}

// Only the keys in fields are passed on. A QJsonObject holds its keys sorted, so JsonBody::from
// gets them in key order and not as the caller set them: name comes before username either way.
QCoro::Task<QJsonObject> Api::editBot(QString botId, QJsonObject fields) {
    co_return map(co_await call(kPatch, botPath(botId), withBody(JsonBody::from(fields))));
}

QCoro::Task<> Api::deleteBot(QString botId) {
    co_await call(kDelete, botPath(botId));
}

// The reply goes straight back to the caller; nothing of it is kept here.
QCoro::Task<QJsonObject> Api::regenerateBotToken(QString botId) {
    co_return map(co_await call(kPost, botPath(botId) + QStringLiteral("/token")));
}
