// A 10-minute voice note: encoded from a non-live test tone through the recorder's own pipeline (clean-up,
// level readings, AAC in .m4a), its 7 500 readings folded into the wave text, and the live wave painted at
// that many samples. Goal: every paint of the live wave under 1 ms.
#include "bench_report.h"

#include "media/message_media.h"
#include "media/recording_bars.h"
#include "media/recording_controller.h"
#include "media/voice_recorder.h"

#include <QCoroSignal>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

constexpr int kNoteSeconds = 600;
constexpr int kRuns = 300;

struct Encoded {
    double seconds = -1;
    QList<double> samples;
    qint64 bytes = 0;
};

// The test tone stops by itself after ten minutes of buffers; the recorder runs as fast as it can.
QCoro::Task<Encoded> encodeNote(QString path) {
    const int buffers = kNoteSeconds * VoiceRecorder::kSampleRate / 1024;
    VoiceRecorder::Options options;
    options.source = QStringLiteral("audiotestsrc is-live=false wave=sine volume=0.5 samplesperbuffer=1024 "
                                    "num-buffers=%1 ! audio/x-raw,rate=44100,channels=1")
                         .arg(buffers);
    VoiceRecorder recorder(options);
    Encoded out;
    QObject::connect(&recorder, &AudioRecorder::amplitude, &recorder,
                     [&out](double dbfs) { out.samples.append(dbfs); });
    QElapsedTimer timer;
    timer.start();
    co_await recorder.start(AudioRecorder::Encoder::AacLc, path);
    const auto ended = co_await qCoro(&recorder, &VoiceRecorder::ended, std::chrono::minutes(5));
    out.seconds = ended && *ended ? timer.nsecsElapsed() / 1e9 : -1;
    recorder.release();
    out.bytes = QFileInfo(path).size();
    co_return out;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;

    bench::Report report("voice_record_bench");
    const Encoded note = QCoro::waitFor(encodeNote(dir.path() + QStringLiteral("/voice_bench.m4a")));
    std::printf("encode %d s note: %.2f s, %lld bytes, %lld level readings\n", kNoteSeconds, note.seconds,
                static_cast<long long>(note.bytes), static_cast<long long>(note.samples.size()));
    if (note.seconds < 0 || note.samples.isEmpty()) {
        report.failed("encode of a 10-minute note", "the encode did not finish");
        return report.exitCode();
    }
    report.value("encode of a 10-minute note", note.seconds * 1000);

    // The readings as the controller keeps them.
    QList<double> samples;
    for (double dbfs : note.samples)
        samples.append(RecordingController::sampleOf(dbfs));

    std::vector<double> waveMs;
    QString wave;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        wave = media::encodeWave(samples, kNoteSeconds * 1000);
        waveMs.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("wave text of %lld samples: %s…\n", static_cast<long long>(samples.size()),
                qPrintable(wave.left(20)));
    report.samples("wave text of 7 500 readings", waveMs);

    QImage image(360, 30, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> paintMs;
    for (int run = 0; run < kRuns; ++run) {
        image.fill(Qt::transparent);
        QElapsedTimer t;
        t.start();
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        recbars::paintLiveWave(p, QRectF(image.rect()), samples, QColor(0x7c, 0x5c, 0xff));
        p.end();
        paintMs.push_back(t.nsecsElapsed() / 1e6);
    }
    report.samples("live wave paint at 7 500 readings", paintMs, bench::Goal::worstUnder(1));
    return report.exitCode();
}
