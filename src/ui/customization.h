// The vocabulary of the appearance settings: option lists, accent and name colours, custom frames.
#pragma once

#include "ui/glyph.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// One choice of an appearance option list. The first entry of every list is its fall-back.
struct Opt {
    QString id;
    QString title;
    QString subtitle;
    Glyph icon;
    bool premium = false;
};

using OptList = QList<Opt>;

extern const OptList themeStyleOptions;
extern const OptList bubbleStyleOptions;
extern const OptList fontOptions;
extern const OptList chatFrameOptions;
extern const OptList bubbleFrameOptions;
extern const OptList avatarRingOptions;
extern const OptList iconStyleOptions;
extern const OptList navStyleOptions;
extern const OptList transitionOptions;

// The first option whose id matches exactly, else the list's first option.
const Opt& optOf(const OptList& options, const QString& id);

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
