#include "test_registry.h"
#include "test_support.h"
#include "ui/coins.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <cstdlib>

namespace {

QImage crystalAt(int edge) {
    QImage image(edge, edge, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintCrystal(p, QRectF(0, 0, edge, edge));
    return image;
}

// The crystal at `origin` on a canvas of the ratio; `direct` draws it through a transform that is not a
// plain move, so every facet is drawn instead of copied from the kept picture.
QImage crystalOnCanvas(const QPointF& origin, qreal ratio, bool direct) {
    QImage image(QSize(48, 48) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    if (direct) p.scale(1.000001, 1.000001);
    paintCrystal(p, QRectF(origin, QSizeF(20, 20)));
    return image;
}

} // namespace

class CoinsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void amountsAreGroupedByThrees_data() {
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("text");
        const QString minus(QChar(0x2212));
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0");
        QTest::newRow("three digits") << qint64(999) << QStringLiteral("999");
        QTest::newRow("four digits") << qint64(1000) << QStringLiteral("1 000");
        QTest::newRow("seven digits") << qint64(1234567) << QStringLiteral("1 234 567");
        QTest::newRow("debit") << qint64(-1500) << minus + QStringLiteral("1 500");
        QTest::newRow("small debit") << qint64(-7) << minus + QStringLiteral("7");
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min()
                                  << minus + QStringLiteral("9 223 372 036 854 775 808");
    }
    void amountsAreGroupedByThrees() {
        QFETCH(qint64, amount);
        QFETCH(QString, text);
        QCOMPARE(amountText(amount), text);
    }

    void colourTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("argb");
        QTest::newRow("six digits with #") << QStringLiteral("#FF0000") << quint32(0xFFFF0000);
        QTest::newRow("eight digits keep alpha") << QStringLiteral("80112233") << quint32(0x80112233);
        QTest::newRow("empty") << QString() << quint32(0xFF6366F1);
        QTest::newRow("not hexadecimal") << QStringLiteral("zz") << quint32(0xFF6366F1);
        QTest::newRow("three digits are a small number") << QStringLiteral("#abc") << quint32(0x00000ABC);
        QTest::newRow("lower case") << QStringLiteral("#00ff7f") << quint32(0xFF00FF7F);
    }
    void colourTexts() {
        QFETCH(QString, text);
        QFETCH(quint32, argb);
        QCOMPARE(quint32(hexColor(text).rgba()), argb);
    }

    // The glow comes only from 24 px, the sparkle from 14 px.
    void crystalDetailsFollowItsSize_data() {
        QTest::addColumn<int>("edge");
        QTest::addColumn<bool>("glow");
        QTest::addColumn<bool>("sparkle");
        QTest::newRow("12") << 12 << false << false;
        QTest::newRow("20") << 20 << false << true;
        QTest::newRow("32") << 32 << true << true;
    }
    void crystalDetailsFollowItsSize() {
        QFETCH(int, edge);
        QFETCH(bool, glow);
        QFETCH(bool, sparkle);
        const QImage image = crystalAt(edge);
        // Below the left corner, outside the stone: only the glow reaches there.
        const QColor outside = image.pixelColor(int(0.16 * edge), int(0.8 * edge));
        QCOMPARE(outside.alpha() > 0, glow);
        // The sparkle's centre is white; the facet under it is blue.
        const QColor star = image.pixelColor(int(0.72 * edge), int(0.22 * edge));
        QVERIFY(star.alpha() > 200);
        QCOMPARE(star.red() > 200, sparkle);
    }

    // A crystal is drawn once per size and pixel offset and copied after: the copy stands where the drawn
    // one would, at whole and fractional places, at either ratio.
    void keptCrystalLooksDrawn_data() {
        QTest::addColumn<QPointF>("origin");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("whole place") << QPointF(14, 13) << qreal(1);
        QTest::newRow("half pixel") << QPointF(14.5, 13.25) << qreal(1);
        QTest::newRow("ratio 2, quarter") << QPointF(14.25, 13.5) << qreal(2);
    }
    void keptCrystalLooksDrawn() {
        QFETCH(QPointF, origin);
        QFETCH(qreal, ratio);
        const QImage drawn = crystalOnCanvas(origin, ratio, true);
        const QImage kept = crystalOnCanvas(origin, ratio, false);
        QVERIFY(kept != crystalOnCanvas(origin + QPointF(1, 0), ratio, false));
        QVERIFY2(testsupport::largestChannelGap(drawn, kept) <= 4,
                 qPrintable(QString::number(testsupport::largestChannelGap(drawn, kept))));
    }

    void amountRowMeasuresIconGapAndText() {
        CoinAmount amount(-250, 14);
        QCOMPARE(amount.text(), QString(QChar(0x2212)) + QStringLiteral("250"));
        CoinAmount wider(-250000, 14);
        QVERIFY(wider.sizeHint().width() > amount.sizeHint().width());
        QVERIFY(amount.sizeHint().width() > int(16.1 + 4.2));
        QVERIFY(amount.sizeHint().height() >= 16);
    }
};

QUORVANE_TEST(CoinsTest)
#include "coins_test.moc"
