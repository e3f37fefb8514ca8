// The one colour picker: a bottom sheet mixing a colour from hue, saturation and lightness.
#pragma once

#include "ui/theme.h"

#include <QCoroTask>
#include <QRgb>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AnimatedColor;
class GradientSlider;

// Opens the sheet over `context` and completes with the chosen colour, or nothing when it was closed
// any other way than by "Готово".
QCoro::Task<std::optional<QRgb>> pickColour(QWidget* context, QRgb initial, QString title);

// The sheet's content: the title, a preview bar, the three sliders and "Готово", which hands the
// working colour to `onDone`. The alpha of the initial colour is carried through untouched.
class ColorPickerSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHueEnd = 359.9;
    static constexpr double kLightMin = 0.2;
    static constexpr double kLightMax = 0.75;

    ColorPickerSheet(QRgb initial, const QString& title, std::function<void(QRgb)> onDone,
                     QWidget* parent = nullptr);

    const Hsl& working() const { return m_working; }
    QRgb colour() const;

private:
    class Preview;

    GradientSlider* addSlider(const QString& caption, const QString& name, double maximum);
    void setHue(double hue);
    void setSaturation(double saturation);
    void setLightness(double lightness);
    void refresh();

    Hsl m_working;
    int m_alpha;
    Preview* m_preview;
    GradientSlider* m_hue;
    GradientSlider* m_saturation;
    GradientSlider* m_lightness;
};
