/*
 * Follows messages through selecting, deleting, copying, forwarding, opening, editing and sending
 * again. The tests mostly seed c1 or c3, open the chat, drive the selection bar or the action
 * sheet, and then compare what the screen shows with the requests the server recorded. Forwarding
 * leads to a ForwardPicker on top of the navigation stack, where waitPicker and pick take over.
 * Unsent messages sit in the controller's list under an id of their own, by which the tests open
 * their sheet or retry them. The session begins in init, so server data and faults can be set
 * before the chat loads.
 */
#include "actions_fixture.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/lazy_list.h"
#include "ui/open_link.h"
#include "ui/text_field.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace actionstest;

namespace {

// The list must not be empty, as its first id starts the selection, and must hold no id twice, as
// the others are toggled: m5, m6, m5 would end with m6 alone.
void selectAll(ChatScreen* screen, const QStringList& ids) {
    screen->enterSelect(ids.first());
    for (const QString& id : ids.mid(1))
        screen->toggleSelect(id);
}

} // namespace

class SelectionTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

private Q_SLOTS:
    void init() { ss.begin(); }
    void cleanup() { ss.end(); }

    void threeSelected() {
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c3", "group", "Походы по выходным")));
        ChatScreen* screen = p.screen;
        selectAll(screen, {"m5", "m6", "m7"});
        SelectionBar* bar = screen->header()->selectionBar();
        QCOMPARE(screen->header()->form(), ChatHeader::Form::Selection);
        QCOMPARE(bar->countLabel()->text(), QStringLiteral("Выбрано: 3"));
        QVERIFY(bar->copyButton()->isVisibleTo(bar));
        tap(bar->deleteButton());
        QVERIFY(waitSheet(screen, "deleteSheet"));
        QCOMPARE(static_cast<TextLabel*>(overlayNamed(screen, "deleteTitle"))->text(),
                 QStringLiteral("Удалить 3 сообщений?"));
        // Deleting for everyone is offered although m6 is another member's message, because the
        // viewer has the owner's rights in this group. The test with a plain member takes these
        // rights away and loses the entry.
        QCOMPARE(sheetTitles(screen), (QStringList{"Удалить у всех (3)", "Удалить только у меня (3)"}));
    }

    // Selection mode cannot stand empty: taking off the sole selected message leaves the mode and
    // gives the header its chat form back.
    void lastToggledOffEndsSelection() {
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c3", "group", "Походы по выходным")));
        p.screen->enterSelect("m6");
        QVERIFY(p.screen->selecting());
        p.screen->toggleSelect("m6");
        QVERIFY(!p.screen->selecting());
        QCOMPARE(p.screen->header()->form(), ChatHeader::Form::Chat);
    }

    // The viewer is u1, so own1 could be deleted for everyone but m6 could not. One such message
    // is enough to drop that entry for the whole selection, while the count still covers both.
    void plainMemberMixedSelectionDeletesOnlyForSelf() {
        DemoData& data = ss.s.server->data();
        data.chats["c3"]["owner_id"] = "u4";
        data.messages["c3"].append(seed::message(data, "own1", "c3", "u1", "Беру палатку", 60));
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c3", "group", "Походы по выходным")));
        selectAll(p.screen, {"own1", "m6"});
        tap(p.screen->header()->selectionBar()->deleteButton());
        QVERIFY(waitSheet(p.screen, "deleteSheet"));
        QCOMPARE(sheetTitles(p.screen), QStringList{"Удалить только у меня (2)"});
    }

    // In a direct chat the entry names the other person instead of saying everyone. It is offered
    // for m1 too, which the peer u2 wrote.
    void directChatNamesThePeer() {
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c1", "direct", "Борис")));
        selectAll(p.screen, {"m1", "m2"});
        tap(p.screen->header()->selectionBar()->deleteButton());
        QVERIFY(waitSheet(p.screen, "deleteSheet"));
        QCOMPARE(sheetTitles(p.screen),
                 (QStringList{"Удалить у меня и у Борис (2)", "Удалить только у меня (2)"}));
    }

    // One refusal among three: one error toast, and the refused message comes back with the reload.
    void partlyRefusedDeletionReloads() {
        // The pattern is anchored at both ends, so the deletions of m5 and m7 go through and only
        // that of m6 is refused.
        ss.s.server->addFault(refusal("DELETE", "^/chats/c3/messages/m6$", "Нет прав"));
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c3", "group", "Походы по выходным")));
        ChatScreen* screen = p.screen;
        selectAll(screen, {"m5", "m6", "m7"});
        tap(screen->header()->selectionBar()->deleteButton());
        QVERIFY(tapNamed(screen, "action-Удалить у всех (3)"));
        QTRY_VERIFY(!screen->selecting());
        QTRY_COMPARE(toastText(screen), QStringLiteral("Часть сообщений удалить не удалось"));
        QTRY_COMPARE(idsOf(screen), QStringList{"m6"});
        // Messages are deleted by one request each, and the refusal of m6 does not keep m7 from
        // being tried.
        QCOMPARE(ss.s.requestCount("DELETE", "/chats/c3/messages/m5"), 1);
        QCOMPARE(ss.s.requestCount("DELETE", "/chats/c3/messages/m7"), 1);
    }

    void deletedForMeStaysAwayAfterReload() {
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c1", "direct", "Борис")));
        ChatScreen* screen = p.screen;
        QVERIFY(openActions(screen, "m1"));
        QVERIFY(tapNamed(screen, "action-Удалить"));
        QVERIFY(waitSheet(screen, "deleteSheet"));
        QVERIFY(tapNamed(screen, "action-Удалить только у меня"));
        QTRY_VERIFY(!messageOf(screen, "m1"));
        // Deleting for oneself is kept in the app state and not on the server, which gets no
        // DELETE. A reload therefore brings m1 again and has to filter it out; m2 is checked to
        // show that the list did not simply come back empty.
        QVERIFY(appState().isMsgHidden("m1"));
        testsupport::await(screen->controller()->refresh());
        QVERIFY(!messageOf(screen, "m1"));
        QVERIFY(messageOf(screen, "m2"));
        QCOMPARE(ss.s.requestCount("DELETE", "/chats/c1/messages/m1"), 0);
    }

    void copyJoinsTextsAndNeedsOnlyTexts() {
        DemoData& data = ss.s.server->data();
        QJsonObject photo = recordOfKind(data, "ph1", "c3", "image", 70);
        photo["media_url"] = "/media/photo.jpg";
        data.messages["c3"].append(photo);
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c3", "group", "Походы по выходным")));
        ChatScreen* screen = p.screen;
        SelectionBar* bar = screen->header()->selectionBar();
        // A single photo among the selected messages is enough to hide the copy button.
        selectAll(screen, {"m7", "ph1"});
        QVERIFY(!bar->copyButton()->isVisibleTo(bar));
        screen->toggleSelect("ph1");
        screen->toggleSelect("m5");
        QVERIFY(bar->copyButton()->isVisibleTo(bar));
        tap(bar->copyButton());
        // The texts follow the order of the chat and not that of the taps: m7 was selected before
        // m5, yet m5 comes first. A blank line parts them.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("Кто едет в субботу?\n\nИ я! Беру термос с чаем"));
        QVERIFY(!screen->selecting());
        QCOMPARE(toastText(screen), QStringLiteral("Скопировано"));
    }
};

class ForwardTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

    // Returns null if no picker was on top at the last look. The outcome of the wait is dropped,
    // so a picker still loading when the time runs out is returned as well.
    ForwardPicker* waitPicker() {
        ForwardPicker* picker = nullptr;
        (void)testsupport::waitUntil(
            [&] {
                picker = qobject_cast<ForwardPicker*>(ss.w.nav()->top());
                return picker && !picker->loading();
            },
            3000);
        return picker;
    }

    // Finds the chat by its title, as a person would in a long list, and taps it.
    bool pick(const QString& chatId) {
        ForwardPicker* picker = waitPicker();
        if (!picker) return false;
        picker->searchField()->setText(ss.s.server->data().chats.value(chatId).value("title").toString());
        QWidget* row = nullptr;
        // The row may not exist until the filtered list has built it, so the condition asks again
        // on every poll and keeps the pointer it finds.
        if (!testsupport::waitUntil([&] { return (row = picker->rowFor(chatId)) != nullptr; }, 3000))
            return false;
        testsupport::settle(); // the list lays its rows out on the next turn
        tap(row);
        return true;
    }

private Q_SLOTS:
    void init() { ss.begin(); }
    void cleanup() { ss.end(); }

    void onlyTextTravels() {
        DemoData& data = ss.s.server->data();
        data.messages["c1"].append(recordOfKind(data, "g1", "c1", "gift", 200));
        data.messages["c1"].append(recordOfKind(data, "call1", "c1", "call", 100));
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c1", "direct", "Борис")));
        selectAll(p.screen, {"m1", "g1", "call1"});
        tap(p.screen->header()->selectionBar()->forwardButton());
        QVERIFY(pick("c3"));
        // The toast is awaited first, so that the number of sent messages is read after the
        // forwarding is done.
        QTRY_COMPARE(toastText(p.screen), QStringLiteral("Переслано в «Походы по выходным»"));
        const QList<QJsonObject> sent = posts(ss.s.server.get(), "c3");
        // Of the three selected, the gift and the call are left out without an error. The text
        // goes out marked with its sender u2.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().value("text").toString(), QStringLiteral("Привет! Как дела?"));
        QCOMPARE(sent.first().value("forwarded_from").toString(), QStringLiteral("u2"));
        QVERIFY(!p.screen->selecting());
    }

    // The second of three refused: the third stays unsent, and the count toast replaces the error.
    void stopsAtTheFirstFailure() {
        TestServer::Fault refused = refusal("POST", "^/chats/c3/messages$", "Пересылка запрещена");
        // Narrows the refusal to the message with this word, so that the first one still passes.
        refused.bodyContains = QStringLiteral("собираюсь").toUtf8();
        ss.s.server->addFault(refused);
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c1", "direct", "Борис")));
        selectAll(p.screen, {"m1", "m2", "m3"});
        tap(p.screen->header()->selectionBar()->forwardButton());
        QVERIFY(pick("c3"));
        QTRY_COMPARE(toastText(p.screen), QStringLiteral("Переслано в «Походы по выходным»"));
        // Refused requests are counted too: m1 accepted and m2 refused make 2. A third would mean
        // that m3 was tried after the failure.
        QCOMPARE(posts(ss.s.server.get(), "c3").size(), 2);
        QVERIFY(!p.screen->selecting());
    }

    void goingBackChangesNothing() {
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c1", "direct", "Борис")));
        selectAll(p.screen, {"m1", "m2"});
        tap(p.screen->header()->selectionBar()->forwardButton());
        QVERIFY(waitPicker());
        ss.w.nav()->pop();
        // The cast gives both sides the same type, which QTRY_COMPARE needs. The selection must
        // survive the way back, so that the person can choose another action.
        QTRY_COMPARE(ss.w.nav()->top(), static_cast<QWidget*>(p.screen));
        QVERIFY(p.screen->selecting());
        QCOMPARE(ss.s.server->requestsTo("POST", "/chats/c3/messages").size(), 0);
    }

    // A sealed text this device could not open is neither copied, forwarded nor translated.
    void unopenedSealedTextStaysHome() {
        DemoData& data = ss.s.server->data();
        QJsonObject sealed = seed::message(data, "enc1", "c3", "u2", QString(), 50);
        // This is no valid envelope, so opening it fails whatever keys the device has.
        sealed["enc"] = "не-конверт";
        data.messages["c3"].append(sealed);
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c3", "group", "Походы по выходным")));
        // Opening runs after the load, so the test waits until it has ended. The text then holds a
        // notice, and that notice must not be copied or sent on as if it were the message.
        QTRY_VERIFY(messageOf(p.screen, "enc1") && !messageOf(p.screen, "enc1")->decrypting);
        QCOMPARE(messageOf(p.screen, "enc1")->text, kSealedUnavailable);
        QVERIFY(openActions(p.screen, "enc1"));
        const QStringList titles = sheetTitles(p.screen);
        QVERIFY(!titles.contains("Копировать"));
        QVERIFY(!titles.contains("Переслать"));
        QVERIFY(!titles.contains("Перевести"));
        QVERIFY(titles.contains("Удалить"));
        OverlayHost::of(p.screen)->closeAll();

        selectAll(p.screen, {"m5", "enc1"});
        QVERIFY(!p.screen->header()->selectionBar()->copyButton()->isVisibleTo(p.screen->header()));
        tap(p.screen->header()->selectionBar()->forwardButton());
        QVERIFY(pick("c3"));
        QTRY_VERIFY(!p.screen->selecting());
        const QList<QJsonObject> sent = posts(ss.s.server.get(), "c3");
        // The sealed message is skipped and m5 still travels, here into the very chat it came
        // from.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().value("text").toString(), QStringLiteral("Кто едет в субботу?"));
    }

    void pickerSearchMatchesAnyPart() {
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c1", "direct", "Борис")));
        forwardMessages(p.screen, {*messageOf(p.screen, "m1")});
        ForwardPicker* picker = waitPicker();
        QVERIFY(picker);
        const int all = int(picker->shown().size());
        // Enough chats must be listed for the narrowing to a single one to prove anything.
        QVERIFY(all >= 5);
        // The capitals match inside the title «Походы по выходным», so case is ignored and the
        // match need not start a word.
        type(picker->searchField()->editor(), "ХОД");
        QTRY_COMPARE(picker->shown().size(), 1);
        QCOMPARE(picker->shown().first().value("id").toString(), QStringLiteral("c3"));
        // Blanks alone count as no search, which brings the full list back.
        picker->searchField()->setText("   ");
        QTRY_COMPARE(int(picker->shown().size()), all);
        picker->searchField()->setText("нет такого");
        QTRY_VERIFY(picker->findChild<QWidget*>("pickerEmpty")->isVisible());
    }
};

class MessageSheetTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

private Q_SLOTS:
    void init() { ss.begin(); }
    void cleanup() {
        // The launcher set by a test holds a reference to a list on that test's stack. Resetting
        // it here also covers a test that left early on a failed check.
        setLinkLauncher({});
        ss.end();
    }

    void fullSheetEntries() {
        DemoData& data = ss.s.server->data();
        data.messages["c3"].append(seed::message(data, "own1", "c3", "u1", "Беру палатку", 60));
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c3", "group", "Походы по выходным")));
        QVERIFY(openActions(p.screen, "m6"));
        QVERIFY(overlayNamed(p.screen, "quickReactions"));
        // The lists are compared whole, so order matters as well. Another member's message has a
        // profile entry; one's own has an entry for editing instead.
        QCOMPARE(sheetTitles(p.screen), (QStringList{"Ответить", "Копировать", "Перевести", "Закрепить",
                                                     "Переслать", "Профиль: Борис", "Выбрать", "Удалить"}));
        OverlayHost::of(p.screen)->closeAll();
        QVERIFY(openActions(p.screen, "own1"));
        QCOMPARE(sheetTitles(p.screen), (QStringList{"Ответить", "Копировать", "Перевести", "Изменить",
                                                     "Закрепить", "Переслать", "Выбрать", "Удалить"}));
        QVERIFY(tapNamed(p.screen, "action-Изменить"));
        QTRY_COMPARE(p.screen->composer()->text(), QStringLiteral("Беру палатку"));
        QVERIFY(p.screen->composer()->editing());
    }

    // A message still on its way can only be deleted. Once it has failed, sending again is offered
    // too, and deleting takes it off the list.
    void provisionalSheets() {
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c3", "group", "Походы по выходным")));
        Message sending;
        sending.kind = "text";
        sending.text = "Ещё в пути";
        const QString id = p.screen->controller()->addProvisional(sending);
        QVERIFY(openActions(p.screen, id));
        QCOMPARE(sheetTitles(p.screen), QStringList{"Удалить"});
        OverlayHost::of(p.screen)->closeAll();
        p.screen->controller()->failProvisional(id);
        QVERIFY(openActions(p.screen, id));
        QCOMPARE(sheetTitles(p.screen), (QStringList{"Отправить ещё раз", "Удалить"}));
        QVERIFY(tapNamed(p.screen, "action-Удалить"));
        QTRY_VERIFY(!messageOf(p.screen, id));
    }

    void openHandsOnlyWebAddresses_data() {
        QTest::addColumn<QString>("media");
        QTest::addColumn<bool>("launched");
        QTest::newRow("https") << "https://files.example.org/plan.pdf" << true;
        // Begins with the letters http on purpose: a check of the mere prefix would let it
        // through, while a check of the whole scheme does not.
        QTest::newRow("other scheme") << "httpx://files.example.org/plan.pdf" << false;
    }
    void openHandsOnlyWebAddresses() {
        QFETCH(QString, media);
        QFETCH(bool, launched);
        QList<QUrl> opened;
        // Records the address instead of starting a browser.
        setLinkLauncher([&opened](const QUrl& url) {
            opened << url;
            return true;
        });
        DemoData& data = ss.s.server->data();
        QJsonObject file = recordOfKind(data, "f1", "c3", "file", 30);
        file["media_url"] = media;
        file["file_name"] = "plan.pdf";
        data.messages["c3"].append(file);
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c3", "group", "Походы по выходным")));
        QVERIFY(openActions(p.screen, "f1"));
        QVERIFY(tapNamed(p.screen, "action-Открыть / сохранить"));
        QTRY_COMPARE(openOverlays(p.screen), 0);
        // The closed sheet hands its choice over on the next turn; what it starts runs at once.
        testsupport::settle();
        // For the refused scheme the count of zero means something only after the settling above;
        // earlier it would be zero in either case.
        QCOMPARE(opened.size(), launched ? 1 : 0);
        if (launched) QCOMPARE(opened.first(), QUrl(media));
    }
};

class RetryTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

    // A text whose first send the server refuses, left failed on the list.
    QString failedSend(ChatScreen* screen, const QString& text, TextSendOptions options) {
        TestServer::Fault once = refusal("POST", "^/chats/c3/messages$", "Сервер занят");
        // The fault is used up by the first send, so a later retry reaches the working server.
        once.times = 1;
        ss.s.server->addFault(once);
        testsupport::await(screen->controller()->sendText(text, options));
        for (const Message& m : screen->controller()->messages())
            if (m.failed) return m.id;
        // An empty id tells the caller that no failed message was found.
        return {};
    }

private Q_SLOTS:
    void init() { ss.begin(); }
    void cleanup() { ss.end(); }

    void resendKeepsHowItWasSent_data() {
        QTest::addColumn<bool>("capsule");
        QTest::newRow("time capsule") << true;
        QTest::newRow("silent") << false;
    }
    void resendKeepsHowItWasSent() {
        QFETCH(bool, capsule);
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c3", "group", "Походы по выходным")));
        TextSendOptions options;
        // Taken once and kept, so that the time sent again can be compared to the millisecond.
        const QDateTime openAt = QDateTime::currentDateTime().addDays(30);
        if (capsule)
            options.openAt = openAt;
        else
            options.silent = true;
        const QString id = failedSend(p.screen, "Откроешь через месяц", options);
        QVERIFY(!id.isEmpty());
        QVERIFY(openActions(p.screen, id));
        QVERIFY(tapNamed(p.screen, "action-Отправить ещё раз"));
        // The refused first send counts as one and the retry as the second, so the last request is
        // the one to look at.
        QTRY_COMPARE(posts(ss.s.server.get(), "c3").size(), 2);
        const QJsonObject resent = posts(ss.s.server.get(), "c3").last();
        QCOMPARE(resent.value("text").toString(), QStringLiteral("Откроешь через месяц"));
        if (capsule) {
            // The time travels as milliseconds in a JSON number. Present-day values, around
            // 1.8e12, are far below 2^53, so the double holds them exactly.
            QCOMPARE(qint64(resent.value("open_at").toDouble()), openAt.toMSecsSinceEpoch());
            QVERIFY(!resent.contains("silent"));
        } else {
            QCOMPARE(resent.value("silent"), QJsonValue(true));
            QVERIFY(!resent.contains("open_at"));
        }
        // The failed entry has to go once the retry is through, or the text would stand in the
        // chat twice.
        QTRY_VERIFY(!messageOf(p.screen, id));
    }

    void otherKindsStayFailed() {
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c3", "group", "Походы по выходным")));
        Message location;
        location.kind = "location";
        location.text = "55.75, 37.61";
        const QString id = p.screen->controller()->addProvisional(location);
        p.screen->controller()->failProvisional(id);
        // Forgets the requests made so far, so that the final count covers the retry alone.
        ss.s.server->clearRequests();
        testsupport::await(p.screen->controller()->retry(id));
        // For a location, retry sends nothing and must not lose the message: it stays on the list,
        // still marked as failed.
        QVERIFY(messageOf(p.screen, id) && messageOf(p.screen, id)->failed);
        QCOMPARE(posts(ss.s.server.get(), "c3").size(), 0);
    }
};

QUORVANE_TEST(SelectionTest)
QUORVANE_TEST(ForwardTest)
QUORVANE_TEST(MessageSheetTest)
QUORVANE_TEST(RetryTest)
#include "selection_test.moc"
