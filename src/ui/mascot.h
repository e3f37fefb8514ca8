// The mascot picture that bobs gently over its shadow, and the product's logo.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <optional>

class LoopGate;
class QVariantAnimation;
class Halo;

class MascotArt : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 3200;
    static constexpr int kShadowBand = 10;

    MascotArt(const QString& name, double size, QWidget* parent = nullptr);
    ~MascotArt() override;

    QString name() const { return m_name; }
    double artSize() const { return m_size; }
    bool hasPicture() const { return !m_pixmap.isNull(); }
    // The width in device pixels the picture was decoded at.
    int decodedWidth() const { return m_decodedWidth; }
    bool animating() const;
    double value() const { return m_value; }
    // The bobbing at a value t of the cycle: the picture's shift and scale, the shadow's width.
    static double shiftAt(double t);
    static double scaleAt(double t);
    static double shadowWidthAt(double size, double t);

    // The packaged picture of a mascot name.
    static QString assetPath(const QString& name);
    // size × pixel ratio, rounded, clamped to 64 … 560.
    static int decodeWidth(double size, qreal devicePixelRatio);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void load();
    void setValue(double value);
    const QPixmap& shadowPicture();

    QString m_name;
    double m_size;
    QPixmap m_pixmap;
    QPixmap m_shadow;
    int m_decodedWidth = 0;
    int m_paintedStep = 0;
    double m_value = 0;
    bool m_shownOnce = false;
    QVariantAnimation* m_animation = nullptr;
    LoopGate* m_gate = nullptr;
};

// The product mark: an open white ring on a rounded square of the accent gradient.
class AppLogo : public QWidget {
    Q_OBJECT
public:
    AppLogo(double size, std::optional<QColor> tint = std::nullopt, bool shadow = false,
            QWidget* parent = nullptr);

    QColor color() const;
    bool hasShadow() const { return m_shadow; }

    // The white ring alone, drawn in a square.
    static void paintMark(QPainter& painter, const QRectF& square);
    // The whole logo without its shadow.
    static void paintLogo(QPainter& painter, const QRectF& square, const QColor& color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_size;
    std::optional<QColor> m_color;
    bool m_shadow;
    Halo* m_halo = nullptr;
};
