// Message actions against the demo server: the action sheet of a message, taps on its entries.
#pragma once

#include "../header/header_fixture.h"
#include "conversation/forward_picker.h"
#include "test_support.h"

namespace actionstest {

using namespace headertest;

// Opens the action sheet of a message as a secondary click would.
inline bool openActions(ChatScreen* screen, const QString& messageId) {
    Q_EMIT screen->actionsRequested(messageId);
    return testsupport::waitUntil(
        [screen] {
            return overlayNamed(screen, "messageSheet") || overlayNamed(screen, "provisionalSheet") ||
                   overlayNamed(screen, "capsuleSheet");
        },
        3000);
}

inline const Message* messageOf(ChatScreen* screen, const QString& id) {
    return screen->controller()->find(id);
}

inline QJsonArray reactionsOf(ChatScreen* screen, const QString& id) {
    const Message* m = messageOf(screen, id);
    return m ? m->reactions : QJsonArray();
}

// A record of another kind than text, as the server keeps it.
inline QJsonObject recordOfKind(const DemoData& data, const QString& id, const QString& chatId,
                                const QString& kind, qint64 secondsAgo) {
    QJsonObject record = seed::message(data, id, chatId, "u2", QString(), secondsAgo);
    record["kind"] = kind;
    return record;
}

} // namespace actionstest
