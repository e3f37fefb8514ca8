// Small controls of the profile pages: the accent text button and the compact filled button of the empty
// views.
#pragma once

#include "ui/glyph.h"
#include "ui/motion.h"

#include <QString>
#include <functional>

// An icon and a label in the accent colour, without a box; tinted while hovered.
class AccentTextButton : public Pressable {
    Q_OBJECT
public:
    AccentTextButton(Glyph icon, double iconSize, const QString& label, std::function<void()> onTap,
                     QWidget* parent = nullptr);

    QString label() const { return m_label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    Glyph m_icon;
    double m_iconSize;
    QString m_label;
};

// A pill on the accent gradient with a white icon and label, as wide as its content.
class FilledPillButton : public Pressable {
    Q_OBJECT
public:
    FilledPillButton(Glyph icon, const QString& label, std::function<void()> onTap,
                     QWidget* parent = nullptr);

    QString label() const { return m_label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    Glyph m_icon;
    QString m_label;
};
