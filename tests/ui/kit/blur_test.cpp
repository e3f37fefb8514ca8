/*
 * Compares blurAlphaMask byte for byte with a slow, direct box blur on small patterned alpha
 * masks. Each data row gives a size and a sigma; both blurs start from the same picture, and their
 * rows must agree exactly, with no tolerance for rounding.
 */
#include "test_registry.h"
#include "ui/painting.h"

#include <QImage>
#include <QTest>

#include <vector>

namespace {

// The same three box passes, pixel by pixel, as the plain reference.
QImage referenceBlur(QImage image, double sigmaPixels) {
    // The box reaches at least one pixel to each side: sigma 2.0 gives 1.86, so radius 2 and
    // window 5, while 0.2 rounds to 0 and is raised to 1.
    const int radius = std::max(1, int(std::lround(sigmaPixels * 0.93)));
    const int window = 2 * radius + 1;
    const auto pass = [&](bool horizontal) {
        // Shares the pixels until the first scanLine() call detaches image, so the sums read only
        // this pass's input.
        const QImage before = image;
        const int w = image.width(), h = image.height();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int sum = 0;
                for (int d = -radius; d <= radius; ++d) {
                    const int sx = horizontal ? x + d : x, sy = horizontal ? y : y + d;
                    if (sx >= 0 && sx < w && sy >= 0 && sy < h) sum += before.constScanLine(sy)[sx];
                }
                // Pixels outside count as zero but the divisor stays the full window, so edges
                // fade. The division drops the remainder in every pass, which makes the order of
                // passes matter for an exact match.
                image.scanLine(y)[x] = uchar(sum / window);
            }
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
    return image;
}

QImage speckled(QSize size) {
    QImage image(size, QImage::Format_Alpha8);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.scanLine(y)[x] = uchar((x * 37 + y * 91 + (x * y) % 13) % 256);
    return image;
}

} // namespace

// The blur of shadows and glows: the same result as a plain box blur, also for rows padded past their
// width and for pictures narrower than the box.
class BlurTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void matchesThePlainBlur_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("sigma");
        QTest::newRow("padded rows") << QSize(13, 7) << 2.0;
        QTest::newRow("square") << QSize(40, 40) << 5.0;
        // Sigma 9.0 gives radius 8 and a window of 17, far wider than the single column.
        QTest::newRow("narrower than the box") << QSize(1, 30) << 9.0;
        QTest::newRow("tiny sigma") << QSize(9, 9) << 0.2;
    }
    void matchesThePlainBlur() {
        QFETCH(QSize, size);
        QFETCH(double, sigma);
        const QImage source = speckled(size);
        QImage blurred = source;
        blurAlphaMask(blurred, sigma);
        const QImage expected = referenceBlur(source, sigma);
        // Only the first width bytes count: a 13-pixel row is padded to 16, and the padding may
        // differ.
        for (int y = 0; y < size.height(); ++y)
            QVERIFY2(std::equal(expected.constScanLine(y), expected.constScanLine(y) + size.width(),
                                blurred.constScanLine(y)),
                     qPrintable(QStringLiteral("row %1").arg(y)));
        QCOMPARE(source.constScanLine(0)[0],
                 speckled(size).constScanLine(0)[0]); // the source was shared, not changed
    }
};

QUORVANE_TEST(BlurTest)
#include "blur_test.moc"
