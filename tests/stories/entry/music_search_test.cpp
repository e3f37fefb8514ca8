/*
 * Drives the music search sheet the way a user does, by typing, pressing Enter and clicking row
 * buttons, and reads the state back from the view. openSheet() starts the search as a coroutine
 * whose outcome lands in a shared result, while a fake player factory records what the previews
 * do. Server faults tied to one query text delay or break single replies, so tests can fix the
 * order in which replies arrive. init() and cleanup() rebuild the server, factory and window
 * around each test.
 */
#include "entry_fixture.h"

#include "core/api.h"
#include "media/audio_player.h"
#include "stories/compose/music_search.h"
#include "stories/compose/music_search_view.h"
#include "test_registry.h"
#include "ui/buttons.h"
#include "ui/haptics.h"
#include "ui/text_field.h"

#include <QLineEdit>
#include <QTimer>

using namespace entrytest;

namespace {

// The two fields are needed together: done without a track means that the sheet was dismissed.
struct SheetResult {
    bool done = false;
    std::optional<QJsonObject> track;
};

// Sets done last, so a test that sees it can read the track. The shared pointer keeps the result
// alive for the coroutine even after openSheet() has replaced the member.
QCoro::Task<> runSearch(QPointer<QWidget> context, std::shared_ptr<SheetResult> out) {
    out->track = co_await showMusicSearch(context);
    out->done = true;
}

// The fault applies only to requests whose q equals the given text; other queries get the normal
// catalogue answer. Callers may still set a status and body on the returned value.
TestServer::Fault slowQuery(const QString& q, int delayMs) {
    TestServer::Fault fault;
    fault.method = "GET";
    fault.path = QRegularExpression("^/ext/music$");
    fault.delayMs = delayMs;
    fault.queryItem = qMakePair(QStringLiteral("q"), q);
    return fault;
}

} // namespace

// The music search sheet against the demo catalogue, with preview players the test can read.
class MusicSearchTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> server;
    // Declared after the server so that it is destroyed first, should cleanup() not have done it.
    std::unique_ptr<StoryWindow> w;
    std::shared_ptr<SheetResult> result;
    // The QPointers become null when a player is deleted, which is how the tests see that it went
    // away with the sheet.
    QList<QPointer<FakeAudioPlayer>> players;

    // Null while no sheet is open. The helpers below use it unchecked, so they are for use after
    // openSheet().
    MusicSearchView* view() const { return w->window->findChild<MusicSearchView*>(); }
    QLineEdit* field() const { return view()->queryField()->lineEdit(); }
    // The player made last, or null when none was made or it has been deleted.
    FakeAudioPlayer* player() const { return players.isEmpty() ? nullptr : players.last().data(); }

    void openSheet() {
        // A new result for each sheet, so one test can open several without reading the outcome of
        // the one before.
        result = std::make_shared<SheetResult>();
        fireAndForget([page = QPointer<QWidget>(w->page), out = result] { return runSearch(page, out); });
        QTRY_VERIFY(view());
    }
    QList<TestServer::Request> searches() const { return server->requestsTo("GET", "/ext/music"); }
    // Typed text waiting for the typing pause before it is searched.
    int pausesRunning() const {
        // A timer counts only if it is running with the view's typing pause as its interval, which
        // leaves out other timers below the view.
        int running = 0;
        for (QTimer* t : view()->findChildren<QTimer*>())
            running += t->isActive() && t->interval() == MusicSearchView::kDebounceMs;
        return running;
    }
    // Read from the rows on screen, not from the stored results, so it shows what the user would
    // see.
    QStringList titles() const {
        QStringList out;
        for (MusicTrackRow* row : view()->rows())
            out << row->track().value("title").toString();
        return out;
    }

private Q_SLOTS:
    void init() {
        server = aliceWithStories();
        players.clear();
        // Must be set before a sheet is opened, since previews take their player from this
        // factory. The fake gets the parent it is given and is deleted together with it.
        setPreviewPlayerForTests([this](QObject* parent) {
            auto* fake = new FakeAudioPlayer(parent);
            players.append(fake);
            return fake;
        });
        w = std::make_unique<StoryWindow>();
    }
    void cleanup() {
        // The window goes first, while the factory and the server it uses still exist. The factory
        // is cleared after that because its lambda holds a pointer to this test object.
        w.reset();
        setPreviewPlayerForTests({});
        server.reset();
    }

    // Opened: the invitation, the neutral footer and nothing asked yet.
    void opensWithTheInvitation() {
        openSheet();
        QCOMPARE(view()->bodyKind(), QString("invite"));
        QCOMPARE(view()->bodyText(), QString("Найди трек — в истории заиграет отрывок на 30 секунд"));
        auto* footer = w->window->findChild<TextLabel*>("musicFooter");
        QVERIFY(footer);
        QCOMPARE(footer->text(), QString("Отрывки — 30 секунд"));
        QCOMPARE(view()->queryField()->hint(), QString("Исполнитель или песня"));
        // Three quarters of the window's height, with the fraction cut off.
        QCOMPARE(view()->height(), int(w->window->height() * 0.75));
        QVERIFY(searches().isEmpty());
    }

    // Typing within the pause sends one request, for the last text.
    void typingIsDebounced() {
        openSheet();
        // One key at a time, so that each one changes the text and a search per key would show up
        // as extra requests.
        for (const char* key : {"a", "b", "c"})
            QTest::keyClicks(field(), key);
        // Looked at right after the last key, before the pause can have run out: a key press alone
        // sends nothing.
        QVERIFY(searches().isEmpty());
        QTRY_COMPARE(titles().size(), 5);
        // The counts below are taken once the network is quiet, so a late second request would be
        // included.
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(pausesRunning(), 0); // no further search waits for its pause
        QCOMPARE(searches().size(), 1);
        QCOMPARE(searches().first().query.queryItemValue("q"), QString("abc"));
        QCOMPARE(titles().first(), QString("abc — трек 1"));
        QCOMPARE(view()->bodyKind(), QString("list"));
    }

    // "ab" answers after "abc" was asked: its reply is dropped.
    void aSlowOlderReplyIsDropped() {
        // Only "ab" is held back for 1200 ms. The request for "abc" is answered without delay and
        // so overtakes it.
        server->addFault(slowQuery("ab", 1200));
        openSheet();
        QTest::keyClicks(field(), "ab");
        // The next key is typed only after the first request is out; otherwise the pause would
        // merge both texts into one search.
        QTRY_COMPARE(searches().size(), 1);
        QCOMPARE(view()->bodyKind(), QString("spinner"));
        QTest::keyClicks(field(), "c");
        QTRY_COMPARE(searches().size(), 2);
        QTRY_COMPARE(titles().value(0), QString("abc — трек 1"));
        // Past the slow reply: still the newer list.
        QVERIFY(testsupport::networkQuiet()); // past the slow reply
        QCOMPARE(titles().value(0), QString("abc — трек 1"));
        // "ab" was search 1 and "abc" is search 2. The reply to search 1 no longer matches the
        // current number.
        QCOMPARE(view()->searchSeq(), 2);
    }

    // Cleared while a search runs: the invitation at once after the pause, and the late reply dropped.
    void clearingDuringASearchShowsTheInvitation() {
        server->addFault(slowQuery("abc", 1000));
        openSheet();
        QTest::keyClicks(field(), "abc");
        QTRY_COMPARE(searches().size(), 1);
        QVERIFY(view()->loading());
        // Selecting everything and deleting it clears the field in one edit, without searches for
        // shorter texts in between.
        field()->selectAll();
        QTest::keyClick(field(), Qt::Key_Backspace);
        QTRY_COMPARE(view()->bodyKind(), QString("invite"));
        // Loading ends with the clearing, although the reply to "abc" is still on its way.
        QVERIFY(!view()->loading());
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(view()->bodyKind(), QString("invite"));
        QVERIFY(view()->results().isEmpty());
        // Still only the request for "abc": an empty field is not sent to the server.
        QCOMPARE(searches().size(), 1);
    }

    // Enter searches at once; an empty body is "nothing found", a failure shows its text until the next.
    void submitEmptyAndFailedReplies() {
        openSheet();
        TestServer::Fault empty = slowQuery("тишина", 0);
        empty.status = 204; // an empty 200 counts as a broken reply
        empty.body = "";
        server->addFault(empty);
        // The whole text is put in at once and Enter starts the search without waiting for the
        // pause.
        field()->setText("тишина");
        QTest::keyClick(field(), Qt::Key_Return);
        QTRY_COMPARE(view()->bodyKind(), QString("empty"));
        QCOMPARE(view()->bodyText(), QString("Ничего не нашлось"));

        TestServer::Fault broken = slowQuery("сбой", 0);
        broken.status = 500;
        broken.body = R"({"detail":"Каталог недоступен"})";
        server->addFault(broken);
        field()->setText("сбой");
        QTest::keyClick(field(), Qt::Key_Return);
        QTRY_COMPARE(view()->bodyKind(), QString("error"));
        // The exact wording is left open here; what counts is that the sheet shows the view's own
        // error text and that it is not empty.
        QCOMPARE(view()->bodyText(), *view()->errorText());
        QVERIFY(!view()->errorText()->isEmpty());

        TestServer::Fault odd = slowQuery("странно", 0);
        odd.status = 200;
        // The second element is not an object. One bad entry spoils the whole reply: the error
        // text is shown instead of a list with the one good track.
        odd.body = R"([{"id":"t1","title":"Хорошо"}, 42])";
        server->addFault(odd);
        field()->setText("странно");
        QTest::keyClick(field(), Qt::Key_Return);
        QTRY_COMPARE(view()->bodyText(), QString("Что-то пошло не так"));
    }

    // A track without a cover gets the note box; the rows keep the server's order and texts.
    void rowsShowTheirTracks() {
        openSheet();
        field()->setText("ночь");
        QTest::keyClick(field(), Qt::Key_Return);
        QTRY_COMPARE(titles().size(), 5);
        QCOMPARE(titles().first(), QString("ночь — трек 1"));
        // In the demo catalogue the second track is the one used here as having no cover; its
        // artist text below carries the same number 2.
        MusicTrackRow* bare = view()->rows().at(1);
        QVERIFY(bare->track().value("cover").isNull());
        QCOMPARE(bare->previewButton()->toolTip(), QString("Послушать"));
        QCOMPARE(bare->findChild<TextLabel*>("trackArtist")->text(), QString("Исполнитель 2"));
    }

    // One preview at a time at 0.9: pressed twice it stops, another track's button switches.
    void previewTogglesAndSwitches() {
        openSheet();
        field()->setText("abc");
        QTest::keyClick(field(), Qt::Key_Return);
        QTRY_COMPARE(titles().size(), 5);
        MusicTrackRow* first = view()->rows().at(0);
        MusicTrackRow* second = view()->rows().at(1);
        QTest::mouseClick(first->previewButton(), Qt::LeftButton);
        // The mark is waited for because the preview does not have to start within the click
        // itself.
        QTRY_COMPARE(view()->playingId().value_or(""), QString("t1"));
        QCOMPARE(player()->sources.last(), QUrl(first->track().value("preview").toString()));
        QCOMPARE(player()->volume, 0.9);
        QCOMPARE(player()->state(), AudioPlayer::State::Playing);
        QCOMPARE(first->previewButton()->toolTip(), QString("Стоп"));

        QTest::mouseClick(first->previewButton(), Qt::LeftButton);
        // The second press on the same button stops the preview and clears the mark, and the
        // tooltip goes back to its first text.
        QTRY_VERIFY(!view()->playingId());
        QCOMPARE(player()->state(), AudioPlayer::State::Stopped);
        QCOMPARE(first->previewButton()->toolTip(), QString("Послушать"));

        QTest::mouseClick(first->previewButton(), Qt::LeftButton);
        QTRY_COMPARE(view()->playingId().value_or(""), QString("t1"));
        // The count before the switch is kept, since earlier steps have already stopped the
        // player. It only has to grow, which shows that the first preview was stopped and not just
        // replaced.
        const int stops = player()->stops;
        QTest::mouseClick(second->previewButton(), Qt::LeftButton);
        QTRY_COMPARE(view()->playingId().value_or(""), QString("t2"));
        QVERIFY(player()->stops > stops);
        QCOMPARE(player()->sources.last(), QUrl(second->track().value("preview").toString()));
        QCOMPARE(first->previewButton()->toolTip(), QString("Послушать"));
        QCOMPARE(second->previewButton()->toolTip(), QString("Стоп"));

        // Played to its end: nothing marked as playing.
        player()->reportEnd();
        // Reaching the end clears the mark without any click.
        QTRY_VERIFY(!view()->playingId());

        // A preview that cannot start gives a toast and leaves no row marked as playing.
        player()->failNextPlay = true;
        QTest::mouseClick(first->previewButton(), Qt::LeftButton);
        QTRY_COMPARE(w->toastText(), QString("Не удалось включить отрывок"));
        QVERIFY(!view()->playingId());
    }

    // "Выбрать" gives the track as sent, with a selection pulse; the player goes with the sheet.
    void pickGivesTheTrack() {
        openSheet();
        field()->setText("abc");
        QTest::keyClick(field(), Qt::Key_Return);
        QTRY_COMPARE(titles().size(), 5);
        // The first track plays while the second one is picked, so the result must follow the pick
        // button and not the preview.
        QTest::mouseClick(view()->rows().at(0)->previewButton(), Qt::LeftButton);
        QTRY_VERIFY(view()->playingId());
        // Copied before the click, because the rows go away with the sheet.
        const QJsonObject chosen = view()->rows().at(1)->track();
        // The counter belongs to a shared instance and may already be above zero, so the test
        // compares the difference.
        const int pulses = Haptics::instance().count(Haptics::Kind::Selection);
        QTest::mouseClick(view()->rows().at(1)->pickButton(), Qt::LeftButton);
        QTRY_VERIFY(result->done);
        QVERIFY(result->track);
        QCOMPARE(*result->track, chosen);
        QCOMPARE(Haptics::instance().count(Haptics::Kind::Selection), pulses + 1);
        // True once the player has been deleted, not merely stopped.
        QTRY_VERIFY(!player());
    }

    void dismissGivesNothingAndStopsThePreview() {
        openSheet();
        field()->setText("abc");
        QTest::keyClick(field(), Qt::Key_Return);
        QTRY_COMPARE(titles().size(), 5);
        QTest::mouseClick(view()->rows().at(0)->previewButton(), Qt::LeftButton);
        QTRY_VERIFY(view()->playingId());
        w->overlays()->findChild<AppSheet*>()->dismiss();
        QTRY_VERIFY(result->done);
        // Done but without a track: a dismissed sheet returns an empty optional, even while a
        // preview is playing.
        QVERIFY(!result->track);
        QTRY_VERIFY(!player());
    }

    // The previews are real clips on the server, and importing one keeps a copy of it.
    void previewsAreRealClipsThatImport() {
        // Talks to the API directly, with no sheet open.
        const QJsonArray found = await(Api::musicSearch("abc"));
        QCOMPARE(found.size(), 5);
        const QString preview = found.at(0).toObject().value("preview").toString();
        QVERIFY(preview.startsWith(server->baseUrlText() + "/media/"));
        // The server keeps its media under the last part of the address, so that part is the key.
        const QByteArray clip = server->data().media.value(preview.section('/', -1));
        QVERIFY(clip.size() > 1000);
        // An MP4 file starts with a four-byte box length followed by the box type "ftyp", hence
        // the offset of 4.
        QCOMPARE(clip.mid(4, 4), QByteArray("ftyp"));
        const QJsonObject imported = await(Api::musicImport(preview));
        const QString stored = imported.value("url").toString();
        QVERIFY(stored.startsWith("/media/"));
        // mid(7) cuts off "/media/", which is seven characters long, and leaves the key. The
        // imported copy must equal the original byte for byte.
        QCOMPARE(server->data().media.value(stored.mid(7)), clip);
        // An address that is not one of the server's own previews is also answered with a stored
        // media path.
        QVERIFY(await(Api::musicImport("https://example.org/x.mp3"))
                    .value("url")
                    .toString()
                    .startsWith("/media/"));
    }

    // Saves the empty sheet and a result list with a playing preview in both themes, for a person
    // to look at.
    void searchForReview() {
        for (const bool dark : {false, true}) {
            AppState::instance().setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
            openSheet();
            testsupport::stillFrame(w->window.get());
            w->save(QString("story_music_search_empty") + (dark ? "_dark" : "_light"));
            field()->setText("Лето");
            QTest::keyClick(field(), Qt::Key_Return);
            QTRY_COMPARE(titles().size(), 5);
            QTest::mouseClick(view()->rows().at(0)->previewButton(), Qt::LeftButton);
            QTRY_VERIFY(view()->playingId());
            testsupport::stillFrame(w->window.get());
            w->save(QString("story_music_search") + (dark ? "_dark" : "_light"));
            // Both themes share one window, so the sheet is closed and its coroutine finished
            // before the next round opens another.
            w->overlays()->findChild<AppSheet*>()->dismiss();
            QTRY_VERIFY(result->done);
        }
    }
};

QUORVANE_TEST(MusicSearchTest)
#include "music_search_test.moc"
