/*
 * Walks through the user picker, the new-chat page, the create form and the join sheet in one
 * window and saves a picture of each, once per theme. The steps depend on their order, since each
 * page is closed again before the next one is pushed on the host. The pictures are checked for
 * having been written, not compared with others.
 */
#include "picker_fixture.h"
#include "test_registry.h"

using namespace pickertest;

// Review pictures of the chat-making pages, light and dark, in a narrow window.
class PickerScreensTest : public QObject {
    Q_OBJECT
    PickerSession ps;

    // The data tag keeps the themes apart: "new_chat" in the dark_narrow row becomes
    // picker_new_chat_dark_narrow.
    QString name(const QString& what) const {
        return QStringLiteral("picker_%1_%2").arg(what, QTest::currentDataTag());
    }
    // Outstanding requests are waited for before the frame is stilled, so content that arrives
    // late is in the picture.
    void save(const QString& what) {
        QVERIFY(testsupport::networkQuiet());
        testsupport::stillFrame(ps.host);
        QVERIFY(QFile::exists(ps.w.save(name(what))));
    }
    void lookData() {
        QTest::addColumn<bool>("light");
        QTest::newRow("dark_narrow") << false;
        QTest::newRow("light_narrow") << true;
    }

private Q_SLOTS:
    void init() { ps.begin(QSize(420, 780)); }
    void cleanup() { ps.end(); }

    void pages_data() { lookData(); }
    void pages() {
        QFETCH(bool, light);
        // Set before the first page opens, so all four pictures share the theme.
        ps.w.setLight(light);
        // The picker with two people chosen.
        auto picked = start(pickUsers(ps.host, QStringLiteral("Участники группы"), {.includeBots = true}));
        UserPickerScreen* picker = ps.waitTop<UserPickerScreen>();
        QVERIFY(picker);
        QTRY_VERIFY(!picker->loading());
        tap(pickerRow(picker, "u2"));
        tap(pickerRow(picker, "u3"));
        save("user_picker");
        tap(picker->findChild<QWidget*>("backButton"));
        // The picker's outcome must be in before the next push, or the new page would meet one
        // that is still closing.
        QTRY_VERIFY(picked->done);

        // New chat, with the picker it opens closed.
        ps.push(new NewChatScreen);
        UserPickerScreen* first = ps.waitTop<UserPickerScreen>();
        QVERIFY(first);
        tap(first->findChild<QWidget*>("backButton"));
        NewChatScreen* newChat = ps.waitTop<NewChatScreen>();
        QVERIFY(newChat);
        // Without this wait the picture could be taken before the bots have loaded.
        QTRY_VERIFY(newChat->findChild<QWidget*>("botRow-u6"));
        save("new_chat");
        tap(newChat->findChild<QWidget*>("backButton"));
        QVERIFY(ps.waitTop<Page>());

        // The create form of a public group.
        ps.push(new CreateChatForm(false));
        CreateChatForm* form = ps.waitTop<CreateChatForm>();
        QVERIFY(form);
        type(form->titleField(), "Походы");
        type(form->descriptionField(), "Горы, лес и термос");
        tap(form->findChild<QWidget*>("publicRow"));
        type(form->handleField(), "hiking_club");
        QVERIFY(testsupport::transitionsDone(form)); // the link row's entrance
        save("create_group");
        tap(form->findChild<QWidget*>("backButton"));
        QVERIFY(ps.waitTop<Page>());

        // The join sheet of a group the user is not in.
        auto joined = start(showJoinPreview(ps.host, "invc7code"));
        // The sheet is an overlay and not a page, so it is looked up in the overlay host; waitTop
        // would not find it.
        QTRY_VERIFY(OverlayHost::of(ps.host)->findChild<_JoinBody*>("joinBody"));
        save("join_sheet");
    }
};

QUORVANE_TEST(PickerScreensTest)
#include "picker_screens_test.moc"
