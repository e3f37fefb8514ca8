/*
 * Saves pictures of the profile, shared media and bot pages for a person to look at; nothing is
 * compared with stored images. Tests prepare the demo data, push a page at the narrow size, wait
 * for its content and pass the session to shoot. That helper resizes and rethemes the same live
 * window, so one test can move between pages and take several sets in turn. A test fails when a
 * page or its content doesn't appear, or when a picture file isn't written.
 */
#include "profile_fixture.h"
#include "test_registry.h"

#include <QScrollArea>
#include <QScrollBar>

using namespace profiletest;

namespace {

const QSize kNarrow(420, 860);
const QSize kWide(900, 860);

// Light and dark, narrow and wide pictures of the window as it stands.
void shoot(ScreenSession& ss, const QString& name, bool wideToo = true) {
    // Gives four files with wideToo and two without, named like "profile_cover_light_narrow".
    // Theme and size are set for each picture, so it doesn't matter how an earlier call left the
    // window.
    for (bool light : {true, false}) {
        ss.w.setLight(light);
        for (const QSize& size : wideToo ? QList<QSize>{kNarrow, kWide} : QList<QSize>{kNarrow}) {
            ss.w.resize(size.width(), size.height());
            QVERIFY(testsupport::networkQuiet()); // pictures and covers arrive
            testsupport::stillFrame(ss.w.window.get());
            const QString path =
                ss.w.save(QStringLiteral("profile_%1_%2_%3")
                              .arg(name, light ? "light" : "dark", size == kNarrow ? "narrow" : "wide"));
            // QVERIFY returns from this helper only: the failure is recorded, but the calling test
            // carries on.
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        }
    }
}

} // namespace

// Review pictures of the profile, shared media and own-bot pages.
class ProfileScreensTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

private Q_SLOTS:
    void init() { beginWithProfiles(ss); }
    void cleanup() { ss.end(); }

    void profileWithCover() {
        auto* page =
            pushPage(ss, new UserInfoScreen(profiledemo::kPerson, std::nullopt, "", std::nullopt), kNarrow);
        QVERIFY(page && profileLoaded(page));
        QTRY_VERIFY(page->findChild<SharedMediaCard*>() && page->findChild<SharedMediaCard*>()->loaded());
        shoot(ss, "cover");
    }

    void profileWithoutCover() {
        ss.s.server->data().users["u2"]["bio"] = "Люблю горы и длинные маршруты";
        ss.s.server->data().users["u2"]["birthday"] = "1995-08-17";
        auto* page =
            pushPage(ss, new UserInfoScreen("u2", QStringLiteral("c1"), "Борис", std::nullopt), kNarrow);
        QVERIFY(page && profileLoaded(page));
        shoot(ss, "plain");
    }

    void botProfile() {
        auto* page = pushPage(ss, new UserInfoScreen("u6", std::nullopt, "", std::nullopt), kNarrow);
        QVERIFY(page && profileLoaded(page));
        shoot(ss, "bot", false);
    }

    void sharedMedia() {
        auto* page =
            pushPage(ss, new UserInfoScreen(profiledemo::kPerson, std::nullopt, "", std::nullopt), kNarrow);
        QVERIFY(page && profileLoaded(page));
        SharedMediaCard* card = nullptr;
        // The assignment sits inside the retried condition because the card may not exist at
        // first; && keeps loaded() from being called on null.
        QTRY_VERIFY((card = page->findChild<SharedMediaCard*>()) && card->loaded());
        tap(card->findChild<QWidget*>("category-Фото и видео"));
        QTRY_VERIFY(qobject_cast<AttachmentsScreen*>(ss.w.nav()->top()));
        shoot(ss, "media_grid");
        ss.w.nav()->pop();
        // The card belongs to the profile page, so that page must be on top again before its next
        // category is tapped.
        QTRY_VERIFY(ss.w.nav()->top() == page);
        tap(card->findChild<QWidget*>("category-Ссылки"));
        QTRY_VERIFY(qobject_cast<AttachmentsScreen*>(ss.w.nav()->top()));
        shoot(ss, "media_links", false);
    }

    void bots() {
        profiledemo::addOwnBots(ss.s.server->data(), 3);
        auto* page = pushPage(ss, new BotsScreen, kNarrow);
        QVERIFY(page);
        QTRY_VERIFY(!page->loading());
        shoot(ss, "bots");
        ss.s.server->data().bots.clear();
        // Calls the load directly to refresh the open page, now that the server has no bots left.
        page->_load();
        QTRY_VERIFY(page->findChild<QWidget*>("botsEmpty"));
        shoot(ss, "bots_empty", false);
    }

    void botPage() {
        QJsonObject& weather = ss.s.server->data().users["u6"];
        weather["bio"] = "Пришлю прогноз погоды по запросу";
        // The second command has an empty description, so the picture also shows how such a row
        // looks.
        weather["commands"] =
            QJsonArray{QJsonObject{{"command", "weather"}, {"description", "Погода сейчас"}},
                       QJsonObject{{"command", "week"}, {"description", ""}}};
        auto* bots = pushPage(ss, new BotsScreen, kNarrow);
        QVERIFY(bots);
        QWidget* row = nullptr;
        QTRY_VERIFY((row = bots->findChild<QWidget*>("bot-u6")) != nullptr);
        tap(row);
        BotDetailScreen* page = nullptr;
        QTRY_VERIFY((page = qobject_cast<BotDetailScreen*>(ss.w.nav()->top())) != nullptr);
        shoot(ss, "bot_page");
        QScrollBar* bar = page->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
        shoot(ss, "bot_page_end", false);
    }
};

QUORVANE_TEST(ProfileScreensTest)

#include "screens_test.moc"
