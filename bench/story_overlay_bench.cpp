// Story overlays under load: 20 animated overlays of every kind over a 1080 × 1920 story, 180 frames
// rendered offscreen; reports the median, p99 and worst frame time.
#include "bench_report.h"
#include "core/app_state.h"
#include "stories/story_overlay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <cstdio>
#include <vector>

namespace {

// Builds 14 texts and 6 stickers: every third record (i = 2, 5, ... 17) is a sticker. Positions
// follow from the index alone, so each run draws the same scene.
QList<QJsonObject> twentyOverlays() {
    const QStringList looks{"neon", "gradient", "wave", "typewriter"};
    const QStringList stickers{"st_cat", "quorvane", "cool", "hello", "st_fire"};
    QList<QJsonObject> records;
    for (int i = 0; i < 20; ++i) {
        // 37 shares no factor with 20, so the remainder takes each value from 0 to 19 once and
        // neighbours in y land far apart in x: i = 1 gives 17, so x is about 0.78.
        const double x = 0.15 + 0.7 * ((i * 37) % 20) / 19.0;
        const double y = 0.05 + 0.9 * i / 19.0;
        QJsonObject record{{"x", x}, {"y", y}, {"scale", 0.8 + 0.1 * (i % 5)}, {"rot", 0.05 * (i % 7 - 3)}};
        if (i % 3 == 2) {
            record["type"] = "sticker";
            record["id"] = stickers[i % stickers.size()];
        } else {
            record["type"] = "text";
            record["style"] = looks[i % looks.size()];
            record["text"] = QStringLiteral("Привет, история %1\nвторая строка").arg(i);
            record["color"] = "#FF4D6D";
        }
        records.append(record);
    }
    return records;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    AppState::instance().setChatSettings({.animations = false}); // the frames are driven by hand below
    QWidget stage;
    stage.resize(1080, 1920);
    // Declared after its parent, so it is destroyed first; the other way round the stage would
    // delete an object on the stack.
    StoryOverlayLayer layer(twentyOverlays(), &stage);
    layer.setGeometry(stage.rect());
    layer.setMediaRect(QRectF(stage.rect()));
    QImage frame(stage.size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::black); // starts Qt's raster thread pool, as any window's first paint does

    constexpr int kFrames = 180;
    std::vector<double> times;
    for (int f = 0; f < kFrames; ++f) {
        // The 180 frames cover exactly one cycle: frame 90 gives 0.5 and frame 179 about 0.994.
        const double v = std::fmod(f / 60.0 / 3.0, 1.0); // 60 frames a second, 3 s a cycle
        QElapsedTimer clock;
        clock.start();
        for (StoryOverlayView* view : layer.views())
            view->setValue(v);
        // Wipes the previous frame, or the moving overlays would pile up; its cost counts as part
        // of the frame.
        frame.fill(Qt::black);
        QPainter painter(&frame);
        layer.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.end();
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::printf("story overlays: %d overlays, %d frames at 1080x1920\n", int(layer.views().size()), kFrames);
    bench::Report report("story_overlay_bench");
    // Fewer overlays would draw faster and could meet the goal without the intended load.
    if (layer.views().size() != 20) report.failed("overlay frame, 20 overlays", "overlays missing");
    report.samples("overlay frame, 20 overlays", times, bench::Goal::frames(8, 4));
    return report.exitCode();
}
