// Two (or three) call engines as demo users over the in-process test server, each with its own realtime
// channel, fake media, recording host, notifier and players, and timings scaled down.
#pragma once

#include "call_relay.h"
#include "calls/call_diag.h"
#include "calls/call_manager.h"
#include "calls/fake_media.h"
#include "core/api.h"
#include "core/errors.h"
#include "core/realtime.h"
#include "test_server.h"
#include "test_support.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

namespace callrig {

inline constexpr double kScale = 0.02;
// For a test that follows a whole call: no limit of the engine or the channel runs out on a busy
// machine, yet the talk ticks and the ended screen still come within a second or two.
inline constexpr double kUnhurriedScale = 0.5;

inline QCoro::Task<QJsonObject> prepareAs(QString base, QString token, QString chatId) {
    static QNetworkAccessManager network;
    QUrl url(base + QStringLiteral("/calls/prepare"));
    url.setQuery(QUrlQuery{{QStringLiteral("chat_id"), chatId}});
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply* reply = network.get(request);
    co_await reply;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonObject body = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    if (status != 200) throw ApiException(body.value("detail").toString(), status);
    co_return body;
}

struct Host : CallHost {
    QStringList calls; // "service on <text>", "pip on", "screen on", ...
    void service(bool on, const Service& details) override {
        calls << (on ? QStringLiteral("service on ") + details.text : QStringLiteral("service off"));
    }
    void allowPip(bool on) override { calls << (on ? QStringLiteral("pip on") : QStringLiteral("pip off")); }
    void keepScreenOn(bool on) override {
        calls << (on ? QStringLiteral("screen on") : QStringLiteral("screen off"));
    }
    QString last(const QString& prefix) const {
        for (qsizetype i = calls.size() - 1; i >= 0; --i)
            if (calls[i].startsWith(prefix)) return calls[i];
        return {};
    }
};

struct Notifier : CallNotifier {
    QStringList calls;
    void showIncoming(const QString& callId, const QString& name, bool video) override {
        calls << QStringLiteral("show ") + callId + QLatin1Char(' ') + name;
    }
    void cancel() override { calls << QStringLiteral("cancel"); }
    void bringToFront() override { calls << QStringLiteral("front"); }
};

// Every player's steps land in one list: "<player> play <file> loop|once" and "<player> stop".
struct Players {
    QStringList steps;
    int made = 0;
    bool stallPlays = false; // a play step that never ends

    struct Player : SoundPlayer {
        Players* owner;
        QString id;
        QCoro::Task<> play(QString file, bool loop, double volume) override {
            owner->steps << id + QStringLiteral(" play ") + file +
                                (loop ? QStringLiteral(" loop") : QStringLiteral(" once"));
            if (owner->stallPlays) {
                QTimer never;
                never.setSingleShot(true);
                never.start(60000);
                co_await never;
            }
        }
        QCoro::Task<> stop() override {
            owner->steps << id + QStringLiteral(" stop");
            co_return;
        }
    };

    SoundPlayerFactory factory() {
        return [this](const QString& id) {
            ++made;
            auto player = std::make_unique<Player>();
            player->owner = this;
            player->id =
                id == QLatin1String("quorvane_ring") ? QStringLiteral("ring") : QStringLiteral("tone");
            return player;
        };
    }
    QStringList tones() const {
        QStringList out;
        for (const QString& step : steps)
            if (step.startsWith(QLatin1String("tone"))) out << step.mid(5);
        return out;
    }
};

// The surroundings of Boris's engine in a child process that answers against the parent's test server
// (QUORVANE_PEER_BASE, QUORVANE_PEER_TOKEN); connecting two processes keeps the machine's pace.
inline CallEnv peerProcessEnv(Realtime& channel, Players& players, std::shared_ptr<MediaBackend> media) {
    const QString base = qEnvironmentVariable("QUORVANE_PEER_BASE");
    const QString token = qEnvironmentVariable("QUORVANE_PEER_TOKEN");
    channel.setSession([token] { return std::optional<QString>(token); },
                       [] { return QStringLiteral("u2"); });
    Api::setBaseUrl(base);
    CallEnv env;
    env.channel = &channel;
    env.prepare = [base, token](QString chatId) { return prepareAs(base, token, chatId); };
    env.postMessage = [](QString, QString) {};
    env.pref = [](const QString& name) { return name != QLatin1String("saver"); };
    env.deviceId = [] { return QStringLiteral("dev_boris_process"); };
    env.notifier = std::make_shared<Notifier>();
    env.host = std::make_shared<Host>();
    env.makePlayer = players.factory();
    env.media = std::move(media);
    env.monotonicMs = [] {
        static QElapsedTimer clock;
        if (!clock.isValid()) clock.start();
        return clock.elapsed();
    };
    env.timings.mediaScale = testsupport::timeFactor();
    return env;
}

// This test program started again as Boris's process (the test class `peerClass`), answering against
// `server`; `read()` gathers what it printed so far.
struct PeerProcess {
    QProcess process;
    QString out;

    void start(TestServer& server, const QString& peerClass, const QHash<QString, QString>& extra = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QUORVANE_PEER_BASE", server.baseUrlText());
        environment.insert("QUORVANE_PEER_TOKEN", server.data().issueTokens("u2").first);
        for (auto it = extra.begin(); it != extra.end(); ++it)
            environment.insert(it.key(), it.value());
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(), {"--class", peerClass});
    }
    const QString& read() {
        out += QString::fromUtf8(process.readAllStandardOutput());
        return out;
    }
    ~PeerProcess() {
        process.kill();
        process.waitForFinished(5000);
    }
};

// One person's client: channel, engine and what it touched.
struct Side {
    QString userId;
    QString device;
    QString token;
    std::unique_ptr<Realtime> channel;
    std::shared_ptr<FakeMediaBackend> media = std::make_shared<FakeMediaBackend>();
    std::shared_ptr<Host> host = std::make_shared<Host>();
    std::shared_ptr<Notifier> notifier = std::make_shared<Notifier>();
    Players players;
    QHash<QString, bool> prefs;
    QList<QPair<QString, QString>> posts;
    qint64 clockMs = 0; // added to the real monotonic clock (a test may step it)
    std::unique_ptr<CallManager> engine;
    QList<CallPhase> phases; // every phase change seen
    QString endedWith;       // the end reason, message and ended-screen time when the call last ended
    QString endedMessage;
    int endedShownMs = -1;

    CallManager& e() { return *engine; }
};

class Rig {
public:
    // channelScale: the channel's own timings (handshake, pings); a busy machine needs them unhurried.
    explicit Rig(double scale = kScale, double channelScale = 0.05)
        : m_scale(scale)
        , m_channelScale(channelScale) {
        server = testsupport::freshInstall();
        CallDiag::resetForTests({}); // no log file unless a test asks for one
    }
    ~Rig() {
        for (auto& side : sides) {
            side->engine.reset();
            side->channel->disconnect();
        }
    }

    // backend: the media stack of this side (the scripted fake when none is given).
    // tweak: changes this side's surroundings before its engine is built.
    Side& add(const QString& userId, const QString& device, std::shared_ptr<MediaBackend> backend = {},
              std::function<void(Side&, CallEnv&)> tweak = {}) {
        auto side = std::make_unique<Side>();
        Side* s = side.get();
        s->userId = userId;
        s->device = device;
        s->token = server->data().issueTokens(userId).first;
        s->channel = std::make_unique<Realtime>();
        const QString token = s->token;
        s->channel->setSession([token] { return std::optional<QString>(token); },
                               [userId] { return userId; });
        s->channel->setTimeScaleForTests(m_channelScale);

        CallEnv env;
        env.channel = s->channel.get();
        const QString base = server->baseUrlText();
        env.prepare = [base, token](QString chatId) { return prepareAs(base, token, chatId); };
        env.postMessage = [s](QString chatId, QString text) { s->posts.append({chatId, text}); };
        env.pref = [s](const QString& name) { return s->prefs.value(name, name != QLatin1String("saver")); };
        env.deviceId = [s] { return s->device; };
        env.notifier = s->notifier;
        env.host = s->host;
        env.makePlayer = s->players.factory();
        env.media = backend ? backend : std::shared_ptr<MediaBackend>(s->media);
        env.monotonicMs = [s] {
            static QElapsedTimer clock;
            if (!clock.isValid()) clock.start();
            return clock.elapsed() + s->clockMs;
        };
        env.timings.scale = m_scale;
        if (tweak) tweak(*s, env);
        s->engine = std::make_unique<CallManager>(env);
        QObject::connect(s->engine.get(), &CallManager::changed, s->engine.get(), [s] {
            if (!s->phases.isEmpty() && s->phases.last() == s->engine->phase()) return;
            s->phases << s->engine->phase();
            if (s->engine->phase() != CallPhase::ended) return;
            s->endedWith = s->engine->endReason().value_or(QString());
            s->endedMessage = s->engine->endMessage().value_or(QString());
            s->endedShownMs = s->engine->phaseTimerMsForTests();
        });
        s->engine->attach();
        s->channel->connect();
        sides.push_back(std::move(side));
        return *s;
    }

    // Both sides' channels are up and the server knows their sockets.
    bool ready() {
        for (auto& side : sides)
            if (!side->channel->connected()) return false;
        return true;
    }

    CallRelay& relay() { return callRelay(*server); }

    // Frames the server received from a user, of one type.
    QList<QJsonObject> sent(const Side& side, const QString& type) {
        QList<QJsonObject> out;
        for (const QJsonObject& frame : relay().receivedFrom(side.userId))
            if (frame.value("type").toString() == type) out << frame;
        return out;
    }
    QStringList sentTypes(const Side& side, bool withSync = false) {
        QStringList out;
        for (const QJsonObject& frame : relay().receivedFrom(side.userId)) {
            const QString type = frame.value("type").toString();
            // Every connection opens with a sync; most tests look past it. Marks are the tests' own.
            if (type == QLatin1String("call.mark")) continue;
            if (withSync || type != QLatin1String("call.sync")) out << type;
        }
        return out;
    }

    // Sends a mark on the side's channel and waits until the server has it: every frame the side sent
    // before has arrived by then, so one that has not was never sent.
    bool caughtUp(Side& side) {
        const QString mark = QStringLiteral("call.mark");
        const qsizetype before = sent(side, mark).size();
        if (!side.channel->send({{"type", mark}})) return false;
        return testsupport::waitUntil([&] { return sent(side, mark).size() > before; });
    }

    // Starts a voice call from a to b in their direct chat and waits until b rings.
    void ring(Side& a, Side& b, const QString& chatId, bool video = false) {
        auto call = a.e().start(CallTarget{std::nullopt, chatId, QStringLiteral("Борис"), b.userId, video});
        QTRY_COMPARE_WITH_TIMEOUT(b.e().phase(), CallPhase::incoming, testsupport::patientMs(5000));
    }

    std::unique_ptr<TestServer> server;
    std::vector<std::unique_ptr<Side>> sides;

private:
    double m_scale;
    double m_channelScale;
};

inline const QRegularExpression& idPattern() {
    static const QRegularExpression pattern(QStringLiteral("^c[A-Za-z0-9]{22}$"));
    return pattern;
}

} // namespace callrig
