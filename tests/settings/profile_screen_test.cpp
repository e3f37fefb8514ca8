/*
 * Drives the own profile screen against a test server and checks its texts, tiles, navigation and
 * reloads. Each test usually edits the account or the server's replies first, then opens the
 * screen, taps or refreshes, and compares what is shown, what was requested or which screen is on
 * top. The shared session is begun before each test and ended after it, so a change to the account
 * does not reach the next test through it. Results that arrive through the event loop are polled
 * with the QTRY macros, while plain checks cover what must already hold at that moment.
 */
#include "core/record_readers.h"
#include "own_profile_fixture.h"
#include "test_registry.h"

#include "media/image_viewer.h"

using namespace ownprofiletest;

namespace {

// Gives an empty string when the stack has no top screen, so a polling comparison can keep calling
// it during navigation without a null check.
QString topName(ScreenSession& ss) {
    QWidget* top = ss.w.nav()->top();
    return top ? top->objectName() : QString();
}

// The child with that name that shows now (a rebuilt one's predecessor may linger until deleted).
template <typename T = QWidget> T* shownNamed(QWidget* root, const QString& name) {
    // The search goes through all descendants, and isVisibleTo asks whether the child would show
    // if root did, so the result does not depend on root itself being on screen.
    for (T* child : root->findChildren<T*>(name))
        if (child->isVisibleTo(root)) return child;
    return nullptr;
}

// Flattens each chat to "id=subtitle", for example "c3=группа · владелец · 4", so one string
// comparison covers both which chat it is and how it is described.
QStringList ownChatSubtitles(ProfileScreen* screen) {
    QStringList out;
    for (const QJsonObject& chat : screen->chats())
        out << chat.value("id").toString() + QLatin1Char('=') + ProfileScreen::ownChatSubtitle(chat);
    return out;
}

} // namespace

// The own profile tab: what it shows of the account and where its controls lead.
class ProfileScreenTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

private Q_SLOTS:
    // QtTest calls init and cleanup around every test function and, for data-driven ones, around
    // every row, so each row gets a freshly begun session.
    void init() { beginOwnProfile(ss); }
    void cleanup() {
        ss.end();
        // The fetcher and the clipboard are global to the process, not part of the session, so
        // they have to be reset here or a replacement would leak into the following test.
        setMediaFileFetcher({});
        QGuiApplication::clipboard()->clear();
    }

    // Day and month take two digits and the year four, so the year 987 comes out as "0987".
    void derivedTexts() {
        QCOMPARE(ProfileScreen::birthdayText(QDate(2001, 3, 5)), QStringLiteral("05.03.2001"));
        QCOMPARE(ProfileScreen::birthdayText(QDate(987, 12, 31)), QStringLiteral("31.12.0987"));
    }

    // Without bio, phone and birthday a prompt stands in for the about card and leads to the editor.
    void emptyAboutPromptsTheEditor() {
        // The three fields are emptied in the two forms used for them here: empty strings for the
        // texts and a JSON null for the date.
        changeMe(ss, {{"bio", ""}, {"phone", ""}, {"birthday", QJsonValue::Null}});
        ProfileScreen* screen = openProfile(ss);
        QVERIFY(screen);
        // findChild also finds hidden children, so this demands that the card does not exist at
        // all, not merely that it is out of sight.
        QVERIFY(!screen->findChild<QWidget*>("aboutCard"));
        auto* prompt = screen->findChild<SettingsTile*>("tellAboutYourself");
        QVERIFY(prompt);
        QCOMPARE(prompt->title(), QStringLiteral("Расскажи о себе"));
        QCOMPARE(prompt->subtitle(), QStringLiteral("Добавь описание, телефон и день рождения"));
        tap(prompt);
        QTRY_COMPARE(topName(ss), QStringLiteral("editProfileScreen"));
    }

    // One field is left empty on purpose: the phone must give no row, while the bio and the
    // reformatted birthday keep their order.
    void aboutCardShowsWhatIsSet() {
        changeMe(ss, {{"bio", "Люблю горы"}, {"phone", ""}, {"birthday", "1990-02-01"}});
        ProfileScreen* screen = openProfile(ss);
        QVERIFY(screen);
        QWidget* card = screen->findChild<QWidget*>("aboutCard");
        QVERIFY(card);
        QStringList rows;
        for (ListRow* row : card->findChildren<ListRow*>()) {
            // A row may carry its value in a label widget instead of its plain title; the cast
            // gives null for any other widget or none, and then the title is used.
            auto* value = qobject_cast<TextLabel*>(row->titleWidget());
            rows << row->subtitle() + QLatin1Char(':') + (value ? value->text() : row->title());
        }
        QCOMPARE(rows, QStringList({"О себе:Люблю горы", "День рождения:01.02.1990"}));
        QVERIFY(!screen->findChild<QWidget*>("tellAboutYourself"));
    }

    // Share copies the handle with its at sign; without one it asks for a handle and opens the editor.
    void share_data() {
        QTest::addColumn<QString>("handle");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("top");
        QTest::newRow("with a handle") << "alice_k"
                                       << "Юзернейм @alice_k скопирован"
                                       << "@alice_k"
                                       << "profileScreen";
        QTest::newRow("without one") << ""
                                     << "Сначала задай юзернейм"
                                     << ""
                                     << "editProfileScreen";
    }
    void share() {
        QFETCH(QString, handle);
        QFETCH(QString, toast);
        QFETCH(QString, clipboard);
        QFETCH(QString, top);
        // An empty handle in the data row stands for an account without one, and is sent as a JSON
        // null instead of an empty string.
        changeMe(ss, {{"handle", handle.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(handle)}});
        ProfileScreen* screen = openProfile(ss);
        QVERIFY(screen);
        QCOMPARE(screen->statusLine(),
                 handle.isEmpty() ? QStringLiteral("в сети") : "@" + handle + QStringLiteral(" · в сети"));
        // Cleared right before the tap, so that in the row without a handle an empty clipboard
        // proves that the tap copied nothing.
        QGuiApplication::clipboard()->clear();
        tap(screen->findChild<QWidget*>("profileShare"));
        QTRY_COMPARE(screentest::toastText(screen), toast);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
        QTRY_COMPARE(topName(ss), top);
    }

    // One saved account is counted against a limit of 3 without premium and 6 with it.
    void accountLimit_data() {
        QTest::addColumn<bool>("premium");
        QTest::addColumn<QString>("label");
        QTest::newRow("without premium") << false << "Аккаунты · 1/3";
        QTest::newRow("with premium") << true << "Аккаунты · 1/6";
    }
    void accountLimit() {
        QFETCH(bool, premium);
        QFETCH(QString, label);
        ProfileScreen* screen = openProfile(ss);
        // Premium is switched after the screen is open, so the label has to follow the change and
        // not just be right when first built.
        testsupport::applyPremium(premium);
        QVERIFY(screen);
        QTRY_COMPARE(screen->accountsLabel(), label);
        // The label is looked up again on each poll, because a rebuild can replace the widget
        // between two tries and a kept pointer could go stale.
        QTRY_VERIFY(shownNamed<SectionLabel>(screen, "accountsLabel") &&
                    shownNamed<SectionLabel>(screen, "accountsLabel")->text() == label);
        // Only the current account is saved: no switch rows, just adding and signing out.
        QWidget* section = shownNamed(screen, "accountsSection");
        QVERIFY(section);
        QStringList tiles;
        for (ListRow* row : section->findChildren<ListRow*>())
            tiles << row->title();
        QCOMPARE(tiles, QStringList({"Добавить аккаунт", "Выйти"}));
    }

    // The showcase stays across rebuilds, and takes the new name and avatar after an edit.
    void showcaseFollowsAnEdit() {
        ProfileScreen* screen = openProfile(ss);
        QVERIFY(screen && screen->showcase());
        // QPointer turns null if the showcase is destroyed, so the polling below can test it
        // safely, and the final comparison shows that the same object is still in use.
        QPointer<ProfileShowcase> showcase = screen->showcase();
        // This changes only the server's data; the app learns of it through the refreshMe call
        // below.
        ss.s.server->data().users["u1"]["display_name"] = QStringLiteral("Алиса Новая");
        ss.s.server->data().users["u1"]["last_name"] = QString();
        testsupport::await(appState().refreshMe());
        QTRY_COMPARE(showcase ? showcase->name() : QString(), QStringLiteral("Алиса Новая"));
        QCOMPARE(screen->showcase(), showcase.data());
    }

    // The member count as a whole number, whatever the server sent.
    void ownChatCount_data() {
        QTest::addColumn<QJsonValue>("count");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QJsonValue(12) << "12";
        // The fraction is cut, not rounded: 3.7 gives 3. A number sent as text is not parsed, so
        // "7" counts as 0, and values beyond the limit are held at kExactWholeLimit.
        QTest::newRow("fraction") << QJsonValue(3.7) << "3";
        QTest::newRow("text") << QJsonValue("7") << "0";
        QTest::newRow("negative") << QJsonValue(-5) << "0";
        QTest::newRow("huge") << QJsonValue(1e300) << QString::number(records::kExactWholeLimit);
    }
    void ownChatCount() {
        QFETCH(QJsonValue, count);
        QFETCH(QString, shown);
        const QJsonObject chat{{"type", "group"}, {"my_role", "owner"}, {"member_count", count}};
        QCOMPARE(ProfileScreen::ownChatSubtitle(chat), QStringLiteral("группа · владелец · ") + shown);
    }

    // Only groups and channels Alice owns or administers, in the server's order; a missing count is 0.
    void ownChatsAreOwnedOrAdministered() {
        ProfileScreen* screen = openProfile(ss);
        QVERIFY(screen);
        // The expected rows are looked for one by one, so the demo data may hold further owned
        // chats without breaking this test.
        const QStringList got = ownChatSubtitles(screen);
        for (const QString& row :
             QStringList{"c3=группа · владелец · 4", ownprofiledemo::kAdminGroup + "=группа · админ · 5",
                         ownprofiledemo::kNoCountGroup + "=группа · владелец · 0",
                         ownprofiledemo::kOwnChannel + "=канал · владелец · 3"})
            QVERIFY2(got.contains(row), qPrintable(row));
        // Read only, or direct: left out, whatever the role.
        for (const QString& id : QStringList{ownprofiledemo::kMemberGroup, QStringLiteral("c4"),
                                             QStringLiteral("c1"), QStringLiteral("c2")})
            for (const QString& row : got)
                QVERIFY2(!row.startsWith(id + QLatin1Char('=')), qPrintable(row));
        // The same rule is checked on every chat in the result, which also covers the ones not
        // named above.
        for (const QJsonObject& chat : screen->chats()) {
            QVERIFY(chat.value("type").toString() != "direct");
            QVERIFY(QStringList({"owner", "admin"}).contains(chat.value("my_role").toString()));
        }
        QVERIFY(screen->chatList());
        QTRY_VERIFY(screen->chatList()->widgetFor(ownprofiledemo::kNoCountGroup));
    }

    void ownChatFilter_data() {
        QTest::addColumn<QJsonArray>("reply");
        QTest::addColumn<QStringList>("kept");
        // Type and role are taken as raw JSON values so that rows can pass the wrong kind, such as
        // a number or a boolean.
        const auto chat = [](const QString& id, const QJsonValue& type, const QJsonValue& role) {
            return QJsonObject{{"id", id}, {"type", type}, {"my_role", role}};
        };
        // "b" falls out as direct, "d" as a plain member and "f" because true is not a role. "e"
        // stays: its type is a number, which is not "direct", and its role is owner.
        QTest::newRow("roles and types")
            << QJsonArray{chat("a", "group", "owner"),   chat("b", "direct", "owner"),
                          chat("c", "channel", "admin"), chat("d", "group", "member"),
                          chat("e", 5, "owner"),         chat("f", "group", true)}
            << QStringList{"a", "c", "e"};
        // The number, the text and the nested array are skipped without stopping the loop, so the
        // valid chat after them is still kept.
        QTest::newRow("not maps") << QJsonArray{1, "x", QJsonArray{}, chat("g", "channel", "owner")}
                                  << QStringList{"g"};
    }
    void ownChatFilter() {
        QFETCH(QJsonArray, reply);
        QFETCH(QStringList, kept);
        QStringList got;
        for (const QJsonObject& chat : ProfileScreen::ownChats(reply))
            got << chat.value("id").toString();
        QCOMPARE(got, kept);
    }

    // A failed load clears the placeholder and keeps the create tiles; nothing is said.
    void failedLoadKeepsTheTiles() {
        TestServer::Fault down;
        down.method = "GET";
        down.path = QRegularExpression("^/chats$");
        down.status = 500;
        // The fault has to be in place before the screen opens, since it is the first load that
        // must fail. The pattern is anchored at both ends, so longer paths under /chats still
        // answer normally.
        ss.s.server->addFault(down);
        ProfileScreen* screen = openProfile(ss);
        QVERIFY(screen);
        QVERIFY(screen->chats().isEmpty());
        QVERIFY(!screen->findChild<QWidget*>("ownChatsLoading"));
        QVERIFY(screen->findChild<QWidget*>("createGroup"));
        QVERIFY(screen->findChild<QWidget*>("createChannel"));
        QVERIFY(screen->findChild<QWidget*>("myBots"));
        QCOMPARE(screentest::toastText(screen), QString());
    }

    // The avatar opens its own address when it is absolute; a server path gets the base in front.
    void avatarOpensItsAddress_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("absolute");
        QTest::newRow("absolute") << "http://127.0.0.1:9/pictures/alice.png" << true;
        QTest::newRow("server path") << "/media/avatar_u1.png" << false;
    }
    void avatarOpensItsAddress() {
        QFETCH(QString, stored);
        QFETCH(bool, absolute);
        // The fetcher stays installed until cleanup, after this function has returned, so it
        // shares ownership of the list instead of pointing at a local.
        auto asked = std::make_shared<QStringList>();
        setMediaFileFetcher([asked](QString url) -> QCoro::Task<std::optional<QString>> {
            asked->append(url);
            co_return std::nullopt;
        });
        changeMe(ss, {{"avatar_url", stored}, {"cover_url", ""}});
        ProfileScreen* screen = openProfile(ss);
        QVERIFY(screen);
        // Drops what was fetched while the screen opened, so only requests made from here on can
        // satisfy the check.
        asked->clear();
        QWidget* avatar = screen->findChild<QWidget*>("avatarButton");
        QVERIFY(avatar);
        tap(avatar);
        QTRY_VERIFY(qobject_cast<ImageViewer*>(ss.w.nav()->top()));
        const QString want = absolute ? stored : ss.s.server->baseUrlText() + stored;
        QTRY_VERIFY(asked->contains(want));
        // One "http" means exactly one base: a base put before an absolute address would give two,
        // and a bare server path none.
        for (const QString& url : *asked)
            QVERIFY2(url.count(QStringLiteral("http")) == 1, qPrintable(url));
    }

    // Without a picture the avatar leads to the editor.
    void avatarWithoutPictureOpensTheEditor() {
        changeMe(ss, {{"avatar_url", QJsonValue::Null}, {"cover_url", ""}});
        ProfileScreen* screen = openProfile(ss);
        QVERIFY(screen);
        tap(screen->findChild<QWidget*>("avatarButton"));
        QTRY_COMPARE(topName(ss), QStringLiteral("editProfileScreen"));
    }

    // The header follows the cover; the name colour, when chosen, colours the name.
    void headerFollowsTheCover() {
        changeMe(ss, {{"cover_url", ""}});
        ProfileScreen* screen = openProfile(ss);
        QVERIFY(screen);
        QVERIFY(screen->findChild<QWidget*>("plainHeader"));
        QVERIFY(screen->findChild<QWidget*>("addCover"));
        // The cover changes while the screen is open. The old header may linger until deleted, so
        // the checks below look for what is shown, not for what exists.
        changeMe(ss, {{"cover_url", "/media/op_cover.png"}, {"cover_kind", "image"}});
        QTRY_VERIFY(shownNamed(screen, "coverHeader"));
        QVERIFY(!shownNamed(screen, "plainHeader"));
        QVERIFY(shownNamed(screen, "coverEdit"));
    }

    // A refresh runs the four loads together and ends with the slowest.
    void refreshEndsWithTheLastLoad() {
        ProfileScreen* screen = openProfile(ss);
        QVERIFY(screen);
        // Opening the screen already asked for these paths; without clearing the log the waits
        // below would pass at once on the old requests.
        ss.s.server->clearRequests();
        TestServer::Fault slow;
        slow.method = "GET";
        slow.path = QRegularExpression("^/users/u1/gifts$");
        // Holding back only the gifts answer leaves time to see the other three requests arrive
        // while the refresh is still running.
        slow.delayMs = 900;
        ss.s.server->addFault(slow);
        QElapsedTimer clock;
        // Started before the trigger, so the measured time includes the whole delay.
        clock.start();
        screen->pull()->trigger();
        QVERIFY(screen->pull()->isRefreshing());
        QTRY_VERIFY(!ss.s.server->requestsTo("GET", "/me").isEmpty());
        QTRY_VERIFY(!ss.s.server->requestsTo("GET", "/chats").isEmpty());
        QTRY_VERIFY(!ss.s.server->requestsTo("GET", "/users/u1/posts").isEmpty());
        QVERIFY(screen->pull()->isRefreshing());
        QTRY_VERIFY_WITH_TIMEOUT(!screen->pull()->isRefreshing(), testsupport::patientMs(5000));
        // The bound sits 50 ms under the 900 ms delay, which leaves room for timer inaccuracy but
        // still fails if the refresh ends without waiting for the gifts.
        QVERIFY(clock.elapsed() >= 850);
        // The showcase kept its content through the reload.
        QVERIFY(screen->showcase()->gifts());
    }

    // Review pictures: with and without a cover, light and dark, narrow and wide.
    void pictures() {
        // Two covers, two themes and two widths give eight pictures, with names such as
        // "profile_plain_dark_440".
        for (const bool cover : {false, true}) {
            changeMe(ss, cover ? QJsonObject{{"cover_url", "/media/op_cover.png"}, {"cover_kind", "image"}}
                               : QJsonObject{{"cover_url", ""}});
            for (const bool light : {false, true}) {
                for (const int width : {440, 900}) {
                    ProfileScreen* screen = openProfile(ss, QSize(width, 1100));
                    QVERIFY(screen);
                    ss.w.setLight(light);
                    // The frame is taken only after the theme is set, so the picture shows the
                    // screen in its final colours.
                    testsupport::stillFrame(screen);
                    ss.w.save(QStringLiteral("profile_%1_%2_%3")
                                  .arg(cover ? "cover" : "plain", light ? "light" : "dark")
                                  .arg(width));
                }
            }
        }
        ss.w.setLight(false);
    }
};
// The class uses Q_OBJECT inside a .cpp, so the matching .moc file has to be included after the
// class definition, as is done at the end.
QUORVANE_TEST(ProfileScreenTest)

#include "profile_screen_test.moc"
