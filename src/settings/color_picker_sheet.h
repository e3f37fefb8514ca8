// The one colour picker: a bottom sheet mixing a colour from hue, saturation and lightness.
#pragma once

#include <QCoroTask>
#include <QRgb>
#include <QString>

#include <optional>

class QWidget;

// Opens the sheet over `context` and completes with the chosen colour, or nothing when it was closed
// any other way than by "Готово".
QCoro::Task<std::optional<QRgb>> pickColour(QWidget* context, QRgb initial, QString title);
