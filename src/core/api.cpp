#include "core/api.h"
#include "core/api_net.h"
#include "core/async.h"
#include "core/process_wide.h"
#include "core/record_readers.h"
#include "core/text_bounds.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const char* const kDefaultBaseUrl = "http://127.0.0.1:8765";

QString withoutTrailingSlash(QString text) {
    text = text.trimmed();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

QString& baseUrlSetting() {
    static QString base = [] {
        const QString configured = withoutTrailingSlash(qEnvironmentVariable("QUORVANE_BASE_URL"));
        return configured.isEmpty() ? QString::fromLatin1(kDefaultBaseUrl) : configured;
    }();
    return base;
}

struct RefreshState {
    SingleFlight<Api::RefreshRound> flight;
    QString startedWith; // the refresh token the pending refresh uses
    quint64 rounds = 0;  // refreshes started so far
    // The session end already reported: the access token and the refresh round it followed.
    std::optional<std::pair<QString, quint64>> endedFor;
};

RefreshState& refreshState() {
    static RefreshState state;
    return state;
}

struct LaterDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

bool isTransportError(QNetworkReply::NetworkError error) {
    // 1..99: the connection itself; 101..199: the proxy. Higher codes come with an HTTP status.
    return error != QNetworkReply::NoError && int(error) < 200;
}

} // namespace

// ---- JsonBody ----

JsonBody::JsonBody(std::initializer_list<std::pair<QString, QJsonValue>> items) {
    for (const auto& [key, value] : items)
        add(key, value);
}

JsonBody JsonBody::from(const QJsonObject& object) {
    JsonBody body;
    for (auto it = object.begin(); it != object.end(); ++it)
        body.add(it.key(), it.value());
    return body;
}

JsonBody& JsonBody::add(const QString& key, const QJsonValue& value) {
    m_items.append({key, value});
    return *this;
}

QByteArray JsonBody::toJson() const {
    QByteArray out = "{";
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (i > 0) out += ',';
        out += apinet::jsonText(m_items[i].first) + ':' + apinet::jsonText(m_items[i].second);
    }
    out += '}';
    return out;
}

// ---- shared network pieces ----

namespace apinet {

QByteArray jsonText(const QJsonValue& value) {
    // The document API only writes objects and arrays: the value is written inside a list.
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

QNetworkRequest serverRequest(const QUrl& url, bool withToken) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (withToken && Api::accessToken && Api::isServerAddress(url))
        request.setRawHeader("Authorization", "Bearer " + Api::accessToken->toUtf8());
    return request;
}

QNetworkRequest mediaRequest(const QUrl& url) {
    QNetworkRequest request(url);
    if (!Api::accessToken || !Api::isServerAddress(url)) return request;
    request.setRawHeader("Authorization", "Bearer " + Api::accessToken->toUtf8());
    // A redirect to another host would take the token along.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

QCoro::Task<Api::Response> finish(QNetworkReply* reply, int timeoutMs) {
    std::unique_ptr<QNetworkReply, LaterDeleter> owner(reply);
    // Aborted on a later turn, so the waiting coroutine never resumes inside the signal that decided it.
    const auto abortMarked = [reply](const char* mark) {
        if (reply->property(mark).toBool()) return;
        reply->setProperty(mark, true);
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    if (timeoutMs > 0) {
        auto* timer = new QTimer(reply);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, reply, [abortMarked] { abortMarked("quorvaneTimedOut"); });
        timer->start(timeoutMs);
    }
    // An oversized body is refused as it arrives (or as soon as its length is announced), never buffered
    // whole first.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, abortMarked] {
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > Api::kMaxReplyBytes)
            abortMarked("quorvaneTooLarge");
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, abortMarked] {
        if (reply->bytesAvailable() > Api::kMaxReplyBytes) abortMarked("quorvaneTooLarge");
    });
    if (!reply->isFinished()) co_await reply;
    if (reply->property("quorvaneTooLarge").toBool()) throw ReplyTooLarge();
    if (reply->property("quorvaneTimedOut").toBool()) throw TimeoutError();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransportError(reply->error()) || !status.isValid()) throw ConnectionError(reply->errorString());
    // Never followed: the answer is elsewhere, and our server does not send us there.
    if (status.toInt() >= 300 && status.toInt() < 400) throw ConnectionError(QStringLiteral("redirected"));
    if (reply->bytesAvailable() > Api::kMaxReplyBytes) throw ReplyTooLarge();
    co_return Api::Response{status.toInt(), reply->readAll()};
}

QString valueText(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        if (std::trunc(number) == number && std::abs(number) < 9.0e15) return QString::number(qint64(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Undefined:
        return {};
    default:
        return QString::fromUtf8(apinet::jsonText(value));
    }
}

namespace {

// The bound a typed field of a record is held to, as its input field holds it.
qsizetype fieldBound(const QString& key) {
    if (key.endsWith(QLatin1String("_url"))) return textbounds::kLink;
    if (key == QLatin1String("bio") || key == QLatin1String("description")) return textbounds::kPreview;
    return textbounds::kName;
}

} // namespace

void refuseLongFields(const JsonBody& fields) {
    for (const auto& [key, value] : fields.items())
        if (value.isString()) refuseLongerThan(value.toString(), fieldBound(key));
}

Api::CallOptions withSearch(const QString& text, Query more) {
    refuseLongerThan(text, kMaxSearchLength);
    more.prepend({QStringLiteral("q"), text});
    return withQuery(std::move(more));
}

} // namespace apinet

// ---- addresses ----

QString Api::kBaseUrl() {
    return baseUrlSetting();
}

void Api::setBaseUrl(const QString& base) {
    baseUrlSetting() = withoutTrailingSlash(base);
}

QString Api::kWsUrl() {
    const QString base = kBaseUrl();
    if (base.startsWith(QLatin1String("https://")))
        return QStringLiteral("wss://") + base.mid(8) + QStringLiteral("/ws");
    const QString rest = base.startsWith(QLatin1String("http://")) ? base.mid(7) : base;
    return QStringLiteral("ws://") + rest + QStringLiteral("/ws");
}

bool Api::isServerAddress(const QUrl& url) {
    const QUrl base(kBaseUrl());
    const auto defaultPort = [](const QUrl& u) { return u.scheme() == QLatin1String("https") ? 443 : 80; };
    return url.isValid() && !url.host().isEmpty() && url.scheme() == base.scheme() &&
           url.host().compare(base.host(), Qt::CaseInsensitive) == 0 &&
           url.port(defaultPort(url)) == base.port(defaultPort(base));
}

namespace {
QPointer<QNetworkAccessManager>& networkSlot() {
    static QPointer<QNetworkAccessManager> manager;
    return manager;
}
} // namespace

void Api::abortRunning() {
    QNetworkAccessManager* manager = networkSlot();
    if (!manager) return;
    for (QNetworkReply* reply : manager->findChildren<QNetworkReply*>())
        if (reply->isRunning()) reply->abort();
    // What the failures started (a retry's deletions, a next step) runs before the objects it uses end.
    QCoreApplication::sendPostedEvents();
}

QNetworkAccessManager& Api::network() {
    QPointer<QNetworkAccessManager>& manager = networkSlot();
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        // Its HTTP thread delivers events through the application object: it must be stopped before that
        // object is destroyed, not while it is.
        processwide::atEnd([] { delete networkSlot().data(); });
    }
    return *manager;
}

QString Api::seg(const QString& value) {
    // "." and ".." survive percent-encoding (the address normaliser decodes them back) and would climb
    // to another endpoint; an empty segment names another one too.
    if (value.isEmpty() || value == QLatin1String(".") || value == QLatin1String(".."))
        throw FormatError(QStringLiteral("unusable path segment"));
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QUrl Api::detail::address(const QString& path, const std::optional<Query>& query) {
    QUrl url(kBaseUrl() + path);
    if (query) {
        QByteArray encoded;
        for (const auto& [key, value] : *query) {
            if (!encoded.isEmpty()) encoded += '&';
            encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
        }
        url.setQuery(encoded.isEmpty() ? QString() : QString::fromLatin1(encoded), QUrl::TolerantMode);
    }
    return url;
}

// ---- request core ----

QCoro::Task<Api::Response> Api::detail::exchange(QString verb, QUrl url, std::optional<QByteArray> body,
                                                 bool auth, int timeoutMs) {
    QNetworkRequest request = apinet::serverRequest(url, auth);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));

    QNetworkAccessManager& manager = network();
    const QByteArray payload = body.value_or(QByteArray());
    QNetworkReply* reply = nullptr;
    if (verb == QLatin1String("POST"))
        reply = manager.post(request, payload);
    else if (verb == QLatin1String("PUT"))
        reply = manager.put(request, payload);
    else if (verb == QLatin1String("PATCH") || (verb == QLatin1String("DELETE") && body))
        reply = manager.sendCustomRequest(request, verb.toLatin1(), payload);
    else if (verb == QLatin1String("DELETE"))
        reply = manager.deleteResource(request);
    else
        reply = manager.get(request);
    co_return co_await apinet::finish(reply, timeoutMs);
}

QCoro::Task<Api::Response> Api::raw(QString verb, QString path, CallOptions options) {
    const QUrl url = detail::address(path, options.query);
    std::optional<QByteArray> body;
    if (options.body) body = options.body->toJson();
    std::optional<QString> sentWith = options.auth ? accessToken : std::nullopt;
    const quint64 generation = sessionGeneration;
    const int timeoutMs = options.timeoutMs.value_or(defaultTimeoutMs);

    Response response = co_await detail::exchange(verb, url, body, options.auth, timeoutMs);
    if (response.status != 401 || !options.auth || !accessToken) co_return response;
    // Never resend another account's request with the current account's tokens.
    if (generation != sessionGeneration) co_return response;

    const RefreshRound refresh = co_await detail::refreshRound();
    if (refresh.refreshed) {
        sentWith = accessToken;
        response = co_await detail::exchange(verb, url, body, options.auth, timeoutMs);
    }
    if (response.status == 401) detail::sessionEnded(sentWith, refresh.round);
    co_return response;
}

void Api::detail::sessionEnded(const std::optional<QString>& sentWith, quint64 round) {
    RefreshState& state = refreshState();
    // A 401 of a session that is no longer the current one (switched, signed out) ends nothing.
    if (!sentWith || accessToken != sentWith) return;
    // The calls that waited on one refresh report its failure once.
    if (round != 0 && state.endedFor == std::make_pair(*sentWith, round)) return;
    state.endedFor = std::make_pair(*sentWith, round);
    if (onSessionEnded) onSessionEnded();
}

QJsonValue Api::detail::decoded(const Response& response) {
    if (response.status == 200 || response.status == 201 || response.status == 204)
        return json(response.body);
    throw ApiException(err(response), response.status);
}

QCoro::Task<QJsonValue> Api::call(QString verb, QString path, CallOptions options) {
    const Response response = co_await raw(std::move(verb), std::move(path), std::move(options));
    co_return detail::decoded(response);
}

QCoro::Task<QJsonArray> Api::callList(QString verb, QString path, CallOptions options) {
    const Response response = co_await raw(std::move(verb), std::move(path), std::move(options));
    const QJsonValue value = detail::decoded(response);
    // Only "no content" means no items; an empty 200 is a broken reply and must not empty a cached list.
    if (response.body.isEmpty()) {
        if (response.status != 204) throw FormatError(QStringLiteral("empty reply"));
        co_return QJsonArray();
    }
    co_return list(value);
}

// ---- decoding ----

QJsonValue Api::json(const QByteArray& body) {
    if (body.isEmpty()) return QJsonValue(QJsonValue::Undefined);
    if (!body.isValidUtf8()) throw FormatError(QStringLiteral("reply is not UTF-8"));
    // Wrapped in a list so that a reply of a single value (a number, a text) parses too.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson('[' + body + ']', &error);
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
        throw FormatError(QStringLiteral("reply is not JSON"));
    return doc.array().first();
}

QJsonObject Api::map(const QJsonValue& value) {
    if (!value.isObject()) throw FormatError(QStringLiteral("expected a map"));
    return value.toObject();
}

QJsonArray Api::list(const QJsonValue& value) {
    // Null is no list: read as "no items" it would empty whatever the caller keeps of it.
    if (!value.isArray()) throw FormatError(QStringLiteral("expected a list"));
    const QJsonArray items = value.toArray();
    // Single odd items are the caller's to skip; a list with no record at all is a broken reply.
    const bool anyRecord =
        std::any_of(items.cbegin(), items.cend(), [](const QJsonValue& item) { return item.isObject(); });
    if (!anyRecord && !items.isEmpty()) throw FormatError(QStringLiteral("no record in the list"));
    return items;
}

QString Api::err(const Response& response) {
    const QString status = QString::number(response.status);
    QJsonValue decoded;
    try {
        decoded = json(response.body);
    } catch (const FormatError&) {
    }
    if (decoded.isObject()) {
        const QJsonValue detail = decoded.toObject().value(QLatin1String("detail"));
        if (detail.isString()) return detail.toString();
        const QJsonArray items = detail.toArray();
        if (detail.isArray() && !items.isEmpty() && items.first().isObject()) {
            const QJsonObject item = items.first().toObject();
            const QJsonValue loc = item.value(QLatin1String("loc"));
            const bool locUsable = loc.isUndefined() || (loc.isArray() && !loc.toArray().isEmpty());
            if (locUsable) {
                const QString field = loc.isArray() ? apinet::valueText(loc.toArray().last()) : QString();
                const QString message = apinet::valueText(item.value(QLatin1String("msg")));
                if (field == QLatin1String("password")) return QStringLiteral("Пароль — минимум 8 символов");
                if (field == QLatin1String("username"))
                    return QStringLiteral("Логин: 3–32 символа, латиница, цифры и _");
                if (field == QLatin1String("email"))
                    return QStringLiteral("Проверь почту — похоже, опечатка");
                if (field == QLatin1String("handle"))
                    return QStringLiteral("Юзернейм: 3–32 символа, латиница, цифры и _");
                return message.isEmpty() ? QStringLiteral("Ошибка ") + status : message;
            }
        }
    }
    if (response.status == 413) return QStringLiteral("Файл слишком большой");
    if (response.status < 500) return QStringLiteral("Ошибка ") + status;
    return QStringLiteral("Сервер временно недоступен");
}

// ---- token refresh ----

QCoro::Task<bool> Api::tryRefresh() {
    const RefreshRound outcome = co_await detail::refreshRound();
    co_return outcome.refreshed;
}

QCoro::Task<Api::RefreshRound> Api::detail::refreshRound() {
    if (!refreshToken) co_return RefreshRound{};
    const QString used = *refreshToken;
    RefreshState& state = refreshState();
    // Named, not temporaries: the compiler mishandles temporaries with destructors inside co_await.
    const std::function<QCoro::Task<RefreshRound>()> waitOnly = []() -> QCoro::Task<RefreshRound> {
        co_return RefreshRound{};
    };
    const std::function<QCoro::Task<RefreshRound>()> refresh = [used]() -> QCoro::Task<RefreshRound> {
        const quint64 round = ++refreshState().rounds;
        const bool refreshed = co_await detail::refresh(used);
        co_return RefreshRound{refreshed, round};
    };
    // A refresh still running for other tokens (another account) cannot serve this one: let it end.
    while (state.flight.pending() && state.startedWith != used)
        co_await state.flight.run(waitOnly);
    if (refreshToken != used) co_return RefreshRound{};
    if (!state.flight.pending()) state.startedWith = used;
    const RefreshRound outcome = co_await state.flight.run(refresh);
    co_return outcome;
}

QCoro::Task<bool> Api::detail::refresh(QString usedRefreshToken) {
    QString access;
    std::optional<QString> refresh;
    try {
        // Without the bearer token, so its 401 is a plain answer and never waits on a refresh.
        CallOptions options =
            apinet::withBody({{QStringLiteral("refresh_token"), usedRefreshToken}}, kRefreshTimeoutMs);
        options.auth = false;
        const Response response = co_await raw(apinet::kPost, QStringLiteral("/auth/refresh"), options);
        if (response.status != 200) co_return false;
        const QJsonObject reply = map(json(response.body));
        const QJsonValue newAccess = reply.value(QLatin1String("access_token"));
        if (!newAccess.isString()) co_return false;
        access = newAccess.toString();
        const QJsonValue newRefresh = reply.value(QLatin1String("refresh_token"));
        refresh = newRefresh.isString() ? newRefresh.toString() : usedRefreshToken;
    } catch (const QuorvaneError&) {
        co_return false;
    }
    // The session changed while the refresh ran (account switch, sign-out): its tokens are not ours to set.
    if (refreshToken != usedRefreshToken) {
        if (onReplacedTokensRefreshed) onReplacedTokensRefreshed(usedRefreshToken, access, refresh);
        co_return false;
    }
    accessToken = access;
    refreshToken = refresh;
    if (onTokensRefreshed) onTokensRefreshed(access, refresh);
    co_return true;
}

void Api::resetForTests() {
    accessToken.reset();
    refreshToken.reset();
    refreshState().endedFor.reset();
}

// ---- server time ----

std::optional<QDateTime> parseServerTime(const QString& text) {
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    static const QRegularExpression zone(QStringLiteral("(Z|[+-]\\d\\d:?\\d\\d)$"));
    if (trimmed.contains(QLatin1Char('T')) && !zone.match(trimmed).hasMatch()) trimmed += QLatin1Char('Z');
    const QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!parsed.isValid()) return std::nullopt;
    return parsed.toLocalTime();
}

std::optional<QDateTime> parseServerTime(const QJsonValue& value) {
    if (!value.isString()) return std::nullopt;
    return parseServerTime(value.toString());
}

// ---- application checks (outside the request core: no headers, no refresh) ----

namespace {

QCoro::Task<Api::Response> plainGet(QString path, int timeoutMs) {
    const QNetworkRequest request = apinet::serverRequest(QUrl(Api::kBaseUrl() + path), false);
    co_return co_await apinet::finish(Api::network().get(request), timeoutMs);
}

// The windows entry of a version reply when its build is above ours; nothing when the server publishes
// no newer one. A refused request throws, as does a reply that is not JSON.
std::optional<QJsonObject> newerRelease(const Api::Response& response) {
    if (response.status != 200) throw ApiException(Api::err(response), response.status);
    const QJsonValue windows = Api::json(response.body).toObject().value(QLatin1String("windows"));
    if (!windows.isObject()) return std::nullopt;
    QJsonObject entry = windows.toObject();
    // A null url is no address: the entry's own url_direct stays.
    const QJsonValue url = entry.value(QLatin1String("url"));
    if (!url.isUndefined() && !url.isNull()) entry.insert(QStringLiteral("url_direct"), url);
    const QJsonValue build = entry.value(QLatin1String("build"));
    if (!build.isUndefined() && !build.isNull() && !build.isDouble()) return std::nullopt;
    if (records::wholeNumberOf(build) > Api::kClientBuild) return entry;
    return std::nullopt;
}

} // namespace

QCoro::Task<bool> Api::ping() {
    try {
        const Response response = co_await plainGet(QStringLiteral("/"), checkTimeoutMs);
        co_return response.status == 200;
    } catch (const QuorvaneError&) {
        co_return false;
    }
}

QCoro::Task<std::optional<QJsonObject>> Api::checkUpdate() {
    try {
        const Response response = co_await plainGet(QStringLiteral("/app_version"), checkTimeoutMs);
        co_return newerRelease(response);
    } catch (const QuorvaneError&) {
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QJsonObject>> Api::checkUpdateOrThrow() {
    const Response response = co_await plainGet(QStringLiteral("/app_version"), checkTimeoutMs);
    co_return newerRelease(response);
}
