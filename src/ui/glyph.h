// An icon of the Phosphor font: its weight and code point.
#pragma once

#include <QtGlobal>

enum class GlyphWeight { Bold, Fill };

struct Glyph {
    GlyphWeight weight = GlyphWeight::Bold;
    char32_t code = 0;

    constexpr bool operator==(const Glyph&) const = default;
};

constexpr Glyph bold(char32_t code) { return {GlyphWeight::Bold, code}; }
constexpr Glyph fill(char32_t code) { return {GlyphWeight::Fill, code}; }
