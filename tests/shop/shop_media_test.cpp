/*
 * Checks how a shop picture gets its address, its decode width and its view, and how that view
 * behaves while the picture loads, arrives or fails. Tests of addresses, widths and the choice of
 * view read results straight from the calls and need no media server. The others start a
 * MediaServer and wait with the QTRY macros, because a picture arrives only after the event loop
 * has run. The avatar frame and the profile effect are tested on the same server, the effect also
 * under the user's animation and energy settings.
 */
#include "core/media_cache.h"
#include "shop_blocks_fixture.h"
#include "test_registry.h"
#include "ui/covers.h"
#include "ui/framed_avatar.h"
#include "ui/shop_media.h"

#include <QTest>

using namespace shoptest;

namespace {

// A null pointer becomes an absent value, while "" becomes a present but empty string. The rows of
// content() depend on the difference: an image with absent media falls back to its preview, one
// with empty media does not.
std::optional<QString> opt(const char* text) {
    if (!text) return std::nullopt;
    return QString::fromUtf8(text);
}

} // namespace

// Shop pictures: addresses, decode widths, what a tile or a preview shows, and one download per address.
class ShopMediaTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { freshUser(); }

    void addresses_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // Empty stays empty instead of turning into the bare base address, which would be a real
        // request.
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("relative") << "/media/a.webp"
                                  << "http://127.0.0.1:9/media/a.webp";
        // An address that has its own scheme passes through unchanged.
        QTest::newRow("absolute") << "https://x/a"
                                  << "https://x/a";
        // Nothing is put between the base address and a path without its "/".
        QTest::newRow("bare") << "a.webp"
                              << "http://127.0.0.1:9a.webp";
    }
    void addresses() {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // The expected strings spell out this base address, so the two have to be changed
        // together.
        Api::setBaseUrl(QStringLiteral("http://127.0.0.1:9"));
        QCOMPARE(shopUrl(path), expected);
    }

    void decodeWidths_data() {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("tile");
        QTest::addColumn<int>("large");
        // In proportion to the widths at ratio 1, a ratio of 0.25 would give 65 and 150; the
        // expected 128 and 200 show a lower bound for both sizes.
        QTest::newRow("0.25") << 0.25 << 128 << 200;
        QTest::newRow("1") << 1.0 << 260 << 600;
        // Three times the widths at ratio 1 would be 780 and 1800; the expected 720 and 1440 show
        // an upper bound for both sizes.
        QTest::newRow("3") << 3.0 << 720 << 1440;
    }
    void decodeWidths() {
        QFETCH(double, ratio);
        QFETCH(int, tile);
        QFETCH(int, large);
        QCOMPARE(shopDecodeWidth(ratio, true), tile);
        QCOMPARE(shopDecodeWidth(ratio, false), large);
    }

    // What a tile or a large preview is made of; "" for the placeholder, "video" for a playing cover.
    void content_data() {
        QTest::addColumn<std::optional<QString>>("media");
        QTest::addColumn<std::optional<QString>>("kind");
        QTest::addColumn<std::optional<QString>>("preview");
        QTest::addColumn<bool>("thumbnail");
        QTest::addColumn<QString>("shows");
        // Holds for a device pixel ratio of 1; rows that show no picture have 0 here, which is not
        // compared.
        QTest::addColumn<int>("width");
        QTest::newRow("video tile shows its preview")
            << opt("/media/v.mp4") << opt("video") << opt("/media/preview.png") << true
            << "/media/preview.png" << 260;
        QTest::newRow("video tile without preview")
            << opt("/media/v.mp4") << opt("video") << opt(nullptr) << true << "" << 0;
        // With a usable video address the large view plays the video and leaves the preview
        // unused.
        QTest::newRow("large video plays")
            << opt("/media/v.mp4") << opt("video") << opt("/media/preview.png") << false << "video" << 0;
        // An empty video address counts as none, so the large view falls back to the preview, at
        // the large width of 600.
        QTest::newRow("large video, empty address")
            << opt("") << opt("video") << opt("/media/preview.png") << false << "/media/preview.png" << 600;
        QTest::newRow("picture without media") << opt(nullptr) << opt("image") << opt("/media/preview.png")
                                               << true << "/media/preview.png" << 260;
        // Unlike the row above, the media is present though empty, so the preview is not tried and
        // the placeholder appears.
        QTest::newRow("picture, empty media")
            << opt("") << opt("image") << opt("/media/preview.png") << true << "" << 0;
        // A missing kind is treated as a picture, and its own media wins over the preview.
        QTest::newRow("picture") << opt("/media/cover.png") << opt(nullptr) << opt("/media/preview.png")
                                 << false << "/media/cover.png" << 600;
    }
    void content() {
        QFETCH(std::optional<QString>, media);
        QFETCH(std::optional<QString>, kind);
        QFETCH(std::optional<QString>, preview);
        QFETCH(bool, thumbnail);
        QFETCH(QString, shows);
        QFETCH(int, width);
        Api::setBaseUrl(QStringLiteral("http://127.0.0.1:9"));
        ShopMedia view(media, kind, preview, thumbnail, ShopFit::Cover);
        if (shows.isEmpty()) {
            QVERIFY(qobject_cast<ShopPlaceholder*>(view.content()));
        } else if (shows == QLatin1String("video")) {
            QVERIFY(qobject_cast<CoverView*>(view.content()));
        } else {
            auto* image = qobject_cast<ShopImage*>(view.content());
            QVERIFY(image);
            QCOMPARE(image->url(), QStringLiteral("http://127.0.0.1:9") + shows);
            // The ratio depends on the machine that runs the test, so the width is checked through
            // shopDecodeWidth(), and against the row's literal number only at ratio 1.
            QCOMPARE(image->targetWidth(), shopDecodeWidth(qApp->devicePixelRatio(), thumbnail));
            if (qApp->devicePixelRatio() == 1.0) QCOMPARE(image->targetWidth(), width);
        }
    }

    // Two views with different fits and widths ask for the same address at the same time and must
    // share one download.
    void downloadsOncePerAddress() {
        MediaServer media;
        const QString url = shopUrl("/media/cover.png");
        ShopImage first(ShopFit::Cover, url, {.targetW = 260});
        ShopImage second(ShopFit::Contain, url, {.targetW = 600});
        QVERIFY(first.fallback()->isVisibleTo(&first)); // the placeholder while it loads
        // Both pictures have to be there before the requests are counted, or a second download
        // could still be on its way.
        QTRY_VERIFY(first.hasPicture() && second.hasPicture());
        QVERIFY(!first.fallback()->isVisibleTo(&first));
        QCOMPARE(media.gets("cover.png"), 1);
        // A later view finds the copy: no request at all.
        media.server->clearRequests();
        ShopImage later(ShopFit::Cover, url, {.targetW = 260});
        QTRY_VERIFY(later.hasPicture());
        QCOMPARE(media.gets("cover.png"), 0);
        QVERIFY(MediaCache::peek(url));
    }

    // Compares pixmaps by cacheKey(), which stays the same as long as the pixmap holds the same
    // contents.
    void oldPictureStaysUntilTheNewIsReady() {
        MediaServer media;
        ShopPicture picture;
        picture.setSource(shopUrl("/media/cover.png"), 260);
        QTRY_VERIFY(!picture.pixmap().isNull());
        const qint64 first = picture.pixmap().cacheKey();
        picture.setSource(shopUrl("/media/preview.png"), 260);
        // No events have run since setSource(), so the second picture is still loading and the
        // first must still be shown.
        QVERIFY(picture.loading());
        QCOMPARE(picture.pixmap().cacheKey(), first);
        QTRY_VERIFY(!picture.loading());
        QVERIFY(picture.pixmap().cacheKey() != first);
        // The decoded picture has exactly the width asked for.
        QCOMPARE(picture.pixmap().width(), 260);
        // A new address that fails leaves no stale picture behind.
        picture.setSource(shopUrl("/media/missing.png"), 260);
        QTRY_VERIFY(picture.failed());
        QVERIFY(picture.pixmap().isNull());
    }

    void failedPictureShowsItsErrorView() {
        MediaServer media;
        ShopImage missing(ShopFit::Cover, shopUrl("/media/missing.png"));
        QTRY_VERIFY(missing.failed());
        QVERIFY(qobject_cast<ShopPlaceholder*>(missing.fallback()));
        QVERIFY(missing.fallback()->isVisibleTo(&missing));
        // Empty addresses never reach the network.
        QWidget* none = buildCachedShopImage(ShopFit::Cover, QString());
        // For an empty address the builder returns the placeholder itself, not a ShopImage with a
        // placeholder inside.
        QVERIFY(qobject_cast<ShopPlaceholder*>(none));
        // The widget has no parent that would delete it.
        delete none;
    }

    void framedAvatar() {
        MediaServer media;
        auto* bare = new QWidget;
        FramedAvatar plain(bare, 100, QJsonObject{{"url", ""}});
        // An empty address means no frame, so the widget keeps the avatar's size and adds no
        // margin. The object without "url" below gives the same size.
        QVERIFY(!plain.hasFrame());
        QCOMPARE(plain.size(), QSize(100, 100));
        QCOMPARE(bare->geometry(), QRect(0, 0, 100, 100));
        FramedAvatar none(new QWidget, 100, QJsonObject{});
        QCOMPARE(none.size(), QSize(100, 100));

        auto* avatar = new QWidget;
        FramedAvatar framed(avatar, 100, QJsonObject{{"url", "/media/frame.png"}});
        QVERIFY(framed.hasFrame());
        // The frame reaches a fifth of the size beyond every side of the avatar.
        QCOMPARE(avatar->geometry(), QRect(20, 20, 100, 100));
        // 100 for the avatar plus 20 on two sides makes 140. The frame view fills the whole widget
        // and the avatar sits inside it at (20, 20).
        QCOMPARE(framed.frameView()->geometry(), QRect(0, 0, 140, 140));
        QCOMPARE(framed.frameView()->geometry().topLeft() - avatar->geometry().topLeft(), QPoint(-20, -20));
        // The frame lies over the avatar, so it must let clicks through to it.
        QVERIFY(framed.frameView()->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(framed.frameView()->targetWidth(), 0); // frames are decoded at full size
        QCOMPARE(framed.frameView()->fit(), ShopFit::Contain);
        QTRY_VERIFY(framed.frameView()->hasPicture());

        // A frame that does not load leaves the bare avatar: no error view over it.
        FramedAvatar broken(new QWidget, 100, QJsonObject{{"url", "/media/missing.png"}});
        // The failure has to be in before the missing fallback means anything.
        QTRY_VERIFY(broken.frameView()->failed());
        QVERIFY(!broken.frameView()->fallback());
    }

    // The effect is drawn only with animations on and energy saving off.
    void effectOverlay_data() {
        QTest::addColumn<bool>("animations");
        QTest::addColumn<bool>("energySaving");
        QTest::addColumn<bool>("draws");
        QTest::newRow("motion") << true << false << true;
        QTest::newRow("animations off") << false << false << false;
        QTest::newRow("energy saving") << true << true << false;
    }
    void effectOverlay() {
        QFETCH(bool, animations);
        QFETCH(bool, energySaving);
        QFETCH(bool, draws);
        // Replaces the user made by init() and comes before the overlay is built, so the overlay
        // starts with the row's settings.
        freshUser(animations, energySaving);
        MediaServer media;
        ProfileFxOverlay overlay(QJsonObject{{"url", "/media/fx.png"}});
        overlay.resize(200, 200);
        overlay.show();
        QVERIFY(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
        // The file is fetched once in every row, even where nothing will be drawn.
        QTRY_COMPARE(media.gets("fx.png"), 1);
        if (draws) {
            QTRY_VERIFY(overlay.drawing());
        } else {
            QVERIFY(!overlay.drawing());
            QImage picture(overlay.size(), QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            // DrawChildren without DrawWindowBackground keeps the widget's own background out of
            // the picture, so a pixel that is not transparent could only come from the effect.
            overlay.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
            QCOMPARE(picture.pixel(100, 30), qRgba(0, 0, 0, 0));
        }
        // Without an address there is nothing to load or draw.
        ProfileFxOverlay empty(QJsonObject{});
        QVERIFY(!empty.drawing());
    }

    void animatedEffectPlaysOnlyWhileShown() {
        MediaServer media;
        QWidget holder;
        holder.resize(200, 200);
        auto* overlay = new ProfileFxOverlay(QJsonObject{{"url", "/media/fx.gif"}}, &holder);
        overlay->resize(200, 200);
        holder.show();
        QTRY_VERIFY(overlay->playing());
        QVERIFY(overlay->drawing());
        holder.hide();
        // Checked without waiting: hiding the parent must stop the animation at once, through the
        // hide event that reaches the child.
        QVERIFY(!overlay->playing());
        holder.show();
        QTRY_VERIFY(overlay->playing());
        // Energy saving stops it where it is; nothing is drawn.
        AppState::instance().setDeviceSettings({.energySaving = true});
        QTRY_VERIFY(!overlay->playing());
        QVERIFY(!overlay->drawing());
    }
};

QUORVANE_TEST(ShopMediaTest)

#include "shop_media_test.moc"
