// The voice note recorder: the interface the recording controller drives, and its GStreamer form
// (microphone → clean-up → level readings every 80 ms → AAC-LC in an .m4a, or WAV without an encoder).
#pragma once

#include "core/errors.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class MediaPipeline;

// A recorder that could not start.
struct RecorderError : QuorvaneError {
    explicit RecorderError(QString message)
        : message(std::move(message)) {}
    const char* what() const noexcept override { return "RecorderError"; }
    QString message;
};

class AudioRecorder : public QObject {
    Q_OBJECT
public:
    enum class Encoder { AacLc, Wav };

    using QObject::QObject;

    // Gets ready for a recording to start at once (device lists, plugins), off the UI thread.
    virtual QCoro::Task<> prepare() { co_return; }
    virtual QCoro::Task<bool> hasPermission() = 0;
    virtual QCoro::Task<bool> isEncoderSupported(Encoder encoder) = 0;
    // Raises RecorderError when the recording cannot start.
    virtual QCoro::Task<> start(Encoder encoder, QString path) = 0;
    // Finishes the file; answers its path, none when nothing was recording.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    // Stops and removes the file.
    virtual QCoro::Task<> cancel() = 0;
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> resume() = 0;
    // Drops a running recording at once, without finishing the file (the conversation is closing).
    virtual void release() = 0;

    static QString extensionOf(Encoder encoder) {
        return encoder == Encoder::AacLc ? QStringLiteral("m4a") : QStringLiteral("wav");
    }

Q_SIGNALS:
    // The input's peak level in dBFS, every 80 ms while recording.
    void amplitude(double dbfs);
};

class VoiceRecorder : public AudioRecorder {
    Q_OBJECT
public:
    static constexpr int kBitRate = 96000;
    static constexpr int kSampleRate = 44100;
    static constexpr int kLevelIntervalMs = 80;
    static constexpr int kStopLimitMs = 2000;

    struct Options {
        // A gst-launch source description; empty: the microphone (pulsesrc), or a test tone when
        // QUORVANE_TEST_SOURCES is set and the machine has no microphone.
        QString source;
        // Gain control and noise suppression (webrtcdsp).
        bool processing = true;
        // Tried in order; tests hide them to reach the WAV fallback.
        QStringList aacEncoders{QStringLiteral("voaacenc"), QStringLiteral("avenc_aac")};
        // Whether the machine has a microphone; the device list unless set. Runs off the UI thread.
        std::function<bool()> microphonePresent;
    };

    explicit VoiceRecorder(QObject* parent = nullptr);
    VoiceRecorder(Options options, QObject* parent = nullptr);
    ~VoiceRecorder() override;

    QCoro::Task<> prepare() override;
    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<bool> isEncoderSupported(Encoder encoder) override;
    QCoro::Task<> start(Encoder encoder, QString path) override;
    QCoro::Task<std::optional<QString>> stop() override;
    QCoro::Task<> cancel() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> resume() override;
    void release() override;

    bool recording() const { return m_pipeline != nullptr; }
    // What the last look at the devices found: nothing until one was taken.
    std::optional<bool> microphoneFound() const { return m_microphone; }
    // The gst-launch description start() builds; empty when the encoder is missing.
    QString pipelineDescription(Encoder encoder, const QString& path) const;
    // A level message's peak as the stream reports it: the loudest channel, in dBFS.
    static double peakOf(const void* levelStructure);

Q_SIGNALS:
    void ended(bool eos);
    // The first level reading of a start came, or the start failed.
    void settled();
    // A look at the devices ended.
    void devicesRead();

private:
    QString sourceDescription() const;
    // Looks for a microphone off the UI thread (one look at a time) and loads the plugins a recording uses.
    QCoro::Task<> lookForMicrophone();
    QString aacEncoder() const;
    void teardown();
    void onLevel(double dbfs);
    void onFailed(const QString& error);

    Options m_options;
    MediaPipeline* m_pipeline = nullptr; // a child; one per recording
    QString m_path;
    bool m_awaitingStart = false;
    std::optional<bool> m_microphone;
    bool m_looking = false;
};
