// Frame cost of the message effects at 1920 × 1080: every effect over its whole run in 60 steps, twice, from
// the pictures the effect layer makes aside before its first frame (that making is timed on its own), and
// frames of the time-capsule card. Reports the median, p99 and worst frame.
#include "bench_report.h"
#include "conversation/capsule_card.h"
#include "media/effect_painter.h"
#include "media/message_media.h"
#include "ui/fonts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <vector>

namespace {

struct Passes {
    double prepareMs = 0;      // the pictures made before the start (aside in the app)
    std::vector<double> first; // the effect's first run
    std::vector<double> again; // a later run
};

Passes effectFrames(const QString& effect, QImage& canvas) {
    QRandomGenerator random(1);
    const QList<media::Particle> particles = media::_make(effect, QSizeF(canvas.size()), random);
    const double duration = media::_fxDuration(effect);
    Passes passes;
    QElapsedTimer making;
    making.start();
    const media::FxPictures pictures = media::FxPictures::make(effect, particles, QSizeF(canvas.size()), 1.0);
    passes.prepareMs = making.nsecsElapsed() / 1e6;
    const media::FxPainter fx(effect, particles, duration, 1.0, &pictures);
    for (std::vector<double>* times : {&passes.first, &passes.again}) {
        for (int step = 0; step < 60; ++step) {
            canvas.fill(Qt::transparent);
            QElapsedTimer timer;
            timer.start();
            QPainter painter(&canvas);
            fx.paint(painter, QSizeF(canvas.size()), duration * step / 59.0);
            painter.end();
            times->push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    return passes;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    loadAppFonts();
    bench::Report report("effects_bench");
    QImage canvas(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    std::printf("effects at 1920x1080, 60 steps each, from pictures made before the start\n");
    std::vector<double> firstRuns;
    std::vector<double> preparing;
    for (const media::Fx& fx : media::effects()) {
        const Passes passes = effectFrames(fx.id, canvas);
        firstRuns.insert(firstRuns.end(), passes.first.begin(), passes.first.end());
        preparing.push_back(passes.prepareMs);
        std::printf("%s: pictures made in %.1f ms\n", qPrintable(fx.id), passes.prepareMs);
        report.samples("effect frame: " + fx.id.toStdString(), passes.again, bench::Goal::frames(8, 4));
    }
    report.samples("effect frame, first run of each", firstRuns, bench::Goal::frames(8, 4));
    report.samples("pictures made before an effect, aside", preparing);
    report.value("pictures a frame had to make", media::picturesMadeInFrames(), 0, "pictures");

    const QDateTime now = QDateTime::currentDateTime();
    CapsuleSealed card(now.addSecs(3 * 3600), now.addSecs(-3600), {});
    card.resize(card.sizeHint());
    QImage cardImage(card.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> cardTimes;
    for (int pass = 0; pass < 2; ++pass) {
        cardTimes.clear();
        for (int step = 0; step < 120; ++step) {
            card.setFrameForTests(step / 120.0, step >= 60 ? (step - 60) / 59.0 : 0);
            cardImage.fill(Qt::transparent);
            QElapsedTimer timer;
            timer.start();
            card.render(&cardImage);
            cardTimes.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    report.samples("capsule card frame", cardTimes, bench::Goal::frames(8, 4));
    return report.exitCode();
}
