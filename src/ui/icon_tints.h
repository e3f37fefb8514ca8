// Fixed colours of icons by meaning (delete is red, calls are green, ...), for the colourful icon plates.
#pragma once

#include "ui/glyph.h"

#include <QColor>
#include <optional>

// The tint of an icon's code point (both weights share an entry), or nothing when it has none.
std::optional<QRgb> iconTint(char32_t codePoint);
inline std::optional<QRgb> iconTint(Glyph glyph) {
    return iconTint(glyph.code);
}

// How many code points carry a tint.
int iconTintCount();
