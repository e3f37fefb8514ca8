/*
 * Follows an ordinary text from the field to the server and back. A send puts a temporary message
 * in the controller's list at once and clears the field; the server's answer then replaces it with
 * the stored message, or a failure leaves it there marked as failed. Edits run the same way, but a
 * refusal restores the old text in the bubble and returns the new text to the field. The tests
 * inject faults into the test server before sending, either to delay the answer, so that the state
 * in between can be seen, or to refuse the request.
 */
#include "composer_fixture.h"
#include "test_registry.h"

using namespace composertest;

namespace {

// Gives a pointer to an element of the controller's list, good only until that list changes. After
// a wait the tests call it again and do not keep the old pointer.
const Message* lastOf(ChatScreen* screen) {
    const QList<Message>& all = screen->controller()->messages();
    return all.isEmpty() ? nullptr : &all.last();
}

// Zero means that no message is still waiting or failed; the tests wait for it to learn that their
// sends have resolved.
int tempCount(ChatScreen* screen) {
    int n = 0;
    for (const Message& m : screen->controller()->messages())
        n += m.isTemp() ? 1 : 0;
    return n;
}

// Builds a refusal whose JSON body carries the text under "detail", which is the text the toast is
// expected to show. The path is a regular expression, so callers anchor it with ^ and $ to keep it
// from matching longer paths.
TestServer::Fault failing(const QString& method, const QString& path, int status, const QString& detail) {
    TestServer::Fault fault;
    fault.method = method;
    fault.path = QRegularExpression(path);
    fault.status = status;
    fault.body = QJsonDocument(QJsonObject{{"detail", detail}}).toJson(QJsonDocument::Compact);
    return fault;
}

} // namespace

class ComposerSendTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

    ChatScreen* openGroup() { return ss.open(chatRef("c3", "group", "Походы по выходным")); }

    void seedOwnMessage() {
        QJsonObject own = seed::message(ss.s.server->data(), "own1", "c3", "u1", "Мой старый текст", 120);
        ss.s.server->data().messages["c3"].append(own);
    }

    // Delays the answer without setting an error status, so the send still succeeds. It must be
    // called before the send, and the delay has to outlast the checks on the temporary message.
    void slowPosts(int ms) {
        ss.s.server->addFault(
            {.method = "POST", .path = QRegularExpression("^/chats/c3/messages$"), .delayMs = ms});
    }

private Q_SLOTS:
    void init() { ss.begin(); }
    void cleanup() { ss.end(); }

    void sentTextStandsAtOnceThenResolves() {
        slowPosts(300);
        ChatScreen* screen = openGroup();
        QVERIFY(screen);
        TypingLog typing;
        // The watch starts before the first key, or the "typing" state would go by unrecorded.
        typing.watch(ss.s.server.get(), "c3");
        ComposerEdit* input = inputOf(screen);
        type(input, "Беру палатку");
        QTRY_COMPARE(typing.states, QStringList{"typing"});
        QTest::keyClick(input, Qt::Key_Return);

        // No wait stands between the Return key and these checks, so they see the message while
        // its POST is held back for 300 ms.
        const Message* temp = lastOf(screen);
        QVERIFY(temp && temp->isTemp());
        QCOMPARE(temp->text, QStringLiteral("Беру палатку"));
        QVERIFY(temp->uploading);
        QVERIFY(temp->mine);
        QCOMPARE(temp->senderId, QStringLiteral("u1"));
        // A message can be in the column without a bubble of its own yet, so a place in the
        // column's index is accepted too.
        QVERIFY(screen->bubbleFor(temp->id) || screen->column()->indexOf(temp->id) >= 0);
        QCOMPARE(input->toPlainText(), QString());
        // Sending has to end the typing state as well; the full list also proves that "typing" was
        // not reported twice.
        QTRY_COMPARE(typing.states, (QStringList{"typing", "stop"}));

        QTRY_COMPARE(tempCount(screen), 0);
        const QString serverId =
            ss.s.server->data().messages.value("c3").last().toObject().value("id").toString();
        // The temporary id must have given way to the one the server stored, or later edits and
        // replies would name a message the server does not know.
        QCOMPARE(lastOf(screen)->id, serverId);
        QCOMPARE(lastOf(screen)->text, QStringLiteral("Беру палатку"));
        QVERIFY(!lastOf(screen)->uploading);
        QCOMPARE(posts(ss.s.server.get(), "c3").size(), 1);
    }

    void replyTargetGoesOutAndTheBarClosesAtOnce() {
        slowPosts(400);
        ChatScreen* screen = openGroup();
        QVERIFY(screen);
        Composer* composer = screen->composer();
        Q_EMIT screen->replyRequested("m6");
        QVERIFY(composer->replyEditBar()->isVisible());
        // The title comes from the author of m6 and the preview from its text, so both show that
        // the right message was picked.
        QCOMPARE(composer->replyEditBar()->title(), QStringLiteral("Ответ: Борис"));
        QCOMPARE(composer->replyEditBar()->preview(), QStringLiteral("Я еду, место в машине есть"));
        type(inputOf(screen), "Спасибо!");
        QTest::keyClick(inputOf(screen), Qt::Key_Return);
        // The POST is held for 400 ms, so the bar closes on the send itself and not on the answer.
        QVERIFY(!composer->replyEditBar()->isVisible());
        QVERIFY(!composer->replyTo());
        QCOMPARE(lastOf(screen)->replyToId, std::optional<QString>("m6"));
        QVERIFY(lastOf(screen)->isTemp());
        QTRY_COMPARE(posts(ss.s.server.get(), "c3").size(), 1);
        QCOMPARE(posts(ss.s.server.get(), "c3").first().value("reply_to_id").toString(),
                 QStringLiteral("m6"));
        QTRY_COMPARE(tempCount(screen), 0);
        // Checked a second time because the server's message has now replaced the temporary one,
        // and the reply link must survive that exchange.
        QCOMPARE(lastOf(screen)->replyToId, std::optional<QString>("m6"));
    }

    void twoQuickSendsBothResolveInOrder() {
        slowPosts(250);
        ChatScreen* screen = openGroup();
        QVERIFY(screen);
        ComposerEdit* input = inputOf(screen);
        type(input, "Первое");
        QTest::keyClick(input, Qt::Key_Return);
        type(input, "Второе");
        QTest::keyClick(input, Qt::Key_Return);
        // Two temporary messages at once prove that the second send did not wait for the first
        // answer, which takes at least 250 ms.
        QCOMPARE(tempCount(screen), 2);
        QTRY_COMPARE(tempCount(screen), 0);
        const QList<Message>& all = screen->controller()->messages();
        // Each answer must replace its own temporary message; a mix-up would swap the two texts or
        // leave one of them twice.
        QCOMPARE(all.at(all.size() - 2).text, QStringLiteral("Первое"));
        QCOMPARE(all.last().text, QStringLiteral("Второе"));
        QVERIFY(enginetest::sortedByTime(*screen->controller()));
        const QList<QJsonObject> sent = posts(ss.s.server.get(), "c3");
        QCOMPARE(sent.size(), 2);
    }

    void failureKeepsTheMessageMarkedFailed_data() {
        QTest::addColumn<bool>("serverDown");
        QTest::addColumn<QString>("toast");
        QTest::newRow("server stopped") << true << "Нет соединения с сервером";
        QTest::newRow("forced 500 with its text") << false << "Сервер на обслуживании";
    }
    void failureKeepsTheMessageMarkedFailed() {
        QFETCH(bool, serverDown);
        QFETCH(QString, toast);
        ChatScreen* screen = openGroup();
        QVERIFY(screen);
        // The chat is opened first, since loading it needs a live server. In the first row the
        // server object is destroyed here, so the rest of the test looks only at the screen and
        // must not touch the server.
        if (serverDown)
            ss.s.server.reset();
        else
            ss.s.server->addFault(failing("POST", "^/chats/c3/messages$", 500, "Сервер на обслуживании"));
        type(inputOf(screen), "Проверка связи");
        QTest::keyClick(inputOf(screen), Qt::Key_Return);
        QTRY_COMPARE(toastText(screen), toast);
        const Message* failed = lastOf(screen);
        // A failed message stays temporary, as the server never gave it an id. Failed is set and
        // uploading cleared, so it does not look as if it were still on its way.
        QVERIFY(failed->isTemp());
        QVERIFY(failed->failed);
        QVERIFY(!failed->uploading);
        QCOMPARE(failed->text, QStringLiteral("Проверка связи"));
    }

    void editWithTheSameTextSendsNothing() {
        seedOwnMessage();
        ChatScreen* screen = openGroup();
        QVERIFY(screen);
        screen->composer()->startEdit("own1");
        QCOMPARE(inputOf(screen)->toPlainText(), QStringLiteral("Мой старый текст"));
        // The two spaces make the field differ from the stored text by blanks alone, so the edit
        // has to count as unchanged and simply close.
        type(inputOf(screen), "  ");
        QTest::keyClick(inputOf(screen), Qt::Key_Return);
        QVERIFY(!screen->composer()->editing());
        QCOMPARE(inputOf(screen)->toPlainText(), QString());
        // An absent request can only be judged once the network is idle; checked at once, a late
        // PATCH would slip past.
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(ss.s.server->requestsTo("PATCH", "/chats/c3/messages/own1").isEmpty());
        QVERIFY(!screen->controller()->find("own1")->edited);
    }

    void failedEditComesBackForARetry() {
        seedOwnMessage();
        ChatScreen* screen = openGroup();
        QVERIFY(screen);
        Composer* composer = screen->composer();
        ss.s.server->addFault(failing("PATCH", "^/chats/c3/messages/own1$", 500, "Не удалось сохранить"));
        composer->startEdit("own1");
        // Starting the edit fills the field with the old text, which has to go before the new text
        // is typed.
        inputOf(screen)->clear();
        type(inputOf(screen), "Новый текст");
        QTest::keyClick(inputOf(screen), Qt::Key_Return);
        // The bubble changes at once.
        QCOMPARE(screen->controller()->find("own1")->text, QStringLiteral("Новый текст"));
        QVERIFY(screen->controller()->find("own1")->edited);

        QTRY_COMPARE(toastText(screen), QStringLiteral("Не удалось сохранить"));
        // The refusal undoes the early change in the bubble, both the text and the edited mark, so
        // the list again agrees with the server.
        QCOMPARE(screen->controller()->find("own1")->text, QStringLiteral("Мой старый текст"));
        QVERIFY(!screen->controller()->find("own1")->edited);
        // The typed text comes back with the edit still open on own1, so pressing Return again
        // repeats the edit and does not send a new message.
        QCOMPARE(inputOf(screen)->toPlainText(), QStringLiteral("Новый текст"));
        QVERIFY(composer->editing());
        QCOMPARE(composer->editing()->id, QStringLiteral("own1"));
        QVERIFY(composer->replyEditBar()->isVisible());
        QCOMPARE(composer->replyEditBar()->title(), QStringLiteral("Редактирование"));

        // Sending again retries the edit.
        ss.s.server->clearFaults();
        QTest::keyClick(inputOf(screen), Qt::Key_Return);
        // The log still holds the refused PATCH, so the retry makes it two.
        QTRY_COMPARE(ss.s.server->requestsTo("PATCH", "/chats/c3/messages/own1").size(), 2);
        // own1 was appended last and nothing was posted since, so it is still the last entry in
        // the server's list.
        QTRY_COMPARE(ss.s.server->data().messages.value("c3").last().toObject().value("text").toString(),
                     QStringLiteral("Новый текст"));
        QCOMPARE(screen->controller()->find("own1")->text, QStringLiteral("Новый текст"));
        QVERIFY(!composer->editing());
        QCOMPARE(inputOf(screen)->toPlainText(), QString());
    }

    void sendButtonTapSends() {
        ChatScreen* screen = openGroup();
        QVERIFY(screen);
        type(inputOf(screen), "Кнопкой");
        // With text in the field the microphone button acts as the send button, so this tap sends
        // and does not record.
        tap(screen->composer()->inputBar()->micButton());
        QTRY_COMPARE(posts(ss.s.server.get(), "c3").size(), 1);
        QCOMPARE(posts(ss.s.server.get(), "c3").first().value("text").toString(), QStringLiteral("Кнопкой"));
    }

    void commandFromTheScreenIsSent() {
        ChatScreen* screen = ss.open(chatRef("c5", "direct", "Погодный бот"));
        QVERIFY(screen);
        // The command comes from the screen's signal and never passes through the field, unlike
        // the other sends here.
        Q_EMIT screen->sendTextRequested("/weather");
        QTRY_COMPARE(posts(ss.s.server.get(), "c5").size(), 1);
        QCOMPARE(posts(ss.s.server.get(), "c5").first().value("text").toString(), QStringLiteral("/weather"));
    }
};

QUORVANE_TEST(ComposerSendTest)
#include "send_test.moc"
