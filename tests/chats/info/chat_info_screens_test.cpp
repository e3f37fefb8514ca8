/*
 * Walks one session through the pages in a fixed order and saves a picture at each stop. The
 * checks prove that the pages open and that the files exist; the pixels are not compared. Each
 * page is popped before the next is opened, and the walk waits for the navigator to stop animating
 * in between.
 */
#include "info_fixture.h"
#include "test_registry.h"

#include <QScrollArea>

using namespace infotest;

// Review pictures of the information pages, the member sheet and the edit page, light and dark, narrow
// and wide.
class ChatInfoPicturesTest : public QObject {
    Q_OBJECT
    InfoSession is;

    QString name(const QString& what) const {
        // The row tag keeps the four runs apart, as in chat_info_edit_group_dark_wide.
        return QStringLiteral("chat_info_%1_%2").arg(what, QTest::currentDataTag());
    }
    void save(const QString& what) {
        // A reply that is still due could change the page, so the network must be quiet before the
        // frame is taken.
        QVERIFY(testsupport::networkQuiet());
        testsupport::stillFrame(is.ss.w.window.get());
        QVERIFY(QFile::exists(is.ss.w.save(name(what))));
    }

private Q_SLOTS:
    void init() { is.begin(); }
    void cleanup() { is.end(); }

    void pages_data() {
        QTest::addColumn<bool>("light");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light_narrow") << true << QSize(420, 860);
        QTest::newRow("dark_narrow") << false << QSize(420, 860);
        QTest::newRow("light_wide") << true << QSize(900, 860);
        QTest::newRow("dark_wide") << false << QSize(900, 860);
    }
    void pages() {
        QFETCH(bool, light);
        QFETCH(QSize, size);
        QVERIFY(is.ss.w.open(new QWidget, size));
        is.ss.w.setLight(light);

        ChatInfoScreen* group = is.openInfo(chatinfodemo::kGroup);
        QVERIFY(group);
        save("group_owner");
        // Saves the content widget of the scroll area, so the picture also holds what is scrolled
        // out of the window.
        QVERIFY(
            QFile::exists(testsupport::saveScreen(group->scrollArea()->widget(), name("group_owner_whole"))));
        tap(shown(group, "member-u2"));
        QVERIFY(waitSheet(group, "memberSheet"));
        save("member_sheet");
        QTest::keyClick(group, Qt::Key_Escape);
        // The sheet has to be gone before the edit button of the page under it is tapped.
        QTRY_VERIFY(!overlayNamed(group, "memberSheet"));

        tap(shown(group, "editButton"));
        QTRY_VERIFY(qobject_cast<EditChatScreen*>(is.nav()->top()) && !is.nav()->isAnimating());
        save("edit_group");
        is.nav()->pop();
        QTRY_VERIFY(is.nav()->top() == group && !is.nav()->isAnimating());
        is.nav()->pop();

        struct Shot {
            const char* chat;
            const char* what;
        };
        for (const Shot& shot : {Shot{"ci_channel", "channel_owner"}, Shot{"ci_news", "channel_guest"},
                                 Shot{"c7", "group_guest"}}) {
            QTRY_VERIFY(!is.nav()->isAnimating());
            ChatInfoScreen* page = is.openInfo(shot.chat);
            QVERIFY(page);
            save(shot.what);
            is.nav()->pop();
        }
    }
};

QUORVANE_TEST(ChatInfoPicturesTest)
#include "chat_info_screens_test.moc"
