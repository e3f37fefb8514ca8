/*
 * Carries out what a conversation sends: texts, edits, resends, files, GIFs and plain posts.
 * Texts, files and GIFs share one path: a provisional message enters the controller's list, the
 * request is awaited through attempt(), and the temporary id then leads to resolveTemp() or
 * failProvisional(). An edit changes the held message in place and rolls it back on failure, while
 * a retry removes the failed message and feeds its fields into the sends again. The controller can
 * be destroyed while a request is out, so code that touches it after an await checks a QPointer
 * first.
 */
#include "conversation/conversation_sends.h"

#include "core/api.h"
#include "core/app_state.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/realtime.h"
#include "core/record_readers.h"
#include "core/text_bounds.h"
#include "ui/haptics.h"

#include <QPointer>

namespace {

// A text over the bound is refused before it stands in the list: a failed copy could never be retried.
bool refusedAsTooLong(ConversationController& c, const QString& text) {
    // The size counts UTF-16 units, so an emoji outside the basic plane takes two. A text exactly
    // at the bound still passes.
    if (text.size() <= textbounds::kMessage) return false;
    Q_EMIT c.toastRequested(userErrorText(TextTooLong(textbounds::kMessage)), true, 0);
    return true;
}

} // namespace

QCoro::Task<bool> ConversationSends::sendText(QString text, TextSend options) {
    QPointer<ConversationController> self(&m_c);
    if (refusedAsTooLong(m_c, text)) co_return false;
    AppState& app = AppState::instance();
    Message temp;
    temp.kind = QStringLiteral("text");
    temp.text = text;
    temp.senderId = app.userId().value_or(QString());
    temp.senderName = app.nameOrUsername();
    temp.effect = options.effect;
    temp.silent = options.silent;
    temp.openAt = options.openAt;
    temp.replyToId = options.replyToId;
    // Only the id is kept across the await: the list can grow, shrink or be re-sorted meanwhile,
    // so an index or pointer could go stale.
    const QString tempId = m_c.addProvisional(std::move(temp));
    Q_EMIT m_c.scrollToEndRequested(false);
    if (options.effect) Q_EMIT m_c.effectRequested(*options.effect);

    Api::Send send;
    send.replyToId = options.replyToId;
    send.effect = options.effect;
    send.silent = options.silent;
    send.openAt = options.openAt;
    const auto reply = co_await attempt(Api::sendMessage(m_c.m_chatId, text, send));
    // The controller owns this object, so once it is gone neither m_c nor any member may be
    // touched. The answer is then false even if the server took the text.
    if (!self) co_return false;
    if (!reply) {
        m_c.failProvisional(tempId);
        Q_EMIT m_c.toastRequested(reply.error(), true, 0);
        co_return false;
    }
    m_c.resolveTemp(tempId, *reply);
    Q_EMIT m_c.changed();
    co_return true;
}

QCoro::Task<bool> ConversationSends::saveEdit(QString messageId, QString text) {
    QPointer<ConversationController> self(&m_c);
    if (refusedAsTooLong(m_c, text)) co_return false;
    const qsizetype at = m_c._indexOf(messageId);
    if (at < 0) co_return false;
    // Copies, not references: they must outlast the overwrite below and any change to the list
    // during the request.
    const QString oldText = m_c.m_messages.at(at).text;
    const bool oldEdited = m_c.m_messages.at(at).edited;
    m_c.m_messages[at].text = text;
    m_c.m_messages[at].edited = true;
    Q_EMIT m_c.changed();
    const auto edited = co_await attempt(Api::editMessage(m_c.m_chatId, messageId, text));
    if (!self) co_return false;
    if (edited) co_return true;
    // Looked up afresh because messages may have come or gone during the request: one older
    // message inserted above moves index 40 to 41. If the message itself is gone, only the toast
    // remains to be shown.
    const qsizetype now = m_c._indexOf(messageId);
    if (now >= 0) {
        // Text and mark go back together: a never edited "a" changed to "b" becomes "a" again
        // without the edited mark.
        m_c.m_messages[now].text = oldText;
        m_c.m_messages[now].edited = oldEdited;
        Q_EMIT m_c.changed();
    }
    Q_EMIT m_c.toastRequested(edited.error(), true, 0);
    co_return false;
}

QCoro::Task<> ConversationSends::retry(QString messageId) {
    const qsizetype at = m_c._indexOf(messageId);
    if (at < 0) co_return;
    // A full copy, since the removal below destroys the list's element while its fields are still
    // needed for the resend.
    const Message failed = m_c.m_messages.at(at);
    const bool text = failed.kind == QLatin1StringView("text");
    // A provisional GIF holds its web address in mediaUrl and has no localPath; a provisional file
    // is the reverse. The prefix matches https as well.
    const bool gif = failed.kind == QLatin1StringView("image") &&
                     failed.mediaUrl.value_or(QString()).startsWith(QLatin1StringView("http"));
    const bool file = failed.localPath.has_value();
    // Checked before the removal, so a message with nothing to send again stays in the list.
    if (!text && !gif && !file) co_return;
    // The resend adds a provisional message of its own; leaving the failed one would show the same
    // content twice.
    m_c._removeIf([&](const Message& m) { return m.id == messageId; });
    Q_EMIT m_c.changed();
    if (!text) {
        // An installed handler takes both files and GIFs, and is not awaited. Without one, a local
        // file takes precedence over a web address.
        if (m_c.m_mediaResend) {
            m_c.m_mediaResend(failed);
        } else if (file) {
            co_await sendMedia(*failed.localPath, failed.kind, failed.fileName, failed.text);
        } else {
            co_await sendGif(*failed.mediaUrl);
        }
        co_return;
    }
    // The same send as the first one: a capsule stays a capsule, a silent message stays silent.
    TextSend options;
    // The reply link survives only while its target is still held; otherwise the text goes out as
    // an ordinary message.
    if (failed.replyToId && m_c.find(*failed.replyToId)) options.replyToId = failed.replyToId;
    options.effect = failed.effect;
    options.silent = failed.silent;
    options.openAt = failed.openAt;
    co_await sendText(failed.text, options);
}

QCoro::Task<> ConversationSends::sendMedia(QString path, QString kind, std::optional<QString> fileName,
                                           QString text) {
    QPointer<ConversationController> self(&m_c);
    // A copy of its own, because the upload, the post and the final notice may all run after the
    // controller is gone.
    const QString chatId = m_c.m_chatId;
    AppState& app = AppState::instance();
    Message temp;
    temp.kind = kind;
    temp.text = text;
    temp.fileName = fileName;
    temp.localPath = path;
    temp.senderId = app.userId().value_or(QString());
    temp.senderName = app.nameOrUsername();
    const QString tempId = m_c.addProvisional(std::move(temp));
    Q_EMIT m_c.scrollToEndRequested(false);
    Realtime::instance().typing(chatId, QStringLiteral("upload"));

    // The file goes up first; the message names where it landed.
    auto uploadAndSend = [&]() -> QCoro::Task<QJsonObject> {
        // Works only on values in the enclosing coroutine's frame, never on m_c. The captured
        // references stay valid because that frame waits for this one to finish.
        const QJsonObject uploaded = co_await Api::uploadPath(path);
        const QJsonValue url = uploaded.value(QLatin1String("url"));
        if (!url.isString() || url.toString().isEmpty())
            throw FormatError(QStringLiteral("upload without url"));
        Api::Send send;
        send.kind = kind;
        send.mediaUrl = url.toString();
        send.fileName = fileName;
        // The caller's file name wins over the one the server reports; with neither, the field
        // stays unset.
        if (!send.fileName) {
            const QJsonValue name = uploaded.value(QLatin1String("file_name"));
            if (name.isString()) send.fileName = name.toString();
        }
        co_return co_await Api::sendMessage(chatId, text, send);
    };
    const auto reply = co_await attempt(uploadAndSend());
    if (self) {
        if (!reply) {
            m_c.failProvisional(tempId);
            Q_EMIT m_c.toastRequested(reply.error(), true, 0);
        } else {
            m_c.resolveTemp(tempId, *reply, path);
            Q_EMIT m_c.changed();
        }
    }
    // Also when the conversation closed meanwhile: the notice must not hang on the other side.
    Realtime::instance().typing(chatId, QStringLiteral("stop"));
}

QCoro::Task<> ConversationSends::sendGif(QString url) {
    QPointer<ConversationController> self(&m_c);
    const QString chatId = m_c.m_chatId;
    Haptics::selection();
    AppState& app = AppState::instance();
    Message temp;
    temp.kind = QStringLiteral("image");
    // The outside address is also what retry() reads to recognise a failed GIF and import it
    // again.
    temp.mediaUrl = url;
    temp.senderId = app.userId().value_or(QString());
    temp.senderName = app.nameOrUsername();
    const QString tempId = m_c.addProvisional(std::move(temp));
    Q_EMIT m_c.scrollToEndRequested(false);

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
    // Returning early is fine here, unlike in sendMedia(), since no typing notice was sent that
    // would need a "stop".
    if (!self) co_return;
    if (!reply) {
        m_c.failProvisional(tempId);
        Q_EMIT m_c.toastRequested(reply.error(), true, 0);
        co_return;
    }
    m_c.resolveTemp(tempId, *reply);
    Q_EMIT m_c.changed();
}

QCoro::Task<> ConversationSends::postAndShow(QString text, QString kind) {
    QPointer<ConversationController> self(&m_c);
    Api::Send send;
    send.kind = kind;
    // Awaited without attempt(), so a failure reaches the caller as an exception before the list
    // has changed and there is nothing to undo.
    const QJsonObject reply = co_await Api::sendMessage(m_c.m_chatId, text, send);
    if (!self) co_return;
    // The record may already be held, for instance when a realtime event delivered it first. It is
    // then neither added twice nor marked as newly appearing.
    if (m_c.addFromMap(reply)) m_c.m_appearIds.insert(MessageRecord(reply).id());
    Q_EMIT m_c.changed();
    Q_EMIT m_c.scrollToEndRequested(false);
}
