/*
 * Exercises two separate bounds on message text. The first test pastes through the real field with
 * Ctrl+V and follows the result from the field to the toast and then to the POST that the test
 * server logged. The second hands 5 MiB straight to the controller, past the field's own cut, and
 * expects a refusal that leaves the message list, the stored message and the server log as they
 * were. Both work on chat c3 through the shared session, which is begun and ended around each data
 * row.
 */
#include "composer_fixture.h"
#include "core/text_bounds.h"
#include "test_registry.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace composertest;

namespace {

const QString kPasteCut = QStringLiteral("В сообщение помещается до 4000 символов — остальное не вставлено");
// This bound is wider than the field's 4000, so a text that came through the field cannot reach
// it; the test has to call the controller to see this toast.
const QString kTooLong = QStringLiteral("Слишком длинный текст: сократи его до 16384 символов");

} // namespace

class ComposerLongTextTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

    ChatScreen* openGroup() { return ss.open(chatRef("c3", "group", "Походы по выходным")); }

private Q_SLOTS:
    void init() { ss.begin(); }
    void cleanup() { ss.end(); }

    // A paste goes in as far as the field has room; when some of it was left out the person is told, and
    // only what they see in the field is sent.
    void pasteIsCutToTheRoomLeftAndSaysSo_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("pasted");
        QTest::addColumn<int>("after");
        QTest::newRow("5 MiB into an empty field") << 0 << 5 * 1024 * 1024 << 4000;
        // 3990 and 20 make 4010, so ten of the pasted characters go in, ten are dropped and the
        // toast is due.
        QTest::newRow("past the room left") << 3990 << 20 << 4000;
        QTest::newRow("a paste that fits") << 10 << 100 << 110;
    }
    void pasteIsCutToTheRoomLeftAndSaysSo() {
        QFETCH(int, before);
        QFETCH(int, pasted);
        QFETCH(int, after);
        ChatScreen* screen = openGroup();
        QVERIFY(screen);
        ComposerEdit* input = inputOf(screen);
        screen->composer()->setText(QString(before, QLatin1Char('a')));
        QGuiApplication::clipboard()->setText(QString(pasted, QLatin1Char('b')));
        input->setFocus();
        QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier);

        // Different letters for the old and the pasted text show where the cut fell: the old text
        // must survive whole and the paste must lose its tail.
        const QString shown = QString(before, QLatin1Char('a')) + QString(after - before, QLatin1Char('b'));
        QCOMPARE(input->toPlainText(), shown);
        // The toast is due just when something was dropped: 4000 < 4010 wants it, while 110 < 110
        // is false and wants an empty toast.
        QCOMPARE(toastText(screen), after < before + pasted ? kPasteCut : QString());

        QTest::keyClick(input, Qt::Key_Return);
        QTRY_COMPARE(posts(ss.s.server.get(), "c3").size(), 1);
        QCOMPARE(posts(ss.s.server.get(), "c3").first().value("text").toString(), shown);
    }

    // Whatever starts a send (a command, a retry), a text over a message's bound never stands in the list
    // nor reaches the server, and the person is told why.
    void overlongTextIsRefusedBeforeItStands_data() {
        QTest::addColumn<bool>("edit");
        QTest::newRow("a new message") << false;
        QTest::newRow("an edit") << true;
    }
    void overlongTextIsRefusedBeforeItStands() {
        QFETCH(bool, edit);
        QJsonObject own = seed::message(ss.s.server->data(), "own1", "c3", "u1", "Мой старый текст", 120);
        // The message has to be on the server before the chat opens, because the edit row and the
        // lookup further down need the controller to have it.
        ss.s.server->data().messages["c3"].append(own);
        ChatScreen* screen = openGroup();
        QVERIFY(screen);
        ConversationController* controller = screen->controller();
        // Counted after the opening, so the number covers the loaded history and a single
        // temporary message would already break the later comparison.
        const qsizetype held = controller->messages().size();
        const QString huge(5 * 1024 * 1024, QLatin1Char('x'));

        const bool accepted = edit ? testsupport::await(controller->saveEdit(QStringLiteral("own1"), huge))
                                   : testsupport::await(controller->sendText(huge));
        QVERIFY(!accepted);
        QTRY_COMPARE(toastText(screen), kTooLong);
        QCOMPARE(controller->messages().size(), held);
        // An accepted edit changes the bubble before the server answers, so an unchanged text here
        // shows that the refusal came before that step.
        QCOMPARE(controller->find(QStringLiteral("own1"))->text, QStringLiteral("Мой старый текст"));
        QVERIFY(posts(ss.s.server.get(), "c3").isEmpty());
        QVERIFY(ss.s.server->requestsTo("PATCH", "/chats/c3/messages/own1").isEmpty());
    }
};

QUORVANE_TEST(ComposerLongTextTest)
#include "long_text_test.moc"
