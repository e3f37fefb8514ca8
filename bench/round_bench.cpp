// Round video notes, frame by frame: a 640×480 camera picture cut to the recorder's 320 px circle (aside)
// and painted, the shade's blur of a 1280×800 grab (aside) and the recorder frame painted over it, and one
// frame of a round bubble (its picture cut to the circle aside, the bubble painted). Reports the median, p99
// and worst time of each in milliseconds.
#include "bench_app.h"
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
    bench::prepareProcess();
    QApplication app(argc, argv);
    bench::paintLikeTheClient(std::nullopt);

    // Every frame is a new picture, as from the camera.
    QList<QImage> frames;
    for (int i = 0; i < 8; ++i)
        frames << testPicture({640, 480}, i);
    QImage canvas(420, 760, QImage::Format_ARGB32_Premultiplied);
    // A shown window's backing store: painted before, its memory already in place.
    canvas.fill(Qt::black);
    bench::Report report("round_bench");
    // Each camera picture is cut to the circle aside as it comes (at the camera's 30 frames a second);
    // the recorder's frame draws the latest cut.
    QList<QImage> cuts;
    const std::vector<double> cut = measure(
        300, [&](int i) { cuts << RoundNote::circleFrame(frames.at(i % frames.size()).copy(), 320); });
    const std::vector<double> preview = measure(300, [&](int i) {
        QPainter p(&canvas);
        p.drawImage(50, 120, cuts.at(i));
    });
    report.samples("camera frame into the 320 px circle", preview, bench::Goal::frames(8, 4));
    report.samples("camera frame cut to the 320 px circle (aside)", cut, bench::Goal::medianUnder(33));

    const QImage grab = testPicture({1280, 800}, 3);
    // Made aside once as the recorder opens (the plain dark shade stands in meanwhile), not in a frame.
    const std::vector<double> shade = measure(40, [&](int) { (void)RoundShade::shadeOf(grab); });
    report.samples("shade blur of a 1280x800 grab (aside)", shade, bench::Goal::medianUnder(40));

    // Every recorder frame then paints the blurred shade under the latest camera cut.
    RoundShade shadeWidget;
    shadeWidget.resize(grab.size());
    shadeWidget.setBackdrop(grab);
    QElapsedTimer blurWait;
    blurWait.start();
    while (shadeWidget.blurred().isNull() && blurWait.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QImage screen(grab.size(), QImage::Format_ARGB32_Premultiplied);
    screen.fill(Qt::black);
    const std::vector<double> shadeFrame = measure(300, [&](int i) {
        QPainter p(&screen);
        shadeWidget.paintShade(p, screen.rect());
        p.drawImage(480, 240, cuts.at(i));
    });
    report.samples("recorder frame over the blurred 1280x800 shade", shadeFrame, bench::Goal::frames(8, 4));

    Message m;
    m.id = QStringLiteral("r1");
    m.kind = QStringLiteral("round");
    m.text = QStringLiteral("round:4000");
    QWidget window;
    window.resize(420, 400);
    auto* note = new RoundNote(m, false, &window);
    note->resize(note->sizeHint());
    // The shadow is blurred aside as the note is built, while the list around it settles.
    QElapsedTimer shadowWait;
    shadowWait.start();
    while (!RoundNote::discShadowReady() && shadowWait.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QImage bubble(note->size(), QImage::Format_ARGB32_Premultiplied);
    bubble.fill(Qt::transparent);
    QList<QImage> videoFrames;
    for (int i = 0; i < 8; ++i)
        videoFrames << testPicture({240, 240}, i + 10);
    // The note's video frames are cut aside the same way; its frame draws the latest cut.
    QList<QImage> videoCuts;
    const std::vector<double> videoCut = measure(300, [&](int i) {
        videoCuts << RoundNote::circleFrame(videoFrames.at(i % videoFrames.size()).copy(), 220);
    });
    const std::vector<double> round = measure(300, [&](int i) {
        bubble.fill(Qt::transparent);
        note->render(&bubble);
        QPainter p(&bubble);
        p.drawImage(4, 2, videoCuts.at(i));
    });
    report.samples("round bubble frame (220 px)", round, bench::Goal::frames(8, 4));
    report.samples("video frame cut to the 220 px circle (aside)", videoCut, bench::Goal::medianUnder(33));
    return report.exitCode();
}
