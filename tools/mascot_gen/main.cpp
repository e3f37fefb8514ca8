// Draws the mascot pictures as WebP files.
//
//   mascot-gen <output-dir> [--preview <png-dir>]
//
// The drawings are plain vector shapes, so running it again gives the same pictures.
#include "../common/picture.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <iterator>

namespace scenes {
QImage hello();
QImage style();
QImage gifts();
QImage friends();
QImage emptyChat();
QImage notFound();
QImage noInternet();
} // namespace scenes

namespace {

struct Scene {
    const char* name;
    QImage (*paint)();
};

const Scene kScenes[] = {
    {"onboarding_1_hello", scenes::hello},     {"onboarding_2_style", scenes::style},
    {"onboarding_3_gifts", scenes::gifts},     {"onboarding_4_friends", scenes::friends},
    {"empty_chat", scenes::emptyChat},         {"empty_not_found", scenes::notFound},
    {"empty_no_internet", scenes::noInternet},
};

// The scenes are drawn with room below; lowering them lets Lumo stand close to the shadow band that
// the picture's view draws under it.
QImage grounded(const QImage& scene) {
    constexpr int kLift = 36;
    QImage image(scene.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.drawImage(0, kLift, scene);
    return image;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString previewDir;
    const qsizetype at = args.indexOf(QStringLiteral("--preview"));
    if (at >= 0 && at + 1 < args.size()) {
        previewDir = args[at + 1];
        args.remove(at, 2);
    }
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: mascot-gen <output-dir> [--preview <png-dir>]\n");
        return 2;
    }
    QDir().mkpath(args[0]);
    if (!previewDir.isEmpty()) QDir().mkpath(previewDir);
    for (const Scene& scene : kScenes) {
        const QImage image = grounded(scene.paint());
        const QByteArray bytes = picture::encodeWebp(image, 90);
        QFile file(args[0] + QLatin1Char('/') + QLatin1String(scene.name) + QStringLiteral(".webp"));
        if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "could not write %s\n", scene.name);
            return 1;
        }
        if (!previewDir.isEmpty())
            image.save(previewDir + QLatin1Char('/') + QLatin1String(scene.name) + QStringLiteral(".png"));
        std::printf("%-22s %6lld bytes\n", scene.name, static_cast<long long>(bytes.size()));
    }
    if (!previewDir.isEmpty()) {
        // One sheet on a light and a dark page, for review at a glance.
        const int cell = 280, count = int(std::size(kScenes));
        QImage sheet(cell * count, cell * 2, QImage::Format_ARGB32);
        sheet.fill(QColor(0xF5, 0xF6, 0xF9));
        QPainter p(&sheet);
        p.fillRect(QRect(0, cell, sheet.width(), cell), QColor(0x0A, 0x0B, 0x0F));
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int i = 0; i < count; ++i) {
            const QImage image = grounded(kScenes[i].paint());
            p.drawImage(QRect(i * cell, 0, cell, cell), image);
            p.drawImage(QRect(i * cell, cell, cell, cell), image);
        }
        p.end();
        sheet.save(previewDir + QStringLiteral("/sheet.png"));
    }
    return 0;
}
