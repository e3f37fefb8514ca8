// The story editor under a drag: one of 15 overlays dragged across a 1080 × 1920 compose screen by
// mouse events, every frame timed as the window makes it (the event, the repaint of what moved and the
// flush); then the same path with the whole screen repainted each time. Then a 6000 × 4000 camera photo is
// scaled and saved as the picker does it, aside. Reports the median, p99 and worst of each.
#include "bench_report.h"
#include "core/app_state.h"
#include "stories/compose/story_compose_screen.h"
#include "stories/story_overlay.h"
#include "ui/fonts.h"
#include "ui/media_picker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

QString makePicture(const QString& folder) {
    QImage picture(1080, 1920, QImage::Format_RGB32);
    QPainter p(&picture);
    QLinearGradient shade(0, 0, 1080, 1920);
    shade.setColorAt(0, QColor(0x2B, 0x5F, 0x8C));
    shade.setColorAt(1, QColor(0xE0, 0x8A, 0x4F));
    p.fillRect(picture.rect(), shade);
    p.end();
    const QString path = folder + QStringLiteral("/story.png");
    picture.save(path);
    return path;
}

QList<QJsonObject> fifteenOverlays() {
    const QStringList looks{"plain", "box", "outline", "neon"};
    const QStringList stickers{"st_cat", "quorvane", "cool", "hello"};
    QList<QJsonObject> records;
    for (int i = 0; i < 15; ++i) {
        QJsonObject record{{"x", 0.15 + 0.7 * ((i * 7) % 15) / 14.0},
                           {"y", 0.08 + 0.84 * i / 14.0},
                           {"scale", 0.8 + 0.1 * (i % 5)},
                           {"rot", 0.05 * (i % 7 - 3)}};
        switch (i % 5) {
        case 0:
        case 1:
            record["type"] = "text";
            record["style"] = looks[i % looks.size()];
            record["text"] = QStringLiteral("Привет, история %1").arg(i);
            record["color"] = "#FFE14D";
            break;
        case 2:
            record["type"] = "sticker";
            record["id"] = stickers[i % stickers.size()];
            break;
        case 3:
            record["type"] = "emoji";
            record["emoji"] = QStringLiteral("🔥");
            break;
        default:
            record["type"] = i % 2 ? "weather" : "time";
            record["temp"] = 21;
            record["city"] = QStringLiteral("Москва");
            record["time"] = "09:05";
            record["date"] = QStringLiteral("7 марта");
            break;
        }
        records.append(record);
    }
    return records;
}

void sendMouse(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

constexpr int kPhotoRuns = 15;

// A busy picture, so the encoder has detail to keep (a flat one would flatter the figures).
bool writeCameraPicture(const QString& path) {
    QImage image(6000, 4000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 6000, 4000);
    sky.setColorAt(0, QColor(0x1E, 0x3A, 0x8A));
    sky.setColorAt(1, QColor(0xF5, 0x9E, 0x0B));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 600; ++i) {
        painter.setBrush(QColor::fromHsv((i * 47) % 360, 180, 230, 160));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF((i * 7919) % 6000, (i * 104729) % 4000), 40 + i % 160, 30 + i % 120);
    }
    painter.end();
    QImageWriter writer(path, "jpeg");
    writer.setQuality(92);
    return writer.write(image);
}

// A story photo from a modern camera scaled to 1440 px wide and saved as a JPEG of quality 90, the
// way the composer's picker does it (aside, not in a frame): every run must stay under 400 ms.
void benchPhotoScaling(bench::Report& report) {
    const char* figure = "story photo 6000x4000 to a 1440 px JPEG (aside)";
    QTemporaryDir dir;
    const QString source = dir.filePath("camera.jpg");
    if (!dir.isValid() || !writeCameraPicture(source)) {
        report.failed(figure, "cannot write the source picture");
        return;
    }
    std::vector<double> times;
    QSize made;
    for (int run = 0; run < kPhotoRuns; ++run) {
        const QString target = dir.filePath(QStringLiteral("story_%1.jpg").arg(run));
        QElapsedTimer clock;
        clock.start();
        const ScaledPicture result = scalePictureToJpeg(source, target, 90, 1440);
        times.push_back(clock.nsecsElapsed() / 1e6);
        if (result.path.isEmpty()) {
            report.failed(figure, result.error.toStdString());
            return;
        }
        made = QImageReader(target).size();
    }
    std::printf("story photo 6000x4000 -> %dx%d JPEG q90, %d runs\n", made.width(), made.height(),
                kPhotoRuns);
    report.samples(figure, times, bench::Goal::worstUnder(400));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    loadAppFonts();
    // Overlays hold still: the frames measure the drag, not the overlays' own clocks.
    AppState::instance().setChatSettings({.animations = false});
    QTemporaryDir folder;
    StoryComposeScreen screen(makePicture(folder.path()), QStringLiteral("image"));
    screen.resize(1080, 1920);
    screen.show();
    for (const QJsonObject& record : fifteenOverlays())
        screen.appendOverlay(record);
    QApplication::processEvents();
    screen.repaint();

    // The dragged one: the last record, on top; it travels in a loop over the picture.
    const int dragged = int(screen.overlayViews().size()) - 1;
    const QPointF start = QRectF(screen.overlayViews().at(dragged)->geometry()).center();
    sendMouse(&screen, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    sendMouse(&screen, QEvent::MouseMove, start + QPointF(6, 6), Qt::NoButton, Qt::LeftButton);
    QApplication::processEvents();

    // Each frame as the window makes it: the move, then the repaint of the region it dirtied.
    constexpr int kFrames = 600;
    const auto pathAt = [](int f) {
        const double t = 2 * M_PI * f / 200.0;
        return QPointF(540 + 380 * std::cos(t), 900 + 600 * std::sin(1.5 * t));
    };
    std::vector<double> dragFrames;
    std::vector<double> wholeFrames;
    QPointF at = start + QPointF(6, 6);
    for (int f = 0; f < 2 * kFrames; ++f) {
        const QPointF next = pathAt(f);
        const bool whole = f >= kFrames;
        QElapsedTimer clock;
        clock.start();
        sendMouse(&screen, QEvent::MouseMove, next, Qt::NoButton, Qt::LeftButton);
        if (whole)
            screen.repaint(screen.rect());
        else
            QApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        (whole ? wholeFrames : dragFrames).push_back(clock.nsecsElapsed() / 1e6);
        at = next;
    }
    sendMouse(&screen, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();

    std::printf("story compose drag: %d overlays over 1080x1920, dragging one\n",
                int(screen.overlayViews().size()));
    bench::Report report("story_compose_bench");
    report.samples("drag frame, 15 overlays", dragFrames, bench::Goal::frames(8, 4));
    report.samples("drag frame, whole screen repainted", wholeFrames, bench::Goal::frames(8, 4));
    benchPhotoScaling(report);
    return report.exitCode();
}
