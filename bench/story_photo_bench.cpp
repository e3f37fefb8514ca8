// A story photo from a modern camera: a 6000 × 4000 JPEG scaled to 1440 px wide and saved as a JPEG of
// quality 90, the way the composer's picker does it; prints the median and the worst of 15 runs.
#include "stories/compose/media_picker.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kRuns = 15;

// A busy picture, so the encoder has detail to keep (a flat one would flatter the figures).
bool writeCameraPicture(const QString& path) {
    QImage image(6000, 4000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 6000, 4000);
    sky.setColorAt(0, QColor(0x1E, 0x3A, 0x8A));
    sky.setColorAt(1, QColor(0xF5, 0x9E, 0x0B));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 600; ++i) {
        painter.setBrush(QColor::fromHsv((i * 47) % 360, 180, 230, 160));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF((i * 7919) % 6000, (i * 104729) % 4000), 40 + i % 160, 30 + i % 120);
    }
    painter.end();
    QImageWriter writer(path, "jpeg");
    writer.setQuality(92);
    return writer.write(image);
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString source = dir.filePath("camera.jpg");
    if (!dir.isValid() || !writeCameraPicture(source)) {
        std::fprintf(stderr, "cannot write the source picture\n");
        return 1;
    }
    QList<double> times;
    QSize made;
    for (int run = 0; run < kRuns; ++run) {
        const QString target = dir.filePath(QStringLiteral("story_%1.jpg").arg(run));
        QElapsedTimer clock;
        clock.start();
        const ScaledPicture result = scalePictureToJpeg(source, target, 90, 1440);
        times.append(clock.nsecsElapsed() / 1e6);
        if (result.path.isEmpty()) {
            std::fprintf(stderr, "failed: %s\n", qPrintable(result.error));
            return 1;
        }
        made = QImageReader(target).size();
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "story photo 6000x4000 -> %dx%d JPEG q90, %d runs: median %.1f ms, worst %.1f ms (limit 400 ms)\n",
        made.width(), made.height(), kRuns, times.at(times.size() / 2), times.last());
    return times.last() < 400 ? 0 : 2;
}
