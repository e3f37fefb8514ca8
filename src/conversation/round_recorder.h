// The round recorder over the message list while a round note records: the live camera picture in a
// circle with its progress ring, the light, flip and zoom controls, a pause mark, a hint, and a shade
// that blurs and darkens the chat behind it, or turns it white while the light is on.
#pragma once

#include "ui/icons.h"

#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QWidget>

class CircleCuts;
class QGraphicsOpacityEffect;
class QTimer;
class QVariantAnimation;
class RecordingController;

// The recorded share of a minute as a ring: a faint track and the arc from the top, clockwise.
struct RoundRing {
    double progress = 0;
    QColor color;
    double stroke = 5;
    void paint(QPainter& p, const QRectF& square) const;
};

// A picture of what lies behind, blurred once (sigma 22) and darkened, or plain white with the light.
class RoundShade : public QWidget {
    Q_OBJECT
public:
    static constexpr double kSigma = 22;
    static constexpr int kFadeMs = 220;

    explicit RoundShade(QWidget* parent = nullptr);
    void setLight(bool on);
    bool light() const { return m_light; }
    // The grab of the area it covers, in its own size; blurred once, aside, with the plain dark shade
    // standing in meanwhile.
    void setBackdrop(const QImage& grab);
    const QImage& blurred() const { return m_blurred; }

    // The blur of a grab under black at 50 %, at the grab's size.
    static QImage shadeOf(const QImage& grab, double sigma = kSigma);
    // Paints the shade; the recorder draws it under its circle this way.
    void paintShade(QPainter& p, const QRect& area) const;

Q_SIGNALS:
    void looksChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> blurAside();

    QImage m_grab;
    QImage m_blurred;
    quint64 m_backdrops = 0;
    bool m_light = false;
    double m_whiteness = 0;
    QVariantAnimation* m_fade = nullptr;
};

// Turns its picture about the vertical axis when the flip count changes (560 ms).
class FlipCam : public QObject {
    Q_OBJECT
public:
    static constexpr int kMs = 560;
    static constexpr double kPerspective = 0.0014;

    explicit FlipCam(QObject* parent = nullptr);
    void setTurns(int turns);
    double value() const { return m_value; }
    bool running() const;
    // The turn at a point of the animation for a rectangle turned about its centre.
    static QTransform transformAt(double t, const QRectF& rect);
    QTransform transform(const QRectF& rect) const { return transformAt(m_value, rect); }

Q_SIGNALS:
    void changed();

private:
    QVariantAnimation* m_animation;
    int m_turns = -1;
    double m_value = 0;
};

// The composer area in a white theme while the light is on: white background and surfaces, text black
// at 87 % and 54 %. Its widgets paint through the white theme; the rest of the window is untouched.
void setWhitePaint(QWidget* root, bool on);
bool whitePaint(const QWidget* root);

class RoundControl;

class RoundRecorderView : public QWidget {
    Q_OBJECT
public:
    static constexpr uint kLightIcon = icons::lightning;
    static constexpr uint kFlipIcon = icons::cameraRotate;
    static constexpr uint kPauseIcon = icons::pause;
    static constexpr int kScaleInMs = 320;

    RoundRecorderView(RecordingController* recording, QWidget* parent = nullptr);

    // d: the smaller of 0.8 × the window width and 320.
    static int diameterFor(int windowWidth);
    int diameter() const;
    // The camera circle in this view's coordinates.
    QRectF circleRect() const;
    RoundShade* shade() const { return m_shade; }
    QWidget* lightButton() const;
    QWidget* flipButton() const;
    QWidget* zoomChip() const;
    QWidget* controls() const { return m_controls; }
    double controlsOpacity() const { return m_controlsOpacity; }
    QString hint() const;
    static QString zoomText(double zoom);
    // The camera picture cut to the circle: each new picture is cut aside, the latest cut is returned.
    QImage previewCircle();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();
    void layoutControls();
    double columnTop() const;

    QPointer<RecordingController> m_recording;
    RoundShade* m_shade;
    QWidget* m_controls;
    RoundControl* m_light;
    RoundControl* m_flip;
    RoundControl* m_zoom;
    FlipCam* m_flipCam;
    QVariantAnimation* m_scaleIn;
    QVariantAnimation* m_dim;
    QGraphicsOpacityEffect* m_opacity;
    QTimer* m_spin;
    CircleCuts* m_previewCuts;
    qint64 m_previewKey = -1;
    int m_previewDiameter = 0;
    double m_scale = 1;
    double m_controlsOpacity = 0.4;
    bool m_started = false;
};
