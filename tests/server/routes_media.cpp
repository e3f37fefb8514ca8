// Uploads and the stored files: POST /upload keeps a file, GET /media/<name> serves it back.
#include "routes.h"

using namespace routes;

namespace {

constexpr qsizetype kMaxUpload = 64 * 1024 * 1024;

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

} // namespace

void installMediaRoutes(TestServer& server) {
    server.route("POST", "/upload",
                 signedIn(server, [&server](const Request& request, const QStringList&, const QString&) {
                     if (request.body.size() > kMaxUpload)
                         return Reply::error(413, QStringLiteral("Файл слишком большой"));
                     for (const FormPart& part : formParts(request)) {
                         if (part.name != QLatin1String("file")) continue;
                         const QString url = storeMedia(server.data(), part.filename, part.data);
                         return Reply::json(QJsonObject{{"url", url}, {"file_name", part.filename}});
                     }
                     return Reply::validation(422, "file", QStringLiteral("Нужен файл"));
                 }));

    server.route("GET", "/media/{name}", [&server](const Request&, const QStringList& captures) {
        const QString name = captures.value(0);
        const auto it = server.data().media.constFind(name);
        if (it == server.data().media.constEnd()) return Reply::error(404, QStringLiteral("Файл не найден"));
        return Reply::raw(200, *it, contentTypeOf(name));
    });
}
