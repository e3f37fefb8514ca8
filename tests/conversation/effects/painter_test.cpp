#include "media/effect_painter.h"
#include "media/message_media.h"
#include "test_registry.h"

#include <QPainter>
#include <QTest>

using namespace media;

namespace {

constexpr QSize kWindow(800, 600);

// One frame on a transparent canvas; the canvas may reach past the window to show what is left undrawn.
QImage frame(const QString& effect, const QList<Particle>& particles, double t, QSize canvas = kWindow,
             const FxPictures* pictures = nullptr) {
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    FxPainter(effect, particles, _fxDuration(effect), 1.0, pictures).paint(painter, QSizeF(kWindow), t);
    painter.end();
    return image;
}

int maxAlphaIn(const QImage& image, const QRect& area) {
    int best = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            best = std::max(best, qAlpha(image.pixel(x, y)));
    return best;
}

bool fullyTransparent(const QImage& image) {
    return maxAlphaIn(image, image.rect()) == 0;
}

QList<Particle> made(const QString& effect, quint32 seed = 9) {
    QRandomGenerator random(seed);
    return _make(effect, QSizeF(kWindow), random);
}

// Pixels standing out of the uniform wash by more than 60 % of the frame's brightest.
QSet<int> boltMask(const QImage& image) {
    const int wash = qAlpha(image.pixel(2, image.height() - 2));
    int top = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            top = std::max(top, qAlpha(image.pixel(x, y)));
    QSet<int> mask;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) - wash > 0.8 * (top - wash)) mask.insert(y * image.width() + x);
    return mask;
}

double overlap(const QSet<int>& a, const QSet<int>& b) {
    const qsizetype both = QSet<int>(a).intersect(b).size();
    const qsizetype either = QSet<int>(a).unite(b).size();
    return either ? double(both) / double(either) : 1.0;
}

} // namespace

class FxPainterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void delayedParticlesShowNothingAtTheStart_data() {
        QTest::addColumn<QString>("effect");
        for (const Fx& fx : effects())
            QTest::newRow(qPrintable(fx.id)) << fx.id;
    }
    void delayedParticlesShowNothingAtTheStart() {
        QFETCH(QString, effect);
        QList<Particle> particles = made(effect);
        for (Particle& p : particles)
            p.delay = std::max(p.delay, 0.2);
        // Whatever a frame draws at T = 0 besides its particles (the big heart) is the same without them.
        QCOMPARE(frame(effect, particles, 0), frame(effect, {}, 0));
        QVERIFY(frame(effect, particles, 0.9) != frame(effect, {}, 0.9));
    }

    // Every frame of a run draws from the pictures made before it, and draws what it would have drawn
    // making its own.
    void preparedPicturesCoverTheRun_data() {
        QTest::addColumn<QString>("effect");
        for (const Fx& fx : effects())
            QTest::newRow(qPrintable(fx.id)) << fx.id;
    }
    void preparedPicturesCoverTheRun() {
        QFETCH(QString, effect);
        const QList<Particle> particles = made(effect);
        const FxPictures pictures = FxPictures::make(effect, particles, QSizeF(kWindow), 1.0);
        const double d = _fxDuration(effect);
        const int before = picturesMadeInFrames();
        for (int step = 0; step <= 97; ++step)
            frame(effect, particles, d * step / 97.0, kWindow, &pictures);
        QCOMPARE(picturesMadeInFrames(), before);
        for (double share : {0.2, 0.45, 0.8}) {
            const QImage prepared = frame(effect, particles, d * share, kWindow, &pictures);
            QVERIFY(!fullyTransparent(prepared));
            QCOMPARE(prepared, frame(effect, particles, d * share));
        }
    }

    // Pictures made for another window (a wash, a bow the window's size) are not drawn.
    void picturesOfAnotherWindowAreNotUsed_data() {
        QTest::addColumn<QString>("effect");
        QTest::newRow("snow") << "snow";
        QTest::newRow("rainbow") << "rainbow";
        QTest::newRow("sakura") << "sakura";
    }
    void picturesOfAnotherWindowAreNotUsed() {
        QFETCH(QString, effect);
        const FxPictures smaller = FxPictures::make(effect, {}, QSizeF(640, 480), 1.0);
        const double t = 0.5 * _fxDuration(effect);
        QCOMPARE(frame(effect, {}, t, kWindow, &smaller), frame(effect, {}, t));
        const FxPictures sharper = FxPictures::make(effect, {}, QSizeF(kWindow), 2.0);
        QCOMPARE(frame(effect, {}, t, kWindow, &sharper), frame(effect, {}, t));
    }

    void confettiHasFadedAtTheEnd() {
        QList<Particle> particles = made("confetti");
        for (Particle& p : particles) {
            p.delay = 0;
            p.life = 10; // alive past the end: only the closing fade hides it
        }
        const double d = _fxDuration("confetti");
        QVERIFY(!fullyTransparent(frame("confetti", particles, d - 0.6)));
        QVERIFY(!fullyTransparent(frame("confetti", particles, d - 0.2)));
        QVERIFY(fullyTransparent(frame("confetti", particles, d)));
    }

    void fireworksFlashLastsEighteenHundredths() {
        Particle rocket;
        rocket.x = 400;
        rocket.y = 610;
        rocket.vx = 400;
        rocket.vy = 200;
        rocket.size = 2.5;
        rocket.phase = -1;
        rocket.life = 0.55;
        rocket.color = QColor(0xFFFF3B6B);
        const QRect beside(435, 195, 10, 10); // 40 px right of the burst point, off the rocket's line
        QCOMPARE(maxAlphaIn(frame("fireworks", {rocket}, 0.54), beside), 0);
        QVERIFY(maxAlphaIn(frame("fireworks", {rocket}, 0.56), beside) > 0);
        QVERIFY(maxAlphaIn(frame("fireworks", {rocket}, 0.72), beside) > 0);
        QVERIFY(fullyTransparent(frame("fireworks", {rocket}, 0.55 + 0.18 + 0.005)));
        QVERIFY(fullyTransparent(frame("fireworks", {rocket}, 1.5)));
    }

    void lightningBoltKeepsItsShape() {
        Particle bolt;
        bolt.x = 400;
        bolt.life = 0.5;
        bolt.phase = 4242.7;
        const QSet<int> early = boltMask(frame("lightning", {bolt}, 0.15));
        const QSet<int> late = boltMask(frame("lightning", {bolt}, 0.3));
        QVERIFY(early.size() > 100);
        QVERIFY2(overlap(early, late) > 0.8, qPrintable(QString::number(overlap(early, late))));
        Particle other = bolt;
        other.phase = 777.2;
        const QSet<int> another = boltMask(frame("lightning", {other}, 0.15));
        QVERIFY2(overlap(early, another) < 0.3, qPrintable(QString::number(overlap(early, another))));
        // Only the integer part of the phase seeds the shape.
        Particle same = bolt;
        same.phase = 4242.1;
        QCOMPARE(boltMask(frame("lightning", {same}, 0.15)), early);
    }

    void rainbowSecondCloudAndGlint() {
        const double w = kWindow.width();
        const double h = kWindow.height();
        const double band = std::min(0.04 * w, 18.0);
        const double R = 0.64 * w;
        // Below the bow's baseline only the clouds draw.
        const QRect rightCloud(int(w / 2 + R - 3 * band) - 15, int(0.8 * h + band / 2 + 2), 30, 8);
        double lo = 0, hi = 1.2; // the time the bow is 98 % drawn
        for (int i = 0; i < 60; ++i)
            (easeOutCubic((lo + hi) / 2 / 1.2) < 0.98 ? lo : hi) = (lo + hi) / 2;
        // The clouds stand at the bow's feet, half past the window's edges: look on a wider canvas.
        const QSize wide(kWindow.width() + 150, kWindow.height());
        QCOMPARE(maxAlphaIn(frame("rainbow", {}, lo - 0.005, wide), rightCloud), 0);
        QVERIFY(maxAlphaIn(frame("rainbow", {}, hi + 0.005, wide), rightCloud) > 0);
        // Inside the innermost arc, under the top of the bow: only the glint reaches there.
        const QPoint inside(int(w / 2), int(0.8 * h - (R - 8.5 * band)));
        const QRect glint(inside - QPoint(2, 2), QSize(5, 5));
        QCOMPARE(maxAlphaIn(frame("rainbow", {}, 1.19), glint), 0);
        QVERIFY(maxAlphaIn(frame("rainbow", {}, 1.9), glint) > 0);
    }

    void fallenSnowIsNotDrawn_data() {
        QTest::addColumn<QString>("effect");
        QTest::addColumn<double>("limit");
        QTest::newRow("snow") << "snow" << 40.0;
        QTest::newRow("sakura") << "sakura" << 40.0;
        QTest::newRow("money") << "money" << 60.0;
    }
    void fallenSnowIsNotDrawn() {
        QFETCH(QString, effect);
        QFETCH(double, limit);
        const double h = kWindow.height();
        const QSize tall(kWindow.width(), kWindow.height() + 200);
        Particle p;
        p.x = 400;
        p.vy = 100;
        p.size = 20;
        p.color = QColor(0xFFFFC928);
        const double t = 1.0;
        const auto at = [&](double y) {
            Particle q = p;
            q.y = y - q.vy * t - (effect == "money" ? 40 * t * t : 0);
            return frame(effect, {q}, t, tall);
        };
        const QRect below(370, int(h) + 1, 60, 199);
        QVERIFY(maxAlphaIn(at(h + limit - 1), below) > 0);
        QCOMPARE(maxAlphaIn(at(h + limit + 1), below), 0);
    }
};
QUORVANE_TEST(FxPainterTest)

#include "painter_test.moc"
