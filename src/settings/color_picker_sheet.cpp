#include "settings/color_picker_sheet.h"

QCoro::Task<std::optional<QRgb>> pickColour(QWidget*, QRgb, QString) {
    co_return std::nullopt;
}
