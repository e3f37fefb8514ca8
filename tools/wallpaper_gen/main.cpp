// Draws the packaged picture wallpapers and their thumbnails as WebP files.
//
//   wallpaper-gen <output-dir> [--only <id>] [--preview <png-dir>]
//
// Every picture comes from fixed seeds, so running it again gives the same files.
#include "../common/picture.h"
#include "art.h"
#include "scenes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTextStream>

#include <cstdio>

namespace {

// Each selected scene is painted once, then stored as a full picture that aims for this many bytes
// (150 * 1024 = 153600) and as a thumbnail at a fixed quality. The limit steers the quality search
// for the full picture; the thumbnail isn't measured against it.
constexpr qint64 kSizeBudget = 150 * 1024;
constexpr QSize kThumbSize(216, 384);

struct Scene {
    const char* id;
    QImage (*paint)();
};

// The id is both the value matched by --only and the stem of the file names, so wp_waves gives
// wp_waves.webp and wp_waves_thumb.webp.
const Scene kScenes[] = {
    {"wp_doodle_light", scenes::doodleLight},
    {"wp_doodle_dark", scenes::doodleDark},
    {"wp_soft_gradient", scenes::pastel},
    {"wp_mountains", scenes::mountains},
    {"wp_night_sky", scenes::nightSky},
    {"wp_waves", scenes::waves},
    {"wp_p_neon_city", scenes::neonCity},
    {"wp_p_nebula", scenes::nebula},
    {"wp_p_aurora", scenes::aurora},
    {"wp_p_sakura", scenes::sakura},
    {"wp_p_gold", scenes::gold},
    {"wp_p_ocean", scenes::ocean},
    {"wp_p_cozy_room", scenes::cozyRoom},
    {"wp_p_lava", scenes::lava},
};

// The best quality that still fits the budget; busy pictures step down until they fit.
QByteArray encodeWithinBudget(const QImage& image, qint64 budget, int* chosenQuality) {
    QByteArray bytes;
    // Tries 96, 92, 88 and so on down. If even quality 40 is too large, the loop runs out and
    // those last bytes are returned over budget.
    for (int quality = 96; quality >= 40; quality -= 4) {
        bytes = picture::encodeWebp(image, quality);
        *chosenQuality = quality;
        // No bytes means the encoder failed, so lower qualities aren't tried; writeFile then turns
        // the empty array into a failure.
        if (bytes.isEmpty() || bytes.size() <= budget) break;
    }
    return bytes;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // Testing for empty bytes before opening keeps a failed encode from truncating a file that
    // already exists.
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString only, previewDir;
    for (int i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--only") || args[i] == QLatin1String("--preview")) {
            (args[i] == QLatin1String("--only") ? only : previewDir) = args[i + 1];
            args.remove(i, 2);
            // Removal moves the next argument into slot i, so the index steps back to look at it.
            --i;
        }
    }
    QTextStream err(stderr), out(stdout);
    if (args.size() != 1) {
        err << "usage: wallpaper-gen <output-dir> [--only <id>] [--preview <png-dir>]\n";
        return 2;
    }
    if (!QImageWriter::supportedImageFormats().contains("webp")) {
        err << "wallpaper-gen: no WebP writer (install the Qt image formats plugins)\n";
        return 1;
    }
    const QDir outDir(args.first());
    if (!QDir().mkpath(outDir.path()) || (!previewDir.isEmpty() && !QDir().mkpath(previewDir))) {
        err << "wallpaper-gen: cannot create the output folder\n";
        return 1;
    }

    int failures = 0;
    for (const Scene& scene : kScenes) {
        const QString id = QString::fromLatin1(scene.id);
        if (!only.isEmpty() && only != id) continue;
        const QImage picture = scene.paint().convertToFormat(QImage::Format_RGB32);
        const QImage thumb = picture.scaled(kThumbSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        int quality = 0;
        const QByteArray full = encodeWithinBudget(picture, kSizeBudget, &quality);
        const QByteArray small = picture::encodeWebp(thumb, 85);
        // A failed write is counted and the remaining scenes still run; the exit code reports it
        // at the end.
        if (!writeFile(outDir.filePath(id + QLatin1String(".webp")), full) ||
            !writeFile(outDir.filePath(id + QLatin1String("_thumb.webp")), small)) {
            err << "wallpaper-gen: cannot write " << id << "\n";
            ++failures;
            continue;
        }
        // The preview is scaled from the painted picture, not from the encoded bytes, so it shows
        // no WebP losses.
        if (!previewDir.isEmpty())
            picture.scaled(540, 960, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .save(QDir(previewDir).filePath(id + QLatin1String(".png")));
        out << id << ": " << full.size() / 1024 << " KB (quality " << quality << "), thumb "
            << small.size() / 1024 << " KB\n";
        out.flush();
    }
    return failures ? 1 : 0;
}
