// The recording tests' pieces: a recorder that writes a small file and reports the levels it is told,
// with gates that hold its answers back; and a signed-in conversation recording through it on a
// hand-moved clock.
#pragma once

#include "../../conversation/composer/composer_fixture.h"
#include "core/io/local_files_io.h"
#include "core/realtime.h"
#include "media/message_media.h"
#include "media/recording_controller.h"
#include "media/voice_recorder.h"
#include "test_support.h"
#include "ui/haptics.h"

#include <QCoroSignal>
#include <QFile>
#include <algorithm>

namespace rectest {

class FakeRecorder : public AudioRecorder {
    Q_OBJECT
public:
    bool permission = true;
    bool aac = true;
    bool failStart = false;
    bool failPause = false;
    // Held answers wait for proceed().
    bool holdPermission = false;
    bool holdStart = false;
    int starts = 0, stops = 0, cancels = 0, pauses = 0, resumes = 0, releases = 0;
    // Counts releases past the recorder's own end.
    int* releasesOut = nullptr;
    QString path;
    bool running = false;

    void proceed() { Q_EMIT proceeded(); }
    void level(double dbfs) { Q_EMIT amplitude(dbfs); }

    QCoro::Task<bool> hasPermission() override {
        if (holdPermission) co_await qCoro(this, &FakeRecorder::proceeded);
        co_return permission;
    }
    QCoro::Task<bool> isEncoderSupported(Encoder encoder) override {
        co_return encoder == Encoder::Wav || aac;
    }
    QCoro::Task<> start(Encoder, QString p) override {
        ++starts;
        if (holdStart) co_await qCoro(this, &FakeRecorder::proceeded);
        if (failStart) throw RecorderError{QStringLiteral("no source")};
        path = p;
        QFile file(p);
        if (file.open(QIODevice::WriteOnly)) file.write("voice bytes");
        running = true;
    }
    QCoro::Task<std::optional<QString>> stop() override {
        ++stops;
        running = false;
        // A copy: GCC 12 moves a member named in co_return.
        co_return std::optional<QString>(path);
    }
    QCoro::Task<> cancel() override {
        ++cancels;
        running = false;
        deleteLocal(path);
        co_return;
    }
    QCoro::Task<> pause() override {
        if (failPause) throw RecorderError{QStringLiteral("pause")};
        ++pauses;
        co_return;
    }
    QCoro::Task<> resume() override {
        ++resumes;
        co_return;
    }
    void release() override {
        ++releases;
        if (releasesOut) ++*releasesOut;
        running = false;
    }

Q_SIGNALS:
    void proceeded();
};

// Real time: a live test source records on the wall clock, so a note grows only as time passes. Waits
// until the recording's own watch (paused time left out) has counted `ms`.
inline bool recordedFor(RecordingController* rec, qint64 ms) {
    return testsupport::waitUntil(
        [rec, ms] {
            rec->_clockTick();
            return rec->state().elapsedMs >= ms;
        },
        int(ms) + 5000);
}

// A conversation of the chat with a fake recorder and a clock the test moves.
struct Rig {
    enginetest::SignedInSession s;
    std::unique_ptr<ConversationController> conversation;
    FakeRecorder* recorder = nullptr;
    qint64 clock = 5'000'000;
    QList<std::tuple<QString, bool, uint>> toasts;
    int marks = 0;

    void begin(const QString& chatId = QStringLiteral("c1")) {
        toasts.clear();
        clock = 5'000'000;
        s.begin();
        Haptics::instance().resetCounts();
        conversation = s.open(enginetest::chatRef(chatId));
        conversation->start();
        QTRY_VERIFY(!conversation->loading());
        attach(conversation.get());
    }

    void attach(ConversationController* c) {
        auto fake = std::make_unique<FakeRecorder>();
        recorder = fake.get();
        c->recording()->useRecorder(std::move(fake), [this] { return clock; });
        QObject::connect(c, &ConversationController::toastRequested, c,
                         [this](const QString& text, bool error, uint icon) {
                             toasts.append({text, error, icon});
                         });
    }

    void end() {
        conversation.reset();
        s.server.reset();
    }

    RecordingController* rec() const { return conversation->recording(); }
    const RecordingState& state() const { return rec()->state(); }

    // Pressed and held until the recording runs.
    bool hold() {
        rec()->startRecording();
        return testsupport::waitUntil([this] { return state().recording; }, 3000);
    }

    QList<QJsonObject> voicePosts(const QString& chatId = QStringLiteral("c1")) const {
        QList<QJsonObject> out;
        for (const QJsonObject& post : composertest::posts(s.server.get(), chatId))
            if (post.value("kind").toString() == "voice") out << post;
        return out;
    }

    QStringList toastTexts() const {
        QStringList out;
        for (const auto& t : toasts)
            out << std::get<0>(t);
        return out;
    }

    // Every frame the client sent before now has reached the server: a marker sent after them on the
    // same channel arrives after them.
    bool framesArrived() {
        const QString mark = QStringLiteral("mark-%1").arg(++marks);
        Realtime::instance().typing(mark, QStringLiteral("stop"));
        return testsupport::waitUntil([this, mark] {
            const QList<QJsonObject> frames = s.server->webSocketLog(QStringLiteral("typing"));
            return std::any_of(frames.cbegin(), frames.cend(), [&mark](const QJsonObject& f) {
                return f.value("chat_id").toString() == mark;
            });
        });
    }

    QStringList typingStates(const QString& chatId = QStringLiteral("c1")) const {
        QStringList out;
        for (const QJsonObject& f : s.server->webSocketLog(QStringLiteral("typing")))
            if (f.value("chat_id").toString() == chatId) out << f.value("state").toString();
        return out;
    }
};

} // namespace rectest
