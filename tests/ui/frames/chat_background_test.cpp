/*
 * Checks which wallpaper a ChatBackground shows for a given AppState, and draws the wallpapers on
 * sheets to look at. The state is set through freshState() and the setters; a ChatBackground
 * decides its kind from it and follows later changes. The table test walks the order of choice,
 * from bought over live to the stored picture or gradient number, with premium needed for some of
 * them. The gallery tests grab widgets that were never shown and save the result.
 */
#include "core/api.h"
#include "core/media_cache.h"
#include "frames_fixtures.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/chat_background.h"
#include "ui/covers.h"
#include "ui/effects.h"

#include <QTest>
#include <QVBoxLayout>

using namespace framestest;

// The kind column of the table below holds its cells as meta type values, so the enum is declared
// as one.
Q_DECLARE_METATYPE(ChatBackground::Kind)

namespace {

// A few bubbles standing in for the message list above the wallpaper.
class MessagesStub : public QWidget {
public:
    // Without a background of its own the stub lets the wallpaper show between the bubbles; the
    // gradient test reads its pixels there.
    MessagesStub() { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    // Bubbles keep 12 pixels from the sides and scale with the width: at 180 the first runs from
    // 12 to 123.6, the second from 78 to 168. Columns left of 12 therefore show plain wallpaper at
    // any height.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const Theme& t = Theme::current();
        const double r = bubbleRadiusEff();
        const double w = width();
        paintBox(p, QRectF(12, 24, w * 0.62, 40), otherBubbleDecoration(t, Corners{r, r, r, 6}));
        paintBox(p, QRectF(w - 12 - w * 0.5, 76, w * 0.5, 40), myBubbleDecoration(Corners{r, r, 6, r}));
        paintBox(p, QRectF(12, 128, w * 0.45, 40), otherBubbleDecoration(t, Corners{r, r, r, 6}));
    }
};

} // namespace

class ChatBackgroundTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        MediaCache::resetForTests();
        // Bought wallpapers load from an address nobody answers: only the choice is tested here.
        Api::setBaseUrl(QStringLiteral("http://127.0.0.1:9"));
    }

    // live and wallpaper are numbers into the lists of choices, with -1 for none. Gradients take
    // the numbers 0 to 11 and pictures 100 to 113; a number outside both shows nothing. shown
    // stays empty for the kinds whose view is checked in another way.
    void precedence_data() {
        QTest::addColumn<QString>("shopUrl");
        QTest::addColumn<bool>("premium");
        QTest::addColumn<int>("live");
        QTest::addColumn<int>("wallpaper");
        QTest::addColumn<ChatBackground::Kind>("kind");
        QTest::addColumn<QString>("shown"); // picture id or gradient number
        using K = ChatBackground::Kind;
        QTest::newRow("bought beats live") << "/media/wp.jpg" << true << 2 << 3 << K::Bought << "";
        QTest::newRow("bought without premium") << "/media/wp.jpg" << false << 2 << 104 << K::Bought << "";
        QTest::newRow("empty bought address") << "" << true << 1 << -1 << K::Live << "";
        QTest::newRow("live with premium") << "" << true << 5 << 3 << K::Live << "";
        // Falls through to the number stored below the live choice: 3 is a gradient that needs no
        // premium, and the -1 of the next row leaves nothing to show.
        QTest::newRow("live without premium shows the built-in")
            << "" << false << 0 << 3 << K::Gradient << "3";
        QTest::newRow("live without premium, no built-in") << "" << false << 0 << -1 << K::None << "";
        // Number 5 above is still a live wallpaper and 6 is the first past the list. It is passed
        // over even with premium, so gradient 7 shows.
        QTest::newRow("live number out of range") << "" << true << 6 << 7 << K::Gradient << "7";
        QTest::newRow("free picture") << "" << false << -1 << 100 << K::Picture << "wp_doodle_light";
        QTest::newRow("premium picture with premium") << "" << true << -1 << 113 << K::Picture << "wp_p_lava";
        QTest::newRow("premium picture without premium") << "" << false << -1 << 113 << K::None << "";
        // 114, 12 and 99 probe the edges where a number belongs to no list: after the last
        // picture, after the last gradient and just below the first picture.
        QTest::newRow("past the pictures") << "" << true << -1 << 114 << K::None << "";
        QTest::newRow("between gradients and pictures") << "" << true << -1 << 12 << K::None << "";
        QTest::newRow("just below the pictures") << "" << true << -1 << 99 << K::None << "";
        QTest::newRow("premium gradient without premium") << "" << false << -1 << 8 << K::None << "";
        QTest::newRow("premium gradient with premium") << "" << true << -1 << 11 << K::Gradient << "11";
        QTest::newRow("nothing") << "" << true << -1 << -1 << K::None << "";
    }
    void precedence() {
        QFETCH(QString, shopUrl);
        QFETCH(bool, premium);
        QFETCH(int, live);
        QFETCH(int, wallpaper);
        QFETCH(ChatBackground::Kind, kind);
        QFETCH(QString, shown);
        AppState& s = freshState(true, false, premium);
        s.setWallpaper(wallpaper);
        // An empty bought address is stored as such; the live choice made after it must still count.
        if (!shopUrl.isNull()) s.setShopWallpaper(std::nullopt, shopUrl, QStringLiteral("image"));
        if (shopUrl.isEmpty())
            s.setCustom({.live = live});
        else
            s.setCustom({.live = std::nullopt});
        ChatBackground background(new QWidget);
        background.resize(360, 640);
        QCOMPARE(background.kind(), kind);
        // A failed QCOMPARE leaves the function, so from here the real kind equals the expected
        // one and the casts below fit it.
        switch (kind) {
        case ChatBackground::Kind::Bought:
            QVERIFY(qobject_cast<CoverView*>(background.wallpaperView()));
            QVERIFY(
                qobject_cast<ImageCover*>(qobject_cast<CoverView*>(background.wallpaperView())->content()));
            break;
        case ChatBackground::Kind::Live: {
            auto* gradient = qobject_cast<LiveGradient*>(background.wallpaperView());
            QVERIFY(gradient);
            QCOMPARE(gradient->turnMs(), kLiveWallpaperTurnMs);
            // The first colour ties the view to the chosen entry; the kind alone would also pass
            // for a wrong number.
            QCOMPARE(gradient->colors().first().rgba(), liveWallpapers[live].colors.first());
            break;
        }
        case ChatBackground::Kind::Picture:
            QCOMPARE(background.picture()->id, shown);
            // grab() paints the widget without showing it; after this one paint the decoded
            // picture has to be there, with no waiting.
            background.grab();
            QVERIFY(!background.decodedPicture().isNull());
            break;
        case ChatBackground::Kind::Gradient:
            QCOMPARE(background.gradientNumber(), shown.toInt());
            QVERIFY(!background.wallpaperView());
            break;
        case ChatBackground::Kind::None:
            QVERIFY(!background.wallpaperView());
            QVERIFY(!background.picture());
            break;
        }
        // The wallpaper fills the area under the child, which fills it too.
        background.layout()->activate();
        // A widget that was never shown has not had its layout run, hence the activate() before
        // any geometry is read.
        QCOMPARE(background.child()->geometry(), background.rect());
        if (QWidget* view = background.wallpaperView()) {
            QCOMPARE(view->geometry(), background.rect());
            // Qt keeps sibling widgets in stacking order, the lowest first, so a smaller index
            // means the wallpaper lies under the messages.
            QVERIFY(background.children().indexOf(view) < background.children().indexOf(background.child()));
        }
    }

    void followsTheState() {
        AppState& s = freshState(true, false, true);
        // Picture 101 lies under the live choice from the start, so there is something to fall
        // back to when premium ends.
        s.setWallpaper(101);
        s.setCustom({.live = 1});
        ChatBackground background(new QWidget);
        background.resize(360, 640);
        QCOMPARE(background.kind(), ChatBackground::Kind::Live);
        // QPointer turns null when its widget is deleted; that is how the check after the end of
        // premium tells a removed view from a hidden one.
        QPointer<QWidget> live = background.wallpaperView();
        // A change elsewhere keeps the running live wallpaper.
        s.setMuteAll(true);
        QCOMPARE(background.wallpaperView(), live.data());
        // Premium ends: the live choice stays stored but the picture shows.
        testsupport::applyPremium(false);
        QCOMPARE(background.kind(), ChatBackground::Kind::Picture);
        QCOMPARE(background.picture()->id, QStringLiteral("wp_doodle_dark"));
        QVERIFY(!live);
        QCOMPARE(s.liveWallpaper(), 1);
        // The bought wallpaper wins although premium is off by now, and its type "video" makes the
        // cover hold a VideoCover.
        s.setShopWallpaper(QStringLiteral("w1"), QStringLiteral("/media/wp.webm"), QStringLiteral("video"));
        QCOMPARE(background.kind(), ChatBackground::Kind::Bought);
        QVERIFY(qobject_cast<VideoCover*>(qobject_cast<CoverView*>(background.wallpaperView())->content()));
    }

    // The width is window times ratio, held between 360 and 1080: 1920 becomes 1080, 300 becomes
    // 360, 700 stays, and 600 on a 1.5 screen gives 900.
    void decodeWidths_data() {
        QTest::addColumn<double>("window");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("width");
        QTest::newRow("wide window") << 1920.0 << 1.0 << 1080;
        QTest::newRow("narrow window") << 300.0 << 1.0 << 360;
        QTest::newRow("in between") << 700.0 << 1.0 << 700;
        QTest::newRow("scaled screen") << 600.0 << 1.5 << 900;
    }
    void decodeWidths() {
        QFETCH(double, window);
        QFETCH(double, ratio);
        QFETCH(int, width);
        QCOMPARE(ChatBackground::pictureDecodeWidth(window, ratio), width);
    }

    void picturesDecodeAtTheWindowWidth() {
        AppState& s = freshState();
        s.setWallpaper(105);
        QWidget window;
        window.resize(300, 600);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* background = new ChatBackground(new QWidget);
        layout->addWidget(background);
        window.show();
        QVERIFY(testsupport::waitExposed(&window));
        QTRY_COMPARE(background->decodedPicture().width(), 360);
        // A wider window decodes again, a moment later; the old picture shows meanwhile.
        window.resize(1920, 1000);
        // Read before the event loop runs again, so the delayed decode cannot have happened yet.
        QCOMPARE(background->decodedPicture().width(), 360);
        QTRY_COMPARE(background->decodedPicture().width(), 1080);
        QCOMPARE(background->decodedPicture().height(), 1920);
    }
};

// Draws the lists of wallpapers onto labelled sheets and saves them. chatShot() stands outside the
// slots section because QTest runs private slots as tests.
class WallpaperGalleryTest : public QObject {
    Q_OBJECT
private:
    // One chat-sized picture of the current wallpaper with a few bubbles above it.
    static QPixmap chatShot(QSize size = QSize(180, 320)) {
        ChatBackground background(new MessagesStub);
        background.resize(size);
        return background.grab();
    }

private Q_SLOTS:
    void init() { MediaCache::resetForTests(); }

    void gradients() {
        AppState& s = freshState(false, false, true);
        Sheet sheet(Theme::current().background, 6);
        // Pins the numbers 0 to 11 that the precedence table builds on; one gradient more would
        // make its row for 12 wrong.
        QCOMPARE(wallpaperGradients.size(), 12);
        for (int i = 0; i < wallpaperGradients.size(); ++i) {
            s.setWallpaper(i);
            const QPixmap shot = chatShot();
            // From the top colour at the top to the bottom colour at the bottom.
            const QImage image = shot.toImage();
            // Column 2 lies left of all bubbles. rgb() drops the alpha on both sides, so only the
            // colours are compared.
            QCOMPARE(QColor(image.pixel(2, 0)).rgb(), QColor::fromRgba(wallpaperGradients[i].top).rgb());
            const QColor bottom(image.pixel(2, image.height() - 1));
            const QColor expected = QColor::fromRgba(wallpaperGradients[i].bottom);
            // The lowest row lies just short of the gradient's end, so each channel may be off by
            // up to 3.
            QVERIFY(qAbs(bottom.red() - expected.red()) < 4 && qAbs(bottom.green() - expected.green()) < 4 &&
                    qAbs(bottom.blue() - expected.blue()) < 4);
            sheet.add(shot, QString::number(i));
        }
        testsupport::saveScreen(&sheet, QStringLiteral("wallpapers_gradients"));
    }

    void pictures() {
        AppState& s = freshState(false, false, true);
        Sheet sheet(Theme::current().background, 7);
        for (int i = 0; i < imageWallpapers.size(); ++i) {
            // The stored number is the position in the list plus the offset of the first picture:
            // with that one at 100, position 13 is stored as 113.
            s.setWallpaper(kFirstImageWallpaper + i);
            ChatBackground background(new MessagesStub);
            background.resize(180, 320);
            QCOMPARE(background.kind(), ChatBackground::Kind::Picture);
            sheet.add(background.grab(), imageWallpapers[i].title);
            QVERIFY(!background.decodedPicture().isNull());
        }
        testsupport::saveScreen(&sheet, QStringLiteral("wallpapers_pictures"));

        // The thumbnails exist and keep the pictures' shape.
        Sheet thumbs(Theme::current().background, 7);
        for (const ImageWallpaper& w : imageWallpapers) {
            const QImage thumb(QStringLiteral(":/") + w.thumb());
            QVERIFY2(!thumb.isNull(), qPrintable(w.thumb()));
            QVERIFY(thumb.width() < thumb.height());
            thumbs.add(QPixmap::fromImage(thumb).scaledToWidth(120, Qt::SmoothTransformation), w.title);
        }
        testsupport::saveScreen(&thumbs, QStringLiteral("wallpapers_thumbnails"));
    }

    void live() {
        AppState& s = freshState(false, false, true);
        Sheet sheet(Theme::current().background, 6);
        for (int i = 0; i < liveWallpapers.size(); ++i) {
            s.setCustom({.live = i});
            ChatBackground background(new MessagesStub);
            background.resize(180, 320);
            QCOMPARE(background.kind(), ChatBackground::Kind::Live);
            sheet.add(background.grab(), liveWallpapers[i].name);
        }
        testsupport::saveScreen(&sheet, QStringLiteral("wallpapers_live"));
    }

    void chatWithPictureLight() {
        AppState& s = freshState(false, false, true, Brightness::Light);
        s.setWallpaper(102);
        const QPixmap shot = chatShot(QSize(420, 600));
        savePicture(shot, QStringLiteral("wallpaper_chat_light"));
        QVERIFY(!shot.isNull());
    }
};

QUORVANE_TEST(ChatBackgroundTest)
QUORVANE_TEST(WallpaperGalleryTest)
#include "chat_background_test.moc"
