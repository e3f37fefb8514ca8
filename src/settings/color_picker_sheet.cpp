/*
 * Lets the user mix a colour with hue, saturation and lightness sliders and hands it back as a
 * QRgb. The working colour is kept as HSL, so the hue survives while the saturation is 0, where
 * RGB would lose it. Each setter clamps one component and calls refresh(), which updates the
 * thumbs, tracks and preview together. The button passes colour() to the callback, and
 * pickColour() wraps the whole in a sheet that closes with that value.
 */
#include "settings/color_picker_sheet.h"

#include "ui/animated_color.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/gradient_slider.h"
#include "ui/text_label.h"
#include "ui/ui_common.h"

#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QColor hslColour(double h, double s, double l) {
    return fromHsl(Hsl{h, s, l, 1});
}

} // namespace

// The accent gradient of the working colour with the sample sentence on it.
class ColorPickerSheet::Preview : public QWidget {
public:
    explicit Preview(const QColor& colour, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_colour(new AnimatedColor(this, colour, 150)) {
        setObjectName(QStringLiteral("colorPreview"));
        setFixedHeight(56);
    }
    void setColour(const QColor& colour) { m_colour->setTarget(colour); }
    // Returns the colour being moved to, not the one on screen, so it is right even during the 150
    // ms transition.
    QColor colour() const { return m_colour->target(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        p.setPen(Qt::NoPen);
        // Uses the animated value, so the gradient is built again on each paint.
        p.setBrush(accentGradient(m_colour->value(), box));
        p.drawRoundedRect(box, 18, 18);
        p.setFont(uiFont(14.5, 700));
        p.setPen(Qt::white);
        p.drawText(box.adjusted(12, 0, -12, 0), Qt::AlignCenter | Qt::TextWordWrap,
                   QStringLiteral("Так будут выглядеть кнопки и пузыри"));
    }

private:
    AnimatedColor* m_colour;
};

ColorPickerSheet::ColorPickerSheet(QRgb initial, const QString& title, std::function<void(QRgb)> onDone,
                                   QWidget* parent)
    : QWidget(parent)
    , m_working(toHsl(QColor::fromRgba(initial)))
    , m_alpha(qAlpha(initial)) {
    setObjectName(QStringLiteral("colorPicker"));
    // A grey has no hue of its own: it starts from red with no saturation.
    if (!(m_working.h >= 0)) m_working.h = 0;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 6, 22, 16);
    column->setSpacing(0);
    auto* heading = new TextLabel(title, TextLook{.size = 22, .weight = 800});
    heading->setObjectName(QStringLiteral("colorPickerTitle"));
    column->addWidget(heading);
    column->addSpacing(14);
    m_preview = new Preview(fromHsl(m_working));
    column->addWidget(m_preview);
    // Must follow the layout set above, because addSlider() appends to it; the order of calls is
    // the order on the sheet.
    m_hue = addSlider(QStringLiteral("Оттенок"), QStringLiteral("hueSlider"), kHueEnd);
    m_saturation = addSlider(QStringLiteral("Насыщенность"), QStringLiteral("saturationSlider"), 1);
    m_lightness = addSlider(QStringLiteral("Яркость"), QStringLiteral("lightnessSlider"), kLightMax);
    connect(m_hue, &GradientSlider::moved, this, &ColorPickerSheet::setHue);
    connect(m_saturation, &GradientSlider::moved, this, &ColorPickerSheet::setSaturation);
    connect(m_lightness, &GradientSlider::moved, this, &ColorPickerSheet::setLightness);

    column->addSpacing(24);
    // colour() is read when the button is pressed, so the callback gets the final state of the
    // sliders. An empty callback is skipped.
    auto* done = new PrimaryButton(QStringLiteral("Готово"), [this, onDone = std::move(onDone)] {
        if (onDone) onDone(colour());
    });
    done->setObjectName(QStringLiteral("colorPickerDone"));
    column->addWidget(done);

    // Comes last because it writes to the preview and all three sliders, which must exist by then.
    refresh();
    followLook(this);
}

GradientSlider* ColorPickerSheet::addSlider(const QString& caption, const QString& name, double maximum) {
    // The cast holds only once the constructor has installed its QVBoxLayout on this widget.
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->addSpacing(14);
    auto* label = new TextLabel(caption, TextLook{.size = 13.5, .weight = 600, .role = TextRole::Subtle});
    column->addWidget(label);
    column->addSpacing(8);
    auto* slider = new GradientSlider(0, maximum);
    slider->setObjectName(name);
    slider->setAccessibleName(caption);
    column->addWidget(slider);
    return slider;
}

// The sliders do not touch the alpha, so the one from the initial colour is put back: an initial
// alpha of 128 comes out as 128.
QRgb ColorPickerSheet::colour() const {
    const QColor c = fromHsl(m_working);
    return qRgba(c.red(), c.green(), c.blue(), m_alpha);
}

// Clamps before storing, so a call from outside the slider cannot leave the range either.
void ColorPickerSheet::setHue(double hue) {
    m_working.h = std::clamp(hue, 0.0, kHueEnd);
    refresh();
}

void ColorPickerSheet::setSaturation(double saturation) {
    m_working.s = std::clamp(saturation, 0.0, 1.0);
    refresh();
}

void ColorPickerSheet::setLightness(double lightness) {
    // The left part of the slider is darker than any usable accent: it holds at the floor.
    m_working.l = std::clamp(lightness, kLightMin, kLightMax);
    refresh();
}

void ColorPickerSheet::refresh() {
    const Hsl& w = m_working;
    m_hue->setValue(w.h);
    m_saturation->setValue(w.s);
    // The thumb stays inside the usable band while the colour keeps its own lightness until moved.
    m_lightness->setValue(std::clamp(w.l, kLightMin, kLightMax));

    QList<QColor> hues;
    for (int h = 0; h <= 360; h += 60)
        hues << hslColour(h % 360, 0.8, 0.55);
    m_hue->setStops(hues);
    // Runs from grey to full colour at the current hue and lightness, so it has to be rebuilt
    // whenever either of them changes.
    m_saturation->setStops({hslColour(w.h, 0, w.l), hslColour(w.h, 1, w.l)});
    // The ends are the lowest and highest lightness that setLightness() can store.
    m_lightness->setStops({hslColour(w.h, w.s, kLightMin), hslColour(w.h, w.s, kLightMax)});
    // The alpha is set to 1, so the preview is opaque even when the returned colour is not.
    m_preview->setColour(fromHsl(Hsl{w.h, w.s, w.l, 1}));
}

QCoro::Task<std::optional<QRgb>> pickColour(QWidget* context, QRgb initial, QString title) {
    // Captures the colour and title by value, so the builder does not depend on this function's
    // parameters.
    const SheetBuilder build = [initial, title](AppSheet* sheet) -> QWidget* {
        // The button callback may run after the sheet is gone; the guard is then null and the
        // press does nothing.
        QPointer<AppSheet> guard(sheet);
        return new ColorPickerSheet(initial, title, [guard](QRgb chosen) {
            // The variant holds a QRgb, the same type that showAppSheet is asked for below; the
            // two must be changed together.
            if (guard) guard->closeWith(QVariant::fromValue(chosen));
        });
    };
    // Allowed the window's whole height: squeezed into the usual share, the sliders would overlap.
    co_return co_await showAppSheet<QRgb>(context, build, true);
}
