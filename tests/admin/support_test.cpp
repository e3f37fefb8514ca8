// The console's support inbox and a support conversation: what the rows and bubbles read, answering,
// and the answer that must not go out twice.
#include "admin/support_chat.h"
#include "admin/support_tab.h"
#include "conversation/chat_screen.h"
#include "conversation/composer.h"
#include "conversation/input_bar.h"
#include "conversation/message_bubble.h"
#include "core/async.h"
#include "core/chat_record.h"
#include "lists_fixture.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/navigator.h"
#include "ui/text_field.h"
#include "ui/text_label.h"

#include <QPlainTextEdit>

using namespace liststest;

namespace {

SupportRow* supportRowOf(QWidget* tab, const QString& chatId) {
    return shownChild<SupportRow>(tab, QStringLiteral("supportRow-") + chatId);
}

// Hidden bubbles are skipped, so the result holds what the chat presents now. The order is that of
// findChildren(), the widget tree, not the position on the screen; the callers that take first()
// and last() depend on it matching the message order.
QList<SupportBubble*> shownBubbles(QWidget* chat) {
    QList<SupportBubble*> shown;
    for (SupportBubble* bubble : chat->findChildren<SupportBubble*>())
        if (bubble->isVisibleTo(chat)) shown.append(bubble);
    return shown;
}

// Builds a text message of chat c6 with usable defaults, so a test names just the fields it cares
// about.
QJsonObject supportMessage(const QString& id, const QString& sender, const QJsonObject& extra) {
    QJsonObject message{{"id", id},
                        {"chat_id", "c6"},
                        {"kind", "text"},
                        {"sender_id", sender},
                        {"text", QString("Сообщение " + id)},
                        {"created_at", "2026-03-05T14:07:00"}};
    // insert() replaces a key that is already there: an extra of kind "photo" turns the text
    // message into a photo. A null value also replaces the default, which is how a test gets a
    // message with no text.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        message.insert(it.key(), it.value());
    return message;
}

void typeAnswer(SupportChat* chat, const QString& text) {
    chat->field()->setText(text);
    chat->field()->textEdit()->setFocus();
}

void pressEnter(SupportChat* chat) {
    // The key goes to the inner editor, where a person's typing would land, so the chat's own
    // handling of Enter is exercised.
    QTest::keyClick(chat->field()->textEdit(), Qt::Key_Return);
}

} // namespace

class SupportTabTest : public QObject {
    Q_OBJECT
    ListsSession s;

private Q_SLOTS:
    void init() { s.begin(); }
    void cleanup() { s.end(); }

    void rowsRead_data() {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("day");
        QTest::addColumn<bool>("waiting");
        // The day is expected from a time with no offset as well as from one ending in Z, as in
        // the next row.
        QTest::newRow("waiting, time without a zone")
            << QJsonObject{{"chat_id", "a"},
                           {"user",
                            QJsonObject{{"display_name", "Вера"}, {"avatar_url", "/media/avatar_u3.png"}}},
                           {"waiting", true},
                           {"last_text", "Не приходит код"},
                           {"last_time", "2026-03-05T14:07:00"}}
            << "Вера"
            << "Не приходит код"
            << "05.03.2026" << true;
        // 10:00 UTC is 31 January in every zone from -10 to +13, so the expected day does not hang
        // on the zone of the machine.
        QTest::newRow("answered") << QJsonObject{{"chat_id", "b"},
                                                 {"user", QJsonObject{{"display_name", "Борис"}}},
                                                 {"waiting", false},
                                                 {"last_text", "Спасибо"},
                                                 {"last_time", "2026-01-31T10:00:00Z"}}
                                  << "Борис"
                                  << "Спасибо"
                                  << "31.01.2026" << false;
        // The string "yes" must not count as true, and absent fields must come out as empty
        // strings.
        QTest::newRow("no name, no text, no time, waiting not a boolean")
            << QJsonObject{{"chat_id", "c"}, {"user", QJsonObject{}}, {"waiting", "yes"}} << ""
            << ""
            << "" << false;
        // Each field here has the wrong type or form: a string for the user map, a number for the
        // text, a word for the time. The row must still appear, with empty parts.
        QTest::newRow("unreadable time, user not a map")
            << QJsonObject{{"chat_id", "d"}, {"user", "u1"}, {"last_text", 5}, {"last_time", "вчера"}} << ""
            << ""
            << "" << false;
    }
    void rowsRead() {
        QFETCH(QJsonObject, row);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, day);
        QFETCH(bool, waiting);
        // The prepared answer replaces the whole list and must be in place before the tab opens
        // and reads it. The $ in the pattern keeps it away from the paths of single conversations.
        s.server->addFault(answer("GET", "^/admin/support$", QJsonArray{row}, 200));
        auto* tab = s.open<SupportTab>();
        QVERIFY(tab);
        SupportRow* shown = supportRowOf(tab, row.value("chat_id").toString());
        QVERIFY(shown);
        QCOMPARE(shown->title(), title);
        QCOMPARE(shown->subtitle(), subtitle);
        QCOMPARE(shown->day(), day);
        // The avatar takes the first letter, "В" for "Вера", and a question mark when there is no
        // name.
        QCOMPARE(shown->avatarName(), title.isEmpty() ? QStringLiteral("?") : title.left(1));
        // A chip that was never created and one that is hidden both mean that nobody is waiting.
        auto* chip = shown->findChild<SupportWaitingChip*>();
        QCOMPARE(chip != nullptr && chip->isVisibleTo(shown), waiting);
    }

    void noConversationsShowTheEmptyView() {
        // An empty array with status 200 is a successful load, so the empty view is due and not
        // the error view.
        s.server->addFault(answer("GET", "^/admin/support$", QJsonArray{}, 200));
        auto* tab = s.open<SupportTab>();
        QVERIFY(tab);
        QCOMPARE(emptyTitle(tab), QStringLiteral("Обращений нет"));
        auto* state = tab->findChild<EmptyState*>(QStringLiteral("adminEmpty"));
        QCOMPARE(state->subtitle(),
                 QStringLiteral("Когда кто-то напишет в чат «Quorvane», он появится здесь"));
    }

    // The demo's conversation waits: the person sent a photo after the service's greeting.
    void aTapOpensTheConversationAndClosingItReloads() {
        auto* tab = s.open<SupportTab>();
        QVERIFY(tab);
        SupportRow* row = supportRowOf(tab, "c6");
        QVERIFY(row);
        QVERIFY(row->waiting());
        QCOMPARE(row->subtitle(), QStringLiteral("Фото"));
        // Kept so that the test can tell when the navigator is back on the page it started from.
        QWidget* before = s.w.nav()->top();
        tap(row);
        // Until the chat is on top the cast gives null, so this waits for the new page.
        QTRY_VERIFY(qobject_cast<SupportChat*>(s.w.nav()->top()));
        auto* chat = qobject_cast<SupportChat*>(s.w.nav()->top());
        QCOMPARE(chat->title(), row->title());
        QTRY_COMPARE(chat->loadsFinished(), 1);
        const QList<QJsonObject> messages = chat->messages();
        QVERIFY(messages.size() >= 2);
        // The row calls the same message "Фото", while the bubble shows a paperclip and the raw
        // kind, here "image".
        QCOMPARE(SupportBubble::contentOf(messages.last()), QStringLiteral("📎 image"));
        // Opening the conversation has not read the list again; the second read belongs to closing
        // it, which brings both counts below to 2.
        QCOMPARE(s.requests("GET", "/admin/support"), 1);
        s.w.nav()->pop();
        QTRY_COMPARE(s.w.nav()->top(), before);
        QTRY_COMPARE(tab->loadsFinished(), 2);
        QCOMPARE(s.requests("GET", "/admin/support"), 2);
    }

    void pictures() {
        auto* tab = s.open<SupportTab>();
        QVERIFY(tab);
        s.pictures("admin_support");
    }
};

class SupportChatTest : public QObject {
    Q_OBJECT
    ListsSession s;

    // Opens the chat directly, without the inbox, and returns it after its first load. Failure is
    // reported as null, because QVERIFY returns without a value and cannot be used in a function
    // that returns a pointer; callers check the result.
    SupportChat* openChat(const QString& name = QStringLiteral("Алиса")) {
        auto* chat = new SupportChat(QStringLiteral("c6"), name);
        if (!s.w.open(chat, QSize(440, 820))) return nullptr;
        if (!testsupport::waitUntil([chat] { return chat->loadsFinished() >= 1; }, 5000)) return nullptr;
        // Lets events posted during the load run before a test starts to measure or type.
        QCoreApplication::processEvents();
        return chat;
    }

    // Replaces the messages of c6, so it has to run before openChat(). Every third message,
    // beginning with 0, is from u5, the service: 60 messages give 20 from the service and 40 from
    // the person.
    void manyMessages(int count) {
        QJsonArray messages;
        for (int i = 0; i < count; ++i)
            messages.append(supportMessage(QString::number(i), i % 3 ? "u1" : "u5", {}));
        s.server->data().messages["c6"] = messages;
    }

    int posts() const { return s.requests("POST", "/admin/support/c6"); }

private Q_SLOTS:
    void init() { s.begin(); }
    void cleanup() { s.end(); }

    void bubblesRead_data() {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("service");
        QTest::addColumn<bool>("timed");
        QTest::newRow("the service's answer") << QJsonObject{{"text", "Уже смотрим"}} << "u5"
                                              << "Уже смотрим" << true << true;
        // For a kind other than text the bubble names the kind, and the caption "подпись" is not
        // shown.
        QTest::newRow("a photo") << QJsonObject{{"kind", "photo"}, {"text", "подпись"}} << "u1"
                                 << "📎 photo" << false << true;
        QTest::newRow("text absent, time unreadable")
            << QJsonObject{{"text", QJsonValue::Null}, {"created_at", "потом"}} << "u1"
            << "" << false << false;
    }
    void bubblesRead() {
        QFETCH(QJsonObject, extra);
        QFETCH(QString, sender);
        QFETCH(QString, content);
        QFETCH(bool, service);
        QFETCH(bool, timed);
        s.server->data().messages["c6"] = QJsonArray{supportMessage("x", sender, extra)};
        SupportChat* chat = openChat();
        QVERIFY(chat);
        QTRY_COMPARE(shownBubbles(chat).size(), 1);
        SupportBubble* bubble = shownBubbles(chat).first();
        QCOMPARE(bubble->content(), content);
        QCOMPARE(bubble->fromService(), service);
        QCOMPARE(bubble->time().isEmpty(), !timed);
        // The service's answers stand at the right, the person's at the left.
        auto* box = bubble->findChild<TextLabel*>("supportContent")->parentWidget();
        // The side is judged by the centre of the box against the middle of the bubble widget. The
        // box may take 78% of the window: at a width of 440 that is 343 pixels, plus one for
        // rounding.
        const int middle = bubble->width() / 2;
        QCOMPARE(box->geometry().center().x() > middle, service);
        QVERIFY(box->width() <= int(chat->window()->width() * 0.78) + 1);
    }

    void anAnswerPostsClearsReloadsAndStandsAtTheEnd() {
        manyMessages(60);
        SupportChat* chat = openChat();
        QVERIFY(chat);
        QTRY_COMPARE(chat->list()->distanceToEnd(), 0);
        // The list must be longer than its view, or a distance of 0 to the end would hold wherever
        // it stood.
        QVERIFY(chat->list()->maxOffset() > 0);
        // Moves away from the end, so the return to it after sending is a real change.
        chat->list()->setOffset(0);
        typeAnswer(chat, QStringLiteral("  Уже смотрим  "));
        tap(chat->sendButton());
        // The first load came from opening, the second follows the accepted answer.
        QTRY_COMPARE(chat->loadsFinished(), 2);
        QTRY_VERIFY(!chat->isSending());
        QCOMPARE(posts(), 1);
        QCOMPARE(s.server->requestsTo("POST", "/admin/support/c6").first().body.contains("Уже смотрим  "),
                 false);
        QCOMPARE(chat->field()->text(), QString());
        // The 60 prepared messages and the new one. The spaces typed around the text are gone from
        // what the server stored, and it marks the answer as coming from the bot, though an
        // operator typed it.
        QCOMPARE(chat->messages().size(), 61);
        QCOMPARE(chat->messages().last().value("text").toString(), QStringLiteral("Уже смотрим"));
        QVERIFY(chat->messages().last().value("sender_is_bot").toBool());
        QTRY_COMPARE(chat->list()->distanceToEnd(), 0);
        // A narrower window wraps the bubbles anew; the end stays in view.
        s.w.resize(300, 700);
        QTRY_COMPARE(chat->list()->distanceToEnd(), 0);
    }

    void blankAnswersSendNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("spaces by Enter") << "   " << true;
        QTest::newRow("spaces and a new line by the button") << " \n  " << false;
        QTest::newRow("empty by the button") << "" << false;
    }
    void blankAnswersSendNothing() {
        QFETCH(QString, text);
        QFETCH(bool, byEnter);
        SupportChat* chat = openChat();
        QVERIFY(chat);
        typeAnswer(chat, text);
        if (byEnter)
            pressEnter(chat);
        else
            tap(chat->sendButton());
        // An empty answer is refused before anything starts.
        QVERIFY(!chat->isSending());
        // Gives a request started on a later turn of the event loop the chance to show up in the
        // count.
        QCoreApplication::processEvents();
        QCOMPARE(posts(), 0);
        QCOMPARE(chat->loadsFinished(), 1);
    }

    void enterDuringAHeldSendPostsNothing() {
        SupportChat* chat = openChat();
        QVERIFY(chat);
        // The answer is held for 400 ms, which leaves time to try Enter and the button again while
        // the first send is under way.
        s.server->addFault(wallettest::delay("POST", "^/admin/support/c6$", 400));
        typeAnswer(chat, QStringLiteral("Проверим"));
        tap(chat->sendButton());
        // Checked without waiting: the flag is up as soon as the tap returns, and that is what
        // turns the second attempt away.
        QVERIFY(chat->isSending());
        QVERIFY(chat->sendButton()->findChild<QWidget*>("supportSendSpinner")->isVisible());
        // Enter and the button again while the answer is held.
        pressEnter(chat);
        tap(chat->sendButton());
        QTRY_VERIFY(!chat->isSending());
        // Compared without waiting, because sending lasts until the reload after the post is done.
        // Clearing the flag earlier would break this check.
        QCOMPARE(chat->loadsFinished(), 2);
        QCOMPARE(posts(), 1);
        // Counts the copies among the reloaded messages; each match adds 1, as true converts to 1.
        int answers = 0;
        for (const QJsonObject& message : chat->messages())
            answers += message.value("text").toString() == QStringLiteral("Проверим");
        QCOMPARE(answers, 1);
    }

    void aFailedAnswerKeepsItsText() {
        SupportChat* chat = openChat();
        QVERIFY(chat);
        s.server->addFault(refusal("POST", "^/admin/support/c6$", "Нет доступа", 403, 1));
        typeAnswer(chat, QStringLiteral("Попробуем ещё"));
        pressEnter(chat);
        QTRY_COMPARE(toastShown(chat), QStringLiteral("Нет доступа"));
        // The flag must drop after a failure too, or the second attempt below would be ignored.
        QTRY_VERIFY(!chat->isSending());
        QCOMPARE(chat->field()->text(), QStringLiteral("Попробуем ещё"));
        // A refused answer does not cause a reload, so the count stays at that of the opening.
        QCOMPARE(chat->loadsFinished(), 1);
        // The next attempt goes out.
        tap(chat->sendButton());
        QTRY_COMPARE(chat->loadsFinished(), 2);
        QCOMPARE(chat->field()->text(), QString());
    }

    void aFailedReadKeepsWhatWasShown() {
        SupportChat* chat = openChat();
        QVERIFY(chat);
        const int shown = int(chat->messages().size());
        // With no messages at the start, the comparison after the failed read would prove nothing.
        QVERIFY(shown > 0);
        s.server->addFault(refusal("GET", "^/admin/support/c6$", "Сервер устал", 500, 1));
        fireAndForget([chat]() -> QCoro::Task<> { co_await chat->load(); });
        QTRY_COMPARE(toastShown(chat), QStringLiteral("Сервер устал"));
        QCOMPARE(chat->messages().size(), shown);
        QVERIFY(chat->list()->isVisible());
    }

    void pictures() {
        manyMessages(12);
        // Appended after manyMessages(), which would overwrite it; the picture then has 13
        // messages, the last a photo without text. The typed answer is left unsent so that the
        // filled field is in the picture too.
        s.server->data().messages["c6"].append(
            supportMessage("p", "u1", {{"kind", "photo"}, {"text", QJsonValue::Null}}));
        SupportChat* chat = openChat();
        QVERIFY(chat);
        typeAnswer(chat, QStringLiteral("Привет! Уже проверяем"));
        s.pictures("admin_support_chat");
    }
};

// The support chat from both sides: the person reads the service's answers as incoming in his chat with the
// service; the operator answering for the service sees them as his own.
class SupportSidesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestServer> server;
    // Declared after the server, so it is destroyed before it; cleanup() keeps the same order.
    ShellWindow w;

    // Saves the page under the given name in light colours and with "_dark" added in dark ones,
    // then returns to light for whatever comes next.
    void savePair(const QString& name) {
        w.setLight(true);
        w.save(name);
        w.setLight(false);
        w.save(name + QStringLiteral("_dark"));
        w.setLight(true);
    }

private Q_SLOTS:
    void init() {
        server = testsupport::freshInstall();
        // With animations off, the saved pictures do not catch a movement halfway. Signing in is
        // left to the tests, since each one looks through a different account.
        appState().setChatSettings({.animations = false});
    }
    void cleanup() {
        w.window.reset();
        server.reset();
    }

    void thePersonReadsTheAnswersAsIncoming() {
        testsupport::signIn(QStringLiteral("alice"));
        const QJsonObject chat = testsupport::await(Api::chatInfo(QStringLiteral("c6")));
        auto* screen = new ChatScreen(chat, chat.value("title").toString());
        QVERIFY(w.open(screen, QSize(440, 820)));
        // Both bubbles are looked up by message id: m10 is from the service and m10p from the
        // person. They have to exist before mine() can be asked.
        QTRY_VERIFY(screen->bubbleFor("m10") && screen->bubbleFor("m10p"));
        QVERIFY(!screen->bubbleFor("m10")->mine());
        QVERIFY(screen->bubbleFor("m10p")->mine());
        QCOMPARE(screen->composer()->inputBar()->edit()->placeholderText(), QStringLiteral("Сообщение"));
        savePair(QStringLiteral("support_chat_person"));
    }

    void theOperatorSeesTheAnswersAsHis() {
        testsupport::signIn(QStringLiteral("admin"));
        auto* chat = new SupportChat(QStringLiteral("c6"), QStringLiteral("Алиса"));
        QVERIFY(w.open(chat, QSize(440, 820)));
        // The same two messages as on the person's side, the service's first, now judged by who
        // speaks for the service.
        QTRY_COMPARE(shownBubbles(chat).size(), 2);
        QCOMPARE(shownBubbles(chat).first()->fromService(), true);
        QCOMPARE(shownBubbles(chat).last()->fromService(), false);
        QCOMPARE(chat->field()->hint(), QStringLiteral("Ответ от имени Quorvane"));
        // In his own chat list the chat is the support side's too.
        const QJsonObject record = testsupport::await(Api::chatInfo(QStringLiteral("c6")));
        QVERIFY(ChatRecord(record).isSupport());
        savePair(QStringLiteral("support_chat_operator"));
    }
};

// Each class is registered by itself, and the one .moc include below serves all three.
QUORVANE_TEST(SupportTabTest)
QUORVANE_TEST(SupportChatTest)
QUORVANE_TEST(SupportSidesTest)
#include "support_test.moc"
