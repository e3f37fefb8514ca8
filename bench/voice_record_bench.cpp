// A 10-minute voice note: encoded from a non-live test tone through the recorder's own pipeline (clean-up,
// level readings, AAC in .m4a), its 7 500 readings folded into the wave text, and the live wave painted at
// that many samples. Prints the times; the paint must stay under 1 ms.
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

struct Figures {
    double median = 0;
    double worst = 0;
};

Figures figuresOf(QList<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms.at(ms.size() / 2), ms.last()};
}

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

    const Encoded note = QCoro::waitFor(encodeNote(dir.path() + QStringLiteral("/voice_bench.m4a")));
    std::printf("encode %d s note: %.2f s, %lld bytes, %lld level readings\n", kNoteSeconds, note.seconds,
                static_cast<long long>(note.bytes), static_cast<long long>(note.samples.size()));
    if (note.seconds < 0) {
        std::printf("the encode did not finish\n");
        return 1;
    }

    // The readings as the controller keeps them.
    QList<double> samples;
    for (double dbfs : note.samples)
        samples.append(RecordingController::sampleOf(dbfs));

    QList<double> waveMs;
    QString wave;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        wave = media::encodeWave(samples, kNoteSeconds * 1000);
        waveMs.append(t.nsecsElapsed() / 1e6);
    }
    const Figures w = figuresOf(waveMs);
    std::printf("encodeWave of %lld samples: median %.3f ms, worst %.3f ms (%s)\n",
                static_cast<long long>(samples.size()), w.median, w.worst, qPrintable(wave.left(20)));

    QImage image(360, 30, QImage::Format_ARGB32_Premultiplied);
    QList<double> paintMs;
    for (int run = 0; run < kRuns; ++run) {
        image.fill(Qt::transparent);
        QElapsedTimer t;
        t.start();
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        recbars::paintLiveWave(p, QRectF(image.rect()), samples, QColor(0x7c, 0x5c, 0xff));
        p.end();
        paintMs.append(t.nsecsElapsed() / 1e6);
    }
    const Figures paint = figuresOf(paintMs);
    std::printf("live wave paint at %lld samples: median %.3f ms, worst %.3f ms (limit 1 ms: %s)\n",
                static_cast<long long>(samples.size()), paint.median, paint.worst,
                paint.median < 1.0 ? "met" : "MISSED");
    return 0;
}
