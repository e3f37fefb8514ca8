// The voice tests' shared set-up: the demo server with the voice chat, the hub on a fake player and a
// hand-moved clock, and items of the chat's notes.
#pragma once

#include "core/app_state.h"
#include "media/media_clock.h"
#include "media/voice_hub.h"
#include "test_server.h"
#include "test_support.h"
#include "voice_demo.h"

#include <QTemporaryDir>
#include <QTest>

namespace voicetest {

struct HubSession {
    std::unique_ptr<TestServer> server;
    QTemporaryDir cache;
    FakeAudioPlayer* player = nullptr;
    qint64 clock = 1'000'000;

    // withFake false: the hub makes the real player.
    bool begin(bool withFake = true) {
        server = testsupport::freshInstall();
        if (!voicedemo::addVoiceChat(server->data())) return false;
        testsupport::signIn(QStringLiteral("alice"));
        VoiceHub& hub = VoiceHub::instance();
        hub.resetForTests();
        hub.setCacheFolderForTests(cache.path());
        if (withFake) {
            hub.setPlayerFactoryForTests([this](QObject* parent) {
                player = new FakeAudioPlayer(parent);
                return player;
            });
            hub.player();
            MediaClock::setForTests([this] { return clock; });
        }
        return true;
    }

    void end() {
        VoiceHub::instance().resetForTests();
        MediaClock::setForTests(nullptr);
        player = nullptr;
        server.reset();
    }

    QString url(const QString& messageId) const {
        return server->baseUrlText() + QStringLiteral("/media/") + voicedemo::mediaName(messageId);
    }

    VoiceItem item(const QString& id, qint64 ms = 3000, bool mine = false) const {
        return VoiceItem{id, voicedemo::kChat, url(id), std::nullopt, QStringLiteral("Борис"), ms, mine};
    }

    // The chat's queue as the conversation gives it.
    QList<VoiceItem> queue() const {
        const QList<std::pair<QString, bool>> notes{
            {voicedemo::kOwnFirst, true}, {voicedemo::kBorisA, false}, {voicedemo::kOwnSecond, true},
            {voicedemo::kVeraB, false},   {voicedemo::kBorisC, false}, {voicedemo::kOwnLast, true},
            {voicedemo::kVeraLast, false}};
        QList<VoiceItem> items;
        for (const auto& [id, mine] : notes)
            items.append(item(id, 2000, mine));
        return items;
    }

    int downloads(const QString& messageId) const {
        return int(server
                       ->requestsTo(QStringLiteral("GET"),
                                    QStringLiteral("/media/") + voicedemo::mediaName(messageId))
                       .size());
    }
};

} // namespace voicetest
