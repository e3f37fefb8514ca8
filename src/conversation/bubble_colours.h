#pragma once

#include "ui/theme.h"

#include <QColor>

// Colours of what sits on a message bubble: mine are drawn on the accent, theirs on the surface.
namespace bubblecolours {

constexpr QRgb kFailedRed = 0xFFF43F5E;

inline QColor onBubble(bool mine) {
    return mine ? QColor(Qt::white) : Theme::current().onSurface;
}

inline QColor metaColour(bool mine) {
    return mine ? withAlpha(Qt::white, 0.8) : subtleText();
}

}  // namespace bubblecolours
