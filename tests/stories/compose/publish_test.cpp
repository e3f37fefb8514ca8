/*
 * Publishes stories from a real compose window to a local test server and checks both the requests
 * that arrive and the state of the screen afterwards. Tests pick music or weather through the fake
 * media layer, tap the same controls a person would or await the screen's own coroutines, then
 * read the server's request log. Faults added to the server delay or fail one path. Requests made
 * while the window opens are cleared first where counts matter, and the fake media is released
 * before the server.
 */
#include "compose_fixture.h"
#include "test_registry.h"

#include "ui/media_url.h"

using namespace composetest;

namespace {

// Builds a fault that answers one method and path with the given status and body; the body becomes
// the error text when it holds a "detail".
TestServer::Fault failing(const QString& method, const QString& path, int status,
                          const QByteArray& body = {}) {
    TestServer::Fault fault;
    fault.method = method;
    // The path is escaped and anchored at both ends, so a fault on "/stories" does not also catch
    // "/stories/weather".
    fault.path =
        QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(path) + QStringLiteral("$"));
    fault.status = status;
    fault.body = body;
    return fault;
}

// Only delays the reply. Status and body are left at the fault's defaults, so the test can look at
// the screen while a request is still on its way.
TestServer::Fault slow(const QString& method, const QString& path, int ms) {
    TestServer::Fault fault;
    fault.method = method;
    fault.path =
        QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(path) + QStringLiteral("$"));
    fault.delayMs = ms;
    return fault;
}

} // namespace

// Publishing: uploads in order, the request's keys and omissions, success and failure.
class StoryPublishTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        m_server = aliceWithStories();
        m_media.emplace();
        // The counters live in a singleton, so without the reset the single Medium tap expected
        // below could be mixed with taps from an earlier test.
        Haptics::instance().resetCounts();
    }
    void cleanup() {
        m_media.reset();
        m_server.reset();
    }

    // Without overlays and music: six keys in order; the store takes the new limits; the screen closes.
    void plainStorySendsSixKeysAndCloses() {
        ComposeWindow w;
        StoryComposeScreen* s = w.open();
        QVERIFY(s);
        w.typeText(s->captionField()->editor(), QStringLiteral("  Вечер у моря  "));
        // A marker value the server does not send: if "left" reads 1 at the end, the number must
        // have come from the reply and not from what was stored before.
        stories().setLimits(QJsonObject{{"left", 99}});
        // Opening the screen may talk to the server as well. Clearing the log here makes the
        // counts, and the GET of the feed, belong to the publishing alone.
        m_server->clearRequests();
        w.tap(s->publishButton());
        QTRY_VERIFY(!w.screen());
        QTRY_COMPARE(w.toastText(), QStringLiteral("История опубликована"));
        QCOMPARE(m_server->requestsTo("POST", "/upload").size(), 1);
        const auto posts = m_server->requestsTo("POST", "/stories");
        QCOMPARE(posts.size(), 1);
        // The order is read from the raw bytes, because QJsonObject sorts its keys and would hide
        // the order in which they were sent. The exact list also proves that overlays and music
        // are left out when empty, not sent as null.
        QCOMPARE(rawKeyOrder(posts.first().body),
                 QStringList({"media_url", "kind", "caption", "audience", "pinned", "hours"}));
        const QJsonObject body = posts.first().jsonObject();
        // The caption was typed with two spaces on either side and must arrive trimmed.
        QCOMPARE(body.value("caption").toString(), QStringLiteral("Вечер у моря"));
        QCOMPARE(body.value("kind").toString(), QStringLiteral("image"));
        QVERIFY(body.value("media_url").toString().startsWith(QStringLiteral("/media/")));
        // The reply's limits replaced the store's, and the feed was fetched again.
        QCOMPARE(stories().limits().value("left").toInt(), 1);
        QVERIFY(!m_server->requestsTo("GET", "/stories").isEmpty());
        QVERIFY(stories().mine().has_value());
        QCOMPARE(Haptics::instance().count(Haptics::Kind::Medium), 1);
    }

    // A local track is uploaded after the media and titled by its name without the extension; the
    // statuses show each step.
    void localTrackIsUploadedAndTitledByItsName_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("title");
        // The name is cut at its last dot, so "live.2024.m4a" keeps "live.2024". When the only dot
        // comes first, as in ".mp3", cutting would leave an empty title, so the whole name stays.
        QTest::newRow("with extension") << "Закат у моря.mp3"
                                        << "Закат у моря";
        QTest::newRow("two dots") << "live.2024.m4a"
                                  << "live.2024";
        QTest::newRow("only an extension") << ".mp3"
                                           << ".mp3";
    }
    void localTrackIsUploadedAndTitledByItsName() {
        QFETCH(QString, file);
        QFETCH(QString, title);
        ComposeWindow w;
        StoryComposeScreen* s = w.open();
        // One emoji is added so that the request has an "overlays" key to check; the audience chip
        // is then tapped once, which moves it to "contacts".
        QVERIFY(s && w.addEmoji(3));
        w.tap(s->audienceChip());
        m_media->pickedFile = makeFile(w.folder.path(), file, 4096);
        await(s->_pickMusicFile());
        QCOMPARE(s->musicTitle(), std::optional<QString>(title));
        QVERIFY(s->musicChip()->isVisible());
        QCOMPARE(s->musicChip()->title(), title);
        QVERIFY(s->tool(QStringLiteral("Музыка"))->active());

        m_server->clearRequests();
        // At 250 ms a step lasts for about fifty ticks of the 5 ms sampler below, so no status
        // text can slip by unseen. The fault on "/upload" covers both the picture and the track.
        m_server->addFault(slow("POST", "/upload", 250));
        m_server->addFault(slow("POST", "/stories", 250));
        // The button's text sampled while the screen is busy.
        QStringList statuses;
        // The screen is destroyed once publishing succeeds, while the timer is still running; the
        // guard turns null then and the sampler stops reading.
        QPointer<StoryComposeScreen> guard(s);
        QTimer sampler;
        sampler.setInterval(5);
        connect(&sampler, &QTimer::timeout, this, [&] {
            if (!guard || !guard->busy()) return;
            const QString text = guard->publishButton()->text();
            // Stores a text only when it differs from the last one stored, so the list shows the
            // changes and not the ticks.
            if (statuses.isEmpty() || statuses.last() != text) statuses.append(text);
        });
        sampler.start();
        w.tap(s->publishButton());
        // Checked straight after the tap, with no waiting: the screen must lock itself before the
        // first reply, or a second tap could publish twice.
        QVERIFY(s->busy());
        QVERIFY(!s->publishButton()->isEnabled());
        QVERIFY(!s->captionField()->isEnabled());
        QVERIFY(!s->closeButton()->isEnabled());
        QTRY_VERIFY(!w.screen());
        // Drops repeats that are not neighbours too, so the comparison is about the order in which
        // the texts first appeared.
        statuses.removeDuplicates();
        QCOMPARE(statuses, QStringList({"Загружаем…", "Музыка…", "Публикуем…"}));

        const auto uploads = m_server->requestsTo("POST", "/upload");
        QCOMPARE(uploads.size(), 2);
        const auto posts = m_server->requestsTo("POST", "/stories");
        QCOMPARE(posts.size(), 1);
        // The optional keys follow the six fixed ones: overlays first, then the music address and
        // its title.
        QCOMPARE(rawKeyOrder(posts.first().body),
                 QStringList({"media_url", "kind", "caption", "audience", "pinned", "hours", "overlays",
                              "music_url", "music_title"}));
        const QJsonObject body = posts.first().jsonObject();
        QCOMPARE(body.value("music_title").toString(), title);
        QCOMPARE(body.value("audience").toString(), QStringLiteral("contacts"));
        QCOMPARE(body.value("overlays").toArray().size(), 1);
        QCOMPARE(body.value("overlays").toArray().first().toObject().value("type").toString(),
                 QStringLiteral("emoji"));
        QVERIFY(body.value("music_url").toString().startsWith(QStringLiteral("/media/")));
        // The two uploads must each keep their own address; mixing them up would send the picture
        // as the track.
        QVERIFY(body.value("music_url") != body.value("media_url"));
    }

    // A forced failure shows the error text and keeps everything chosen.
    void failureKeepsEverything_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("text");
        // The rows fail the two steps of publishing, first the upload and then the creation. In
        // both, the "detail" of the reply is the toast that is expected.
        QTest::newRow("upload") << "/upload" << 500 << QByteArray(R"({"detail": "Хранилище недоступно"})")
                                << "Хранилище недоступно";
        QTest::newRow("create") << "/stories" << 503 << QByteArray(R"({"detail": "Сервис перегружен"})")
                                << "Сервис перегружен";
    }
    void failureKeepsEverything() {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, text);
        // Premium is set in the client and on the server's user alike, and before the screen
        // opens, so that both sides agree when the 48 hour story is sent.
        testsupport::applyPremium(true);
        m_server->data().users["u1"]["is_premium"] = true;
        ComposeWindow w;
        StoryComposeScreen* s = w.open();
        QVERIFY(s && w.addText(QStringLiteral("Ура")));
        w.typeText(s->captionField()->editor(), QStringLiteral("Подпись"));
        w.tap(s->chip(QStringLiteral("48 ч")));
        w.tap(s->chip(QStringLiteral("В профиль")));
        m_media->searchAnswer = QJsonObject{{"artist", "Группа"},
                                            {"title", "Песня"},
                                            {"preview", "https://music.example.org/preview/t1.mp3"}};
        await(s->_searchMusic());
        QVERIFY(s->musicUrl());
        // Copies taken before the attempt, to compare with what the screen holds after it failed.
        const auto overlays = s->overlays();
        const auto music = s->musicUrl();

        // Added only now, after the music was imported, so nothing in the setup can run into it.
        m_server->addFault(failing("POST", path, status, reply));
        m_server->clearRequests();
        w.tap(s->publishButton());
        // Busy must be released on failure too, otherwise the button would stay locked and the
        // second attempt below would be impossible.
        QTRY_VERIFY(!s->busy());
        QTRY_COMPARE(w.toastText(), text);
        QVERIFY(w.screen());
        QCOMPARE(s->publishButton()->text(), QStringLiteral("Опубликовать"));
        QVERIFY(s->publishButton()->isEnabled());
        QCOMPARE(s->captionText(), QStringLiteral("Подпись"));
        QCOMPARE(s->overlays(), overlays);
        QCOMPARE(s->musicUrl(), music);
        QCOMPARE(s->hours(), 48);
        QVERIFY(s->pinned());
        // A failed upload ends the publishing there; creating a story without a media address must
        // not be tried.
        if (path == QLatin1String("/upload")) QVERIFY(m_server->requestsTo("POST", "/stories").isEmpty());

        // Again, with the server well: it goes through.
        m_server->clearFaults();
        w.tap(s->publishButton());
        QTRY_VERIFY(!w.screen());
        // The log was not cleared between the attempts, so last() is used to look at the second
        // one. It shows that the chosen 48 hours survived the failure.
        QCOMPARE(m_server->requestsTo("POST", "/stories").last().jsonObject().value("hours").toInt(), 48);
    }

    // Closed while the media uploads: nothing is posted and no toast shows.
    void closedDuringTheUploadPostsNothing() {
        ComposeWindow w;
        StoryComposeScreen* s = w.open();
        QVERIFY(s);
        // The delay keeps the upload on its way while the screen is removed. Without it, the reply
        // could arrive first and the test would check an ordinary publish.
        m_server->addFault(slow("POST", "/upload", 300));
        m_server->clearRequests();
        w.tap(s->publishButton());
        QVERIFY(s->busy());
        // Removed through the navigator, because the close button is disabled while the screen is
        // busy.
        w.nav()->remove(s);
        QTRY_VERIFY(!w.screen());
        // Waits for the network to settle before counting. A request sent late by a coroutine that
        // outlived the screen would otherwise be missed.
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(m_server->requestsTo("POST", "/upload").size(), 1);
        QVERIFY(m_server->requestsTo("POST", "/stories").isEmpty());
        QVERIFY(w.toastText().isEmpty());
    }

private:
    std::unique_ptr<TestServer> m_server;
    std::optional<FakeComposeMedia> m_media;
};

// Music from a file or from search, and its removal.
class StoryComposeMusicTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        m_server = aliceWithStories();
        m_media.emplace();
    }
    void cleanup() {
        m_media.reset();
        m_server.reset();
    }

    void fileSizeLimit_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("taken");
        // 25 MiB is 25 × 1024 × 1024 = 26,214,400 bytes. The limit is inclusive: that size is
        // taken and one byte more is refused.
        QTest::newRow("one byte over") << qint64(26'214'401) << false;
        QTest::newRow("exactly 25 MiB") << qint64(26'214'400) << true;
    }
    void fileSizeLimit() {
        QFETCH(qint64, bytes);
        QFETCH(bool, taken);
        ComposeWindow w;
        StoryComposeScreen* s = w.open();
        QVERIFY(s);
        m_media->pickedFile = makeFile(w.folder.path(), QStringLiteral("long.mp3"), bytes);
        // Makes sure the file on disk really has the wanted size, since the test is decided by a
        // single byte.
        QCOMPARE(QFileInfo(*m_media->pickedFile).size(), bytes);
        // Through the tool and the sheet, as a person picks a file.
        w.tap(s->tool(QStringLiteral("Музыка")));
        QTRY_VERIFY(w.sheetItem(QStringLiteral("Файл с устройства")));
        w.tap(w.sheetItem(QStringLiteral("Файл с устройства")));
        if (taken) {
            QTRY_VERIFY(s->musicPath().has_value());
            QCOMPARE(*s->musicPath(), *m_media->pickedFile);
            QCOMPARE(s->musicTitle(), std::optional<QString>("long"));
            // The preview repeats for as long as the track is chosen, and it plays from the file
            // on disk because nothing has been uploaded yet.
            QVERIFY(m_media->lastPlayer()->looping);
            QCOMPARE(m_media->lastPlayer()->sources.last(), QUrl::fromLocalFile(*m_media->pickedFile));
        } else {
            QTRY_COMPARE(w.toastText(), QStringLiteral("Трек больше 25 МБ — выбери покороче"));
            // The size is checked before anything is set up: no path is kept and no player was
            // ever made, not even one that was thrown away.
            QVERIFY(!s->musicPath());
            QVERIFY(!s->player());
            QVERIFY(m_media->players.isEmpty());
        }
    }

    // A pick from search is imported and titled "<artist> — <title>"; without an artist only the title.
    void searchPickIsImportedAndTitled_data() {
        QTest::addColumn<QJsonObject>("track");
        QTest::addColumn<QString>("title");
        // Artist and title are trimmed separately before joining, so the stray spaces do not end
        // up around the dash.
        QTest::newRow("artist and title")
            << QJsonObject{{"id", "t1"},
                           {"artist", "  Исполнитель 1 "},
                           {"title", " Летний вечер "},
                           {"preview", "https://music.example.org/preview/t1.mp3"}}
            << "Исполнитель 1 — Летний вечер";
        QTest::newRow("no artist") << QJsonObject{{"id", "t2"},
                                                  {"title", "Без автора"},
                                                  {"preview", "https://music.example.org/preview/t2.mp3"}}
                                   << "Без автора";
    }
    void searchPickIsImportedAndTitled() {
        QFETCH(QJsonObject, track);
        QFETCH(QString, title);
        ComposeWindow w;
        // A video story is used because it has sound of its own, whose volume is checked below.
        StoryComposeScreen* s = w.open(QStringLiteral("video"), QStringLiteral("/nowhere/clip.mp4"));
        QVERIFY(s);
        QTRY_VERIFY(s->video());
        m_media->searchAnswer = track;
        m_server->clearRequests();
        w.tap(s->tool(QStringLiteral("Музыка")));
        QTRY_VERIFY(w.sheetItem(QStringLiteral("Найти трек")));
        w.tap(w.sheetItem(QStringLiteral("Найти трек")));
        QTRY_VERIFY(s->musicUrl());
        QCOMPARE(m_media->searches, 1);
        const auto imports = m_server->requestsTo("POST", "/ext/music/import");
        QCOMPARE(imports.size(), 1);
        // What is sent for import is the preview address found by the search; the address kept
        // afterwards is the one the server gave back.
        QCOMPARE(imports.first().jsonObject().value("url").toString(), track.value("preview").toString());
        QCOMPARE(s->musicTitle(), std::optional<QString>(title));
        // Path and address exclude each other: a file has a path until it is uploaded, while a
        // search pick already has an address and no path.
        QVERIFY(!s->musicPath());
        QCOMPARE(m_media->lastPlayer()->sources.last(), QUrl(mediaUrl(*s->musicUrl())));
        QCOMPARE(m_media->lastPlayer()->plays, 1);
        // The video goes quiet under the music and speaks again once it is removed.
        QCOMPARE(s->video()->volume(), 0.0);
        // Watches the player without owning it, so the test can see when it is deleted.
        QPointer<FakeAudioPlayer> player = m_media->lastPlayer();
        w.tap(s->musicChip());
        // The fields are cleared at once on the tap, but the player object may be deleted a little
        // later, hence the waiting check at the end.
        QVERIFY(!s->musicUrl() && !s->musicTitle() && !s->player());
        QCOMPARE(s->video()->volume(), 1.0);
        QVERIFY(!s->musicChip()->isVisible());
        QTRY_VERIFY(!player);
    }

    // Another track replaces the preview player; a failed import toasts and keeps the old one.
    void anotherTrackReplacesThePlayer() {
        ComposeWindow w;
        StoryComposeScreen* s = w.open();
        QVERIFY(s);
        m_media->pickedFile = makeFile(w.folder.path(), QStringLiteral("first.mp3"), 100);
        await(s->_pickMusicFile());
        // Follows the first player, which must be gone after the second track is chosen; two
        // previews would otherwise play over each other.
        QPointer<FakeAudioPlayer> first = m_media->lastPlayer();
        m_media->searchAnswer = QJsonObject{
            {"artist", "А"}, {"title", "Б"}, {"preview", "https://music.example.org/preview/t3.mp3"}};
        await(s->_searchMusic());
        QTRY_VERIFY(!first);
        QCOMPARE(s->player(), m_media->lastPlayer());
        QCOMPARE(s->musicTitle(), std::optional<QString>("А — Б"));

        // Added after the first search went through, so only the next import fails.
        m_server->addFault(failing("POST", "/ext/music/import", 500, R"({"detail": "Трек недоступен"})"));
        m_media->searchAnswer =
            QJsonObject{{"title", "В"}, {"preview", "https://music.example.org/preview/t4.mp3"}};
        await(s->_searchMusic());
        QTRY_COMPARE(w.toastText(), QStringLiteral("Трек недоступен"));
        // The failed import must not touch the current choice: the old title stays, and so does a
        // player, instead of half of the new track.
        QCOMPARE(s->musicTitle(), std::optional<QString>("А — Б"));
        QVERIFY(s->player());
    }

private:
    std::unique_ptr<TestServer> m_server;
    std::optional<FakeComposeMedia> m_media;
};

// Weather: asked without coordinates when there is no position, with them when there is one.
class StoryComposeWeatherTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        m_server = aliceWithStories();
        m_media.emplace();
    }
    void cleanup() {
        m_media.reset();
        m_server.reset();
    }

    void weatherIsAskedWhereThePositionAllows_data() {
        QTest::addColumn<bool>("placed");
        QTest::newRow("no position") << false;
        QTest::newRow("injected position") << true;
    }
    void weatherIsAskedWhereThePositionAllows() {
        QFETCH(bool, placed);
        // The position is injected before the window opens; without it the fake has none to give.
        if (placed) m_media->position = GeoPosition{55.7512, 37.6184};
        ComposeWindow w;
        StoryComposeScreen* s = w.open();
        QVERIFY(s);
        m_server->clearRequests();
        // Through the sheet's "Погода" row.
        w.tap(s->tool(QStringLiteral("Стикеры")));
        QTRY_VERIFY(w.stickerSheet());
        w.tap(w.stickerSheet()->tabButton(2));
        QTRY_VERIFY(w.sheetItem(QStringLiteral("Погода")));
        w.tap(w.sheetItem(QStringLiteral("Погода")));
        QTRY_COMPARE(s->overlays().size(), 1);
        const auto asked = m_server->requestsTo("GET", "/stories/weather");
        QCOMPARE(asked.size(), 1);
        if (placed) {
            // Compared as numbers, so the way the coordinates are written in the query does not
            // matter.
            QCOMPARE(asked.first().query.queryItemValue("lat").toDouble(), 55.7512);
            QCOMPARE(asked.first().query.queryItemValue("lon").toDouble(), 37.6184);
        } else {
            // Without a position the query is empty altogether; no zero coordinates are sent, as
            // those would name a real place.
            QVERIFY(asked.first().query.isEmpty());
        }
        const QJsonObject record = s->overlays().first();
        QCOMPARE(record.value("type").toString(), QStringLiteral("weather"));
        // The city differs between the two replies, which shows that the chip was filled from the
        // server's answer to this very request.
        QCOMPARE(record.value("city").toString(),
                 placed ? QStringLiteral("Рядом с тобой") : QStringLiteral("Москва"));
        QCOMPARE(record.value("temp").toInt(), -3);
        QCOMPARE(record.value("style").toString(), QStringLiteral("glass"));
        QCOMPARE(record.value("x").toDouble(), 0.5);
        // Weather is placed at 0.3 of the height, while the time chip starts at 0.5, so the two do
        // not land on the same spot.
        QCOMPARE(record.value("y").toDouble(), 0.3);
    }

    // Awaits the screen's coroutine directly instead of going through the sheet. The error must
    // end in a toast with the reply's "detail", and no half-filled chip may be added.
    void failedWeatherToastsTheError() {
        ComposeWindow w;
        StoryComposeScreen* s = w.open();
        QVERIFY(s);
        m_server->addFault(failing("GET", "/stories/weather", 502, R"({"detail": "Погода недоступна"})"));
        await(s->_addWeather());
        QTRY_COMPARE(w.toastText(), QStringLiteral("Погода недоступна"));
        QVERIFY(s->overlays().isEmpty());
    }

private:
    std::unique_ptr<TestServer> m_server;
    std::optional<FakeComposeMedia> m_media;
};

// As these Q_OBJECT classes are declared in a .cpp, the .moc include below must stay after them.
QUORVANE_TEST(StoryPublishTest)
QUORVANE_TEST(StoryComposeMusicTest)
QUORVANE_TEST(StoryComposeWeatherTest)
#include "publish_test.moc"
