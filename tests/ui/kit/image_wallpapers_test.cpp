/*
 * Checks the built-in picture wallpapers against a fixed table and then checks the images behind
 * them. The first test compares ids, titles, order and the premium flag, and tries the number
 * lookup at both ends of its range. The second runs once per wallpaper, loads the picture and its
 * thumbnail from the resources, and compares their average colours through statsOf().
 */
#include "ui/image_wallpapers.h"
#include "test_registry.h"

#include <QImage>
#include <QImageReader>
#include <QTest>

#include <cmath>

namespace {

struct Expected {
    const char* id;
    const char* title;
};

// The order matters: entries are compared by position, and the first six must be the free ones.
const Expected kExpected[] = {
    {"wp_doodle_light", "Каракули"},
    {"wp_doodle_dark", "Ночные каракули"},
    {"wp_soft_gradient", "Пастель"},
    {"wp_mountains", "Рассвет"},
    {"wp_night_sky", "Ночное небо"},
    {"wp_waves", "Волны"},
    {"wp_p_neon_city", "Неоновый город"},
    {"wp_p_nebula", "Туманность"},
    {"wp_p_aurora", "Северное сияние"},
    {"wp_p_sakura", "Сакура"},
    {"wp_p_gold", "Золото"},
    {"wp_p_ocean", "Океан"},
    {"wp_p_cozy_room", "Уютная комната"},
    {"wp_p_lava", "Лава"},
};

struct Stats {
    double red = 0, green = 0, blue = 0, lumaSpread = 0;
};

// Returns the mean of each channel and the standard deviation of the brightness. The image must
// not be empty, since the sums are divided by its pixel count.
Stats statsOf(const QImage& source) {
    // One known 32-bit format lets each scan line be read as QRgb.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    Stats s;
    double sum = 0, sumSq = 0;
    const double n = double(image.width()) * image.height();
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            s.red += qRed(line[x]);
            s.green += qGreen(line[x]);
            s.blue += qBlue(line[x]);
            const double luma = qGray(line[x]);
            sum += luma;
            sumSq += luma * luma;
        }
    }
    s.red /= n;
    s.green /= n;
    s.blue /= n;
    // Mean of squares minus square of the mean: half the pixels at 0 and half at 100 give 5000 -
    // 2500, so a spread of 50. Rounding can push a flat image slightly below zero, hence the max.
    s.lumaSpread = std::sqrt(std::max(0.0, sumSq / n - (sum / n) * (sum / n)));
    return s;
}

} // namespace

class ImageWallpapersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listHasSixFreeThenEightPremiumInOrder() {
        // A size mismatch ends the test here, before the loop could index past the table.
        QCOMPARE(imageWallpapers.size(), qsizetype(std::size(kExpected)));
        for (int i = 0; i < imageWallpapers.size(); ++i) {
            const ImageWallpaper& w = imageWallpapers[i];
            QCOMPARE(w.id, QString::fromUtf8(kExpected[i].id));
            QCOMPARE(w.title, QString::fromUtf8(kExpected[i].title));
            QCOMPARE(w.premium, i >= 6);
        }
        // Wallpaper numbers 100..113 name the pictures; neighbours name nothing.
        QCOMPARE(imageWallpaperFor(kFirstImageWallpaper)->id, QStringLiteral("wp_doodle_light"));
        QCOMPARE(imageWallpaperFor(kFirstImageWallpaper + 13)->id, QStringLiteral("wp_p_lava"));
        QVERIFY(!imageWallpaperFor(kFirstImageWallpaper - 1));
        QVERIFY(!imageWallpaperFor(kFirstImageWallpaper + 14));
    }

    void pictureAndThumbLoadFromResources_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < imageWallpapers.size(); ++i)
            QTest::newRow(qPrintable(imageWallpapers[i].id)) << i;
    }
    void pictureAndThumbLoadFromResources() {
        QVERIFY2(QImageReader::supportedImageFormats().contains("webp"), "the WebP image plugin is missing");
        QFETCH(int, index);
        const ImageWallpaper& w = imageWallpapers[index];

        const QImage picture(QStringLiteral(":/") + w.asset());
        QVERIFY2(!picture.isNull(), qPrintable(w.asset()));
        QCOMPARE(picture.size(), QSize(1080, 1920));
        const QImage thumb(QStringLiteral(":/") + w.thumb());
        QVERIFY2(!thumb.isNull(), qPrintable(w.thumb()));
        QCOMPARE(thumb.size(), QSize(216, 384));

        // A real picture, not a flat fill, and the thumbnail shows the same picture.
        const Stats full =
            statsOf(picture.scaled(thumb.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        const Stats small = statsOf(thumb);
        // A single-colour image has a spread of 0. The channel means may differ by less than 6,
        // which leaves room for scaling and compression.
        QVERIFY2(full.lumaSpread > 1.5, qPrintable(w.id));
        QVERIFY(std::abs(full.red - small.red) < 6);
        QVERIFY(std::abs(full.green - small.green) < 6);
        QVERIFY(std::abs(full.blue - small.blue) < 6);
    }
};

QUORVANE_TEST(ImageWallpapersTest)
#include "image_wallpapers_test.moc"
