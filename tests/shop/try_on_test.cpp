/*
 * Builds a TryOn from a small JSON record for each item kind and reads back its proportions,
 * background widget, avatar and shown name. Qt Test runs init() before each test and each data
 * row, so a test starts from a fresh user. A test that needs another profile calls freshUser()
 * again, and does so before it creates the view.
 */
#include "shop/shop_card.h"
#include "shop/try_on.h"
#include "shop_blocks_fixture.h"
#include "test_registry.h"
#include "ui/avatar.h"
#include "ui/covers.h"
#include "ui/framed_avatar.h"
#include "ui/shop_media.h"

#include <QJsonDocument>
#include <QTest>

using namespace shop;
using namespace shoptest;

// The item as it would look on the user: wallpaper behind a chat, a frame on the avatar, a cover or an
// effect on the profile header.
class TryOnTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { freshUser(); }

    void wallpaper() {
        TryOn view(record(R"({"kind":"wallpaper","media_url":"/media/wall.png"})"));
        QCOMPARE(view.ratio(), 0.78);
        // The ratio is width over height: 390 / 0.78 = 500.
        QCOMPARE(view.heightForWidth(390), 500);
        QStringList texts;
        QList<bool> mine;
        // The bubbles are told apart by their vertical place, so the view gets its size before
        // they are read. Sorting by y makes the check follow what is seen from top to bottom,
        // whatever order bubbles() returns.
        view.resize(390, 500);
        QList<TryOnBubble*> bubbles = view.bubbles();
        std::sort(bubbles.begin(), bubbles.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
        for (TryOnBubble* bubble : bubbles) {
            texts << bubble->text();
            mine << bubble->mine();
        }
        QCOMPARE(texts,
                 QStringList({"Смотри, какие обои поставил", "Вау, где взял?", "В магазине Quorvane"}));
        QCOMPARE(mine, QList<bool>({false, true, false}));
        QVERIFY(qobject_cast<ShopMedia*>(view.background()));
    }

    void frame() {
        TryOn view(record(R"({"kind":"frame","media_url":"/media/frame.png"})"));
        QCOMPARE(view.ratio(), 1.25);
        QVERIFY(qobject_cast<DarkStage*>(view.background()));
        FramedAvatar* framed = view.framedAvatar();
        QVERIFY(framed && framed->hasFrame());
        auto* avatar = qobject_cast<Avatar*>(framed->avatar());
        QVERIFY(avatar);
        QCOMPARE(avatar->avatarSize(), 120.0);
        // Only the end of the address is compared, so whatever base is put before the path does
        // not matter.
        QVERIFY(framed->frameView()->url().endsWith("/media/frame.png"));
        // An empty address gives the plain avatar.
        TryOn plain(record(R"({"kind":"frame","media_url":""})"));
        QVERIFY(!plain.framedAvatar()->hasFrame());
    }

    void header_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("wearsFrame");
        QTest::addColumn<QString>("background"); // "stage", "picture", "video"
        QTest::addColumn<bool>("effect");
        // The gap follows the frame: 20 in the rows where one is worn, 12 in the others.
        QTest::addColumn<int>("gap");
        QTest::newRow("picture cover")
            << R"({"kind":"cover","media_url":"/media/cover.png"})" << false << "picture" << false << 12;
        QTest::newRow("video cover") << R"({"kind":"cover","media_url":"/media/c.mp4","media_kind":"video"})"
                                     << false << "video" << false << 12;
        QTest::newRow("cover without media") << R"({"kind":"cover"})" << false << "stage" << false << 12;
        QTest::newRow("effect, worn frame")
            << R"({"kind":"effect","media_url":"/media/fx.png"})" << true << "stage" << true << 20;
        // A kind the view does not know still gets the profile header, with the user's own frame
        // and no effect.
        QTest::newRow("unknown kind") << R"({"kind":"hat"})" << true << "stage" << false << 20;
    }
    void header() {
        QFETCH(QString, item);
        QFETCH(bool, wearsFrame);
        QFETCH(QString, background);
        QFETCH(bool, effect);
        QFETCH(int, gap);
        // This replaces the user made by init(), so the frame is in the profile before the view is
        // built.
        if (wearsFrame)
            freshUser(true, false, Brightness::Dark, {{"frame", QJsonObject{{"url", "/media/frame.png"}}}});
        TryOn view(record(item));
        QCOMPARE(view.ratio(), 1.0);
        QCOMPARE(view.heightForWidth(300), 300);
        QCOMPARE(view.nameGap(), gap);
        QCOMPARE(view.framedAvatar()->hasFrame(), wearsFrame);
        QCOMPARE(qobject_cast<Avatar*>(view.framedAvatar()->avatar())->avatarSize(), 58.0);
        QCOMPARE(view.effect() != nullptr, effect);
        if (background == QLatin1String("stage")) {
            QVERIFY(qobject_cast<DarkStage*>(view.background()));
        } else {
            auto* media = qobject_cast<ShopMedia*>(view.background());
            QVERIFY(media);
            // Compared both ways: a video must sit in a CoverView inside the media, and a picture
            // must not.
            QCOMPARE(qobject_cast<CoverView*>(media->content()) != nullptr,
                     background == QLatin1String("video"));
        }
        QCOMPARE(view.shownName(), QStringLiteral("Алиса"));
    }

    void ownCoverAndName() {
        // An effect is tried on over the user's own cover; without a display name the user name shows.
        freshUser(true, false, Brightness::Dark,
                  {{"display_name", ""}, {"cover_url", "/media/cover.png"}, {"cover_kind", "image"}});
        // The "effect, worn frame" row of header_data passes no cover and expects the stage. Here
        // the profile has one, so the background becomes media.
        TryOn view(record(R"({"kind":"effect","media_url":"/media/fx.png"})"));
        QVERIFY(qobject_cast<ShopMedia*>(view.background()));
        QCOMPARE(view.shownName(), QStringLiteral("alice"));
    }
};

QUORVANE_TEST(TryOnTest)

#include "try_on_test.moc"
