/*
 * Drives the shared voice hub through play, stop, seek, speed and cache requests, and checks what
 * reaches a recording player and a local test server. Tests that need a download in flight slow it
 * down and start play without waiting. The others wait for play to finish, then hand the player
 * its position, length and end reports themselves. The hub and the app state are singletons that
 * outlive a test, so the session is begun and ended around each one. Positions can be compared
 * exactly because the tests move the session's clock by hand.
 */
#include "conversation/conversation_controller.h"
#include "core/async.h"
#include "test_registry.h"
#include "voice_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

using voicetest::HubSession;
using namespace voicedemo;

class VoiceHubTest : public QObject {
    Q_OBJECT
    HubSession s;

    VoiceHub& hub() { return VoiceHub::instance(); }

    // Returns only when the play coroutine has finished, download and start included, so callers
    // can check the player's counters straight away.
    void playNow(const VoiceItem& item, double startFrac = 0) {
        testsupport::await(hub().play(item, startFrac));
    }

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around each data row as well, so the counters checked as 1
    // below belong to one row.
    void init() { QVERIFY(s.begin()); }
    void cleanup() { s.end(); }

    void laterPlayWinsOverEarlierDownload() {
        slowDownload(*s.server, kBorisA, 600);
        fireAndForget([this] { return hub().play(s.item(kBorisA)); });
        // The record is already A's while its file is still on the way, so the second play has to
        // displace a started request, not an idle hub.
        QCOMPARE(hub().now()->item.id, kBorisA);
        playNow(s.item(kVeraB));
        QVERIFY(testsupport::networkQuiet()); // A's download has ended, and what it started has run
        // One source and one play in total: had A's late download still gone on to the player,
        // there would be two.
        QCOMPARE(s.player->sources.size(), 1);
        QVERIFY(s.player->sources.first().toLocalFile().endsWith(VoiceHub::cacheFileName(s.url(kVeraB))));
        QCOMPARE(hub().now()->item.id, kVeraB);
        QCOMPARE(s.player->plays, 1);
    }

    void stopDuringDownloadStartsNothing() {
        slowDownload(*s.server, kBorisA, 400);
        fireAndForget([this] { return hub().play(s.item(kBorisA)); });
        // The stop comes while play is suspended on the download. The record must go at once, and
        // the resumed play must notice that it is no longer wanted.
        hub().stop();
        QVERIFY(!hub().now());
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(s.player->plays, 0);
        QVERIFY(s.player->sources.isEmpty());
        QVERIFY(!hub().now());
    }

    void failedStartClearsNow() {
        // The failure has to be armed before play. The awaited play then returns with the record
        // gone, so nothing goes on showing a note that never started.
        s.player->failNextPlay = true;
        playNow(s.item(kBorisA));
        QVERIFY(!hub().now());
    }

    void playMarksPlayedAndPublishesLoading() {
        QVERIFY(!AppState::instance().isVoicePlayed(kBorisA));
        // Keeps a copy of the record at each signal, because the loading state is already over
        // when the awaited play returns.
        QList<std::optional<VoiceNow>> seen;
        connect(&hub(), &VoiceHub::changed, this, [&seen, this] { seen.append(hub().now()); });
        playNow(s.item(kBorisA));
        QVERIFY(AppState::instance().isVoicePlayed(kBorisA));
        QVERIFY(seen.first() && seen.first()->loading && !seen.first()->playing);
        QVERIFY(hub().now()->playing);
        // The first position report is what ends loading. It also becomes the base for the live
        // position: 400 reported plus 500 on the clock gives 900.
        s.player->reportPosition(400);
        QVERIFY(!hub().now()->loading);
        s.clock += 500;
        QCOMPARE(hub().now()->livePos(), 900);
        s.player->reportDuration(2000);
        QCOMPARE(hub().now()->durMs, 2000);
        // The fraction follows the live position, not the last report: 900 / 2000 = 0.45, where
        // 400 would give 0.2.
        QCOMPARE(hub().now()->fraction(), 0.45);
        // The slot holds a local list by reference, while both the hub and this object live on
        // after the function returns.
        disconnect(&hub(), nullptr, this, nullptr);
    }

    void autoNext_data() {
        QTest::addColumn<QString>("finished");
        QTest::addColumn<QStringList>("playedBefore");
        QTest::addColumn<QString>("next");
        QTest::newRow("own notes skipped") << kBorisA << QStringList{} << kVeraB;
        QTest::newRow("own note skipped before the last") << kBorisC << QStringList{} << kVeraLast;
        // The search ends at the first note from someone else. Vera's B has been played, so
        // playback stops there, although Boris' C further on is unplayed.
        QTest::newRow("first other's played: nothing") << kBorisA << QStringList{kVeraB} << QString();
        QTest::newRow("the last: none") << kVeraLast << QStringList{} << QString();
    }
    void autoNext() {
        QFETCH(QString, finished);
        QFETCH(QStringList, playedBefore);
        QFETCH(QString, next);
        for (const QString& id : playedBefore)
            AppState::instance().markVoicePlayed(id);
        QObject owner;
        hub().setQueueSource(&owner, [this] { return s.queue(); });
        playNow(s.item(finished));
        QList<bool> emptySeen;
        // Connected after the first play, so only the changes caused by the note's end are
        // recorded.
        connect(&hub(), &VoiceHub::changed, this, [&emptySeen, this] { emptySeen.append(!hub().now()); });
        s.player->reportEnd();
        disconnect(&hub(), nullptr, this, nullptr);
        if (next.isEmpty()) {
            QVERIFY(!hub().now());
            // Gives a wrongly started follow-up time to show itself; the single play counted below
            // is the finished note's own.
            QVERIFY(testsupport::networkQuiet());
            QCOMPARE(s.player->plays, 1);
            return;
        }
        // None, then at once the next note's loading record.
        QVERIFY(emptySeen.contains(true));
        // The gap must be closed by the last signal: a view that updates later, from its event
        // queue, then finds the next note and never sees the empty state.
        QCOMPARE(emptySeen.last(), false);
        QVERIFY(hub().now());
        QCOMPARE(hub().now()->item.id, next);
        // The record names the next note at once, but its play call comes only after its file has
        // been fetched, hence the wait.
        QTRY_COMPARE(s.player->plays, 2);
    }

    void startFraction_data() {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QList<qint64>>("seeks");
        QTest::newRow("0.01: from the start") << 0.01 << QList<qint64>{};
        // 0.5 of 3000 ms is a seek to 1500. The row above would be 30 ms, which the hub drops, so
        // the player gets no seek at all.
        QTest::newRow("0.5") << 0.5 << QList<qint64>{1500};
    }
    void startFraction() {
        QFETCH(double, fraction);
        QFETCH(QList<qint64>, seeks);
        playNow(s.item(kBorisA, 3000), fraction);
        QCOMPARE(s.player->seeks, seeks);
    }

    void cacheNames_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("extension");
        QTest::newRow("short") << "http://h/media/a.mp3"
                               << ".mp3";
        // The last dot belongs to the folder here. Cutting at it would give ".d/voice" and put a
        // slash into the file name.
        QTest::newRow("no dot after the slash") << "http://h/media.d/voice"
                                                << ".m4a";
        QTest::newRow("long part") << "http://h/media/a.verylong"
                                   << ".m4a";
        // Six characters with the dot are still kept, while the nine of ".verylong" above fall
        // back to ".m4a".
        QTest::newRow("six with the dot") << "http://h/media/a.abcde"
                                          << ".abcde";
    }
    void cacheNames() {
        QFETCH(QString, url);
        QFETCH(QString, extension);
        const QString name = VoiceHub::cacheFileName(url);
        QVERIFY2(name.endsWith(extension), qPrintable(name));
        QVERIFY(!name.contains(QLatin1Char('/')));
        // Addresses that differ in one character get different files.
        QVERIFY(name != VoiceHub::cacheFileName(url + QStringLiteral("x")));
    }

    void cachedFileWithoutExtensionIsM4a() {
        const std::optional<QString> path = testsupport::await(hub().cached(s.url(kBorisC)));
        QVERIFY(path);
        QVERIFY(path->endsWith(QStringLiteral(".m4a")));
        QVERIFY(path->startsWith(s.cache.path()));
    }

    // The slowed answer keeps the first request open while the second arrives. The second has to
    // join it, so both get the same path and the server counts one download.
    void concurrentRequestsShareOneDownload() {
        slowDownload(*s.server, kBorisA, 200);
        std::optional<QString> first, second;
        fireAndForget([&]() -> QCoro::Task<> { first = co_await hub().cached(s.url(kBorisA)); });
        fireAndForget([&]() -> QCoro::Task<> { second = co_await hub().cached(s.url(kBorisA)); });
        QTRY_VERIFY(first && second);
        QCOMPARE(*first, *second);
        QCOMPARE(s.downloads(kBorisA), 1);
    }

    void deletedCopyIsDownloadedAgain() {
        const std::optional<QString> path = testsupport::await(hub().cached(s.url(kBorisA)));
        QVERIFY(path && QFile::exists(*path));
        QVERIFY(testsupport::await(hub().cached(s.url(kBorisA))));
        QCOMPARE(s.downloads(kBorisA), 1);
        // With the file gone the hub may not rely on having fetched it before. The name depends on
        // the address alone, so the new copy lands at the same path.
        QFile::remove(*path);
        QCOMPARE(testsupport::await(hub().cached(s.url(kBorisA))), path);
        QCOMPARE(s.downloads(kBorisA), 2);
        QVERIFY(QFile::exists(*path));
    }

    void bodyCutOffLeavesNothingAndIsFetchedWholeNextTime() {
        cutOffMidBody(*s.server, kBorisA);
        QVERIFY(!testsupport::await(hub().cached(s.url(kBorisA))));
        // The failed call returns no path, so the target is worked out here. A partial file under
        // this name would be taken for the whole note by the next request.
        const QString target = s.cache.path() + QLatin1Char('/') + VoiceHub::cacheFileName(s.url(kBorisA));
        QVERIFY(!QFile::exists(target));
        const std::optional<QString> path = testsupport::await(hub().cached(s.url(kBorisA)));
        QCOMPARE(path, std::optional<QString>(target));
        QCOMPARE(QFileInfo(target).size(), s.server->data().media.value(mediaName(kBorisA)).size());
    }

    void failedDownloadStreamsTheAddress() {
        TestServer::Fault fault;
        fault.path = QRegularExpression(QStringLiteral("^/media/"));
        fault.status = 500;
        s.server->addFault(fault);
        playNow(s.item(kBorisA));
        // With every media request answered by 500 there is no local file, so the player gets the
        // address itself. value(0) yields an empty QUrl if no source was set, which fails the
        // comparison instead of reading out of range.
        QCOMPARE(s.player->sources.value(0), QUrl(s.url(kBorisA)));
    }

    void nextSpeed_data() {
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("next");
        QTest::addColumn<QString>("label");
        QTest::newRow("1") << 1.0 << 1.5 << "1×";
        QTest::newRow("1.5") << 1.5 << 2.0 << "1.5×";
        QTest::newRow("2") << 2.0 << 1.0 << "2×";
        // A stored speed between the steps counts as the nearest one: 1.2 is taken as 1 and moves
        // to 1.5, 1.8 is taken as 2 and wraps round to 1.
        QTest::newRow("stored 1.2") << 1.2 << 1.5 << "1×";
        QTest::newRow("stored 1.8") << 1.8 << 1.0 << "2×";
    }
    void nextSpeed() {
        QFETCH(double, speed);
        QFETCH(double, next);
        QFETCH(QString, label);
        QCOMPARE(VoiceHub::nextSpeed(speed), next);
        QCOMPARE(VoiceHub::_speedLabel(speed), label);
    }

    void speedChangeWhilePausedLeavesThePlayerAlone() {
        playNow(s.item(kBorisA));
        s.player->reportPosition(1000);
        hub().toggle(s.item(kBorisA));
        QVERIFY(!hub().now()->playing);
        // Counted after the pause, so that a rate sent to the paused player by setSpeed() shows up
        // as a difference.
        const int rates = int(s.player->rates.size());
        s.clock += 700;
        hub().setSpeed(2);
        QCOMPARE(AppState::instance().voiceSpeed(), 2.0);
        QCOMPARE(s.player->rates.size(), rates);
        QCOMPARE(hub().now()->posMs, 1000); // paused: the position does not run on
        // Resuming is the moment the stored speed reaches the player, through a resume and not a
        // second play.
        hub().toggle(s.item(kBorisA));
        QCOMPARE(s.player->resumes, 1);
        QCOMPARE(s.player->rates.last(), 2.0);
    }

    void seekMovesPlayerAndRecord() {
        playNow(s.item(kBorisA, 3000));
        // 0.25 of 3000 is 750. The record moves along with the player, without waiting for a
        // position report.
        hub().seekFrac(0.25);
        QCOMPARE(s.player->seeks.last(), 750);
        QCOMPARE(hub().now()->posMs, 750);
        // A fraction above 1 is held at the end: 3000, not 21000.
        hub().seekFrac(7);
        QCOMPARE(s.player->seeks.last(), 3000);
    }

    // The chat installs its queue; a newer chat's queue survives the older one closing, and closing
    // stops only the closing chat's note.
    void conversationAttachesAndReleases() {
        const QJsonObject chat{{"id", kChat}, {"type", "group"}, {"title", "Голосовые"}};
        auto first = std::make_unique<ConversationController>(chat);
        first->attachVoice();
        auto second =
            std::make_unique<ConversationController>(QJsonObject{{"id", "other"}, {"type", "group"}});
        second->attachVoice();
        // The queue now belongs to the second chat, so the first one's release must leave it in
        // place.
        first->releaseVoice();
        QVERIFY(hub().hasQueueSource());
        playNow(s.item(kBorisA));
        second->releaseVoice();
        QVERIFY(!hub().hasQueueSource());
        QVERIFY(hub().now()); // another chat's note plays on
        // This chat no longer owns a queue, but the note playing is from kChat, its own id, so
        // this release stops it.
        first->releaseVoice();
        QVERIFY(!hub().now());
    }
};

QUORVANE_TEST(VoiceHubTest)
#include "hub_test.moc"
