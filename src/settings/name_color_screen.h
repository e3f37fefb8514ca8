// The colour of the own name: a preview and a palette of nine colours or none, kept on this device.
#pragma once

#include "ui/motion.h"
#include "ui/section_page.h"

#include <QColor>
#include <QList>
#include <QRgb>
#include <optional>

class AnimatedValue;

// One choice circle: a palette colour, or the on-surface colour for "none"; the selected one carries an
// accent ring and a check.
class NameColorDot : public Pressable {
    Q_OBJECT
public:
    explicit NameColorDot(std::optional<QRgb> colour, QWidget* parent = nullptr);

    const std::optional<QRgb>& colour() const { return m_colour; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QRgb> m_colour;
    AnimatedValue* m_selection;
    bool m_selected = false;
};

class NameColorScreen : public SectionPage {
    Q_OBJECT
public:
    explicit NameColorScreen(QWidget* parent = nullptr);

    // What the preview shows: the name and the colour it moves to.
    QString previewName() const;
    QColor previewColour() const;

private:
    class Preview;

    NameColorDot* dot(std::optional<QRgb> colour);
    void refresh();

    Preview* m_preview;
    QList<NameColorDot*> m_dots;
};
