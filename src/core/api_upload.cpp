// Multipart uploads: built anew for every attempt, sent with the bearer token. A long upload is fine as
// long as it moves, up to a total limit: silence (no byte sent, or no answer after the last) times it out
// sooner. A file over the size limit is refused before any request goes.
#include "core/api.h"
#include "core/api_net.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// A name inside a quoted header parameter: quotes and line breaks would end the header early.
QByteArray quotedParameter(const QString& text) {
    QByteArray out = text.toUtf8();
    out.replace('"', "%22");
    out.replace('\r', "%0D");
    out.replace('\n', "%0A");
    return out;
}

// Aborts the reply, marked as timed out, once `limitMs` pass without a byte going either way: while the
// body goes up, and after its last byte until the answer is in. The mark is what the reply's reader turns
// into TimeoutError.
void abortWhenSilent(QNetworkReply* reply, int limitMs) {
    if (limitMs <= 0) return;
    auto* silence = new QTimer(reply);
    silence->setSingleShot(true);
    QObject::connect(silence, &QTimer::timeout, reply, [reply] {
        if (reply->isFinished() || reply->property("quorvaneTimedOut").toBool()) return;
        reply->setProperty("quorvaneTimedOut", true);
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    QObject::connect(reply, &QNetworkReply::uploadProgress, silence, [silence](qint64, qint64) {
        silence->start();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, silence, [silence] { silence->start(); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, silence, [silence](qint64, qint64) {
        silence->start();
    });
    silence->start(limitMs);
}

void throwIfCancelled(const UploadCancelHandle& cancel) {
    if (cancel && cancel->requested()) throw UploadCancelled();
}

// Refused as the server would refuse it, naming the limit, before a byte goes.
void throwIfTooLarge(const std::optional<QString>& path) {
    if (!path || QFileInfo(*path).size() <= apinet::uploadMaxBytes) return;
    const qint64 limitMb = apinet::uploadMaxBytes / (1024 * 1024);
    throw ApiException(QStringLiteral("Файл слишком большой: можно до %1 МБ").arg(limitMb), 413);
}

} // namespace

void ApiUploadCancel::cancel() {
    if (m_bodySent || m_requested) return;
    m_requested = true;
    if (m_reply && !m_reply->isFinished())
        QMetaObject::invokeMethod(m_reply.data(), &QNetworkReply::abort, Qt::QueuedConnection);
}

void ApiUploadCancel::attach(QNetworkReply* reply) {
    m_reply = reply;
    m_bodySent = false;
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                     [self = weak_from_this(), reply](qint64 sent, qint64 total) {
                         const auto handle = self.lock();
                         if (handle && total > 0 && sent >= total && handle->m_reply == reply)
                             handle->m_bodySent = true;
                     });
}

QCoro::Task<QJsonObject> Api::detail::upload(QString endpoint, QList<MultipartField> fields,
                                             std::optional<QString> path, std::optional<QString> filename,
                                             bool refreshOn401, ProgressFn onProgress,
                                             UploadCancelHandle cancel) {
    throwIfTooLarge(path);
    // One limit for the whole call, the resend after a refresh included.
    const QDeadlineTimer deadline(apinet::uploadTotalTimeoutMs);
    auto attempt = [&]() -> QCoro::Task<Response> {
        throwIfCancelled(cancel);
        if (deadline.hasExpired()) throw TimeoutError();
        auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const MultipartField& field : fields) {
            QHttpPart part;
            part.setRawHeader("Content-Disposition",
                              "form-data; name=\"" + quotedParameter(field.name) + '"');
            part.setBody(field.value.toUtf8());
            multipart->append(part);
        }
        if (path) {
            auto* file = new QFile(*path, multipart);
            if (!file->open(QIODevice::ReadOnly)) {
                delete multipart;
                throw FormatError(QStringLiteral("the file to upload cannot be read"));
            }
            const QString name = filename.value_or(QFileInfo(*path).fileName());
            QHttpPart part;
            part.setRawHeader("Content-Disposition",
                              "form-data; name=\"file\"; filename=\"" + quotedParameter(name) + '"');
            part.setRawHeader("Content-Type", "application/octet-stream");
            part.setBodyDevice(file);
            multipart->append(part);
        }
        const QNetworkRequest request = apinet::serverRequest(QUrl(kBaseUrl() + endpoint), true);
        QNetworkReply* reply = network().post(request, multipart);
        multipart->setParent(reply);
        // Attached first, so a progress callback seeing the last byte already finds the body sent.
        if (cancel) cancel->attach(reply);
        if (onProgress) {
            QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                             [onProgress](qint64 sent, qint64 total) {
                                 if (total > 0) onProgress(double(sent) / double(total));
                             });
        }
        abortWhenSilent(reply, apinet::uploadIdleTimeoutMs);
        std::exception_ptr failure;
        try {
            co_return co_await apinet::finish(reply, int(std::max<qint64>(1, deadline.remainingTime())));
        } catch (const ConnectionError&) {
            failure = std::current_exception();
        }
        throwIfCancelled(cancel);
        std::rethrow_exception(failure);
    };

    Response response = co_await attempt();
    // An upload never ends the session: a 401 that remains is an ordinary failure.
    if (response.status == 401 && refreshOn401 && co_await tryRefresh()) response = co_await attempt();
    throwIfCancelled(cancel);

    if (response.status == 200) co_return map(json(response.body));
    QString message = QStringLiteral("Ошибка загрузки (%1)").arg(response.status);
    try {
        const QJsonValue detail = json(response.body).toObject().value(QLatin1String("detail"));
        if (detail.isString()) message = detail.toString();
    } catch (const FormatError&) {
    }
    throw ApiException(message, response.status);
}

QCoro::Task<QJsonObject> Api::uploadPath(QString path) {
    const QList<detail::MultipartField> noFields;
    const ProgressFn noProgress;
    co_return co_await detail::upload(QStringLiteral("/upload"), noFields, path, std::nullopt, true,
                                      noProgress);
}

QCoro::Task<QJsonObject> Api::sendFile(QString endpoint, FileUpload file) {
    throwIfTooLarge(file.path);
    // A light authorised call first, so an expired token is refreshed before the body is streamed.
    co_await adminRelease();
    const QList<detail::MultipartField> noFields;
    co_return co_await detail::upload(endpoint, noFields, file.path, file.filename, false, file.onProgress,
                                      file.cancel);
}

QCoro::Task<QJsonObject> Api::adminGiftImage(GiftImage image) {
    QList<detail::MultipartField> fields{
        {QStringLiteral("remove_bg"), image.removeBg ? QStringLiteral("true") : QStringLiteral("false")}};
    if (image.src) fields.append({QStringLiteral("src"), *image.src});
    co_return co_await detail::upload(QStringLiteral("/admin/gifts/image"), fields, image.path,
                                      image.fileName, true, image.onProgress, image.cancel);
}

QCoro::Task<QJsonObject> Api::adminPublishRelease(Release release) {
    throwIfTooLarge(release.path);
    co_await adminRelease();
    const QList<detail::MultipartField> fields{
        {QStringLiteral("platform"), release.platform},
        {QStringLiteral("version"), release.version},
        {QStringLiteral("build"), QString::number(release.build)},
        {QStringLiteral("notes"), release.notes},
        {QStringLiteral("mandatory"), release.mandatory ? QStringLiteral("true") : QStringLiteral("false")},
    };
    co_return co_await detail::upload(QStringLiteral("/admin/release"), fields, release.path,
                                      release.filename, false, release.onProgress, release.cancel);
}

QCoro::Task<QJsonObject> Api::adminShopMedia(FileUpload file) {
    co_return co_await sendFile(QStringLiteral("/admin/shop/media"), std::move(file));
}

QCoro::Task<QJsonObject> Api::adminShopImport(FileUpload file) {
    co_return co_await sendFile(QStringLiteral("/admin/shop/import"), std::move(file));
}
