// Uploads and the stored files: POST /upload keeps a file, GET /media/<name> serves it back.
#include "routes.h"

using namespace routes;

namespace {

// The limit is inclusive and is compared with the whole request body, so multipart boundaries and
// part headers count towards it as well. 64 * 1024 * 1024 is 67108864: a body of exactly that many
// bytes passes and one byte more gets 413.
constexpr qsizetype kMaxUpload = 64 * 1024 * 1024;

// The type is chosen from the end of the name, ignoring case; the bytes are not looked at.
// "A.JPEG" gives image/jpeg, while an unknown or missing extension falls through to
// application/octet-stream.
QByteArray contentTypeOf(const QString& name) {
    const QString lower = name.toLower();
    if (lower.endsWith(".png")) return "image/png";
    if (lower.endsWith(".jpg") || lower.endsWith(".jpeg")) return "image/jpeg";
    if (lower.endsWith(".gif")) return "image/gif";
    if (lower.endsWith(".webp")) return "image/webp";
    if (lower.endsWith(".mp4")) return "video/mp4";
    if (lower.endsWith(".m4a")) return "audio/mp4";
    if (lower.endsWith(".mp3")) return "audio/mpeg";
    return "application/octet-stream";
}

// "Range: bytes=a-b", "bytes=a-" or "bytes=-n" gives 206 with that slice, so a streamed file can seek;
// a range past the end gives 416; no range (or one we do not read) the whole file.
Reply rangeReply(const Request& request, const QByteArray& bytes, const QByteArray& type) {
    const QByteArray range = request.header("range").trimmed();
    static const QRegularExpression form(QStringLiteral("^bytes=(\\d*)-(\\d*)$"));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(range));
    const qint64 size = bytes.size();
    // "bytes=-" fits the pattern with both numbers empty, so it needs its own test. A list such as
    // "bytes=0-1,5-6" does not fit and also gets the whole file.
    if (range.isEmpty() || !match.hasMatch() ||
        (match.captured(1).isEmpty() && match.captured(2).isEmpty())) {
        Reply whole = Reply::raw(200, bytes, type);
        whole.headers.append(qMakePair(QByteArray("Accept-Ranges"), QByteArray("bytes")));
        return whole;
    }
    qint64 first = 0;
    qint64 last = size - 1;
    // Suffix form: with 1000 bytes, "bytes=-200" gives 800 to 999, and "bytes=-5000" is held at 0
    // instead of going negative.
    if (match.captured(1).isEmpty()) {
        first = std::max<qint64>(0, size - match.captured(2).toLongLong());
    } else {
        first = match.captured(1).toLongLong();
        if (!match.captured(2).isEmpty()) last = std::min(last, match.captured(2).toLongLong());
    }
    // This also catches a reversed range such as "bytes=5-2" and any range on an empty file, where
    // `size` is 0.
    if (first >= size || first > last) {
        Reply refused = Reply::raw(416, {}, type);
        refused.headers.append(
            qMakePair(QByteArray("Content-Range"), QByteArray("bytes */" + QByteArray::number(size))));
        return refused;
    }
    // Both ends are inclusive, hence the + 1: "bytes=0-99" sends 100 bytes.
    Reply part = Reply::raw(206, bytes.mid(first, last - first + 1), type);
    part.headers.append(qMakePair(QByteArray("Accept-Ranges"), QByteArray("bytes")));
    const QByteArray span = "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' +
                            QByteArray::number(size);
    part.headers.append(qMakePair(QByteArray("Content-Range"), span));
    return part;
}

} // namespace

void installMediaRoutes(TestServer& server) {
    server.route("POST", "/upload",
                 signedIn(server, [&server](const Request& request, const QStringList&, const QString&) {
                     if (request.body.size() > kMaxUpload)
                         return Reply::error(413, QStringLiteral("Файл слишком большой"));
                     // The first part named "file" is stored and ends the request; other fields
                     // are skipped. A form without such a part drops out of the loop to the 422.
                     for (const FormPart& part : formParts(request)) {
                         if (part.name != QLatin1String("file")) continue;
                         const QString url = storeMedia(server.data(), part.filename, part.data);
                         return Reply::json(QJsonObject{{"url", url}, {"file_name", part.filename}});
                     }
                     return Reply::validation(422, "file", QStringLiteral("Нужен файл"));
                 }));

    server.route("GET", "/media/{name}", [&server](const Request& request, const QStringList& captures) {
        const QString name = captures.value(0);
        // The name is a key into the media map, and constFind neither adds an entry for an unknown
        // name nor copies the found one.
        const auto it = server.data().media.constFind(name);
        if (it == server.data().media.constEnd()) return Reply::error(404, QStringLiteral("Файл не найден"));
        return rangeReply(request, *it, contentTypeOf(name));
    });
}
