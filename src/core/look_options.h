// The stored vocabulary of the appearance settings: which option ids exist and which need premium, the
// accent and name colours, custom frames and the picture wallpaper numbers. Titles, glyphs and painting
// belong to the UI kit (ui/customization.h, ui/image_wallpapers.h).
#pragma once

#include <QJsonObject>
#include <QList>
#include <QRgb>
#include <QString>
#include <optional>
#include <span>

// One stored choice of an appearance option list. The first choice of every list is its fall-back.
// Constant tables, so that the UI kit's own lists can be built from them at any point of start-up.
struct LookChoice {
    const char* id; // ASCII
    bool premium = false;
};

using LookChoices = std::span<const LookChoice>;

inline constexpr LookChoice themeStyleChoices[] = {
    {"default"},      {"amoled"},       {"soft"},         {"midnight", true}, {"ocean", true},
    {"forest", true}, {"sunset", true}, {"sakura", true}, {"cyber", true},    {"mocha", true},
};
inline constexpr LookChoice bubbleStyleChoices[] = {
    {"classic"}, {"flat"}, {"round"}, {"glass", true}, {"neon", true}, {"aurora", true},
};
inline constexpr LookChoice fontChoices[] = {
    {"Manrope"},     {"Nunito"},          {"Montserrat", true},     {"Comfortaa", true},
    {"Rubik", true}, {"Unbounded", true}, {"JetBrains Mono", true}, {"Caveat", true},
};
inline constexpr LookChoice chatFrameChoices[] = {
    {"none"},       {"card"},         {"outline"},     {"pill"},       {"gradient", true},
    {"neon", true}, {"aurora", true}, {"glass", true}, {"gold", true}, {"custom", true},
};
inline constexpr LookChoice bubbleFrameChoices[] = {
    {"none"},       {"thin"},         {"accent"},     {"gradient", true},
    {"neon", true}, {"aurora", true}, {"gold", true}, {"custom", true},
};
inline constexpr LookChoice avatarRingChoices[] = {
    {"none"}, {"accent"}, {"rainbow", true}, {"gold", true}, {"aurora", true},
};
inline constexpr LookChoice iconStyleChoices[] = {
    {"color"}, {"pastel"}, {"soft"}, {"mono"}, {"glow", true}, {"aurora", true},
};
inline constexpr LookChoice navStyleChoices[] = {
    {"glass"},
    {"solid"},
    {"floating", true},
    {"neon", true},
};
inline constexpr LookChoice transitionChoices[] = {
    {"slide"}, {"fade"}, {"zoom", true}, {"depth", true}, {"rise", true},
};

// The id in effect: an unknown id, or a premium one without premium, gives the list's first id.
QString effectiveChoice(LookChoices choices, const QString& id, bool premium);

// The packaged picture wallpapers (id = the asset's base name), addressed by the wallpaper numbers from
// kFirstImageWallpaper on.
constexpr int kFirstImageWallpaper = 100;
inline constexpr LookChoice pictureWallpaperChoices[] = {
    {"wp_doodle_light"},      {"wp_doodle_dark"},    {"wp_soft_gradient"},     {"wp_mountains"},
    {"wp_night_sky"},         {"wp_waves"},          {"wp_p_neon_city", true}, {"wp_p_nebula", true},
    {"wp_p_aurora", true},    {"wp_p_sakura", true}, {"wp_p_gold", true},      {"wp_p_ocean", true},
    {"wp_p_cozy_room", true}, {"wp_p_lava", true},
};

// Whether a chat wallpaper number needs premium: the premium gradients and the premium pictures.
bool wallpaperNeedsPremium(int number);

extern const QList<QRgb> accentColors;        // free; the first is the default
extern const QList<QRgb> premiumAccentColors; // offered after the free ones
extern const QList<QRgb> nameColors;
constexpr QRgb kDefaultAccent = 0xFF7C6CFF;

// A user-defined frame for chat-list tiles or message bubbles.
struct FrameCustom {
    QRgb c1 = 0xFF7C6CFF;
    QRgb c2 = 0xFF22D3EE;
    bool twoColors = true;
    double width = 2;
    double radius = 20;
    double glow = 0.35;
    double fill = 1;
    bool animated = true;

    struct Changes {
        std::optional<QRgb> c1, c2;
        std::optional<bool> twoColors;
        std::optional<double> width, radius, glow, fill;
        std::optional<bool> animated;
    };

    static FrameCustom chatDefault() { return {}; }
    static FrameCustom bubbleDefault() {
        FrameCustom f;
        f.width = 1.6;
        f.glow = 0.3;
        return f;
    }

    QJsonObject toJson() const;
    // Raises FormatError only for a colour of the wrong type; other values fall back and are clamped.
    static FrameCustom fromJson(const QJsonObject& map);
    FrameCustom copyWith(const Changes& changes) const;

    bool operator==(const FrameCustom&) const = default;
};
