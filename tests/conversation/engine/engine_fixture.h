// A signed-in client against the demo server, and conversations opened on it with short timers.
#pragma once

#include "conversation/conversation_controller.h"
#include "core/app_state.h"
#include "core/realtime.h"
#include "message_seed.h"
#include "test_server.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

namespace enginetest {

// Timers long enough to stay out of a test's way unless it shortens one.
inline ConversationController::Periods quietPeriods() {
    ConversationController::Periods p;
    p.pollMs = 600000;
    p.tickMs = 600000;
    p.presenceMs = 600000;
    p.activityMs = 5000;
    p.typingIdleMs = 3000;
    p.giftDelayMs = 10;
    return p;
}

struct SignedInSession {
    std::unique_ptr<TestServer> server;

    // Alice (u1) signed in with the realtime channel up.
    void begin(const QString& login = QStringLiteral("alice")) {
        server = testsupport::freshInstall();
        testsupport::signIn(login);
        QTRY_VERIFY_WITH_TIMEOUT(Realtime::instance().connected() && !server->webSockets().isEmpty(), 5000);
    }

    std::unique_ptr<ConversationController> open(const QJsonObject& chat,
                                                 ConversationController::Periods periods = quietPeriods()) {
        auto controller = std::make_unique<ConversationController>(chat);
        controller->setPeriods(periods);
        return controller;
    }

    int requestCount(const QString& method, const QString& path) const {
        return int(server->requestsTo(method, path).size());
    }
};

// The conversation's own timer of that name ("poll", "typingIdle"); null before it first runs.
inline QTimer* timerOf(const ConversationController& c, const char* name) {
    return c.findChild<QTimer*>(QLatin1String(name));
}

using testsupport::runOut;

// Counts the message frames with this text that the realtime channel delivers while it lives; listeners
// run in the order they were added, so a conversation started before it has taken each frame by then.
struct EchoCount {
    explicit EchoCount(const QString& text) {
        Realtime::instance().addListener(&context, [this, text](const QJsonObject& frame) {
            if (frame.value("type").toString() == "message" && frame.value("text").toString() == text)
                ++count;
        });
    }
    QObject context;
    int count = 0;
};

inline QJsonObject chatRef(const QString& id, const QString& type = QStringLiteral("direct")) {
    return QJsonObject{{"id", id}, {"type", type}};
}

inline QStringList idsOf(const ConversationController& c) {
    QStringList ids;
    for (const Message& m : c.messages())
        ids << m.id;
    return ids;
}

inline bool sortedByTime(const ConversationController& c) {
    const QList<Message>& list = c.messages();
    for (qsizetype i = 1; i < list.size(); ++i) {
        if (list.at(i).dt < list.at(i - 1).dt) return false;
    }
    return true;
}

// A server record as the list and the frames carry it.
inline QJsonObject record(const QString& id, const QString& sender, const QString& text,
                          const QDateTime& at = QDateTime::currentDateTimeUtc(),
                          const QString& chatId = QStringLiteral("c1")) {
    return QJsonObject{{"id", id},
                       {"chat_id", chatId},
                       {"sender_id", sender},
                       {"sender_name", sender == "u1" ? "Алиса" : "Борис"},
                       {"kind", "text"},
                       {"text", text},
                       {"created_at", at.toUTC().toString(Qt::ISODateWithMs)}};
}

} // namespace enginetest
