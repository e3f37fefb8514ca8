// The currency as people see it: crystals (the server says coins). Every amount, price and balance is
// written by amountText and drawn with the same crystal; colour texts from the server go through hexColor.
#pragma once

#include "ui/ui_text.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

class QPainter;

// "#RRGGBB" or "AARRGGBB" (with or without "#"); anything unreadable gives the indigo 0xFF6366F1.
QColor hexColor(const QString& text);

// The painted crystal in a square of edge `size`: glow from 24 px, sparkle from 14 px.
void paintCrystal(QPainter& painter, const QRectF& square);

// A square of edge `size` showing the crystal.
class CrystalIcon : public QWidget {
    Q_OBJECT
public:
    explicit CrystalIcon(qreal size, QWidget* parent = nullptr);
    qreal edge() const { return m_size; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_size;
};

// The one control every place that shows the currency names.
class CoinIcon : public CrystalIcon {
    Q_OBJECT
public:
    using CrystalIcon::CrystalIcon;
};

// The crystal (1.15 × size), a gap of 0.3 × size, then amountText(amount) at `size`, weight 800, in
// `color` (none: the surrounding text colour). Takes only the width it needs.
class CoinAmount : public QWidget {
    Q_OBJECT
public:
    CoinAmount(qint64 amount, qreal size, std::optional<QColor> color = std::nullopt,
               QWidget* parent = nullptr);

    qint64 amount() const { return m_amount; }
    void setAmount(qint64 amount);
    QString text() const { return amountText(m_amount); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    qint64 m_amount;
    qreal m_size;
    std::optional<QColor> m_color;
};
