#include "conversation/round_note.h"
#include "core/app_state.h"
#include "media/audio_player.h"
#include "media/media_clock.h"
#include "media/round_hub.h"
#include "media/voice_hub.h"
#include "pool_hold.h"
#include "round_demo.h"
#include "test_registry.h"
#include "test_server.h"
#include "test_support.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QTemporaryDir>
#include <QTest>

// Round notes in their bubbles against the test server's round chat: autoplay, sound and its
// exclusivity, the end of a note, the missing file and the note without a length.
class RoundNoteTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestServer> server;
    std::unique_ptr<QWidget> window;
    QTemporaryDir scratch;

    Message noteOf(const QString& id, bool mine = false) const {
        Message m;
        m.id = id;
        m.kind = QStringLiteral("round");
        m.text = rounddemo::lengthOf(id) > 0 ? QStringLiteral("round:%1").arg(rounddemo::lengthOf(id))
                                             : QStringLiteral("round:");
        m.mediaUrl = QStringLiteral("/media/") + rounddemo::mediaName(id);
        m.mine = mine;
        return m;
    }

    RoundNote* add(const QString& id, bool mine = false) {
        auto* note = new RoundNote(noteOf(id, mine), mine, window.get());
        window->layout()->addWidget(note);
        return note;
    }

    static bool loaded(RoundNote* note) { return note->ready() || note->failed(); }

private Q_SLOTS:
    void init() {
        server = testsupport::freshInstall();
        QVERIFY(rounddemo::addRoundChat(server->data()));
        testsupport::signIn(QStringLiteral("alice"));
        RoundHub::instance().resetForTests();
        VoiceHub::instance().resetForTests();
        window = std::make_unique<QWidget>();
        window->resize(400, 900);
        new QVBoxLayout(window.get());
        window->show();
    }
    void cleanup() {
        window.reset();
        VoiceHub::instance().resetForTests();
        RoundHub::instance().resetForTests();
        server.reset();
    }

    void threeOfFiveAutoplayMuted() {
        QList<RoundNote*> notes;
        for (const QString& id : {rounddemo::kOwnFirst, rounddemo::kBoris, rounddemo::kNoLength,
                                  rounddemo::kOwnSecond, rounddemo::kVera})
            notes << add(id);
        for (RoundNote* note : notes)
            QTRY_VERIFY_WITH_TIMEOUT(note->ready(), 15000);
        int autoplaying = 0;
        for (RoundNote* note : notes) {
            if (!note->autoplaying()) {
                QVERIFY(!note->playing());
                continue;
            }
            ++autoplaying;
            QTRY_VERIFY(note->playing());
            QCOMPARE(note->player()->audioOutput()->volume(), 0.0f);
            QCOMPARE(note->player()->loops(), int(QMediaPlayer::Infinite));
            QVERIFY(!note->soundOn());
        }
        QCOMPARE(autoplaying, 3);
        QCOMPARE(RoundHub::instance().autoplayCount(), 3);
        // Closing one gives its place back; the notes already loaded stay still.
        RoundNote* closing =
            *std::find_if(notes.begin(), notes.end(), [](RoundNote* n) { return n->autoplaying(); });
        delete closing;
        QCOMPARE(RoundHub::instance().autoplayCount(), 2);
        // A note that loads now takes the free place.
        RoundNote* late = add(rounddemo::kOwnFirst);
        QTRY_VERIFY_WITH_TIMEOUT(late->ready(), 15000);
        QVERIFY(late->autoplaying());
        QCOMPARE(RoundHub::instance().autoplayCount(), 3);
    }

    void noAutoplayWhenSwitchedOffOrSaving_data() {
        QTest::addColumn<bool>("preferenceOff");
        QTest::newRow("preference off") << true;
        QTest::newRow("energy saving") << false;
    }
    void noAutoplayWhenSwitchedOffOrSaving() {
        QFETCH(bool, preferenceOff);
        if (preferenceOff)
            AppState::instance().setCallPref(QStringLiteral("roundAutoplay"), false);
        else
            AppState::instance().setDeviceSettings({.energySaving = true});
        RoundNote* note = add(rounddemo::kBoris);
        QTRY_VERIFY_WITH_TIMEOUT(note->ready(), 15000);
        QVERIFY(!note->autoplaying());
        QVERIFY(!note->playing());
        QCOMPARE(RoundHub::instance().autoplayCount(), 0);
    }

    void tapOnAnotherNoteTakesTheSound() {
        RoundNote* first = add(rounddemo::kOwnFirst);
        RoundNote* second = add(rounddemo::kBoris);
        QTRY_VERIFY_WITH_TIMEOUT(first->ready() && second->ready(), 15000);
        QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
        QVERIFY(first->soundOn());
        QCOMPARE(RoundHub::instance().playing(), std::optional<QString>(rounddemo::kOwnFirst));
        QCOMPARE(first->player()->audioOutput()->volume(), 1.0f);
        QVERIFY(AppState::instance().isVoicePlayed(rounddemo::kOwnFirst));
        QTest::mouseClick(second, Qt::LeftButton, {}, second->rect().center());
        QVERIFY(second->soundOn());
        QVERIFY(!first->soundOn());
        QCOMPARE(RoundHub::instance().playing(), std::optional<QString>(rounddemo::kBoris));
        // The first one loops muted again, as it did by itself.
        QCOMPARE(first->player()->audioOutput()->volume(), 0.0f);
        QTRY_VERIFY(first->playing());
        QCOMPARE(first->player()->loops(), int(QMediaPlayer::Infinite));
        // Sound on makes the circle larger: 0.72 of the width, at most 290.
        QTRY_COMPARE(second->diameter(), 288.0);
        QTRY_COMPARE(first->diameter(), 220.0);
    }

    void startingVoiceNoteSilencesTheRound() {
        RoundNote* note = add(rounddemo::kBoris);
        QTRY_VERIFY_WITH_TIMEOUT(note->ready(), 15000);
        note->tap();
        QVERIFY(note->soundOn());
        VoiceHub& hub = VoiceHub::instance();
        hub.setPlayerFactoryForTests([](QObject* parent) { return new FakeAudioPlayer(parent); });
        const QString sound = scratch.filePath("voice.m4a");
        QFile file(sound);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("voice");
        file.close();
        testsupport::await(hub.play(
            VoiceItem{"v1", "c1", QStringLiteral("http://127.0.0.1:1/v.m4a"), sound, "Борис", 1000, false}));
        QTRY_VERIFY(hub.now() && hub.now()->playing);
        QVERIFY(!note->soundOn());
        QVERIFY(!RoundHub::instance().playing());
    }

    void roundHubStopSilencesEveryNote() {
        RoundNote* note = add(rounddemo::kBoris);
        QTRY_VERIFY_WITH_TIMEOUT(note->ready(), 15000);
        note->tap();
        RoundHub::instance().stop();
        QVERIFY(!note->soundOn());
    }

    // A pause near the end ends the sound mode, one in the middle does not. Until the seek to the start
    // lands, the player still answers with the muted loop's place: near the end at once after the start,
    // that place is not the end of the note, also when the seek itself held the UI thread (the player
    // waits there for a state change under way, up to seconds on a busy machine) before the play began.
    void pauseNearTheEndEndsSoundMode_data() {
        QTest::addColumn<int>("beforeEndMs");
        QTest::addColumn<bool>("playedThere"); // the sound has been on as long as the place needs
        QTest::addColumn<int>("seekHoldsMs");  // the clock's move while the note seeks to the start
        QTest::addColumn<int>("pauseHoldsMs"); // the clock's move while a tap pauses the note
        QTest::addColumn<bool>("soundStays");
        QTest::newRow("100 ms before the end") << 100 << true << 0 << 0 << false;
        QTest::newRow("middle") << 1000 << true << 0 << 0 << true;
        QTest::newRow("near the end at once after the start") << 100 << false << 0 << 0 << true;
        QTest::newRow("near the end after a seek that held the UI thread")
            << 100 << false << 2500 << 0 << true;
        QTest::newRow("near the end after a pause that held the UI thread")
            << 100 << false << 0 << 2500 << true;
    }
    void pauseNearTheEndEndsSoundMode() {
        QFETCH(int, beforeEndMs);
        QFETCH(bool, playedThere);
        QFETCH(int, seekHoldsMs);
        QFETCH(int, pauseHoldsMs);
        QFETCH(bool, soundStays);
        qint64 clock = 1'000'000;
        MediaClock::setForTests([&clock] { return clock; });
        const auto systemClock = qScopeGuard([] { MediaClock::setForTests(nullptr); });
        AppState::instance().setCallPref(QStringLiteral("roundAutoplay"), false);
        RoundNote* note = add(rounddemo::kBoris);
        QTRY_VERIFY_WITH_TIMEOUT(note->ready(), 15000);
        QTRY_VERIFY(note->player()->duration() > 0);
        const qint64 place = note->player()->duration() - beforeEndMs;
        if (seekHoldsMs > 0) {
            // Muted at that place, so the note's seek to the start moves the player and reports it.
            note->player()->setPosition(place);
            QTRY_COMPARE(note->player()->position(), place);
            auto held = std::make_shared<QMetaObject::Connection>();
            *held =
                connect(note->player(), &QMediaPlayer::positionChanged, this, [&clock, seekHoldsMs, held] {
                    clock += seekHoldsMs;
                    disconnect(*held);
                });
        }
        note->tap();
        QTRY_VERIFY(note->playing());
        if (playedThere) clock += place;
        if (pauseHoldsMs > 0) {
            auto held = std::make_shared<QMetaObject::Connection>();
            *held = connect(note->player(), &QMediaPlayer::playbackStateChanged, this,
                            [&clock, pauseHoldsMs, held] {
                                clock += pauseHoldsMs;
                                disconnect(*held);
                            });
            note->tap();
        } else {
            note->player()->pause();
        }
        note->player()->setPosition(place);
        if (soundStays) {
            // The note judges the end on what the player reports: paused there, it has judged.
            QTRY_COMPARE(note->player()->playbackState(), QMediaPlayer::PausedState);
            QTRY_COMPARE(note->player()->position(), place);
            testsupport::settle();
            QVERIFY(note->soundOn());
            return;
        }
        QTRY_VERIFY(!note->soundOn());
        // Not autoplaying: still at the start.
        QVERIFY(!note->playing());
        QTRY_COMPARE(note->player()->position(), qint64(0));
    }

    // Heard to its end, a note leaves the sound mode: muted, looping again, back at its start.
    void heardToTheEndLeavesSoundMode() {
        AppState::instance().setCallPref(QStringLiteral("roundAutoplay"), false);
        RoundNote* note = add(rounddemo::kOwnSecond);
        QTRY_VERIFY_WITH_TIMEOUT(note->ready(), 15000);
        note->tap();
        QVERIFY(note->soundOn());
        QTRY_VERIFY_WITH_TIMEOUT(!note->soundOn(), 15000);
        QCOMPARE(note->player()->audioOutput()->volume(), 0.0f);
        QCOMPARE(note->player()->loops(), int(QMediaPlayer::Infinite));
        QVERIFY(!note->playing());
        QTRY_COMPARE(note->player()->position(), qint64(0));
    }

    void missingFileShowsTheWarning() {
        RoundNote* note = add(rounddemo::kMissing);
        QTRY_VERIFY_WITH_TIMEOUT(note->failed(), 15000);
        QVERIFY(!note->ready());
        note->tap(); // nothing without a player
        QVERIFY(!note->soundOn());
        const QImage shot = note->grab().toImage();
        // The warning icon is white on the accent circle.
        int white = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (qGray(shot.pixel(x, y)) > 245) ++white;
        QVERIFY(white > 50);
    }

    void textWithoutLengthShowsTheVideos() {
        RoundNote* note = add(rounddemo::kNoLength);
        QCOMPARE(note->badgeText(), QStringLiteral("0:00"));
        QTRY_VERIFY_WITH_TIMEOUT(note->ready(), 15000);
        QTRY_COMPARE(note->badgeText(), QStringLiteral("0:01"));
        RoundNote* named = add(rounddemo::kOwnFirst);
        QCOMPARE(named->badgeText(), QStringLiteral("0:02"));
    }

    // Frames are cut to the circle aside: a frame overtaken while it waited is never shown, the newest
    // one is, at the size asked for, and a cut under way when the cuts are cleared is dropped.
    void circleCutsShowTheNewestFrame() {
        const auto filled = [](QColor color) {
            QImage image(160, 120, QImage::Format_RGB32);
            image.fill(color);
            return image;
        };
        const auto centre = [](const QImage& cut) {
            return cut.pixelColor(cut.width() / 2, cut.height() / 2);
        };
        CircleCuts cuts;
        QList<QColor> shown;
        connect(&cuts, &CircleCuts::ready, this, [&] { shown << centre(cuts.latest()); });
        const QImage blue = filled(Qt::blue);
        {
            PoolHold hold;
            cuts.offer(filled(Qt::red), 100);
            cuts.offer(filled(Qt::green), 100);
            cuts.offer(blue, 100);
            QVERIFY(cuts.latest().isNull());
        }
        QTRY_COMPARE(shown.size(), 2);
        QCOMPARE(shown.first(), QColor(Qt::red)); // under way before the others came
        QCOMPARE(shown.last(), QColor(Qt::blue));
        QCOMPARE(cuts.latest().size(), QSize(100, 100));
        QCOMPARE(qAlpha(cuts.latest().pixel(0, 0)), 0);
        QCOMPARE(blue.size(), QSize(160, 120)); // the offered picture is still whole

        cuts.offer(filled(Qt::blue), 60);
        QTRY_COMPARE(cuts.latest().width(), 60);

        {
            PoolHold hold;
            cuts.offer(filled(Qt::red), 60);
            cuts.clear();
        }
        asidePool().waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(cuts.latest().isNull());
        QCOMPARE(shown.size(), 3);
    }

    void pictures() {
        AppState::instance().setCallPref(QStringLiteral("roundAutoplay"), false);
        window->resize(420, 700);
        RoundNote* idle = add(rounddemo::kBoris);
        RoundNote* sound = add(rounddemo::kOwnFirst, true);
        QTRY_VERIFY_WITH_TIMEOUT(idle->ready() && sound->ready(), 15000);
        sound->tap();
        // Playing, its pictures moving, at its sound size.
        QTRY_VERIFY(sound->playing() && sound->player()->position() > 0);
        for (const bool dark : {false, true}) {
            AppState::instance().setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
            window->update();
            testsupport::stillFrame(window.get());
            testsupport::saveScreen(window.get(),
                                    QStringLiteral("round_notes_%1").arg(dark ? "dark" : "light"));
        }
        QVERIFY(sound->soundOn());
    }
};

QUORVANE_TEST(RoundNoteTest)
#include "round_note_test.moc"
