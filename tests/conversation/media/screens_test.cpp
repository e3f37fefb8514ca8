/*
 * Opens one chat full of showcase messages from a test server, scrolls to chosen rows, checks what
 * they hold and saves pictures of them. Each test first sets the theme or a device setting, then
 * opens the chat, gets the gift reveals out of the way and brings a row into view with show().
 * That order matters, because contentOf() finds a widget only once its row is built. The session,
 * server and media cache start over before each test, while the clip and voice note are made once.
 */
#include "../screen/screen_fixture.h"
#include "conversation/call_contents.h"
#include "conversation/gift_contents.h"
#include "conversation/media_contents.h"
#include "conversation/voice_player.h"
#include "core/media_cache.h"
#include "gifts/gift_reveal_page.h"
#include "media/test_media.h"
#include "media_showcase.h"
#include "test_registry.h"

#include <QFile>
#include <QTemporaryDir>

using namespace screentest;

namespace {

// Hands back bytes rather than a path, because the temporary directory deletes its files on
// return. An empty array means that the file could not be made or read.
QByteArray madeFile(bool video) {
    QTemporaryDir dir;
    const QString path = dir.filePath(video ? "clip.mp4" : "note.m4a");
    const bool made = video ? testmedia::makeVideo(path, 2000, {320, 240}) : testmedia::makeAudio(path, 2000);
    QFile file(path);
    return made && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Null when the row has no bubble, the bubble has no content, or the content is of another type.
// One QVERIFY on the result thus checks both that the row is there and that it is of the right
// kind.
template <typename View> View* contentOf(ChatScreen* screen, const QString& id) {
    MessageBubble* bubble = screen->bubbleFor(id);
    return bubble ? qobject_cast<View*>(bubble->content()) : nullptr;
}

// Whether the photo's row is built and shows that look.
bool hasLook(ChatScreen* screen, const QString& id, NetImage::Look look) {
    auto* image = contentOf<NetImage>(screen, id);
    return image && image->look() == look;
}

} // namespace

// Review pictures of the media chat, each content kind own and received, light and dark.
class MediaScreensTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

private Q_SLOTS:
    void init() {
        // The session comes first: the port and the data used below belong to the server it
        // starts.
        ss.begin();
        MediaCache::resetForTests();
        // Static, so the files are made once for all tests and data rows, and the lambdas below
        // can use them without a capture.
        static const QByteArray clip = madeFile(true);
        static const QByteArray voice = madeFile(false);
        const QString outside = QStringLiteral("http://localhost:%1").arg(ss.s.server->port());
        mediashowcase::addMediaShowcase(ss.s.server->data(), {[] { return clip; }, [] { return voice; }},
                                        outside);
    }
    void cleanup() { ss.end(); }

    void mediaChat_data() {
        QTest::addColumn<bool>("light");
        QTest::newRow("dark") << false;
        QTest::newRow("light") << true;
    }
    void mediaChat() {
        QFETCH(bool, light);
        // Set before the chat opens, so the screen is built in this theme from the start.
        appState().setThemeMode(light ? ThemeMode::Light : ThemeMode::Dark);
        ChatScreen* screen = ss.open(chatRef(mediashowcase::kMediaChat, "direct", "Медиа"), QSize(520, 900));
        QVERIFY(screen);
        const QString theme = light ? "_light" : "_dark";
        closeGiftReveals(screen);

        show(screen, "md_photo_in");
        QTRY_VERIFY_WITH_TIMEOUT(hasLook(screen, "md_photo_in", NetImage::Look::Picture), 8000);
        // Nothing scrolls to the own photo, so its row has to be built together with the received
        // one.
        QTRY_VERIFY(hasLook(screen, "md_photo_own", NetImage::Look::Picture));
        show(screen, "md_photo_in"); // heights settle once the pictures are in
        // A picture that was not written fails the test here. The theme suffix keeps the two data
        // rows from overwriting each other's files.
        QVERIFY(QFile::exists(ss.w.save("media_chat_photos" + theme)));

        show(screen, "md_photo_outside");
        QTRY_VERIFY(hasLook(screen, "md_photo_outside", NetImage::Look::Picture));
        // Both photos must reach their end state, one loaded and one failed, before the picture is
        // taken.
        QTRY_VERIFY_WITH_TIMEOUT(hasLook(screen, "md_photo_broken", NetImage::Look::Failed), 8000);
        show(screen, "md_photo_outside");
        QVERIFY(QFile::exists(ss.w.save("media_chat_outside_broken" + theme)));

        show(screen, "md_video_in");
        // Only the received video was scrolled to. The other three rows must be built in the same
        // view, each with the widget of its kind.
        QVERIFY(contentOf<VideoTile>(screen, "md_video_own"));
        QVERIFY(contentOf<FileTile>(screen, "md_file_in"));
        QVERIFY(contentOf<VoicePlayer>(screen, "md_voice_own"));
        QVERIFY(QFile::exists(ss.w.save("media_chat_video_file_voice" + theme)));

        show(screen, "md_call_in_0");
        auto* missed = contentOf<CallContent>(screen, "md_call_in_0");
        QVERIFY(missed);
        QCOMPARE(missed->title(), QStringLiteral("Пропущенный звонок"));
        QVERIFY(missed->callButton()); // calls are possible with Boris
        QVERIFY(QFile::exists(ss.w.save("media_chat_calls_bad" + theme)));
        show(screen, "md_call_in_6");
        QVERIFY(QFile::exists(ss.w.save("media_chat_calls_rest" + theme)));

        show(screen, "md_gift_common");
        QCOMPARE(contentOf<GiftContent>(screen, "md_gift_common")->heading(),
                 QStringLiteral("Подарок для вас"));
        QVERIFY(QFile::exists(ss.w.save("media_chat_gifts_received" + theme)));
        show(screen, "md_gift_epic");
        QCOMPARE(contentOf<GiftContent>(screen, "md_gift_legendary")->heading(),
                 QStringLiteral("Вы подарили"));
        QVERIFY(QFile::exists(ss.w.save("media_chat_gifts_own" + theme)));

        // Half the view stays above this row, so the messages before it are in the picture too.
        show(screen, "md_story_own", 0.5);
        // The chip is a child somewhere inside the bubble, not its content, so contentOf() would
        // not find it.
        auto* chip = screen->bubbleFor("md_story_own")->findChild<StoryReplyChip*>();
        QVERIFY(chip);
        QCOMPARE(chip->line(), QStringLiteral("ответ на вашу историю"));
        QVERIFY(QFile::exists(ss.w.save("media_chat_story_replies" + theme)));
    }

    // Received photos wait for a tap when automatic download is off; own ones load.
    void photosWaitingForATap() {
        // Must be set before the chat opens, since the rows decide on loading as they are built.
        appState().setDeviceSettings({.autoDownloadPhotos = false});
        ChatScreen* screen = ss.open(chatRef(mediashowcase::kMediaChat, "direct", "Медиа"), QSize(520, 900));
        QVERIFY(screen);
        closeGiftReveals(screen);
        show(screen, "md_photo_in");
        // Checked at once, without waiting: the photo must not have begun to load by itself.
        QVERIFY(hasLook(screen, "md_photo_in", NetImage::Look::TapToLoad));
        QTRY_VERIFY(hasLook(screen, "md_photo_own", NetImage::Look::Picture));
        show(screen, "md_photo_in");
        QVERIFY(QFile::exists(ss.w.save("media_chat_photo_tap_to_load_dark")));
        // The setting is still off, so it is the tap that loads this photo.
        QTest::mouseClick(contentOf<NetImage>(screen, "md_photo_in"), Qt::LeftButton, {}, QPoint(100, 60));
        QTRY_VERIFY(hasLook(screen, "md_photo_in", NetImage::Look::Picture));
    }

private:
    // Received gifts not yet seen open their reveal when the chat opens; these pictures are of the chat.
    // A gift's reveal opens in the step that marks it seen, so the reveals are over once every received
    // gift is marked and none is open.
    static void closeGiftReveals(ChatScreen* screen) {
        // A reveal whose entry is already closed counts as none even while its widget still
        // exists, so the loop below does not close it again.
        const auto openReveal = [screen]() -> OverlayEntry* {
            auto* reveal = screen->window()->findChild<GiftReveal*>("giftReveal");
            OverlayEntry* entry = reveal ? OverlayEntry::of(reveal) : nullptr;
            return entry && !entry->isClosed() ? entry : nullptr;
        };
        const auto allSeen = [screen] {
            for (const Message& m : screen->controller()->messages()) {
                if (m.isGift() && m.gift() && !m.mine && !m.isTemp() && !m.sealed &&
                    !appState().isGiftRevealed(m.id))
                    return false;
            }
            return true;
        };
        // Each pass waits for a reveal to open or for all gifts to be marked, then closes the open
        // one. With two unseen gifts it closes the first, waits for the second, closes that, and
        // stops as all are marked and none is open. A wait that runs out also ends the loop, and
        // the check after it then fails.
        while (testsupport::waitUntil([&] { return openReveal() || allSeen(); }) && openReveal())
            openReveal()->close(true);
        QVERIFY(allSeen());
        QVERIFY(testsupport::waitUntil([&] { return !openReveal(); }));
        QVERIFY(testsupport::transitionsDone(screen));
    }

    // The message's row near the top of the view (fraction of the view above it), laid out and painted.
    static void show(ChatScreen* screen, const QString& id, double fraction = 0.03) {
        LazyList* column = screen->column();
        // Done twice because building the rows and loading their pictures changes heights, which
        // moves the row from where the first call put it. A fraction of 0.03 leaves 27 pixels
        // above the row in a view 900 high.
        column->showRow(column->indexOf(id), fraction, 0);
        testsupport::stillFrame(screen); // the rows around it built, their pictures loaded
        column->showRow(column->indexOf(id), fraction, 0);
        testsupport::settle();
    }
};

QUORVANE_TEST(MediaScreensTest)

#include "screens_test.moc"
