// The composer of a conversation screen against the demo server, and typing into it as a person would.
#pragma once

#include "../screen/screen_fixture.h"
#include "conversation/bottom_area.h"
#include "conversation/composer.h"
#include "conversation/input_bar.h"
#include "overlay_probe.h"
#include "ui/buttons.h"
#include "ui/tiles.h"

#include "test_support.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

namespace composertest {

using namespace screentest;

// Types text character by character (Cyrillic too) into the focused field.
inline void type(QWidget* field, const QString& text) {
    field->setFocus();
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\n'))
            QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
        else
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

inline ComposerEdit* inputOf(ChatScreen* screen) {
    return screen->composer()->inputBar()->edit();
}

// A click in the middle of a widget.
using testsupport::tap;

// The typing frames the server received from the client, oldest first.
struct TypingLog {
    QStringList states;
    QMetaObject::Connection connection;
    void watch(TestServer* server, const QString& chatId) {
        connection = QObject::connect(server, &TestServer::webSocketFrame,
                                      [this, chatId](QWebSocket*, const QString&, const QJsonObject& frame) {
                                          if (frame.value("type").toString() == "typing" &&
                                              frame.value("chat_id").toString() == chatId)
                                              states << frame.value("state").toString();
                                      });
    }
    ~TypingLog() { QObject::disconnect(connection); }
};

// The JSON bodies of the message posts to a chat.
inline QList<QJsonObject> posts(TestServer* server, const QString& chatId) {
    QList<QJsonObject> out;
    for (const TestServer::Request& r : server->requestsTo("POST", "/chats/" + chatId + "/messages"))
        out << r.jsonObject();
    return out;
}

inline int openOverlays(QWidget* anywhere) {
    OverlayHost* host = OverlayHost::of(anywhere);
    int n = 0;
    if (host)
        for (OverlayEntry* entry : host->entries())
            n += entry->isClosed() ? 0 : 1;
    return n;
}

// The chats behind each bottom row: Alice blocks Boris and a bot, a copy of a direct chat whose peer
// account is gone, and a group of Boris's where only admins write.
inline void seedBottomRowChats(DemoData& data) {
    data.blocks["u1"] = QStringList{"u2", "u6"};
    data.chats.insert("c20", data.chats.value("c2"));
    data.chats["c20"]["id"] = "c20";
    data.chats["c20"]["member_ids"] = QJsonArray{"u1", "u_gone"};
    data.chats["c3"]["owner_id"] = "u2";
    data.chats["c3"]["members_can_send"] = false;
}

} // namespace composertest
