// The story viewer under load: a cube-turn frame from two 1280 × 800 page snapshots (made aside, then
// painted), playing video stories (wide and upright) with 10 overlays drawn frame by frame, and the
// blurred cover of a 4000 × 3000 picture, which the player makes aside before the story shows. Reports
// the median, p99 and worst time of each.
#include "bench_report.h"
#include "core/app_state.h"
#include "stories/group_player.h"
#include "stories/story_overlay.h"
#include "stories/story_page.h"
#include "stories/story_pixels.h"
#include "stories/story_viewer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QLinearGradient>
#include <QPainter>
#include <cstdio>
#include <vector>

namespace {

// A busy picture: gradients and text, so nothing is flat enough to be cheap by accident.
QImage busyPicture(QSize size, QColor a, QColor b) {
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(image.rect(), g);
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(size.height() / 20);
    p.setFont(font);
    for (int i = 0; i < 12; ++i)
        p.drawText(QPointF(size.width() * 0.1, size.height() * (i + 1) / 13.0),
                   QStringLiteral("История %1").arg(i));
    return image;
}

struct TurnFigures {
    std::vector<double> painted; // the viewer's paint: the finished frame onto the window
    std::vector<double> made;    // the frame from both faces, made aside one frame ahead
};

TurnFigures cubeTurn() {
    const QSize size(1280, 800);
    const QImage from = busyPicture(size, QColor(0x3A, 0xBE, 0xFF), QColor(0x8E, 0x2D, 0xE2));
    const QImage to = busyPicture(size, QColor(0xFF, 0x9F, 0x43), QColor(0x2E, 0xE5, 0x9D));
    QImage window(size, QImage::Format_RGB32);
    // A shown window's backing store: painted before, its memory already in place.
    window.fill(Qt::black);
    TurnFigures figures;
    constexpr int kFrames = 120;
    for (int f = 1; f < kFrames; ++f) {
        const double position = double(f) / kFrames;
        QElapsedTimer clock;
        clock.start();
        const QImage frame = turnFrame(size, from, position, to, position - 1, true);
        figures.made.push_back(clock.nsecsElapsed() / 1e6);
        clock.start();
        QPainter onWindow(&window);
        onWindow.drawImage(0, 0, frame);
        onWindow.end();
        figures.painted.push_back(clock.nsecsElapsed() / 1e6);
    }
    return figures;
}

std::vector<double> cover() {
    const QImage picture = busyPicture(QSize(4000, 3000), QColor(0xFF, 0x4D, 0x6D), QColor(0x3A, 0xBE, 0xFF));
    std::vector<double> times;
    for (int i = 0; i < 15; ++i) {
        QElapsedTimer clock;
        clock.start();
        const QImage made = blurredCover(picture, QSize(1280, 800));
        times.push_back(clock.nsecsElapsed() / 1e6);
        if (made.isNull()) return {};
    }
    return times;
}

QJsonArray tenOverlays() {
    QJsonArray list;
    const QStringList looks{"neon", "gradient", "wave", "box", "plain"};
    for (int i = 0; i < 10; ++i) {
        QJsonObject record{
            {"x", 0.2 + 0.06 * i}, {"y", 0.08 + 0.09 * i}, {"scale", 0.9}, {"rot", 0.04 * (i % 5 - 2)}};
        if (i % 3 == 2) {
            record["type"] = "sticker";
            record["id"] = i % 2 ? "st_cat" : "cool";
        } else {
            record["type"] = "text";
            record["style"] = looks[i % looks.size()];
            record["text"] = QStringLiteral("Подпись %1").arg(i);
            record["color"] = "#FFE14D";
        }
        list.append(record);
    }
    return list;
}

// A playing video story of `videoSize` pictures on a 1280 × 800 page, drawn frame by frame.
std::vector<double> videoStory(QSize videoSize) {
    QPointer<FakeStoryVideo> video;
    GroupPlayer::setMediaForTests(
        [&video, videoSize](const QUrl&, QObject* parent) {
            auto* v = new FakeStoryVideo(parent);
            v->duration = 60'000;
            v->picture = QImage(videoSize, QImage::Format_RGB32);
            v->picture.fill(Qt::darkGreen);
            video = v;
            return v;
        },
        {});
    QJsonObject story{{"id", "bench"},
                      {"user_id", "me"},
                      {"kind", "video"},
                      {"media_url", "/media/bench.mp4"},
                      {"overlays", tenOverlays()},
                      {"created_at", "2025-01-01T10:00:00Z"}};
    const StoryGroup group("me", QStringLiteral("Я"), std::nullopt, false, true, {StoryItem::fromMap(story)});
    GroupPlayer player(group, 0, {});
    player.resize(1280, 800);
    player.setActive(true);
    QElapsedTimer wait;
    wait.start();
    while ((player.loading() || !video || player.videoPicture().isNull()) && wait.elapsed() < 10'000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QImage frame(player.size(), QImage::Format_RGB32);
    // A shown window's backing store: painted before, its memory already in place.
    frame.fill(Qt::black);
    std::vector<double> times;
    constexpr int kFrames = 180;
    for (int f = 0; f < kFrames; ++f) {
        // A new picture every other frame, as a 30 fps video on a 60 Hz screen. The decoder makes it on
        // its own thread, so its making is not the UI's frame; everything the app does with it is.
        const bool arrives = video && f % 2 == 0;
        QImage next;
        if (arrives) {
            next = QImage(videoSize, QImage::Format_RGB32);
            next.fill(QColor::fromHsv((f * 3) % 360, 120, 140));
        }
        QElapsedTimer clock;
        clock.start();
        if (arrives) {
            video->picture = next;
            video->advance(33);
        }
        for (StoryOverlayView* view :
             player.overlayLayer() ? player.overlayLayer()->views() : QList<StoryOverlayView*>())
            view->setValue(std::fmod(f / 180.0, 1.0));
        QPainter painter(&frame);
        player.render(&painter);
        painter.end();
        times.push_back(clock.nsecsElapsed() / 1e6);
        // Between frames the app handles its events: whatever the player made aside comes back.
        QApplication::processEvents();
    }
    const bool complete = player.overlayLayer() && player.overlayLayer()->views().size() == 10;
    GroupPlayer::setMediaForTests({}, {});
    if (!complete) return {};
    return times;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    AppState::instance().setChatSettings({.animations = false}); // frames are driven by hand
    QImage warm(64, 64, QImage::Format_RGB32);
    warm.fill(Qt::black); // starts Qt's raster thread pool, as any window's first paint does
    bench::Report report("story_viewer_bench");
    const TurnFigures turn = cubeTurn();
    report.samples("cube-turn frame, 1280x800", turn.painted, bench::Goal::frames(8, 4));
    // Made aside one frame ahead: it must keep the turn's pace (60 frames a second), not a frame's budget.
    report.samples("cube-turn frame made aside, 1280x800", turn.made, bench::Goal::medianUnder(16));
    report.samples("video story frame, 10 overlays, 1280x800", videoStory(QSize(1280, 720)),
                   bench::Goal::frames(8, 4));
    // A phone's upright video: each picture is scaled to the page, aside.
    report.samples("upright video story frame, 10 overlays, 1280x800", videoStory(QSize(720, 1280)),
                   bench::Goal::frames(8, 4));
    // Made aside once per picture and page size, before the story shows: not a frame.
    report.samples("blurred cover of a 4000x3000 picture (aside)", cover(), bench::Goal::medianUnder(60));
    return report.exitCode();
}
