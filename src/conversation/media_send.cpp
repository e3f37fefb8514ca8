#include "conversation/media_send.h"

#include "chats/user_picker.h"
#include "conversation/conversation_controller.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/realtime.h"
#include "core/record_readers.h"
#include "ui/haptics.h"

#include <QFileInfo>
#include <QPointer>
#include <QSet>

QString mediaKindForName(const QString& fileName) {
    static const QSet<QString> images{"jpg", "jpeg", "png", "gif", "webp", "bmp", "heic"};
    static const QSet<QString> videos{"mp4", "mov", "m4v", "webm", "mkv", "avi", "3gp"};
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return QStringLiteral("file");
    const QString extension = fileName.mid(dot + 1).toLower();
    if (images.contains(extension)) return QStringLiteral("image");
    if (videos.contains(extension)) return QStringLiteral("video");
    return QStringLiteral("file");
}

namespace {

using records::textOf;

QString coordinateText(double value) {
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
    return text;
}

} // namespace

QString locationText(double latitude, double longitude) {
    return coordinateText(latitude) + QLatin1Char(',') + coordinateText(longitude);
}

QString contactText(const QJsonObject& user) {
    const JsonBody body{{QStringLiteral("name"), userName(user)},
                        {QStringLiteral("handle"), textOf(user, "handle")},
                        {QStringLiteral("id"), textOf(user, "id")}};
    return QString::fromUtf8(body.toJson());
}

DropPlan planDrop(const QList<QUrl>& urls) {
    DropPlan plan;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (QFileInfo(path).isDir()) {
            plan.hadFolders = true;
            continue;
        }
        if (plan.files.size() == kMaxFilesAtOnce) {
            plan.tooMany = true;
            continue;
        }
        plan.files.append(path);
    }
    return plan;
}

// ---------------------------------------------------------------- the controller's sends

QCoro::Task<> ConversationController::sendMedia(QString path, QString kind, std::optional<QString> fileName,
                                                 QString text) {
    QPointer<ConversationController> self(this);
    const QString chatId = m_chatId;
    AppState& app = AppState::instance();
    Message temp;
    temp.kind = kind;
    temp.text = text;
    temp.fileName = fileName;
    temp.localPath = path;
    temp.senderId = app.userId().value_or(QString());
    temp.senderName = app.displayName();
    const QString tempId = addProvisional(std::move(temp));
    Q_EMIT scrollToEndRequested(false);
    Realtime::instance().typing(chatId, QStringLiteral("upload"));

    // The file goes up first; the message names where it landed.
    auto uploadAndSend = [&]() -> QCoro::Task<QJsonObject> {
        const QJsonObject uploaded = co_await Api::uploadPath(path);
        const QJsonValue url = uploaded.value(QLatin1String("url"));
        if (!url.isString() || url.toString().isEmpty())
            throw FormatError(QStringLiteral("upload without url"));
        Api::Send send;
        send.kind = kind;
        send.mediaUrl = url.toString();
        send.fileName = fileName;
        if (!send.fileName) {
            const QJsonValue name = uploaded.value(QLatin1String("file_name"));
            if (name.isString()) send.fileName = name.toString();
        }
        co_return co_await Api::sendMessage(chatId, text, send);
    };
    const auto reply = co_await attempt(uploadAndSend());
    if (self) {
        if (!reply) {
            failProvisional(tempId);
            Q_EMIT toastRequested(reply.error(), true, 0);
        } else {
            resolveTemp(tempId, *reply, path);
            Q_EMIT changed();
        }
    }
    // Also when the conversation closed meanwhile: the notice must not hang on the other side.
    Realtime::instance().typing(chatId, QStringLiteral("stop"));
}

QCoro::Task<> ConversationController::sendGif(QString url) {
    QPointer<ConversationController> self(this);
    const QString chatId = m_chatId;
    Haptics::selection();
    AppState& app = AppState::instance();
    Message temp;
    temp.kind = QStringLiteral("image");
    temp.mediaUrl = url;
    temp.senderId = app.userId().value_or(QString());
    temp.senderName = app.displayName();
    const QString tempId = addProvisional(std::move(temp));
    Q_EMIT scrollToEndRequested(false);

    // The GIF is copied to our storage first; the message points at the copy.
    auto importAndSend = [&]() -> QCoro::Task<QJsonObject> {
        const QJsonObject stored = co_await Api::gifImport(url);
        const QJsonValue copy = stored.value(QLatin1String("url"));
        if (!copy.isString() || copy.toString().isEmpty())
            throw FormatError(QStringLiteral("import without url"));
        Api::Send send;
        send.kind = QStringLiteral("image");
        send.mediaUrl = copy.toString();
        send.fileName = QStringLiteral("GIF");
        co_return co_await Api::sendMessage(chatId, QString(), send);
    };
    const auto reply = co_await attempt(importAndSend());
    if (!self) co_return;
    if (!reply) {
        failProvisional(tempId);
        Q_EMIT toastRequested(reply.error(), true, 0);
        co_return;
    }
    resolveTemp(tempId, *reply);
    Q_EMIT changed();
}

QCoro::Task<> ConversationController::postAndShow(QString text, QString kind) {
    QPointer<ConversationController> self(this);
    Api::Send send;
    send.kind = kind;
    const QJsonObject reply = co_await Api::sendMessage(m_chatId, text, send);
    if (!self) co_return;
    if (addFromMap(reply)) m_appearIds.insert(MessageRecord(reply).id());
    Q_EMIT changed();
    Q_EMIT scrollToEndRequested(false);
}
