#include "own_profile_fixture.h"
#include "test_registry.h"
#include "test_support.h"

#include "core/async.h"
#include "gifts/gift_tiles.h"
#include "ui/coins.h"

using namespace ownprofiletest;

namespace {

ShowcaseTab* tabButton(ProfileShowcase* showcase, const char* name) {
    return showcase->findChild<ShowcaseTab*>(QLatin1String(name));
}

// The cards of the gifts wall that exist now, wide legendary ones included.
int wallCards(ProfileShowcase* showcase) {
    return int(showcase->findChildren<GiftCard*>().size() +
               showcase->findChildren<LegendaryGiftCard*>().size());
}

} // namespace

// The posts and gifts card, for oneself and for other people.
class ProfileShowcaseTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

private Q_SLOTS:
    void init() { beginOwnProfile(ss); }
    void cleanup() {
        ss.end();
        setMediaFileFetcher({});
    }

    // The server counts gifts the person hides: the tab keeps that count, the tab shows the hiding.
    void hiddenGiftsKeepTheCount() {
        ProfileShowcase* showcase = openShowcase(ss, ownprofiledemo::kGiftHider, QStringLiteral("Зоя"));
        QVERIFY(showcase && showcaseLoaded(showcase));
        QVERIFY(showcase->hiddenByPrivacy());
        QCOMPARE(showcase->tabCount(ProfileShowcase::kGifts), std::optional<int>(2));
        tap(showcase->findChild<QWidget*>("showcaseTabGifts"));
        QCOMPARE(showcase->tab(), ProfileShowcase::kGifts);
        QTRY_COMPARE(shownText(showcase, "showcaseEmptyTitle"), QStringLiteral("Подарки скрыты"));
        QCOMPARE(shownText(showcase, "showcaseEmptyText"),
                 QStringLiteral("Зоя скрыл(а) подарки настройками"));
        QVERIFY(!showcase->findChild<GiftWall*>());
    }

    // Hiding wins over listed gifts only when the flag is exactly true; the count falls back to the list.
    void giftReplies_data() {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QString>("summary");
        const QJsonArray two{giftMap("g1"), giftMap("g2")};
        QTest::newRow("no count") << QJsonObject{{"gifts", two}, {"value", 20}} << 2 << false
                                  << "2 подарка · ценность |20";
        QTest::newRow("count above the list") << QJsonObject{{"gifts", two}, {"count", 5}, {"value", 20}} << 5
                                              << false << "5 подарков · ценность |20";
        QTest::newRow("one gift") << QJsonObject{{"gifts", QJsonArray{giftMap("g1")}}, {"count", 21}} << 21
                                  << false << "21 подарок · ценность |0";
        QTest::newRow("hidden with gifts listed")
            << QJsonObject{{"gifts", two}, {"count", 2}, {"hidden_by_privacy", true}} << 2 << true << "";
        QTest::newRow("hidden as a text") << QJsonObject{{"gifts", two}, {"hidden_by_privacy", "true"}} << 2
                                          << false << "2 подарка · ценность |0";
        QTest::newRow("huge numbers") << QJsonObject{{"gifts", two}, {"count", 1e300}, {"value", 1e300}}
                                      << std::numeric_limits<int>::max() << false
                                      << "2147483647 подарков · ценность |9 000 000 000 000 000";
        QTest::newRow("negative numbers") << QJsonObject{{"gifts", two}, {"count", -3}, {"value", -1}} << 0
                                          << false << "0 подарков · ценность |0";
        QTest::newRow("gifts not a list")
            << QJsonObject{{"gifts", "много"}, {"count", "7"}} << 0 << false << "";
    }
    void giftReplies() {
        QFETCH(QJsonObject, reply);
        QFETCH(int, count);
        QFETCH(bool, hidden);
        QFETCH(QString, summary);
        giftsReplyIs(ss.s.server.get(), "u2", reply);
        ProfileShowcase* showcase = openShowcase(ss, "u2", QStringLiteral("Борис"));
        QVERIFY(showcase && showcaseLoaded(showcase));
        showcase->setTab(ProfileShowcase::kGifts);
        QCOMPARE(showcase->hiddenByPrivacy(), hidden);
        QCOMPARE(showcase->giftCount(), count);
        QCOMPARE(tabButton(showcase, "showcaseTabGifts")->count(), std::optional<int>(count));
        QTRY_COMPARE(shownText(showcase, "showcaseGiftSummary"), summary.section('|', 0, 0));
        if (!summary.isEmpty()) {
            // The worth is drawn as crystals after the text, in groups of three digits.
            auto* worth = showcase->findChild<CoinAmount*>("showcaseGiftValue");
            QVERIFY(worth);
            QCOMPARE(worth->text(), summary.section('|', 1));
        }
        if (hidden) QTRY_COMPARE(shownText(showcase, "showcaseEmptyTitle"), QStringLiteral("Подарки скрыты"));
    }

    // A long list shows as the wall, which builds only the cards near the view; the count says how many
    // there are, and a tap on a card opens its details.
    void longGiftListBuildsOnlyRowsInView() {
        QJsonArray many;
        for (int i = 0; i < 300; ++i)
            many.append(giftMap(QStringLiteral("g%1").arg(i)));
        giftsReplyIs(ss.s.server.get(), "u2", QJsonObject{{"gifts", many}});
        ProfileShowcase* showcase = openShowcase(ss, "u2", QStringLiteral("Борис"));
        QVERIFY(showcase && showcaseLoaded(showcase));
        showcase->setTab(ProfileShowcase::kGifts);
        QCOMPARE(showcase->giftCount(), 300);
        GiftWall* wall = nullptr;
        QTRY_VERIFY((wall = showcase->findChild<GiftWall*>()) != nullptr);
        QCOMPARE(wall->rows().size(), 100);
        // The tall wall is never drawn offscreen whole to fade in: no fading view holds it.
        for (QWidget* w = wall; w && w != showcase; w = w->parentWidget())
            QVERIFY(!qobject_cast<FadeSlideIn*>(w));
        QTRY_VERIFY(!wall->cards().isEmpty());
        QVERIFY2(wall->cards().size() < 100, qPrintable(QString::number(wall->cards().size())));
        GiftCard* first = wall->rowWidget(0)->findChild<GiftCard*>();
        QVERIFY(first);
        QCOMPARE(first->title(), QStringLiteral("Роза"));
        QTRY_VERIFY(first->isVisible());
        tap(first);
        QTRY_VERIFY(overlayNamed(showcase, "giftDetails") != nullptr);
    }

    // The header's action: "Себе" on one's own card, "Подарить" only when the opener gave an action.
    void giftHeaderAction_data() {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<bool>("withAction");
        QTest::addColumn<QString>("shown");
        QTest::newRow("own card") << "u1" << false << "showcaseSelf";
        QTest::newRow("another person with an action") << "u2" << true << "showcaseGive";
        QTest::newRow("another person without one") << "u2" << false << "";
    }
    void giftHeaderAction() {
        QFETCH(QString, userId);
        QFETCH(bool, withAction);
        QFETCH(QString, shown);
        giftsReplyIs(ss.s.server.get(), "u2", QJsonObject{{"gifts", QJsonArray{giftMap("g1")}}});
        int given = 0;
        std::function<void()> action;
        if (withAction) action = [&given] { ++given; };
        ProfileShowcase* showcase = openShowcase(ss, userId, QStringLiteral("Имя"), action);
        QVERIFY(showcase && showcaseLoaded(showcase));
        showcase->setTab(ProfileShowcase::kGifts);
        QTRY_VERIFY(showcase->findChild<GiftCard*>());
        QWidget* self = showcase->findChild<QWidget*>("showcaseSelf");
        QWidget* give = showcase->findChild<QWidget*>("showcaseGive");
        QCOMPARE(bool(self), shown == "showcaseSelf");
        QCOMPARE(bool(give), shown == "showcaseGive");
        if (give) {
            tap(give);
            QCOMPARE(given, 1);
        }
    }

    // The count and the value read whole at the widths of a profile column and a narrow window; where
    // the line has no room, the value goes under the count instead of cutting the text.
    void giftSummaryReadsWhole_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("whole");
        QTest::newRow("own, list column") << 300 << "u1" << 7 << 1345 << true;
        QTest::newRow("own, narrow window") << 360 << "u1" << 7 << 1345 << true;
        QTest::newRow("another, list column") << 300 << "u2" << 21 << 12500 << true;
        QTest::newRow("another, wide") << 700 << "u2" << 5 << 500 << true;
        // Only a count wider than the room left beside the button is cut, and still overlaps nothing.
        QTest::newRow("another, absurd count") << 300 << "u2" << 2147483647 << 2147483647 << false;
    }
    void giftSummaryReadsWhole() {
        QFETCH(int, width);
        QFETCH(QString, userId);
        QFETCH(int, count);
        QFETCH(int, value);
        QFETCH(bool, whole);
        giftsReplyIs(ss.s.server.get(), userId,
                     QJsonObject{{"gifts", QJsonArray{giftMap("g1")}}, {"count", count}, {"value", value}});
        const bool own = userId == "u1";
        std::function<void()> give;
        if (!own) give = [] {};
        ProfileShowcase* showcase =
            openShowcase(ss, userId, QStringLiteral("Борис"), give, QSize(width, 640));
        QVERIFY(showcase && showcaseLoaded(showcase));
        showcase->setTab(ProfileShowcase::kGifts);
        TextLabel* summary = nullptr;
        QTRY_VERIFY((summary = showcase->findChild<TextLabel*>("showcaseGiftSummary")) &&
                    summary->isVisible());
        testsupport::settle();
        auto* worth = showcase->findChild<CoinAmount*>("showcaseGiftValue");
        QWidget* action = showcase->findChild<QWidget*>(own ? "showcaseSelf" : "showcaseGive");
        QVERIFY(worth && action);
        if (whole) {
            QVERIFY2(!summary->isElided(), qPrintable(summary->text()));
            QVERIFY(summary->width() >= summary->sizeHint().width());
        }
        QVERIFY(worth->width() >= worth->sizeHint().width());
        const auto box = [showcase](QWidget* w) { return QRect(w->mapTo(showcase, QPoint()), w->size()); };
        QVERIFY(showcase->rect().contains(box(summary)));
        QVERIFY(showcase->rect().contains(box(worth)));
        QVERIFY(!box(summary).intersects(box(worth)));
        QVERIFY(!box(summary).intersects(box(action)));
        QVERIFY(!box(worth).intersects(box(action)));
        // The value follows the count: on the same line after it, or on the next one.
        QVERIFY(box(worth).left() >= box(summary).right() || box(worth).top() >= box(summary).bottom());
    }

    // Without premium both ways to a gift for oneself open the gate, never the catalogue.
    void buyingForOneselfNeedsPremium_data() {
        QTest::addColumn<bool>("withGifts");
        QTest::addColumn<QString>("button");
        QTest::newRow("header") << true << "showcaseSelf";
        QTest::newRow("empty view") << false << "showcaseBuySelf";
    }
    void buyingForOneselfNeedsPremium() {
        QFETCH(bool, withGifts);
        QFETCH(QString, button);
        if (!withGifts) ss.s.server->data().ownedGifts.clear();
        QVERIFY(!appState().isPremium());
        ProfileShowcase* showcase = openShowcase(ss, "u1", QStringLiteral("Алиса"));
        QVERIFY(showcase && showcaseLoaded(showcase));
        showcase->setTab(ProfileShowcase::kGifts);
        QWidget* target = nullptr;
        QTRY_VERIFY((target = showcase->findChild<QWidget*>(button)) != nullptr);
        tap(target);
        QWidget* title = nullptr;
        QTRY_VERIFY((title = overlayNamed(showcase, "premiumGateTitle")) != nullptr);
        auto* heading = qobject_cast<TextLabel*>(title);
        QVERIFY(heading);
        QCOMPARE(heading->text(), QStringLiteral("Подарки самому себе — в Premium"));
        QVERIFY(!overlayNamed(showcase, "giftShop"));
    }

    // Later loads replace the lists in place: a slow or failed reload keeps what is shown.
    void reloadsKeepTheContent() {
        ProfileShowcase* showcase = openShowcase(ss, "u1", QStringLiteral("Алиса"));
        QVERIFY(showcase && showcaseLoaded(showcase));
        showcase->setTab(ProfileShowcase::kGifts);
        // Her own wall lists every gift she owns, hidden ones too.
        int own = 0;
        for (const QJsonObject& gift : ss.s.server->data().ownedGifts)
            own += gift.value("owner_id").toString() == "u1";
        QVERIFY(own > 2);
        QTRY_COMPARE(wallCards(showcase), own);
        TestServer::Fault slow;
        slow.path = QRegularExpression("^/users/u1/(gifts|posts)$");
        slow.delayMs = 400;
        slow.status = 500;
        ss.s.server->addFault(slow);
        bool done = false;
        fireAndForget([showcase, &done]() -> QCoro::Task<> {
            co_await showcase->reload();
            done = true;
        });
        bool shimmerSeen = false;
        (void)testsupport::waitUntil(
            [&] {
                shimmerSeen = shimmerSeen || showcase->findChild<QWidget*>("showcaseShimmer");
                return done;
            },
            5000);
        QVERIFY(done);
        QVERIFY(!shimmerSeen);
        QVERIFY(!showcase->findChild<FadeSlideIn*>()); // swapped in place, not faded in again
        QCOMPARE(showcase->gifts()->size(), own);
        QCOMPARE(wallCards(showcase), own);
        showcase->setTab(ProfileShowcase::kPosts);
        QVERIFY(!showcase->findChild<QWidget*>("showcaseShimmer"));
    }

    // A first load that fails leaves the empty views, with the own profile's way to a new story.
    void failedFirstLoadShowsEmptyViews() {
        TestServer::Fault down;
        down.path = QRegularExpression("^/users/u1/(gifts|posts)$");
        down.status = 500;
        ss.s.server->addFault(down);
        ProfileShowcase* showcase = openShowcase(ss, "u1", QStringLiteral("Алиса"));
        QVERIFY(showcase && showcaseLoaded(showcase));
        QTRY_COMPARE(shownText(showcase, "showcaseEmptyTitle"), QStringLiteral("Публикаций пока нет"));
        QVERIFY(showcase->findChild<QWidget*>("showcaseNewStory"));
        QCOMPARE(tabButton(showcase, "showcaseTabPosts")->count(), std::optional<int>(0));
        showcase->setTab(ProfileShowcase::kGifts);
        QTRY_COMPARE(shownText(showcase, "showcaseEmptyTitle"), QStringLiteral("Подарков пока нет"));
    }

    // Review pictures of both tabs.
    void pictures() {
        for (const bool light : {false, true}) {
            for (const int width : {300, 440, 900}) {
                ProfileShowcase* showcase =
                    openShowcase(ss, "u1", QStringLiteral("Алиса"), {}, QSize(width, 640));
                QVERIFY(showcase && showcaseLoaded(showcase));
                ss.w.setLight(light);
                const QString suffix = QStringLiteral("_%1_%2").arg(light ? "light" : "dark").arg(width);
                testsupport::stillFrame(showcase);
                ss.w.save(QStringLiteral("showcase_posts") + suffix);
                showcase->setTab(ProfileShowcase::kGifts);
                testsupport::stillFrame(showcase);
                ss.w.save(QStringLiteral("showcase_gifts") + suffix);
            }
        }
        ss.w.setLight(false);
    }
};
QUORVANE_TEST(ProfileShowcaseTest)

#include "profile_showcase_test.moc"
