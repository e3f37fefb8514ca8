// The story viewer opened in a test window against the demo server: a hand-moved clock, fake videos and
// music, helpers to build groups and to find what a person sees.
#pragma once

#include "../feed/feed_fixture.h"
#include "media/audio_player.h"
#include "media/media_clock.h"
#include "stories/group_player.h"
#include "stories/story_bottom.h"
#include "stories/story_page.h"
#include "stories/story_pixels.h"
#include "stories/story_viewer.h"
#include "stories/story_views.h"
#include "test_support.h"
#include "ui/avatar.h"
#include "ui/tiles.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyleHints>
#include <memory>
#include <vector>

namespace viewertest {

using namespace feedtest;

// The clock every story progress reads; moved by hand.
struct FakeClock {
    qint64 now = 1'700'000'000'000;
    FakeClock() {
        MediaClock::setForTests([this] { return now; });
    }
    ~FakeClock() { MediaClock::setForTests(nullptr); }
    // Moves the clock and waits until every running progress has ticked on it.
    void advance(qint64 ms) {
        QList<QPointer<StoryProgress>> running;
        std::vector<std::unique_ptr<QSignalSpy>> ticks;
        for (QWidget* top : QApplication::topLevelWidgets())
            for (StoryProgress* progress : top->findChildren<StoryProgress*>())
                if (progress->running()) {
                    running.append(progress);
                    ticks.push_back(std::make_unique<QSignalSpy>(progress, &StoryProgress::changed));
                }
        now += ms;
        (void)testsupport::waitUntil([&] {
            for (qsizetype i = 0; i < running.size(); ++i)
                if (running[i] && running[i]->running() && ticks[size_t(i)]->isEmpty()) return false;
            return true;
        });
        testsupport::settle();
    }
};

// Double clicks take no time: a tap that waits for a possible second one is decided on the next turn of
// the event loop, so a test sees what it would have done without waiting out the interval.
struct InstantDoubleClick {
    const int before = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    InstantDoubleClick() { QGuiApplication::styleHints()->setMouseDoubleClickInterval(0); }
    ~InstantDoubleClick() { QGuiApplication::styleHints()->setMouseDoubleClickInterval(before); }
    InstantDoubleClick(const InstantDoubleClick&) = delete;
    InstantDoubleClick& operator=(const InstantDoubleClick&) = delete;
};

// Videos and music the test moves by hand.
struct FakeMedia {
    qint64 videoDuration = 3000;
    bool videoFails = false;
    QList<QPointer<FakeStoryVideo>> videos;
    QList<QPointer<FakeAudioPlayer>> music;

    FakeMedia() {
        GroupPlayer::setMediaForTests(
            [this](const QUrl&, QObject* parent) {
                auto* video = new FakeStoryVideo(parent);
                video->duration = videoDuration;
                video->fail = videoFails;
                QImage frame(640, 360, QImage::Format_RGB32);
                frame.fill(QColor(0x2E, 0x7D, 0x5B));
                video->picture = frame;
                videos.append(video);
                return video;
            },
            [this](QObject* parent) {
                auto* player = new FakeAudioPlayer(parent);
                music.append(player);
                return player;
            });
    }
    ~FakeMedia() { GroupPlayer::setMediaForTests({}, {}); }

    FakeStoryVideo* lastVideo() const { return videos.isEmpty() ? nullptr : videos.last().data(); }
    FakeAudioPlayer* lastMusic() const { return music.isEmpty() ? nullptr : music.last().data(); }
    // Plays every live video on by ms.
    void play(qint64 ms) {
        for (const auto& video : videos)
            if (video) video->advance(ms);
    }
};

inline QJsonObject storyMap(const QString& id, const QString& userId, const QString& kind = "image",
                            bool music = false, qint64 secondsAgo = 300) {
    QJsonObject map{
        {"id", id},
        {"user_id", userId},
        {"media_url", kind == "video" ? "/media/clip.mp4" : "/media/story1.png"},
        {"kind", kind},
        {"caption", QStringLiteral("Подпись к истории")},
        {"audience", "all"},
        {"active", true},
        {"seen", false},
        {"created_at", QDateTime::currentDateTimeUtc().addSecs(-secondsAgo).toString(Qt::ISODate)}};
    if (music) {
        map["music_url"] = "/media/tune.m4a";
        map["music_title"] = QStringLiteral("Летний вечер");
    }
    return map;
}

inline StoryGroup makeGroup(const QString& userId, const QString& name, const QList<QJsonObject>& maps) {
    QList<StoryItem> items;
    for (const QJsonObject& map : maps)
        items.append(StoryItem::fromMap(map));
    return StoryGroup(userId, name, std::nullopt, false, userId == QLatin1String("u1"), items);
}

// Pictures of one author: ids <prefix>0, <prefix>1, ...
inline StoryGroup pictures(const QString& userId, const QString& name, int count, const QString& prefix) {
    QList<QJsonObject> maps;
    for (int i = 0; i < count; ++i)
        maps.append(storyMap(prefix + QString::number(i), userId));
    return makeGroup(userId, name, maps);
}

// A window with the viewer opened on the groups; keeps the opening task alive.
struct ViewerWindow : StoryWindow {
    std::optional<QCoro::Task<>> opening;

    explicit ViewerWindow(QSize size = {420, 760})
        : StoryWindow(size) {}

    StoryViewerScreen* viewer() const { return qobject_cast<StoryViewerScreen*>(nav()->top()); }
    GroupPlayer* player() const { return viewer() ? viewer()->player() : nullptr; }

    StoryViewerScreen* open(QList<StoryGroup> groups, int index, std::optional<int> startAt = std::nullopt) {
        opening.emplace(openStoryViewer(page, std::move(groups), index, startAt));
        if (!testsupport::waitUntil([this] { return viewer() != nullptr; }, 2000)) return nullptr;
        // Loaded: the first story is on screen (a real video takes its time on a busy machine).
        const bool loaded = testsupport::waitUntil([this] { return player() && !player()->loading(); }, 5000);
        return loaded ? viewer() : nullptr;
    }

    // A click at a share of the window's width, in the middle of the height.
    // `delay` keeps a second click from reading as a double click.
    void tapAt(double share, int delay = -1) {
        const QPoint at(int(window->width() * share), window->height() / 2);
        QTest::mouseClick(player(), Qt::LeftButton, {}, player()->mapFrom(window.get(), at), delay);
    }

    SheetItem* sheetItem(const QString& title) const {
        for (SheetItem* item : window->findChildren<SheetItem*>())
            if (item->title() == title && item->isVisible()) return item;
        return nullptr;
    }

    DialogAction* dialogAction(const QString& label) const {
        for (DialogAction* action : window->findChildren<DialogAction*>())
            if (action->label() == label && action->isVisible()) return action;
        return nullptr;
    }

    void typeText(QWidget* field, const QString& text) {
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
};

} // namespace viewertest
