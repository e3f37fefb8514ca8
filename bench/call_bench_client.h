// Two call engines for the call benchmarks: each with its own realtime channel through the in-process test
// server, the given media back-end, and nothing else of the product (no notifications, sounds or posts).
#pragma once

#include "calls/call_manager.h"
#include "calls/media_backend.h"
#include "calls/webrtc_media.h"
#include "core/api.h"
#include "core/realtime.h"
#include "demo_data.h"
#include "test_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <functional>
#include <memory>

namespace callbench {

// Serves the demo data and points the client's requests at it.
inline void startDemoServer(TestServer& server) {
    server.setData(DemoData::demo());
    server.start();
    Api::setBaseUrl(server.baseUrlText());
}

struct Client {
    std::unique_ptr<Realtime> channel;
    std::unique_ptr<CallManager> engine;
};

inline Client makeClient(TestServer& server, const QString& userId, std::shared_ptr<MediaBackend> media,
                         double timeScale = 1.0, std::function<bool(const QString&)> pref = {}) {
    Client client;
    const QString token = server.data().issueTokens(userId).first;
    client.channel = std::make_unique<Realtime>();
    client.channel->setSession([token] { return std::optional<QString>(token); },
                               [userId] { return userId; });
    CallEnv env;
    env.channel = client.channel.get();
    env.prepare = [](QString) -> QCoro::Task<QJsonObject> { co_return QJsonObject{{"relay", false}}; };
    env.postMessage = [](QString, QString) {};
    env.pref = pref ? pref : [](const QString& name) { return name != QLatin1String("saver"); };
    env.deviceId = [userId]() -> QString { return QStringLiteral("dev_") + userId; };
    struct Quiet : CallNotifier {
        void showIncoming(const QString&, const QString&, bool) override {}
        void cancel() override {}
        void bringToFront() override {}
    };
    env.notifier = std::make_shared<Quiet>();
    env.host = std::make_shared<CallHost>();
    env.makePlayer = [](const QString&) { return std::unique_ptr<SoundPlayer>(); };
    env.media = std::move(media);
    env.monotonicMs = [] {
        static QElapsedTimer clock;
        if (!clock.isValid()) clock.start();
        return clock.elapsed();
    };
    env.timings.scale = timeScale;
    client.engine = std::make_unique<CallManager>(env);
    client.engine->attach();
    client.channel->connect();
    return client;
}

// Real pipelines on loopback, the built-in tone for a microphone.
inline std::shared_ptr<MediaBackend> loopbackMedia() {
    WebRtcOptions options;
    options.loopbackOnly = true;
    options.headless = true;
    options.testToneHz = 440;
    return std::make_shared<WebRtcBackend>(options);
}

inline bool waitFor(const std::function<bool()>& done, int limitMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return done();
}

} // namespace callbench
