// Round video notes, frame by frame: a 640×480 camera picture painted into the recorder's 320 px circle,
// the shade's blur of a 1280×800 grab, and one frame of a round bubble (its picture cut to the circle and
// the bubble painted). Reports the median, p99 and worst time of each in milliseconds.
#include "bench_report.h"
#include "conversation/round_note.h"
#include "conversation/round_recorder.h"
#include "core/app_state.h"
#include "ui/fonts.h"
#include "ui/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QStandardPaths>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// A picture with detail everywhere, so scaling and blurring do real work.
QImage testPicture(QSize size, int seed) {
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor::fromHsv((seed * 40) % 360, 200, 220));
    g.setColorAt(1, QColor::fromHsv((seed * 40 + 180) % 360, 200, 120));
    p.fillRect(image.rect(), g);
    p.setPen(Qt::white);
    for (int i = 0; i < 60; ++i)
        p.drawLine((i * 37 + seed) % size.width(), 0, (i * 53) % size.width(), size.height());
    return image;
}

std::vector<double> measure(int runs, const std::function<void(int)>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work(i);
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return times;
}

} // namespace

int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    loadAppFonts();
    Theme::setCurrent(buildTheme(AppState::instance().accent(), Brightness::Dark));

    // Every frame is a new picture, as from the camera.
    QList<QImage> frames;
    for (int i = 0; i < 8; ++i)
        frames << testPicture({640, 480}, i);
    QImage canvas(420, 760, QImage::Format_ARGB32_Premultiplied);
    bench::Report report("round_bench");
    const std::vector<double> preview = measure(300, [&](int i) {
        const QImage circle = RoundNote::circleFrame(frames.at(i % frames.size()).copy(), 320);
        QPainter p(&canvas);
        p.drawImage(50, 120, circle);
    });
    report.samples("camera frame into the 320 px circle", preview, bench::Goal::frames(8, 4));

    const QImage grab = testPicture({1280, 800}, 3);
    // Made while the recorder opens, on the UI thread: that frame waits for it.
    const std::vector<double> shade = measure(40, [&](int) { (void)RoundShade::shadeOf(grab); });
    report.samples("shade blur of a 1280x800 grab", shade, bench::Goal::frames(8, 4));

    Message m;
    m.id = QStringLiteral("r1");
    m.kind = QStringLiteral("round");
    m.text = QStringLiteral("round:4000");
    QWidget window;
    window.resize(420, 400);
    auto* note = new RoundNote(m, false, &window);
    note->resize(note->sizeHint());
    QImage bubble(note->size(), QImage::Format_ARGB32_Premultiplied);
    QList<QImage> videoFrames;
    for (int i = 0; i < 8; ++i)
        videoFrames << testPicture({240, 240}, i + 10);
    const std::vector<double> round = measure(300, [&](int i) {
        const QImage circle = RoundNote::circleFrame(videoFrames.at(i % videoFrames.size()).copy(), 220);
        bubble.fill(Qt::transparent);
        note->render(&bubble);
        QPainter p(&bubble);
        p.drawImage(4, 2, circle);
    });
    report.samples("round bubble frame (220 px)", round, bench::Goal::frames(8, 4));
    return report.exitCode();
}
