// The conversation screen against the demo server: a signed-in window holding the screen or the shell.
#pragma once

#include "../../shell/shell_fixtures.h"
#include "../engine/engine_fixture.h"
#include "conversation/chat_screen.h"
#include "conversation/conversation_controller.h"
#include "conversation/message_bubble.h"
#include "test_support.h"
#include "ui/anim_clock.h"
#include "ui/dialogs.h"
#include "ui/lazy_list.h"
#include "ui/overlay_host.h"

#include <QJsonArray>

namespace screentest {

inline QString isoAgo(qint64 seconds) {
    return QDateTime::currentDateTimeUtc().addSecs(-seconds).toString(Qt::ISODateWithMs);
}

// The toast shown now, or empty.
inline QString toastText(QWidget* anywhere) {
    OverlayHost* host = OverlayHost::of(anywhere);
    OverlayEntry* bar = host ? host->messageBar() : nullptr;
    auto* content = bar ? qobject_cast<ToastContent*>(bar->content()) : nullptr;
    return content ? content->text() : QString();
}

// n text records of c1 from alternating senders, a minute apart, ending now.
inline QJsonArray manyRecords(int n, const QString& chatId = QStringLiteral("c1")) {
    QJsonArray out;
    const QDateTime end = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < n; ++i) {
        const QString sender = i % 3 == 0 ? "u1" : "u2";
        out.append(enginetest::record(
            QStringLiteral("bulk%1").arg(i), sender,
            i % 7 == 0 ? QStringLiteral("Сообщение номер %1, чуть длиннее остальных, чтобы "
                                        "оно заняло две строки в узком окне")
                             .arg(i)
                       : QStringLiteral("Сообщение %1").arg(i),
            end.addSecs(-60LL * (n - i)), chatId));
    }
    return out;
}

// Runs the posted events, then waits until the delayed steps on the shared clock (a screen's second jump
// to the end, the end of a highlight) have run; false at the limit. A test that moves the clock by hand
// runs them itself.
inline bool jumpsDone() {
    testsupport::settle();
    AnimClock& clock = AnimClock::instance();
    return clock.isManual() || testsupport::waitUntil([&clock] { return clock.pendingCalls() == 0; });
}

struct ScreenSession {
    enginetest::SignedInSession s;
    ShellWindow w;

    void begin() {
        s.begin();
        appState().setChatSettings({.animations = false});
    }

    // The screen alone as the window's first page.
    ChatScreen* open(const QJsonObject& chat, QSize size = QSize(520, 820)) {
        auto* screen = new ChatScreen(chat, chat.value("title").toString());
        screen->controller()->setPeriods(enginetest::quietPeriods());
        if (!w.open(screen, size)) return nullptr;
        if (!testsupport::waitUntil([screen] { return !screen->controller()->loading(); },
                                    testsupport::patientMs(5000)))
            return nullptr;
        if (!jumpsDone()) return nullptr; // the load's jumps to the end
        return screen;
    }

    void end() {
        w.window.reset();
        s.server.reset();
    }
};

inline QJsonObject chatRef(const QString& id, const QString& type, const QString& title) {
    return QJsonObject{{"id", id}, {"type", type}, {"title", title}};
}

} // namespace screentest
