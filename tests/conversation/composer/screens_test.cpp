/*
 * Walks the composer through its states and saves a picture of each one. The checks prove that a
 * state was reached and that its file was written; the pixels are not compared. Data rows carry
 * the look, and the row's tag goes into the file name, so the dark and light runs do not overwrite
 * each other. Every picture follows the same path: seed the server, set the look, open the chat,
 * wait for the state, let the frame settle, save.
 */
#include "composer_fixture.h"
#include "test_registry.h"

using namespace composertest;

// Review pictures of the bottom area, light and dark, in a narrow window.
class ComposerScreensTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

    static constexpr QSize kNarrow{420, 760};

    // Works only inside a data row, since the tag is part of the name: "empty" in the dark row
    // becomes composer_empty_dark_narrow.
    QString name(const QString& what) const {
        return QStringLiteral("composer_%1_%2").arg(what, QTest::currentDataTag());
    }

    void lookData() {
        QTest::addColumn<bool>("light");
        QTest::newRow("dark_narrow") << false;
        QTest::newRow("light_narrow") << true;
    }

    ChatScreen* open(const QString& chatId, const QString& type, bool light) {
        // The look is set before the screen is opened, so the screen is built under it and does
        // not have to change over.
        ss.w.setLight(light);
        return ss.open(chatRef(chatId, type, "Чат"), kNarrow);
    }

    void save(const QString& what) {
        testsupport::stillFrame(ss.w.window.get());
        // QVERIFY returns from this helper alone; a failed save marks the test as failed, but the
        // calling test goes on to its next picture.
        QVERIFY(QFile::exists(ss.w.save(name(what))));
    }

private Q_SLOTS:
    void init() { ss.begin(); }
    void cleanup() { ss.end(); }

    void composer_data() { lookData(); }
    void composer() {
        QFETCH(bool, light);
        QJsonObject own = seed::message(ss.s.server->data(), "own1", "c3", "u1", "Беру термос и пледы", 90);
        ss.s.server->data().messages["c3"].append(own);
        ChatScreen* screen = open("c3", "group", light);
        QVERIFY(screen);
        save("empty");
        type(inputOf(screen), "Во сколько выезжаем в субботу?");
        // The attach button leaves once the field has text, so its absence tells that the input
        // bar has changed over.
        QTRY_VERIFY(!screen->composer()->inputBar()->attachButton()->isVisible());
        save("text");
        Q_EMIT screen->replyRequested("m6");
        QTRY_VERIFY(screen->composer()->replyEditBar()->isVisible());
        save("reply");
        screen->composer()->startEdit("own1");
        // The bar is already visible from the reply, so visibility would prove nothing here; the
        // title is what tells the edit from the reply.
        QTRY_COMPARE(screen->composer()->replyEditBar()->title(), QStringLiteral("Редактирование"));
        save("edit");
    }

    void notices_data() {
        QTest::addColumn<bool>("light");
        QTest::addColumn<QString>("chatId");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("what");
        // Two looks times eight chats give sixteen rows, with tags such as subscribe_dark_narrow.
        for (bool light : {false, true}) {
            const char* look = light ? "light_narrow" : "dark_narrow";
            auto row = [&](const char* chat, const char* type, const char* what) {
                QTest::newRow(qPrintable(QStringLiteral("%1_%2").arg(what, look)))
                    << light << chat << type << what;
            };
            row("c4x", "channel", "subscribe");
            row("c7", "group", "join");
            row("c20", "direct", "deleted");
            row("c5", "direct", "restart_bot");
            row("c1", "direct", "unblock");
            row("c3", "group", "admins_only");
            row("c4", "channel", "mute");
            row("c4u", "channel", "unmute");
        }
    }
    void notices() {
        QFETCH(bool, light);
        QFETCH(QString, chatId);
        QFETCH(QString, type);
        QFETCH(QString, what);
        DemoData& data = ss.s.server->data();
        seedBottomRowChats(data);
        // c4x and c4u are row keys for two variants of chat c4, not chat ids. This one rewrites
        // the member list without u1, the user the tests run as, so the channel offers to
        // subscribe.
        if (chatId == "c4x") data.chats["c4"]["member_ids"] = QJsonArray{"u5", "u2"};
        // The unmute row needs the channel muted before the screen opens; the plain c4 row leaves
        // it alone and gets the mute button.
        if (chatId == "c4u") appState().muteFor("c4", std::nullopt);
        // Folds c4, c4x and c4u back to the real id c4, while the other ids pass through
        // unchanged.
        ChatScreen* screen = open(chatId.startsWith("c4") ? QStringLiteral("c4") : chatId, type, light);
        QVERIFY(screen);
        QTRY_VERIFY(screen->composer()->rowWidget());
        testsupport::stillFrame(screen);
        QVERIFY(QFile::exists(ss.w.save(QStringLiteral("composer_notice_") + QTest::currentDataTag())));
    }

    void sheets_data() { lookData(); }
    void sheets() {
        QFETCH(bool, light);
        ChatScreen* screen = open("c3", "group", light);
        QVERIFY(screen);
        type(inputOf(screen), "С днём рождения! Пусть всё получится 🎂");
        // Calls the handler directly, as the picture needs the sheet and not the long press that
        // normally leads to it.
        screen->composer()->_specialSend();
        QTRY_VERIFY(overlayNamed(screen, "specialSendSheet"));
        save("special_send");
        tap(overlayNamed(screen, "capsuleRow"));
        QTRY_VERIFY(overlayNamed(screen, "capsuleSheet"));
        save("capsule");
        tap(overlayNamed(screen, "capsuleCustom"));
        QTRY_VERIFY(overlayNamed(screen, "capsuleDate"));
        save("capsule_date");
        // The capsule dialogs have to be gone before premium is switched off and the sheet is
        // opened anew, so that the effects are shown for a user without premium.
        OverlayHost::of(screen)->closeAll();
        testsupport::applyPremium(false);
        screen->composer()->_specialSend();
        QTRY_VERIFY(overlayNamed(screen, "fx-stars"));
        // The sheet may still be sliding in when the button is first found; the tap waits until it
        // has come to rest.
        QVERIFY(testsupport::transitionsDone(screen));
        tap(overlayNamed(screen, "fx-stars"));
        QTRY_VERIFY(overlayNamed(screen, "premiumGate"));
        save("premium_gate");
    }
};

QUORVANE_TEST(ComposerScreensTest)
#include "screens_test.moc"
