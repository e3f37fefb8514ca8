/*
 * Drives an open story viewer with mouse and key events and checks what people can do with a
 * story: react, reply, pin, delete, list its viewers and go incognito. A typical test builds a
 * group, puts its own stories on the test server too, opens the group in a ViewerWindow, clicks,
 * and then looks at the server's requests or data, the toast and the player's state. Answers
 * arrive later, so the first result is awaited with a QTRY macro and plain checks follow it.
 * Server faults are set before the click that sends the request.
 */
#include "test_registry.h"
#include "viewer_fixture.h"

using namespace viewertest;

namespace {

// Owned by u1 and expiring an hour from now, so it can't run out during a test. It starts with no
// viewers and unpinned, which the pin and viewer tests build on.
QJsonObject ownStory(const QString& id, qint64 secondsAgo) {
    QJsonObject story = storyMap(id, "u1", "image", false, secondsAgo);
    story["expires_at"] = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODate);
    story["viewers"] = QJsonArray{};
    story["pinned"] = false;
    return story;
}

// Alice's own stories as the server holds them, as one group.
StoryGroup ownOnServer(TestServer& server, const QStringList& ids) {
    QList<QJsonObject> maps;
    for (int i = 0; i < ids.size(); ++i) {
        // Each story is a second older than the one before, 600 s, 601 s and so on, so no two
        // share a time.
        const QJsonObject story = ownStory(ids.at(i), 600 + i);
        // The same story goes to the server and into the group, so a test can check the two sides
        // separately after a delete.
        server.data().stories.append(story);
        maps.append(story);
    }
    return makeGroup("u1", "Алиса", maps);
}

QStringList idsOf(const StoryGroup& group) {
    QStringList ids;
    // The list is held through a pointer, and copies of a group share it. A test can therefore see
    // in its own copy what the viewer removed.
    for (const StoryItem& item : *group.stories)
        ids.append(item.id());
    return ids;
}

// Reads the server's data directly and sends no request, so it doesn't disturb the requests being
// counted.
bool serverHas(TestServer& server, const QString& id) {
    for (const QJsonObject& story : server.data().stories)
        if (story.value("id").toString() == id) return true;
    return false;
}

QStringList labelsOf(QWidget* root) {
    QStringList texts;
    for (TextLabel* label : root->findChildren<TextLabel*>())
        texts.append(label->text());
    return texts;
}

} // namespace

class StoryActionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this before each test and each data row, so recorded requests and clock time
    // never carry over.
    void init() {
        m_server = aliceWithStories();
        m_clock.emplace();
        m_media.emplace();
    }
    void cleanup() {
        // Taken down in the reverse order of init(), with the server last.
        m_media.reset();
        m_clock.reset();
        m_server.reset();
    }

    void sameReactionTwiceRemovesIt() {
        ViewerWindow w;
        QVERIFY(w.open({makeGroup("u2", "Борис", {storyMap(storiesdemo::kUnseen, "u2")})}, 0));
        GroupPlayer* player = w.player();
        StoryBottomBar* bar = player->bottomBar();
        // Both rounds pick the same reaction: the first sets it and the second takes it back.
        for (int round = 0; round < 2; ++round) {
            QTest::mouseClick(bar->replyField(), Qt::LeftButton);
            // The strip opens after the click on the field, so it has to be visible before a
            // reaction in it can be clicked.
            QTRY_VERIFY(bar->reactionStrip()->isVisible());
            QTest::mouseClick(bar->reactions().at(1), Qt::LeftButton);
        }
        // Waits for both requests before reading their bodies. Removing is sent to the same
        // address with a null emoji and not as a DELETE.
        QTRY_COMPARE(m_server->requestsTo("POST", "/stories/" + storiesdemo::kUnseen + "/react").size(), 2);
        const auto sent = m_server->requestsTo("POST", "/stories/" + storiesdemo::kUnseen + "/react");
        QCOMPARE(sent.at(0).jsonObject().value("emoji").toString(), QString("🔥"));
        QVERIFY(sent.at(1).jsonObject().value("emoji").isNull());
        // The burst ran once, for the first choice only; the heart is back.
        QCOMPARE(player->heart()->runs(), 1);
        QVERIFY(!player->_story().myReaction());
        QCOMPARE(bar->heartButton()->property("reacted").toBool(), false);
    }

    void doubleClickLovesOthersStories() {
        InstantDoubleClick instant;
        ViewerWindow w;
        QVERIFY(w.open(
            {makeGroup("u2", "Борис", {storyMap(storiesdemo::kUnseen, "u2"), storyMap("x", "u2")})}, 0));
        QTest::mouseDClick(w.player(), Qt::LeftButton, {}, w.player()->rect().center());
        QTRY_COMPARE(m_server->requestsTo("POST", "/stories/" + storiesdemo::kUnseen + "/react").size(), 1);
        QCOMPARE(w.player()->_story().myReaction().value_or(QString()), QString("❤️"));
        testsupport::settle(); // a single tap held back for a second one would be decided now
        // The group has a second story, so a double click also taken for a tap would have moved on
        // to index 1.
        QCOMPARE(w.player()->index(), 0);
    }

    void replyGoesToTheDirectChat() {
        ViewerWindow w;
        QVERIFY(w.open({makeGroup("u2", "Борис", {storyMap(storiesdemo::kUnseen, "u2")})}, 0));
        QLineEdit* field = w.player()->replyField();
        QTest::mouseClick(field, Qt::LeftButton);
        w.typeText(field, "Классно!");
        QVERIFY(w.player()->bottomBar()->sendButton()->isVisible());
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(w.toastText(), QString("Ответ отправлен"));
        // A reply takes two steps: first the direct chat with the story's author is asked for,
        // then the message is posted into it with the story's id.
        const auto chats = m_server->requestsTo("POST", "/chats");
        QCOMPARE(chats.size(), 1);
        QCOMPARE(chats.first().jsonObject().value("type").toString(), QString("direct"));
        QCOMPARE(chats.first().jsonObject().value("member_ids").toArray(), QJsonArray{"u2"});
        bool found = false;
        for (const TestServer::Request& r : m_server->requests()) {
            // The path contains the chat's id, which the test doesn't know, so the message is
            // found by the end of its path.
            if (r.method == "POST" && r.path.endsWith("/messages")) {
                QCOMPARE(r.jsonObject().value("story_id").toString(), storiesdemo::kUnseen);
                found = true;
            }
        }
        QVERIFY(found);
        QVERIFY(field->text().isEmpty());
    }

    void failedReplyGivesTheTextBack() {
        ViewerWindow w;
        QVERIFY(w.open({makeGroup("u2", "Борис", {storyMap(storiesdemo::kUnseen, "u2")})}, 0));
        // The pattern is anchored at both ends, so only the request for the chat itself fails and
        // not one for a path below it.
        storiesdemo::faultNext(*m_server, "POST", "^/chats$", 500, 200);
        QLineEdit* field = w.player()->replyField();
        QTest::mouseClick(field, Qt::LeftButton);
        w.typeText(field, "Ответ, который нельзя терять");
        QTest::mouseClick(w.player()->bottomBar()->sendButton(), Qt::LeftButton);
        // The field is emptied at once on sending, before the answer is known. The check after the
        // toast then proves that the text was put back and not just left there.
        QVERIFY(field->text().isEmpty());
        QTRY_COMPARE(w.toastText(), QString("Сбой сервера"));
        QCOMPARE(field->text(), QString("Ответ, который нельзя терять"));
        // Putting the text back must leave the length limit as it was.
        QCOMPARE(field->maxLength(), 1000);
    }

    // One button does both, and the state decides which. Waiting for a different toast each time
    // shows that the request has finished before pinned() is read.
    void pinToggles() {
        ViewerWindow w;
        QVERIFY(w.open({ownOnServer(*m_server, {"pin1"})}, 0));
        QTest::mouseClick(w.player()->bottomBar()->pinButton(), Qt::LeftButton);
        QTRY_COMPARE(w.toastText(), QString("История добавлена в профиль"));
        QVERIFY(w.player()->_story().pinned());
        QTest::mouseClick(w.player()->bottomBar()->pinButton(), Qt::LeftButton);
        QTRY_COMPARE(w.toastText(), QString("Убрана из профиля"));
        QVERIFY(!w.player()->_story().pinned());
    }

    // Chosen in the menu, confirmed 10 s later, with taps during the request: the story shown when
    // it was chosen goes, and only that one.
    void deleteRemovesTheStoryChosen() {
        ViewerWindow w;
        const StoryGroup group = ownOnServer(*m_server, {"d0", "d1", "d2"});
        QVERIFY(w.open({group}, 0));
        GroupPlayer* player = w.player();
        QTest::mouseClick(player->topBar()->moreButton(), Qt::LeftButton);
        QTRY_VERIFY(w.sheetItem("Удалить историю"));
        QTest::mouseClick(w.sheetItem("Удалить историю"), Qt::LeftButton);
        QTRY_VERIFY(w.dialogAction("Удалить"));
        // Ten seconds on the fake clock would be enough to move on if the story kept playing, so
        // index 0 shows that the open dialog holds it.
        m_clock->advance(10'000);
        QCOMPARE(player->index(), 0);
        QVERIFY(!player->progress()->running());
        storiesdemo::faultNext(*m_server, "DELETE", "^/stories/", 0, 600);
        w.dialogAction("Удалить")->trigger();
        // The tap has to wait until the dialog is gone, or the overlay would get it instead of the
        // player.
        QTRY_VERIFY(w.overlays()->entries().isEmpty());
        // A tap near the right edge goes to the next story while the delete is still on its way,
        // so the story shown is no longer the one being deleted.
        w.tapAt(0.8);
        QTRY_COMPARE(player->index(), 1);
        QTRY_VERIFY(!serverHas(*m_server, "d0"));
        QTRY_COMPARE(idsOf(group), QStringList({"d1", "d2"}));
        // Still on d1, which moved to index 0.
        QCOMPARE(player->_story().id(), QString("d1"));
        QCOMPARE(player->index(), 0);
        QTRY_COMPARE(w.toastText(), QString("История удалена"));
    }

    // With nothing left to show, the viewer itself goes away, so the player must not be used after
    // this point.
    void deletingTheOnlyStoryCloses() {
        ViewerWindow w;
        QVERIFY(w.open({ownOnServer(*m_server, {"only"})}, 0));
        QTest::mouseClick(w.player()->bottomBar()->deleteButton(), Qt::LeftButton);
        QTRY_VERIFY(w.dialogAction("Удалить"));
        w.dialogAction("Удалить")->trigger();
        QTRY_VERIFY(!w.viewer());
        QVERIFY(!serverHas(*m_server, "only"));
    }

    // A refused delete keeps the story in the group and lets it play on, instead of leaving it
    // paused behind a closed dialog.
    void failedDeleteToastsAndResumes() {
        ViewerWindow w;
        QVERIFY(w.open({ownOnServer(*m_server, {"keep"})}, 0));
        storiesdemo::faultNext(*m_server, "DELETE", "^/stories/", 500);
        QTest::mouseClick(w.player()->bottomBar()->deleteButton(), Qt::LeftButton);
        QTRY_VERIFY(w.dialogAction("Удалить"));
        w.dialogAction("Удалить")->trigger();
        QTRY_COMPARE(w.toastText(), QString("Сбой сервера"));
        QVERIFY(w.player()->progress()->running());
        QCOMPARE(w.player()->group().stories->size(), 1);
    }

    void cancelledDeleteResumes() {
        ViewerWindow w;
        QVERIFY(w.open({ownOnServer(*m_server, {"c0"})}, 0));
        QTest::mouseClick(w.player()->bottomBar()->deleteButton(), Qt::LeftButton);
        QTRY_VERIFY(w.dialogAction("Отмена"));
        // The story pauses while the question is open, so the last check proves a resume and not
        // that it never stopped.
        QVERIFY(!w.player()->progress()->running());
        w.dialogAction("Отмена")->trigger();
        QTRY_VERIFY(w.player()->progress()->running());
    }

    void viewersSheetListsViewersOrTheEmptyText() {
        ViewerWindow w;
        const StoryGroup group = ownOnServer(*m_server, {"seenby", "nobody"});
        // Both users have seen the story but only u2 reacted. A null reaction must still count as
        // a view, which makes two rows.
        storiesdemo::addViewers(m_server->data(), "seenby", {{"u2", "🔥"}, {"u3", QJsonValue::Null}});
        QVERIFY(w.open({group}, 0));
        QTest::mouseClick(w.player()->bottomBar()->viewsPill(), Qt::LeftButton);
        QTRY_VERIFY(!w.window->findChildren<ViewersSheet*>().isEmpty());
        ViewersSheet* sheet = w.window->findChildren<ViewersSheet*>().first();
        QTRY_COMPARE(sheet->headerText(), QString("Просмотры · 2"));
        QCOMPARE(sheet->rowCount(), 2);
        QVERIFY(labelsOf(sheet).contains("🔥"));
        QVERIFY(labelsOf(sheet).contains("1 мин назад"));
        w.overlays()->dismissTopmost();
        // The old sheet has to be gone before the next one opens, or first() below could return
        // the old one.
        QTRY_VERIFY(w.window->findChildren<ViewersSheet*>().isEmpty());

        w.player()->_next();
        QTRY_COMPARE(w.player()->_story().id(), QString("nobody"));
        QTest::mouseClick(w.player()->bottomBar()->viewsPill(), Qt::LeftButton);
        QTRY_VERIFY(!w.window->findChildren<ViewersSheet*>().isEmpty());
        // The earlier pointer belongs to the closed sheet, so the new one has to be looked up
        // again.
        sheet = w.window->findChildren<ViewersSheet*>().first();
        QTRY_COMPARE(sheet->headerText(), QString("Просмотры · 0"));
        QVERIFY(labelsOf(sheet).contains(
            "Пока никто не посмотрел.\nЗагляни чуть позже 🙂"));
    }

    // The delay grows by 25 ms a row and stops at 300 ms, which row 12 reaches exactly (12 x 25),
    // so a long list doesn't keep its last rows waiting.
    void viewerRowsStartInSteps() {
        for (int i = 0; i <= 12; ++i)
            QCOMPARE(ViewersSheet::rowDelayMs(i), 25 * i);
        for (int i = 13; i < 20; ++i)
            QCOMPARE(ViewersSheet::rowDelayMs(i), 300);
    }

    void incognitoNeedsPremium_data() {
        QTest::addColumn<bool>("premium");
        QTest::newRow("without premium") << false;
        QTest::newRow("with premium") << true;
    }
    void incognitoNeedsPremium() {
        QFETCH(bool, premium);
        // Set before the menu is opened, because the choice made there depends on it.
        AppState::instance().profileForTests().isPremium = premium;
        stories().setIncognito(false);
        ViewerWindow w;
        QVERIFY(w.open({makeGroup("u2", "Борис", {storyMap(storiesdemo::kUnseen, "u2")})}, 0));
        QTest::mouseClick(w.player()->topBar()->moreButton(), Qt::LeftButton);
        QTRY_VERIFY(w.sheetItem("Режим инкогнито"));
        QTest::mouseClick(w.sheetItem("Режим инкогнито"), Qt::LeftButton);
        if (premium) {
            QTRY_COMPARE(w.toastText(), QString("Инкогнито включён"));
            QVERIFY(stories().incognito());
            QVERIFY(w.viewer());
        } else {
            // Without premium the choice leads to the gate, and the setting must stay off.
            QTRY_VERIFY(w.window->findChild<QWidget*>("premiumGateTitle"));
            QVERIFY(!stories().incognito());
        }
        // Both values live in app-wide objects that outlast the window, so they are put back for
        // the tests that follow.
        stories().setIncognito(false);
        AppState::instance().profileForTests().isPremium = false;
    }

private:
    std::unique_ptr<TestServer> m_server;
    // Optional, so that init() can build a new one for each test and cleanup() can end it at a
    // fixed point.
    std::optional<FakeClock> m_clock;
    std::optional<FakeMedia> m_media;
};

QUORVANE_TEST(StoryActionsTest)
#include "actions_test.moc"
