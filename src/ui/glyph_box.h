// An icon of the icon font in a fixed colour, with no action: marks and headings of sheets; and the
// fade of a text that changed.
#pragma once

#include "ui/fonts.h"
#include "ui/glyph.h"

#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QColor>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>
#include <functional>

// A changed text comes in with a short fade (nothing moves while motion is off).
inline void fadeInChanged(QWidget* widget, int durationMs) {
    if (!motionEnabled() || !widget->isVisible()) return;
    auto* effect = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", widget);
    fade->setDuration(durationMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    QPointer<QWidget> faded(widget);
    QObject::connect(fade, &QPropertyAnimation::finished, widget, [faded] {
        if (faded) faded->setGraphicsEffect(nullptr);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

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

// An icon whose colour is asked again at every paint, so it follows the theme in force.
class ThemedGlyph : public QWidget {
public:
    ThemedGlyph(Glyph glyph, double size, std::function<QColor()> color, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_glyph(glyph)
        , m_size(size)
        , m_color(std::move(color)) {
        setFixedSize(int(size) + 4, int(size) + 4);
        followLook(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintGlyph(p, QRectF(rect()), m_glyph, m_color(), m_size);
    }

private:
    Glyph m_glyph;
    double m_size;
    std::function<QColor()> m_color;
};
