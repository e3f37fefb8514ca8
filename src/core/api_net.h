// Pieces of the request core that the endpoint, upload and check code share (not for screens).
#pragma once

#include "core/api.h"
#include "core/text_bounds.h"

#include <QCoroTask>

class QNetworkReply;
class QNetworkRequest;
class QUrl;

namespace apinet {

// An upload fails as timed out when this long passes without a byte going either way: while its body
// goes up, and after the last byte until the answer is in (settable for tests).
inline int uploadIdleTimeoutMs = 60000;
// However it moves, a whole upload (its body and the answer) fails as timed out after this long.
inline int uploadTotalTimeoutMs = 30 * 60 * 1000;
// A file above this size is refused before anything is sent: the service takes no larger file.
inline qint64 uploadMaxBytes = qint64(500) * 1024 * 1024;

// A request to the server: redirects are never followed (they would take the token elsewhere), and the
// bearer token goes along when asked for and held.
// The token goes only to the base address's own scheme, host and port.
QNetworkRequest serverRequest(const QUrl& url, bool withToken);
// A GET of a media file: with the token for the server's own files (and redirects kept on that host),
// without it for any other host.
QNetworkRequest mediaRequest(const QUrl& url);

// Waits for the reply and reads it; the whole exchange is bounded by timeoutMs (0: no limit).
// A reply without an HTTP status, or a redirect, is a ConnectionError, an expired limit a TimeoutError,
// a body past Api::kMaxReplyBytes a FormatError.
QCoro::Task<Api::Response> finish(QNetworkReply* reply, int timeoutMs);

// One JSON value as compact JSON text.
QByteArray jsonText(const QJsonValue& value);

// The text form of a JSON value as the server's messages are read: texts unchanged, numbers in decimal.
QString valueText(const QJsonValue& value);

inline const QString kGet = QStringLiteral("GET");
inline const QString kPost = QStringLiteral("POST");
inline const QString kPut = QStringLiteral("PUT");
inline const QString kPatch = QStringLiteral("PATCH");
inline const QString kDelete = QStringLiteral("DELETE");

// A key sent always: null when the caller gave no value.
inline QJsonValue orNull(const std::optional<QString>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

inline Api::CallOptions withBody(JsonBody body, std::optional<int> timeoutMs = std::nullopt) {
    Api::CallOptions options;
    options.body = std::move(body);
    options.timeoutMs = timeoutMs;
    return options;
}

inline Api::CallOptions withQuery(Query query, std::optional<int> timeoutMs = std::nullopt) {
    Api::CallOptions options;
    options.query = std::move(query);
    options.timeoutMs = timeoutMs;
    return options;
}

// The last guard of a record the person edited (a profile, a chat): a text over its field's bound goes no
// further. Names, handles and statuses are held to textbounds::kName, a bio or a description to kPreview, an
// address to kLink.
void refuseLongFields(const JsonBody& fields);

// A search goes with its text as `q`, ahead of the `more` items; a text longer than any search field takes
// goes no further.
inline constexpr qsizetype kMaxSearchLength = textbounds::kPreview;
Api::CallOptions withSearch(const QString& text, Query more = {});

} // namespace apinet
