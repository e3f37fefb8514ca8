// An icon of the icon font in a fixed colour, with no action: marks and headings of sheets.
#pragma once

#include "ui/fonts.h"
#include "ui/glyph.h"

#include <QColor>
#include <QPainter>
#include <QWidget>

class GlyphBox : public QWidget {
public:
    GlyphBox(Glyph glyph, const QColor& color, double size, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_glyph(glyph)
        , m_color(color)
        , m_size(size) {
        setFixedSize(int(size) + 2, int(size) + 2);
    }
    void setColor(const QColor& color) {
        m_color = color;
        update();
    }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintGlyph(p, QRectF(rect()), m_glyph, m_color, m_size);
    }

private:
    Glyph m_glyph;
    QColor m_color;
    double m_size;
};
