#pragma once

#include <QColor>

#include <cmath>

// Colours every call surface shares: the glass whites over the dark backdrop and the answer and end buttons.
namespace callpalette {

constexpr QRgb kRed = 0xFFF43F5E;
constexpr QRgb kGreen = 0xFF22C55E;

inline QColor white(double alpha) {
    return QColor(255, 255, 255, int(std::lround(alpha * 255)));
}

inline QColor black(double alpha) {
    return QColor(0, 0, 0, int(std::lround(alpha * 255)));
}

}  // namespace callpalette
