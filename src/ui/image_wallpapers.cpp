/*
 * Joins the shared picture choices with their titles into one list at start-up, and finds an entry
 * by its wallpaper number.
 */
#include "ui/image_wallpapers.h"

namespace {

struct Title {
    const char* id;
    const char* title;
};

const Title kTitles[] = {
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

QList<ImageWallpaper> offered() {
    QList<ImageWallpaper> out;
    for (const LookChoice& choice : pictureWallpaperChoices) {
        // The id stands in as the title, so a choice without an entry in kTitles still has one.
        ImageWallpaper w{QString::fromLatin1(choice.id), QString::fromLatin1(choice.id), choice.premium};
        for (const Title& t : kTitles) {
            if (qstrcmp(t.id, choice.id) == 0) w.title = QString::fromUtf8(t.title);
        }
        out.append(w);
    }
    return out;
}

} // namespace

const QList<ImageWallpaper> imageWallpapers = offered();

const ImageWallpaper* imageWallpaperFor(int number) {
    const int index = number - kFirstImageWallpaper;
    // List order is number order: kFirstImageWallpaper + 2 is the third entry. The pointer leads
    // into the constant list, so callers do not own it.
    if (index < 0 || index >= imageWallpapers.size()) return nullptr;
    return &imageWallpapers[index];
}
