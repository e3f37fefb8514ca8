/*
 * Turns decoded realtime frames into a profile refresh, a toast or a desktop notification. The
 * constructor subscribes to the realtime channel, and handleFrame sorts frames by their type,
 * dropping the types it does not know. Messages and reactions pass a chain of early returns on
 * mutes, the user's own actions and the open chat before anything is shown. An encrypted text is
 * first opened in a coroutine and then joins the plain messages in notifyMessage. The object keeps
 * no state between frames: settings are read from the application state while a frame is handled.
 */
#include "shell/shell_events.h"

#include "core/app_state.h"
#include "core/async.h"
#include "core/e2e.h"
#include "core/notifications.h"
#include "core/realtime.h"
#include "core/record_readers.h"
#include "ui/dialogs.h"
#include "ui/icons.h"

#include <QPointer>
#include <QWidget>
#include <cmath>

namespace {

using records::flagOf;
using records::textOf;

// Serves twice: as the title when the sender has no name, and as the body when previews are off.
const QString kNewMessage = QStringLiteral("Новое сообщение");

QLatin1String key(const char* name) {
    return QLatin1String(name);
}

// Ids arrive as texts or as numbers; compared as text either way. Anything else is no id.
QString idText(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Whole numbers print as plain integers, so 42.0 gives "42" and equals an id sent as that
        // text. The bound lies just under 2^53, below which a double holds each whole number
        // exactly, and it keeps the cast to qint64 in range.
        if (std::isfinite(number) && number == std::floor(number) && std::abs(number) < 9.0e15)
            return QString::number(qint64(number));
        // Seventeen significant digits tell two different doubles apart, so different numbers do
        // not end up as the same id.
        return QString::number(number, 'g', 17);
    }
    return QString();
}

// An empty text or an unset id matches nothing, so a frame that lacks the field is not mistaken
// for one of the user's own.
bool sameId(const QJsonValue& value, const std::optional<QString>& id) {
    const QString text = idText(value);
    return !text.isEmpty() && id && text == *id;
}

// The call record of a call message; a missing or malformed one reads as empty.
QJsonObject callOf(const QJsonObject& event) {
    return event.value(key("extra")).toObject().value(key("call")).toObject();
}

// A notification switch of the user's record is off only when it holds false.
bool switchOn(const QString& name) {
    return appState().notifySwitches().value(name, true);
}

bool isOpenChat(const QString& chatId) {
    const std::optional<QString>& open = appState().openChatId();
    return !chatId.isEmpty() && open && *open == chatId;
}

// Anything other than a group or a channel falls to the private switch, including the "direct"
// that notifyMessage fills in for a missing chat type.
QString switchOfChatKind(const QString& chatKind) {
    if (chatKind == QLatin1String("group")) return QStringLiteral("groups");
    if (chatKind == QLatin1String("channel")) return QStringLiteral("channels");
    return QStringLiteral("private");
}

// Fixed labels win over any text: a photo reads as a photo even if the frame carries words. Kinds
// that are neither in the table nor a call show their text.
QString bodyOfKind(const QString& kind, const QJsonObject& event, const std::optional<QString>& openedText) {
    static const QHash<QString, QString> fixed{
        {QStringLiteral("image"), QStringLiteral("📷 Фото")},
        {QStringLiteral("video"), QStringLiteral("🎬 Видео")},
        {QStringLiteral("file"), QStringLiteral("📎 Файл")},
        {QStringLiteral("voice"), QStringLiteral("🎤 Голосовое")},
        {QStringLiteral("round"), QStringLiteral("📹 Видеосообщение")},
        {QStringLiteral("location"), QStringLiteral("📍 Геолокация")},
        {QStringLiteral("contact"), QStringLiteral("👤 Контакт")},
        {QStringLiteral("gift"), QStringLiteral("🎁 Подарок")},
    };
    if (const auto it = fixed.constFind(kind); it != fixed.constEnd()) return *it;
    // onMessage lets only missed and busy calls through, so both can be worded as missed here.
    if (kind == QLatin1String("call"))
        return flagOf(callOf(event).value(key("video"))) ? QStringLiteral("📹 Пропущенный видеозвонок")
                                                         : QStringLiteral("📞 Пропущенный звонок");
    // Set only when the message came through openAndNotify; otherwise the frame's own text is
    // used.
    if (openedText) return *openedText;
    return textOf(event.value(key("text")));
}

// The frame is taken by value because the coroutine outlives the call: the caller's reference may
// be gone once the wait ends.
QCoro::Task<> openAndNotify(QPointer<ShellEvents> self, QJsonObject event,
                            std::function<void(const QJsonObject&, const std::optional<QString>&)> notify) {
    std::optional<QString> opened;
    try {
        opened = co_await E2E::open(textOf(event.value(key("enc"))), idText(event.value(key("chat_id"))),
                                    idText(event.value(key("sender_id"))));
    } catch (const QuorvaneError&) {
    }
    // The shell may have closed while the text was being opened.
    if (!self) co_return;
    // A message that could not be opened is still announced, with a lock line in place of its
    // words.
    notify(event, opened.value_or(QStringLiteral("🔒 Новое сообщение")));
}

} // namespace

// The owner becomes the QObject parent, which ends this object's life and later serves
// onStoryReaction as the widget for its toasts.
ShellEvents::ShellEvents(QObject* owner)
    : QObject(owner) {
    // Dropped with this object, so nothing reaches a closed shell.
    Realtime::instance().addListener(this, [this](const QJsonObject& event) { handleFrame(event); });
}

ShellEvents::~ShellEvents() = default;

void ShellEvents::handleFrame(const QJsonObject& event) {
    const QString type = textOf(event.value(key("type")));
    if (type == QLatin1String("me_updated") || type == QLatin1String("sessions_changed")) {
        fireAndForget([] { return appState().refreshMe(); });
    } else if (type == QLatin1String("reactions")) {
        onReaction(event);
    } else if (type == QLatin1String("story_reaction")) {
        onStoryReaction(event);
    } else if (type == QLatin1String("message")) {
        onMessage(event);
    }
}

// This is a toast inside the window, not a desktop notification, and it consults neither the mutes
// nor the notification switches.
void ShellEvents::onStoryReaction(const QJsonObject& event) {
    auto* shell = qobject_cast<QWidget*>(parent());
    if (!shell) return;
    const QJsonValue name = event.value(key("name"));
    const QString who = name.isString() ? name.toString() : QStringLiteral("Кто-то");
    toast(shell,
          who + QStringLiteral(" отреагировал(а) ") + textOf(event.value(key("emoji"))) +
              QStringLiteral(" на вашу историю"),
          false, bold(icons::circleDashed));
}

// The quick checks run first, so no decryption is started for a message that they drop.
void ShellEvents::onMessage(const QJsonObject& event) {
    AppState& app = appState();
    const QString kind = textOf(event.value(key("kind")));
    const QString chatId = idText(event.value(key("chat_id")));
    if (app.muteAll()) return;
    if (sameId(event.value(key("sender_id")), app.userId())) return;
    if (kind == QLatin1String("service")) return;
    if (kind == QLatin1String("call")) {
        const QString status = textOf(callOf(event).value(key("status")));
        if (status != QLatin1String("missed") && status != QLatin1String("busy")) return;
    }
    if (flagOf(event.value(key("silent")))) return;
    if (!chatId.isEmpty() && app.isMuted(chatId)) return;
    // The open chat stays quiet unless the user wants notifications there too.
    if (isOpenChat(chatId) && !app.notifyInChat()) return;

    const QJsonValue enc = event.value(key("enc"));
    // Only texts are worth opening here, since media kinds show a fixed label anyway. An empty
    // kind counts as text.
    const bool sealedText =
        !enc.isUndefined() && !enc.isNull() && (kind.isEmpty() || kind == QLatin1String("text"));
    if (!sealedText) {
        notifyMessage(event, std::nullopt);
        return;
    }
    // The callback may run after this object is gone; the QPointer is null by then and the call is
    // skipped.
    const QPointer<ShellEvents> self(this);
    auto notify = [self](const QJsonObject& e, const std::optional<QString>& text) {
        if (self) self->notifyMessage(e, text);
    };
    fireAndForget(openAndNotify(self, event, notify));
}

// Plain and opened messages meet here. The switches are read at this point, so an encrypted
// message follows the settings as they stand after it was opened.
void ShellEvents::notifyMessage(const QJsonObject& event, const std::optional<QString>& openedText) {
    const QJsonValue chatType = event.value(key("chat_type"));
    const QString chatKind = chatType.isString() ? chatType.toString() : QStringLiteral("direct");
    if (!switchOn(switchOfChatKind(chatKind))) return;

    const QString senderName = textOf(event.value(key("sender_name")));
    const QString sender = senderName.isEmpty() ? kNewMessage : senderName;
    const QJsonValue kindValue = event.value(key("kind"));
    const QString kind = kindValue.isString() ? kindValue.toString() : QStringLiteral("text");
    QString body = bodyOfKind(kind, event, openedText);
    // Set after bodyOfKind so that it replaces even an opened text, which keeps a capsule's words
    // out of the notification.
    if (flagOf(event.value(key("sealed")))) body = QStringLiteral("📦 Капсула времени");
    // Behind the passcode lock no message text leaves the window, as with previews off.
    const bool preview = switchOn(QStringLiteral("preview")) && !appState().locked();
    if (!preview) body = kNewMessage;

    // For "Hi" from Ann in the group Team, the title is "Team" and the body "Ann: Hi". A direct
    // chat has "Ann" as title and "Hi" as body. With previews off the group's body loses the name
    // as well.
    const bool titled = chatKind == QLatin1String("group") || chatKind == QLatin1String("channel");
    const QString chatTitle = textOf(event.value(key("chat_title")));
    const QString title = titled && !chatTitle.isEmpty() ? chatTitle : sender;
    if (chatKind == QLatin1String("group") && preview) body = sender + QStringLiteral(": ") + body;
    fireAndForget([title, body] { return Notif::show(title, body); });
}

// Announces a reaction only when it was added, to the user's own message, by somebody else.
void ShellEvents::onReaction(const QJsonObject& event) {
    AppState& app = appState();
    if (!flagOf(event.value(key("added")))) return;
    if (!sameId(event.value(key("author_id")), app.userId())) return;
    if (sameId(event.value(key("actor_id")), app.userId())) return;
    if (app.muteAll()) return;
    if (!switchOn(QStringLiteral("reactions"))) return;
    const QString chatId = idText(event.value(key("chat_id")));
    // Unlike for messages, the open chat is silent here whatever the in-chat setting says.
    if (!chatId.isEmpty() && (app.isMuted(chatId) || isOpenChat(chatId))) return;

    const QJsonValue actor = event.value(key("actor_name"));
    const QJsonValue emoji = event.value(key("emoji"));
    const QString title = actor.isString() ? actor.toString() : QStringLiteral("Реакция");
    const QString body = (emoji.isString() ? emoji.toString() : QStringLiteral("❤️")) +
                         QStringLiteral(" на ваше сообщение");
    fireAndForget([title, body] { return Notif::show(title, body); });
}
