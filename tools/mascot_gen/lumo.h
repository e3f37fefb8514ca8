// Lumo, the mascot: a soft violet drop with big eyes and a little light on its antenna, drawn with
// QPainter in a 560 × 560 frame. Scenes pose it and add props.
#pragma once

#include <QColor>
#include <QPainter>
#include <QPointF>

namespace lumo {

constexpr double kFrame = 560;

struct Palette {
    QColor light{0xA7, 0x9B, 0xFF};
    QColor base{0x7C, 0x6C, 0xFF};
    QColor deep{0x55, 0x42, 0xE0};
    QColor belly{0xD9, 0xD3, 0xFF};
    QColor limb{0x6A, 0x58, 0xF2};
    QColor foot{0x4E, 0x3C, 0xCF};
};

enum class Mouth { Smile, Open, Small, Worried, O };
enum class Brows { None, Worried, Puzzled, Happy };

struct Pose {
    QPointF centre{280, 315}; // middle of the body
    double width = 250;
    double height = 270;
    Palette colours;
    QPointF look{0, 0.1}; // pupils, -1..1 each way
    Mouth mouth = Mouth::Smile;
    Brows brows = Brows::None;
    bool blinkLeft = false; // a wink
    double leftArm = 200;   // degrees: 90 down, 0 to the right, 180 to the left, 270 up
    double rightArm = -20;
    double armLength = 62;
    bool armsInFront = true;
    bool antennaLit = true;
    double antennaLean = 0.25; // sideways bend of the antenna
    double tilt = 0;           // whole body, degrees
    bool withArms = true;      // false: the scene draws them later with drawArms (over a held prop)
};

// Draws the whole character; arms in the pose's directions.
void draw(QPainter& p, const Pose& pose);
void drawArms(QPainter& p, const Pose& pose);
// The tip of an arm (for props held in the hand).
QPointF hand(const Pose& pose, bool left);

// Helpers shared by the scenes.
void softGlow(QPainter& p, const QPointF& centre, double radius, const QColor& colour);
inline QColor withAlphaF(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
}

} // namespace lumo
