/*
 * Tests the avatar ring, the live gradient, the media helpers and the image and video covers, and
 * draws rings and gradients on sheets. Widget tests set up their state with freshState(), whose
 * first argument switches motion on or off; several check that nothing ticks or plays when it is
 * off. CoverTest puts a small HTTP server behind the addresses: a test files bytes in served, and
 * a cover loads them, fails or retries while the test waits in the event loop. The video tests
 * play short clips made on the spot and allow more time for loading.
 */
#include "core/api.h"
#include "core/errors.h"
#include "core/io/local_files_io.h"
#include "core/media_cache.h"
#include "frames_fixtures.h"
#include "media_fixtures.h"
#include "test_registry.h"
#include "test_server.h"
#include "test_support.h"
#include "ui/covers.h"
#include "ui/effects.h"
#include "ui/halo.h"
#include "ui/media_url.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QTemporaryDir>
#include <QTest>

using namespace framestest;

// Lets the loop table carry whole LoopCheck values as cells.
Q_DECLARE_METATYPE(LoopCheck)

namespace {

// An avatar stand-in of a fixed size.
class AvatarStub : public QWidget {
public:
    // The fixed size is what AvatarRing measures: the size checks below add ring and gap to these
    // 56 pixels.
    explicit AvatarStub(QString name, int size = 56)
        : name(std::move(name)) {
        setFixedSize(size, size);
    }
    QString name;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintAvatar(p, QRectF(rect()), name);
    }
};

// Encodes in memory. The buffer writes straight into bytes, so the array is complete once save()
// returns. One plain colour lets a test recognise the picture by a single pixel.
QByteArray pngBytes(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The file is closed, and so fully written, when it goes out of scope on return. Handing the path
// back lets a call stand directly where the path is needed.
QString writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

} // namespace

class AvatarRingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ringColours() {
        freshState();
        // An unknown style draws the accent ring: the accent, 0.13 lighter, the accent again.
        const QList<QColor> accent = AvatarRing::ringColors(QStringLiteral("accent"));
        QCOMPARE(accent.size(), 3);
        QCOMPARE(accent.first().rgba(), 0xFF7C6CFFu);
        QCOMPARE(accent.last().rgba(), 0xFF7C6CFFu);
        QCOMPARE(AvatarRing::ringColors(QStringLiteral("sparkles")), accent);
        QCOMPARE(AvatarRing::ringColors(QStringLiteral("rainbow")).size(), 7);
        QCOMPARE(AvatarRing::ringColors(QStringLiteral("gold")).first().rgba(), 0xFFB8860Bu);
        const QList<QColor> aurora = AvatarRing::ringColors(QStringLiteral("aurora"));
        QCOMPARE(aurora.size(), 5);
        // Aurora's second colour lies 60 degrees further round the hue circle; fmod brings it back
        // under 360, so a hue of 330 would expect 30. One degree is left for rounding.
        QVERIFY(qAbs(toHsl(aurora[1]).h - std::fmod(toHsl(aurora[0]).h + 60, 360)) < 1);
    }

    void noneAddsNothing() {
        freshState();
        AvatarRing bare(new AvatarStub(QStringLiteral("Вера")), QStringLiteral("none"), 3);
        bare.resize(bare.sizeHint());
        QCOMPARE(bare.sizeHint(), QSize(56, 56));
        // With a width of 3 each side grows by 3 + 3, so 56 becomes 68.
        AvatarRing ringed(new AvatarStub(QStringLiteral("Вера")), QStringLiteral("accent"), 3);
        // Ring width and the 3-pixel gap on every side.
        QCOMPARE(ringed.sizeHint(), QSize(68, 68));
    }

    void styleGivenOrEffective() {
        AppState& s = freshState(true, false, false);
        // Gold is stored although premium is off; only the drawing is held back, so it appears by
        // itself once premium comes.
        s.setCustom({.ring = QStringLiteral("gold")});
        AvatarRing own(new AvatarStub(QStringLiteral("Я")));
        // The own ring follows the setting with the premium fall-back (the list's first, no ring) ...
        QCOMPARE(own.style(), QStringLiteral("none"));
        QCOMPARE(own.sizeHint(), QSize(56, 56));
        // ... another person's ring is drawn as given.
        AvatarRing theirs(new AvatarStub(QStringLiteral("Он")), QStringLiteral("gold"));
        QCOMPARE(theirs.style(), QStringLiteral("gold"));
        testsupport::applyPremium(true);
        QCOMPARE(own.style(), QStringLiteral("gold"));
        // True although the widget was never shown, so isAnimating() does not depend on
        // visibility.
        QVERIFY(own.isAnimating());
        // The default width gives the same 68 as a width of 3.
        QCOMPARE(own.sizeHint(), QSize(68, 68));
    }

    // A ring turns when its style is a turning one and motion is on. Accent stands still even with
    // motion, and so does an unknown name, which is drawn as accent.
    void turning_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("motion");
        QTest::addColumn<bool>("turns");
        QTest::newRow("accent") << "accent" << true << false;
        QTest::newRow("rainbow") << "rainbow" << true << true;
        QTest::newRow("gold") << "gold" << true << true;
        QTest::newRow("aurora") << "aurora" << true << true;
        QTest::newRow("aurora, animations off") << "aurora" << false << false;
        QTest::newRow("unknown") << "sparkles" << true << false;
    }
    void turning() {
        QFETCH(QString, style);
        QFETCH(bool, motion);
        QFETCH(bool, turns);
        freshState(motion);
        QWidget host;
        auto* layout = new QHBoxLayout(&host);
        layout->setContentsMargins(40, 40, 40, 40);
        auto* ring = new AvatarRing(new AvatarStub(QStringLiteral("Вера")), style, 3);
        layout->addWidget(ring);
        host.show();
        QVERIFY(testsupport::waitExposed(&host));
        QCOMPARE(ring->isAnimating(), turns);
        if (turns) {
            // turn() is 0 at the start, so a value above it proves that the animation runs.
            QTRY_VERIFY(ring->turn() > 0);
        } else {
            // No timer runs that could turn it.
            QVERIFY(noTimerRuns(&host));
            // Lets pending events run first; a turn that was only queued would show up in the next
            // check.
            testsupport::settle();
            QCOMPARE(ring->turn(), 0.0);
        }
        // The glow belongs to the turning styles only.
        QCOMPARE(host.findChild<Halo*>() != nullptr, AvatarRing::turns(style));
    }

    void stopsWhereItIs() {
        AppState& s = freshState();
        QWidget host;
        auto* layout = new QHBoxLayout(&host);
        auto* ring = new AvatarRing(new AvatarStub(QStringLiteral("Вера")), QStringLiteral("rainbow"), 3);
        layout->addWidget(ring);
        host.show();
        QVERIFY(testsupport::waitExposed(&host));
        // Waits for a turn clearly off 0, so that a ring jumping back to its start on stopping
        // would be noticed below.
        QTRY_VERIFY(ring->turn() > 0.02);
        // Has to take effect within the call: the next line checks the ring with no wait in
        // between.
        s.setChatSettings({.animations = false});
        QVERIFY(!ring->isAnimating());
        const double stopped = ring->turn();
        QVERIFY(noTimerRuns(&host));
        testsupport::settle();
        QCOMPARE(ring->turn(), stopped);
        QVERIFY(stopped > 0);
    }
};

class LiveGradientTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Two gradients show when motion is decided: the first is built with motion on and keeps it
    // after energy saving comes on, the second is built afterwards and stands still. Ticking is a
    // separate matter and also needs the widget to be visible.
    void motionDecidedAtCreation() {
        AppState& s = freshState(true);
        LiveGradient moving({Qt::black, Qt::blue, Qt::black}, 1000);
        moving.resize(100, 100);
        QVERIFY(moving.moves());
        // Only while shown does it tick.
        QVERIFY(!moving.isTicking());
        moving.show();
        QVERIFY(testsupport::waitExposed(&moving));
        QVERIFY(moving.isTicking());
        QTRY_VERIFY(moving.value() > 0);
        s.setDeviceSettings({.energySaving = true});
        QVERIFY(moving.moves());
        LiveGradient still({Qt::black, Qt::blue, Qt::black}, 1000);
        still.resize(100, 100);
        still.show();
        QVERIFY(testsupport::waitExposed(&still));
        QVERIFY(!still.moves());
        QVERIFY(!still.isTicking());
        QVERIFY(noTimerRuns(&still));
        testsupport::settle();
        QCOMPARE(still.value(), 0.0);
        // Hiding stops the ticking within the call, even for a gradient that moves.
        moving.hide();
        QVERIFY(!moving.isTicking());
    }

    void turnsTheGradient() {
        const QList<QColor> colours = {QColor(0xFF0B1E3A), QColor(0xFF0E6B5C), QColor(0xFF3A1C71),
                                       QColor(0xFF0B1E3A)};
        // Paints one frame for a given part of the turn, 0 to 1, onto a transparent image, so a
        // spot left out would stay transparent.
        auto picture = [&](double value) {
            QImage image(120, 200, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            LiveGradient::paint(p, QRectF(image.rect()), colours, value);
            return image;
        };
        const QImage start = picture(0), quarter = picture(0.25), full = picture(1.0);
        // Counted out of 120 x 200 = 24000 pixels; a quarter turn has to change far more than
        // rounding would.
        QVERIFY(differingPixels(start, quarter) > 1000);
        // One whole turn comes back to the start.
        QVERIFY(differingPixels(start, full) < 50);
        QCOMPARE(qAlpha(start.pixel(60, 100)), 255);
        // One colour or none does not fail.
        QImage one(10, 10, QImage::Format_ARGB32_Premultiplied);
        one.fill(Qt::transparent);
        QPainter p(&one);
        LiveGradient::paint(p, QRectF(one.rect()), {Qt::red}, 0.5);
        LiveGradient::paint(p, QRectF(one.rect()), {}, 0.5);
        // The painter has to finish before the pixels of its image are read.
        p.end();
        // The red comes from the call with one colour and must still be there after the call with
        // none.
        QCOMPARE(QColor(one.pixel(5, 5)).red(), 255);
    }
};

class MediaHelpersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The side is the smaller of width and height, but at most 1080: 4000 x 3000 gives 1080, 800 x
    // 600 gives 600 and 500 x 900 gives 500.
    void cropSquare_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("side");
        QTest::newRow("large landscape") << 4000 << 3000 << 1080;
        QTest::newRow("small landscape") << 800 << 600 << 600;
        QTest::newRow("portrait") << 500 << 900 << 500;
        QTest::newRow("exactly the limit") << 1080 << 1500 << 1080;
    }
    void cropSquare() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, side);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("photo.jpg"));
        // JPEG is lossy, hence the colour checks below allow almost 40 per channel.
        QVERIFY(quarteredPicture(width, height).save(source, "JPG", 95));
        // The leading :: is needed: inside the class the name cropSquare means this test method
        // and not the function under test.
        const QString path = testsupport::await(::cropSquare(source));
        QVERIFY(QFileInfo(path).fileName().endsWith(QLatin1String("_cover.png")));
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(privateTempDir()).absoluteFilePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Reads the PNG signature, since the ending of the name says nothing about the content.
        QVERIFY(file.read(8).startsWith("\x89PNG"));
        const QImage out(path);
        QCOMPARE(out.size(), QSize(side, side));
        // The centred square only: the red sides are cut away and the four quarters stay in place.
        auto near = [](QRgb pixel, QColor colour) {
            return qAbs(qRed(pixel) - colour.red()) < 40 && qAbs(qGreen(pixel) - colour.green()) < 40 &&
                   qAbs(qBlue(pixel) - colour.blue()) < 40;
        };
        // q and 3q are the middles of the four quarters, far from the borders where colours mix: a
        // side of 600 gives 150 and 450.
        const int q = side / 4;
        QVERIFY(near(out.pixel(q, q), Qt::blue));
        QVERIFY(near(out.pixel(3 * q, q), Qt::green));
        QVERIFY(near(out.pixel(q, 3 * q), Qt::yellow));
        QVERIFY(near(out.pixel(3 * q, 3 * q), Qt::cyan));
        // Looks down the two outermost columns on either side, at every seventh row, where a crop
        // off centre would leave red.
        for (int y = 0; y < side; y += 7)
            for (int x : {0, 1, side - 2, side - 1})
                QVERIFY2(!near(out.pixel(x, y), Qt::red), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    }

    // A missing file and one that is no picture both raise FormatError, which await() brings out
    // to the test. The .png ending of the notes does not help, as the content decides.
    void cropSquareRaises() {
        QTemporaryDir dir;
        QVERIFY_THROWS_EXCEPTION(FormatError, testsupport::await(::cropSquare(dir.filePath("missing.png"))));
        const QString text = writeFile(dir.filePath(QStringLiteral("notes.png")), "not a picture at all");
        QVERIFY_THROWS_EXCEPTION(FormatError, testsupport::await(::cropSquare(text)));
    }

    // Unlike cropSquare(), videoDuration() reports failure as an empty optional and does not
    // throw, both for bytes that are no video and for a missing file.
    void videoDurationOfNonVideos() {
        QTemporaryDir dir;
        const QString text = writeFile(dir.filePath(QStringLiteral("clip.mp4")), QByteArray(4096, 'x'));
        QCOMPARE(testsupport::await(videoDuration(text)), std::nullopt);
        QCOMPARE(testsupport::await(videoDuration(dir.filePath(QStringLiteral("missing.mp4")))),
                 std::nullopt);
    }

    void videoDurationOfAClip() {
        QTemporaryDir dir;
        const QString clip = dir.filePath(QStringLiteral("clip.webm"));
        // A count of 45 makes a clip of about 1500 ms, so the 30 used in the cover tests means
        // about one second.
        QVERIFY(makeTestVideo(clip, 45));
        const std::optional<qint64> duration = testsupport::await(videoDuration(clip));
        QVERIFY(duration);
        QVERIFY2(qAbs(*duration - 1500) < 120, qPrintable(QString::number(*duration)));
    }
};

// Each test gets its own server, started in init() and deleted in cleanup(), so requests counted
// in one test never include those of another.
class CoverTest : public QObject {
    Q_OBJECT
    TestServer* server = nullptr;
    // File name to content, for the route set up in init(). The handler looks here at each
    // request, so a test can first let a load fail and then add the file for the retry.
    QHash<QString, QByteArray> served;

private Q_SLOTS:
    void init() {
        freshState();
        MediaCache::resetForTests();
        server = new TestServer(this);
        QVERIFY(server->start());
        Api::setBaseUrl(server->baseUrlText());
        served.clear();
        server->route("GET", "/media/{name}",
                      [this](const TestServer::Request&, const QStringList& captures) {
                          const QString name = captures.value(0);
                          if (!served.contains(name))
                              return TestServer::Reply::error(404, QStringLiteral("Not Found"));
                          return TestServer::Reply::raw(200, served.value(name), "image/png");
                      });
    }
    // Runs after each test, also after a failed one. The cache is emptied as well, since a picture
    // kept there would spare the next test its request.
    void cleanup() {
        delete server;
        server = nullptr;
        MediaCache::resetForTests();
    }

    void addresses() {
        // Replaces the server's address for this test only; init() sets it again before the next.
        Api::setBaseUrl(QStringLiteral("http://127.0.0.1:9"));
        QCOMPARE(mediaUrl(QStringLiteral("/media/c.png")), QStringLiteral("http://127.0.0.1:9/media/c.png"));
        QCOMPARE(mediaUrl(QStringLiteral("https://cdn.example/c.png")),
                 QStringLiteral("https://cdn.example/c.png"));
        QCOMPARE(mediaUrl(QStringLiteral("http://other/c.png")), QStringLiteral("http://other/c.png"));
    }

    // Width times ratio, held between the last two arguments: 300 rises to 480, 1000 x 1.25 gives
    // 1250 and 1920 drops to 1440.
    void decodeWidths() {
        QCOMPARE(decodeWidthFor(300, 1, 480, 1440), 480);
        QCOMPARE(decodeWidthFor(1000, 1.25, 480, 1440), 1250);
        QCOMPARE(decodeWidthFor(1920, 1, 480, 1440), 1440);
    }

    void relativeAddressLoadsFromTheServer() {
        served.insert(QStringLiteral("cover.png"), pngBytes(640, 360, QColor(0x3B82F6)));
        QWidget window;
        window.resize(400, 300);
        auto* cover =
            new CoverView(QStringLiteral("/media/cover.png"), QStringLiteral("image"), std::nullopt, &window);
        cover->resize(400, 220);
        window.show();
        auto* image = qobject_cast<ImageCover*>(cover->content());
        QVERIFY(image);
        QTRY_VERIFY(image->hasPicture());
        QVERIFY(!image->failed());
        // The count must still be 1 after the second cover below, which shows that the cache and
        // not the server supplied it.
        QCOMPARE(server->requestsTo(QStringLiteral("GET"), QStringLiteral("/media/cover.png")).size(), 1);
        QVERIFY(!image->placeholder()->isVisible());
        // Decoded at the window's pixel width, at least 480.
        QCOMPARE(image->pictureSize().width(), 480);
        QVERIFY(testsupport::transitionsDone(&window)); // the fade-in has ended
        testsupport::saveScreen(&window, QStringLiteral("cover_image"));

        // A second cover of the same address draws the cached file at once.
        CoverView again(QStringLiteral("/media/cover.png"), QStringLiteral("photo"));
        // Checked with no wait, so the picture must be there when the constructor returns. The
        // type "photo" is treated like "image".
        QVERIFY(qobject_cast<ImageCover*>(again.content())->hasPicture());
        QCOMPARE(server->requestsTo(QStringLiteral("GET"), QStringLiteral("/media/cover.png")).size(), 1);
    }

    void failedImageOffersARetry() {
        QWidget window;
        window.resize(360, 200);
        auto* cover = new CoverView(QStringLiteral("/media/late.png"), QString(), std::nullopt, &window);
        cover->resize(360, 200);
        window.show();
        QVERIFY(testsupport::waitExposed(&window));
        auto* image = qobject_cast<ImageCover*>(cover->content());
        // Nothing is served under this name yet, so the route answers 404.
        QTRY_VERIFY(image->failed());
        QVERIFY(image->placeholder()->isVisible());
        QVERIFY(image->placeholder()->failed());
        testsupport::saveScreen(&window, QStringLiteral("cover_failed_dark"));
        setBrightness(Brightness::Light);
        testsupport::saveScreen(&window, QStringLiteral("cover_failed_light"));

        served.insert(QStringLiteral("late.png"), pngBytes(600, 400, QColor(0x10B981)));
        // The first load may have asked more than once, so the test only looks for a rise over
        // this count.
        const qsizetype before =
            server->requestsTo(QStringLiteral("GET"), QStringLiteral("/media/late.png")).size();
        // Clicks the middle of the 360 x 200 placeholder, which starts the load again now that the
        // file is served.
        QTest::mouseClick(image->placeholder(), Qt::LeftButton, {}, QPoint(180, 100));
        QTRY_VERIFY(image->hasPicture());
        QVERIFY(!image->failed());
        QVERIFY(!image->placeholder()->isVisible());
        QVERIFY(server->requestsTo(QStringLiteral("GET"), QStringLiteral("/media/late.png")).size() > before);
    }

    // The server answers 200 here, so it is the decoding that fails; the cover must end up failed
    // just as after a 404.
    void undecodableImageFails() {
        served.insert(QStringLiteral("broken.png"), QByteArray("this is no picture"));
        CoverView cover(QStringLiteral("/media/broken.png"), QStringLiteral("image"));
        auto* image = qobject_cast<ImageCover*>(cover.content());
        QTRY_VERIFY(image->failed());
        QVERIFY(!image->hasPicture());
    }

    void localFileWinsForPictures() {
        QTemporaryDir dir;
        const QString picked =
            writeFile(dir.filePath(QStringLiteral("picked.png")), pngBytes(300, 300, Qt::red));
        CoverView cover(QStringLiteral("/media/cover.png"), QStringLiteral("image"), picked);
        QVERIFY(!qobject_cast<ImageCover*>(cover.content()));
        cover.resize(200, 100);
        QCOMPARE(QColor(cover.grab().toImage().pixel(100, 50)), QColor(Qt::red));
        // Has to come before the next cover, which falls back to the address.
        QVERIFY(server->requests().isEmpty());
        // A picked file that is gone falls back to the address.
        CoverView gone(QStringLiteral("/media/cover.png"), QStringLiteral("image"), dir.filePath("gone.png"));
        QVERIFY(qobject_cast<ImageCover*>(gone.content()));
        // The same source keeps its view; another one makes a new view.
        QWidget* before = cover.content();
        // Address, type and file are all the same as before, so the view must be kept and not
        // built anew.
        cover.setSource(QStringLiteral("/media/cover.png"), QStringLiteral("image"), picked);
        QCOMPARE(cover.content(), before);
        cover.setSource(QStringLiteral("/media/other.png"), QStringLiteral("image"));
        QVERIFY(cover.content() != before);
    }

    // Resizing the window does not decode the picked picture on every paint: the old picture stays and
    // the new width decodes once, a moment after the size settled.
    void pickedPictureDecodesOnceTheSizeSettled() {
        QTemporaryDir dir;
        const QString picked =
            writeFile(dir.filePath(QStringLiteral("wide.png")), pngBytes(2000, 1000, Qt::red));
        // The cache is one shared object, so it is emptied to make the count below start at 0.
        ImageCache::instance().clear();
        CoverView cover(QStringLiteral("/media/cover.png"), QStringLiteral("image"), picked);
        cover.resize(600, 300);
        cover.grab();
        const int decoded = ImageCache::instance().count();
        QCOMPARE(decoded, 1);
        // Ten widths from 620 to 800, each painted. The test does not wait in between, so the
        // decode put off until later has no chance to run, and each grab must show the old picture
        // and not a blank.
        for (int width = 620; width <= 800; width += 20) {
            cover.resize(width, 300);
            QCOMPARE(QColor(cover.grab().toImage().pixel(100, 50)), QColor(Qt::red));
        }
        QCOMPARE(ImageCache::instance().count(), decoded);
        // Ten resizes lead to one new entry, beside the one for the old width, which stays in the
        // cache.
        QTRY_COMPARE(ImageCache::instance().count(), decoded + 1);
    }

    // The first two rows restart; each later one adds a condition that must prevent it, so a
    // failing row names the broken rule.
    void loopGuard_data() {
        QTest::addColumn<LoopCheck>("row");
        QTest::addColumn<bool>("restart");
        // motion, restarting, initialised, duration, position, completed, playing, buffering
        QTest::newRow("completed") << LoopCheck{true, false, true, 3000, 3000, true, false, false} << true;
        // 3000 - 2900 leaves 100 ms, within the 250 ms that count as the end.
        QTest::newRow("stopped 100 ms before the end")
            << LoopCheck{true, false, true, 3000, 2900, false, false, false} << true;
        // 3000 - 2700 leaves 300 ms, more than 250, so this counts as a pause and not as the end.
        QTest::newRow("paused with more than 250 ms left")
            << LoopCheck{true, false, true, 3000, 2700, false, false, false} << false;
        // Just as near the end, but a player waiting for data has not stopped.
        QTest::newRow("buffering near the end")
            << LoopCheck{true, false, true, 3000, 2900, false, false, true} << false;
        QTest::newRow("playing near the end")
            << LoopCheck{true, false, true, 3000, 2950, false, true, false} << false;
        QTest::newRow("animations off")
            << LoopCheck{false, false, true, 3000, 3000, true, false, false} << false;
        // A restart under way must not set off a second one.
        QTest::newRow("already restarting")
            << LoopCheck{true, true, true, 3000, 3000, true, false, false} << false;
        QTest::newRow("not initialised")
            << LoopCheck{true, false, false, 3000, 3000, true, false, false} << false;
        // With no length known, position 0 of 0 would look like the end.
        QTest::newRow("no duration") << LoopCheck{true, false, true, 0, 0, true, false, false} << false;
    }
    // loopNeedsRestart() decides from the values alone, so no player is needed here; the video
    // tests try the guard on a real one.
    void loopGuard() {
        QFETCH(LoopCheck, row);
        QFETCH(bool, restart);
        QCOMPARE(loopNeedsRestart(row), restart);
    }

    void videoPlaysMutedAndLoops() {
        QTemporaryDir dir;
        const QString clip = dir.filePath(QStringLiteral("clip.webm"));
        QVERIFY(makeTestVideo(clip, 30));
        QWidget window;
        window.resize(320, 240);
        // The clip is passed as the local file, so the address is not asked for; the check for an
        // empty request list below proves it.
        auto* cover =
            new CoverView(QStringLiteral("/media/clip.webm"), QStringLiteral("video"), clip, &window);
        cover->resize(320, 240);
        window.show();
        auto* video = qobject_cast<VideoCover*>(cover->content());
        QVERIFY(video);
        QTRY_VERIFY_WITH_TIMEOUT(video->ready(), 20000);
        QMediaPlayer* player = video->player();
        QCOMPARE(player->audioOutput()->volume(), 0.0f);
        // The player is told to loop for ever; the guard tested further down covers the case that
        // it stands still near the end all the same.
        QCOMPARE(player->loops(), int(QMediaPlayer::Infinite));
        QTRY_COMPARE(player->playbackState(), QMediaPlayer::PlayingState);
        QTRY_VERIFY(video->hasFrame());
        QVERIFY(!video->placeholder()->isVisible());
        QVERIFY(server->requests().isEmpty());
        testsupport::saveScreen(&window, QStringLiteral("cover_video"));

        // Stopped 100 ms before its end, it starts over.
        player->pause();
        // In a clip of about 1000 ms this is near 900. Seeking may take effect later, which is why
        // the position is waited for.
        player->setPosition(player->duration() - 100);
        QTRY_VERIFY(player->position() >= player->duration() - 250);
        video->loopGuard();
        QTRY_COMPARE(player->playbackState(), QMediaPlayer::PlayingState);
        // Starting over means leaving the last 250 ms; the playing state alone could also be the
        // old run going on to its end.
        QTRY_VERIFY(player->position() < player->duration() - 250);
        // Paused with more left, it is left alone. Moved back first: paused near its end under a slow
        // machine, it would rightly start over.
        player->setPosition(200);
        // The jump back has to be seen before the pause. A distance of 400 ms keeps well clear of
        // the guard's 250.
        QTRY_VERIFY(player->position() < player->duration() - 400);
        player->pause();
        // Set again, since the video played on between the first seek and the pause. At 200 of
        // about 1000 some 800 ms are left, far more than the guard's limit.
        player->setPosition(200);
        QTRY_COMPARE(player->position(), 200);
        video->loopGuard();
        // The guard decides at once; what it posts runs here.
        testsupport::settle();
        QCOMPARE(player->playbackState(), QMediaPlayer::PausedState);
    }

    void videoStandsStillWithoutMotion() {
        // init() has set up a state with motion; this one replaces it before the cover is built.
        freshState(false);
        QTemporaryDir dir;
        const QString clip = dir.filePath(QStringLiteral("clip.webm"));
        QVERIFY(makeTestVideo(clip, 30));
        // Nobody answers at this address, so a picture can only come from the local clip.
        VideoCover video(QStringLiteral("http://127.0.0.1:9/clip.webm"), clip);
        video.resize(160, 120);
        QTRY_VERIFY_WITH_TIMEOUT(video.ready(), 20000);
        // The first picture shows, standing still, also for a cover that was never on screen until now.
        QTRY_VERIFY(video.hasFrame());
        const QColor bar = video.grab().toImage().pixelColor(57, 30); // the test pattern's cyan bar
        // The limits are wide, as video encoding shifts colours; a black frame would still fail on
        // green and blue.
        QVERIFY2(bar.red() < 80 && bar.green() > 120 && bar.blue() > 120, qPrintable(bar.name()));
        // What the player reported so far has run the guard; below it is asked once more at the end.
        testsupport::settle();
        QVERIFY(video.player()->playbackState() != QMediaPlayer::PlayingState);
        // With motion on, the guard would restart a video standing at its very end; with motion
        // off it must leave the player alone.
        video.player()->setPosition(video.player()->duration());
        video.loopGuard();
        QVERIFY(video.player()->playbackState() != QMediaPlayer::PlayingState);
    }

    void failedVideoOffersARetry() {
        QWidget window;
        window.resize(320, 200);
        // Neither a file nor a download: the stream of the address fails too.
        auto* cover = new CoverView(QStringLiteral("/media/missing.webm"), QStringLiteral("video"),
                                    std::nullopt, &window);
        cover->resize(320, 200);
        window.show();
        auto* video = qobject_cast<VideoCover*>(cover->content());
        QTRY_VERIFY_WITH_TIMEOUT(video->failed(), 20000);
        QVERIFY(!video->ready());
        QVERIFY(video->placeholder()->failed());
        QVERIFY(video->placeholder()->isVisible());
        testsupport::saveScreen(&window, QStringLiteral("cover_video_failed"));

        QTemporaryDir dir;
        const QString clip = dir.filePath(QStringLiteral("clip.webm"));
        QVERIFY(makeTestVideo(clip, 30));
        QFile file(clip);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The same address now has a file behind it, so the click on the placeholder has something
        // to load.
        served.insert(QStringLiteral("missing.webm"), file.readAll());
        QTest::mouseClick(video->placeholder(), Qt::LeftButton, {}, QPoint(160, 100));
        // The click clears the failure at once, before the new load has had a result.
        QVERIFY(!video->failed());
        QTRY_VERIFY_WITH_TIMEOUT(video->ready(), 20000);
    }
};

class EffectsGalleryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rings() {
        for (Brightness b : {Brightness::Dark, Brightness::Light}) {
            // Sets the brightness before the theme is read, so sheet and hosts take their
            // background from the right one.
            freshState(false, false, true, b);
            const Theme& theme = Theme::current();
            Sheet sheet(theme.background, 6);
            const QStringList styles = {"none", "accent", "rainbow", "gold", "aurora", "sparkles"};
            for (const QString& style : styles) {
                QWidget host;
                QPalette pal = host.palette();
                // The host fills itself with the theme's background, which the default palette
                // need not match.
                pal.setColor(QPalette::Window, theme.background);
                host.setPalette(pal);
                host.setAutoFillBackground(true);
                auto* layout = new QHBoxLayout(&host);
                layout->setContentsMargins(26, 26, 26, 26);
                layout->addWidget(new AvatarRing(
                    new AvatarStub(style == QLatin1String("none") ? "N" : style, 72), style, 3.5));
                // The content fits in: 72 for the avatar, about 13 for ring and gap on both sides
                // and 52 of margins make 137.
                host.resize(148, 148);
                sheet.add(host.grab(), style);
                // Every style but "none" draws its ring beside the avatar (the ring alone, without its glow).
                auto* ring = host.findChild<AvatarRing*>();
                const QRect avatar = ring->child()->geometry();
                if (style == QLatin1String("none")) {
                    QCOMPARE(ring->size(), avatar.size());
                } else {
                    // Outwards from the avatar come 3 pixels of gap and then 3.5 of ring, so 5
                    // pixels to its left lies within the ring.
                    const QColor stroke =
                        ring->grab().toImage().pixelColor(avatar.left() - 5, avatar.center().y());
                    QVERIFY2(stroke != theme.background, qPrintable(style));
                }
            }
            testsupport::saveScreen(&sheet, b == Brightness::Dark ? QStringLiteral("rings_dark")
                                                                  : QStringLiteral("rings_light"));
        }
    }

    void liveGradients() {
        freshState(false, false, true);
        Sheet sheet(Theme::current().background, 6);
        const QList<QList<QColor>> sets = {
            {QColor(0xFF0B1E3A), QColor(0xFF0E6B5C), QColor(0xFF3A1C71), QColor(0xFF0B1E3A)},
            {QColor(0xFF2B0A0A), QColor(0xFF8E1B1B), QColor(0xFFD9480F), QColor(0xFF2B0A0A)},
        };
        for (const QList<QColor>& colours : sets) {
            // Starts empty for each set, so the first picture of a set is not compared with the
            // last of the one before.
            QImage previous;
            // The values stop at 0.95, as a whole turn looks like the start again.
            for (double value : {0.0, 0.2, 0.4, 0.6, 0.8, 0.95}) {
                // A new pixmap has undefined content, so paint() has to cover all of it for the
                // comparison to mean anything.
                QPixmap picture(150, 220);
                QPainter p(&picture);
                LiveGradient::paint(p, QRectF(picture.rect()), colours, value);
                p.end();
                // Each step of the turn looks different from the one before.
                const QImage image = picture.toImage();
                if (!previous.isNull()) QVERIFY(differingPixels(previous, image) > 1000);
                previous = image;
                sheet.add(picture, QStringLiteral("%1").arg(value));
            }
        }
        testsupport::saveScreen(&sheet, QStringLiteral("live_gradients"));
    }
};

// The Q_OBJECT classes are defined in a .cpp, so the moc output is included at the end, after they
// are complete.
QUORVANE_TEST(AvatarRingTest)
QUORVANE_TEST(LiveGradientTest)
QUORVANE_TEST(MediaHelpersTest)
QUORVANE_TEST(CoverTest)
QUORVANE_TEST(EffectsGalleryTest)
#include "effects_test.moc"
