// Frame cost of the message effects at 1920 × 1080: every effect over its whole run in 60 steps, emoji from
// the warmed raster cache, and one frame of the time-capsule card. Prints the median and the worst frame.
#include "conversation/capsule_card.h"
#include "media/effect_painter.h"
#include "media/message_media.h"
#include "ui/fonts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>

namespace {

struct Figures {
    double median = 0;
    double worst = 0;
};

Figures figuresOf(QList<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms.at(ms.size() / 2), ms.last()};
}

Figures effectFrames(const QString& effect, QImage& canvas, bool warm) {
    QRandomGenerator random(1);
    const QList<media::Particle> particles = media::_make(effect, QSizeF(canvas.size()), random);
    const double duration = media::_fxDuration(effect);
    const media::FxPainter fx(effect, particles, duration, 1.0);
    QList<double> times;
    for (int pass = warm ? 0 : 1; pass < 2; ++pass) {
        times.clear();
        for (int step = 0; step < 60; ++step) {
            canvas.fill(Qt::transparent);
            QElapsedTimer timer;
            timer.start();
            QPainter painter(&canvas);
            fx.paint(painter, QSizeF(canvas.size()), duration * step / 59.0);
            painter.end();
            times << timer.nsecsElapsed() / 1e6;
        }
    }
    return figuresOf(times);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    loadAppFonts();
    QImage canvas(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    std::printf("effect       median ms   worst ms   (1920x1080, 60 steps, emoji from the cache)\n");
    double worstOfAll = 0;
    for (const media::Fx& fx : media::effects()) {
        const Figures f = effectFrames(fx.id, canvas, true);
        worstOfAll = std::max(worstOfAll, f.worst);
        std::printf("%-12s %9.3f %10.3f\n", qPrintable(fx.id), f.median, f.worst);
    }
    std::printf("worst effect frame: %.3f ms (limit 8 ms)\n", worstOfAll);
    std::printf("emoji cache: %d images; glow sprites: %d\n", media::emojiCacheSize(),
                media::glowSpriteCount());

    const QDateTime now = QDateTime::currentDateTime();
    CapsuleSealed card(now.addSecs(3 * 3600), now.addSecs(-3600), {});
    card.resize(card.sizeHint());
    QImage cardImage(card.size(), QImage::Format_ARGB32_Premultiplied);
    QList<double> cardTimes;
    for (int pass = 0; pass < 2; ++pass) {
        cardTimes.clear();
        for (int step = 0; step < 120; ++step) {
            card.setFrameForTests(step / 120.0, step >= 60 ? (step - 60) / 59.0 : 0);
            cardImage.fill(Qt::transparent);
            QElapsedTimer timer;
            timer.start();
            card.render(&cardImage);
            cardTimes << timer.nsecsElapsed() / 1e6;
        }
    }
    const Figures c = figuresOf(cardTimes);
    std::printf("capsule card frame: median %.3f ms, worst %.3f ms (limit 1 ms)\n", c.median, c.worst);
    return 0;
}
