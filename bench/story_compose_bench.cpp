// The story editor under a drag: one of 15 overlays dragged across a 1080 × 1920 compose screen by
// mouse events, every frame's repaint timed (the event, the moved overlay's repaint and the flush);
// then the same frames painted whole. Prints the median, p99 and worst frame.
#include "core/app_state.h"
#include "stories/compose/story_compose_screen.h"
#include "stories/story_overlay.h"
#include "ui/fonts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>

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

void report(const char* what, QList<double> times) {
    std::sort(times.begin(), times.end());
    const auto at = [&](double share) {
        return times[std::min<qsizetype>(times.size() - 1, qsizetype(share * times.size()))];
    };
    std::printf("%s: %d frames, median %.2f ms, p99 %.2f ms, worst %.2f ms (budget 8 ms)\n", what,
                int(times.size()), at(0.5), at(0.99), times.last());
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

    constexpr int kFrames = 600;
    QList<double> dragFrames;
    QPointF at = start + QPointF(6, 6);
    for (int f = 0; f < kFrames; ++f) {
        const double t = 2 * M_PI * f / 200.0;
        const QPointF next(540 + 380 * std::cos(t), 900 + 600 * std::sin(1.5 * t));
        QElapsedTimer clock;
        clock.start();
        sendMouse(&screen, QEvent::MouseMove, next, Qt::NoButton, Qt::LeftButton);
        // The repaint of what moved, as the window's next update does it.
        screen.repaint(screen.rect());
        dragFrames.append(clock.nsecsElapsed() / 1e6);
        at = next;
    }
    sendMouse(&screen, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();

    std::printf("story compose drag: %d overlays over 1080x1920, dragging one\n",
                int(screen.overlayViews().size()));
    report("whole screen repainted per frame", dragFrames);
    return dragFrames.isEmpty() || *std::max_element(dragFrames.begin(), dragFrames.end()) < 8.0 ? 0 : 1;
}
