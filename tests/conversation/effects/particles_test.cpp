/*
 * Checks the effect catalogue and the numbers behind its animations without painting a single
 * frame. One class compares lookup, order and run lengths with literal tables. The other builds
 * particle lists from seeded generators and checks their counts, ranges and ties to one another.
 * It then tries the fade envelope, the easing curves and the drag motion on values that can be
 * worked out by hand, and ends with the emoji images and the cache that holds them.
 */
#include "media/effect_particles.h"
#include "media/message_media.h"
#include "test_registry.h"

#include <QTest>

using namespace media;

namespace {
int countWhere(const QList<Particle>& list, const std::function<bool(const Particle&)>& pick) {
    // The cast brings the iterator difference to the int type of the expected column.
    return int(std::count_if(list.cbegin(), list.cend(), pick));
}
} // namespace

class FxCatalogueTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lookupIsExact_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("found");
        QTest::newRow("confetti") << "confetti" << true;
        QTest::newRow("sakura") << "sakura" << true;
        // Case and blanks count: nothing is folded or trimmed before the lookup, so this row and
        // the padded one find nothing.
        QTest::newRow("other case") << "Confetti" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("unknown") << "boom" << false;
        QTest::newRow("padded") << " confetti" << false;
    }
    void lookupIsExact() {
        QFETCH(QString, id);
        QFETCH(bool, found);
        QCOMPARE(fxOf(id).has_value(), found);
        // An unknown id gives an empty optional, so only the found rows may dereference it.
        if (found) QCOMPARE(fxOf(id)->id, id);
    }

    void catalogueInOrder() {
        QStringList ids;
        for (const Fx& fx : effects())
            ids << fx.id;
        // Comparing the whole list makes an added, dropped or swapped effect fail here, not just a
        // missing one.
        QCOMPARE(ids, (QStringList{"confetti", "hearts", "fire", "snow", "balloons", "fireworks", "money",
                                   "lightning", "rainbow", "stars", "sakura"}));
        QCOMPARE(fxOf("hearts")->emoji, QString::fromUtf8("\u2764\uFE0F"));
        QCOMPARE(fxOf("lightning")->emoji, QString::fromUtf8("\u26A1"));
        QCOMPARE(fxOf("fireworks")->premium, true);
        QCOMPARE(fxOf("balloons")->premium, false);
    }

    void durations_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<double>("seconds");
        // An id outside the catalogue gets 3.3 s, and case matters here too: "lightning" runs 2.6
        // s, while "Lightning" falls back to 3.3 s.
        const QList<QPair<QString, double>> table{
            {"confetti", 3.3},  {"hearts", 3.3}, {"fire", 3.3},      {"snow", 4.2},    {"balloons", 4.4},
            {"fireworks", 4.4}, {"money", 3.6},  {"lightning", 2.6}, {"rainbow", 3.6}, {"stars", 3.8},
            {"sakura", 4.4},    {"boom", 3.3},   {"Lightning", 3.3}, {"", 3.3}};
        for (const auto& [id, seconds] : table)
            QTest::newRow(qPrintable(id.isEmpty() ? QStringLiteral("empty") : id)) << id << seconds;
    }
    void durations() {
        QFETCH(QString, id);
        QFETCH(double, seconds);
        QCOMPARE(_fxDuration(id), seconds);
    }
};
QUORVANE_TEST(FxCatalogueTest)

class FxParticlesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The emoji cache outlives a test, so it is emptied first; otherwise the exact sizes expected
    // below would depend on which tests ran before.
    void init() { clearEmojiCache(); }

    void counts_data() {
        QTest::addColumn<QString>("effect");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("withEmoji");
        QTest::newRow("confetti") << "confetti" << 160 << 0;
        QTest::newRow("hearts") << "hearts" << 38 << 38;
        QTest::newRow("fire") << "fire" << 100 << 30;
        QTest::newRow("snow") << "snow" << 90 << 30;
        QTest::newRow("balloons") << "balloons" << 22 << 22;
        // Six groups of one rocket and 54 sparks: 6 * 55 = 330.
        QTest::newRow("fireworks") << "fireworks" << 330 << 0;
        QTest::newRow("money") << "money" << 56 << 30;
        QTest::newRow("lightning") << "lightning" << 3 << 0;
        QTest::newRow("rainbow") << "rainbow" << 40 << 40;
        QTest::newRow("stars") << "stars" << 69 << 0;
        // Every ninth of the 70 petals is a blossom: indexes 0, 9, ... 63, which makes 8.
        QTest::newRow("sakura") << "sakura" << 70 << 8;
        QTest::newRow("unknown") << "boom" << 0 << 0;
    }
    void counts() {
        QFETCH(QString, effect);
        QFETCH(int, total);
        QFETCH(int, withEmoji);
        QRandomGenerator random(11);
        const QList<Particle> list = _make(effect, QSizeF(800, 600), random);
        QCOMPARE(int(list.size()), total);
        QCOMPARE(countWhere(list, [](const Particle& p) { return !p.emoji.isEmpty(); }), withEmoji);
    }

    // Rockets lead their 54 sparks, which start where the rocket flies to, when it gets there.
    void fireworksRocketsLeadTheirSparks() {
        QRandomGenerator random(3);
        const QList<Particle> list = _make("fireworks", QSizeF(1000, 700), random);
        for (int k = 0; k < 6; ++k) {
            // Each group takes 55 places in the list, so for k = 2 the rocket is at 110 and its
            // sparks at 111 to 164.
            const Particle& rocket = list.at(k * 55);
            // A phase of -1 marks a rocket, which is why no spark may carry that value.
            QCOMPARE(rocket.phase, -1.0);
            QCOMPARE(rocket.delay, 0.45 * k);
            QCOMPARE(rocket.y, 710.0);
            QVERIFY(rocket.color != QColor(Qt::white));
            for (int j = 1; j <= 54; ++j) {
                const Particle& spark = list.at(k * 55 + j);
                QVERIFY(spark.phase != -1);
                // A rocket's vx and vy hold the point it flies to, not a speed, so the sparks take
                // them as their start.
                QCOMPARE(spark.x, rocket.vx);
                QCOMPARE(spark.y, rocket.vy);
                // The flight takes 0.55 s: the rocket of k = 2 leaves at 0.9 s and its sparks
                // appear at 1.45 s.
                QCOMPARE(spark.delay, rocket.delay + 0.55);
            }
        }
    }

    void snowFlakesAreEveryThirdAndSakuraBlossomsEveryNinth() {
        QRandomGenerator random(5);
        const QList<Particle> snow = _make("snow", QSizeF(400, 800), random);
        for (int i = 0; i < snow.size(); ++i) {
            const Particle& p = snow.at(i);
            QCOMPARE(!p.emoji.isEmpty(), i % 3 == 0);
            // Size grows with depth: at depth 0.35 an emoji flake measures 10 + 5.6 = 15.6 and a
            // plain one 9.6; at depth 1 they reach 26 and 20.
            QCOMPARE(p.size, (i % 3 == 0 ? 10 : 4) + 16 * p.depth);
            QVERIFY(p.depth >= 0.35 && p.depth <= 1.0);
            // Flakes start above the window, spread over 0.7 of its height: here from -560 to -20.
            QVERIFY(p.y >= -0.7 * 800 && p.y <= -20);
        }
        const QList<Particle> sakura = _make("sakura", QSizeF(400, 800), random);
        for (int i = 0; i < sakura.size(); ++i)
            QCOMPARE(sakura.at(i).emoji == QStringLiteral("🌸"), i % 9 == 0);
    }

    void envelope() {
        // The envelope is zero at both ends of the life and also outside it, so times before the
        // start or past the end need no check by the caller.
        QCOMPARE(_env(0, 3), 0.0);
        QCOMPARE(_env(3, 3), 0.0);
        QCOMPARE(_env(-1, 3), 0.0);
        QCOMPARE(_env(4, 3), 0.0);
        // Early in a long life only the fade-in counts: the ease-out of t / 0.18.
        for (double t : {0.02, 0.06, 0.09, 0.15})
            QVERIFY(qAbs(_env(t, 3) - easeOut(t / 0.18)) < 1e-9);
        // 0.09 s is half of the 0.18 s fade-in, where a linear ramp would give 0.5.
        QVERIFY(_env(0.09, 3) > 0.5 * 1.05); // ease-out runs ahead of linear
        QCOMPARE(_env(1.5, 3), 1.0);
        // Near the end the fade-out rules.
        QVERIFY(qAbs(_env(2.9, 3) - easeOut(0.1 / 0.45)) < 1e-9);
    }

    void easingCurvesHitTheirEnds() {
        for (auto curve : {easeOut, easeIn, easeOutBack, easeOutCubic}) {
            // The comparison of doubles is relative, so against 0.0 only an exact zero passes; a
            // curve that leaves a rounding residue at its start fails.
            QCOMPARE(curve(0), 0.0);
            QCOMPARE(curve(1), 1.0);
        }
        QVERIFY(easeIn(0.3) < 0.3);
        QVERIFY(easeOutCubic(0.3) > 0.3);
        double peak = 0;
        // A hundred steps are fine enough to catch the peak, which lies between the ends, where
        // the curve is 0 and 1.
        for (int i = 0; i <= 100; ++i)
            peak = std::max(peak, easeOutBack(i / 100.0));
        QVERIFY(peak > 1.05); // the overshoot
    }

    void drag() {
        Particle p;
        p.x = 100;
        p.y = 50;
        p.vx = 300;
        p.vy = -200;
        QCOMPARE(_drag(p, 0, 1.9, 520), QPointF(100, 50));
        // The arguments after the particle are time, drag k and gravity. Without gravity the path
        // ends at start + speed / k; after 60 s with k = 2 that is (250, -50), the remaining
        // e^-120 being far below the tolerance.
        const QPointF far = _drag(p, 60, 2.0, 0);
        QVERIFY(qAbs(far.x() - (100 + 300 / 2.0)) < 1e-6);
        QVERIFY(qAbs(far.y() - (50 - 200 / 2.0)) < 1e-6);
        // With gravity the fall settles at g / k per second.
        const QPointF a = _drag(p, 30, 1.0, 100);
        // One second apart and long after the start, the two points differ only by the settled
        // fall: 100 / 1 = 100.
        const QPointF b = _drag(p, 31, 1.0, 100);
        QVERIFY(qAbs((b.y() - a.y()) - 100) < 1e-6);
    }

    void emojiRasterSizes_data() {
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QString>("key");
        // The pixel size is size times ratio, held between 8 and 256: 2 * 1 rises to 8, 110 * 3 =
        // 330 drops to 256, and 30 * 2 gives 60.
        QTest::newRow("floor") << 2.0 << 1.0 << "8";
        QTest::newRow("ceiling") << 110.0 << 3.0 << "256";
        QTest::newRow("plain") << 30.0 << 2.0 << "60";
    }
    void emojiRasterSizes() {
        QFETCH(double, size);
        QFETCH(double, ratio);
        QFETCH(QString, key);
        const QImage image = _emojiImage(QStringLiteral("🎉"), size, ratio);
        QVERIFY(!image.isNull());
        QVERIFY(image.width() <= 400 && image.height() <= 400);
        // The image is as tall as a line of that pixel size, whatever the ratio asked for.
        QFont font;
        // The expected height is measured with the same font on the running machine, so it doesn't
        // depend on one font release.
        font.setFamilies({QStringLiteral("Noto Color Emoji")});
        font.setPixelSize(key.toInt());
        QCOMPARE(image.height(), std::clamp(int(std::ceil(QFontMetricsF(font).height())), 1, 400));
        QCOMPARE(emojiCacheSize(), 1);
        // The same pixel size is served from the cache.
        _emojiImage(QStringLiteral("🎉"), key.toInt() / ratio, ratio);
        // In the floor row the second request is for 8 instead of 2, yet both come to pixel size 8
        // and share one entry.
        QCOMPARE(emojiCacheSize(), 1);
    }

    void emojiIsDrawnInColour() {
        const QImage image = _emojiImage(QStringLiteral("🔥"), 40, 1).convertToFormat(QImage::Format_ARGB32);
        bool coloured = false;
        for (int y = 0; y < image.height() && !coloured; ++y)
            for (int x = 0; x < image.width() && !coloured; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Red well above blue in a nearly opaque pixel can't come from a black, white or
                // grey glyph.
                coloured = c.alpha() > 200 && c.red() > 180 && c.blue() < 120;
            }
        QVERIFY(coloured);
    }

    void cacheEmptiesWholesalePast160() {
        // Sizes 8 to 168 at ratio 1 are 161 different keys; starting lower would fold several onto
        // the floor of 8.
        for (int px = 8; px < 8 + 161; ++px)
            _emojiImage(QStringLiteral("❄️"), px, 1);
        QCOMPARE(emojiCacheSize(), 161);
        _emojiImage(QStringLiteral("❄️"), 10, 1); // cached: nothing changes
        QCOMPARE(emojiCacheSize(), 161);
        // The limit is tested when a new image comes in: with 161 held, everything goes and only
        // the newcomer stays.
        _emojiImage(QStringLiteral("🌸"), 20, 1);
        QCOMPARE(emojiCacheSize(), 1);
    }
};
QUORVANE_TEST(FxParticlesTest)

#include "particles_test.moc"
