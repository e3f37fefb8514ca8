#include "ui/image_wallpapers.h"

namespace {
ImageWallpaper picture(const char* id, const char* title, bool premium) {
    return {QString::fromUtf8(id), QString::fromUtf8(title), premium};
}
} // namespace

const QList<ImageWallpaper> imageWallpapers = {
    picture("wp_doodle_light", "Каракули", false),
    picture("wp_doodle_dark", "Ночные каракули", false),
    picture("wp_soft_gradient", "Пастель", false),
    picture("wp_mountains", "Рассвет", false),
    picture("wp_night_sky", "Ночное небо", false),
    picture("wp_waves", "Волны", false),
    picture("wp_p_neon_city", "Неоновый город", true),
    picture("wp_p_nebula", "Туманность", true),
    picture("wp_p_aurora", "Северное сияние", true),
    picture("wp_p_sakura", "Сакура", true),
    picture("wp_p_gold", "Золото", true),
    picture("wp_p_ocean", "Океан", true),
    picture("wp_p_cozy_room", "Уютная комната", true),
    picture("wp_p_lava", "Лава", true),
};

const ImageWallpaper* imageWallpaperFor(int number) {
    const int index = number - kFirstImageWallpaper;
    if (index < 0 || index >= imageWallpapers.size())
        return nullptr;
    return &imageWallpapers[index];
}
