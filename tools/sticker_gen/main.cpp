// Draws the six packaged story stickers as 340 px WebP pictures (shown at 170 logical pixels).
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>
#include <functional>

namespace {

// The drawing functions use fixed coordinates made for this side, with 170 as the middle line. A
// different value would crop or pad the stickers, not scale them.
constexpr int kSide = 340;
const QColor kInk(0x2B, 0x1D, 0x2E);

// The pen straddles the path, so a width of 10 puts 5 px outside the shape. Pen and brush stay set
// afterwards, so callers must choose their own before they draw on.
void outlined(QPainter& p, const QPainterPath& path, const QColor& fill, double width = 10) {
    p.setPen(QPen(kInk, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(path);
}

QPainterPath ellipse(double cx, double cy, double rx, double ry) {
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), rx, ry);
    return path;
}

void shine(QPainter& p, double cx, double cy, double r) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawEllipse(QPointF(cx, cy), r, r * 0.6);
}

void cat(QPainter& p) {
    QPainterPath head = ellipse(170, 190, 120, 105);
    QPainterPath ears;
    ears.moveTo(70, 150);
    ears.lineTo(85, 40);
    ears.lineTo(150, 100);
    ears.closeSubpath();
    ears.moveTo(270, 150);
    ears.lineTo(255, 40);
    ears.lineTo(190, 100);
    ears.closeSubpath();
    // Uniting ears and head gives one outline around the silhouette, with no ink line where the
    // ears meet the head.
    outlined(p, ears.united(head), QColor(0xFF, 0xB3, 0x47));
    p.setBrush(QColor(0xFF, 0x8F, 0xA3));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(100, 220), 20, 12);
    p.drawEllipse(QPointF(240, 220), 20, 12);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(125, 180), 14, 18);
    p.drawEllipse(QPointF(215, 180), 14, 18);
    // Both highlights are shifted the same way from their eyes, so the light seems to come from
    // one side. shine() switches the pen off, so the mouth has to set its own.
    shine(p, 130, 173, 5);
    shine(p, 220, 173, 5);
    QPainterPath mouth;
    mouth.moveTo(150, 225);
    mouth.quadTo(170, 245, 170, 220);
    mouth.quadTo(170, 245, 190, 225);
    p.setPen(QPen(kInk, 7, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(mouth);
    // The sign mirrors the whiskers around x = 170: the upper pair starts at 110 and 230 and ends
    // at 45 and 295. They use the pen that was set for the mouth.
    for (int side : {-1, 1}) {
        p.drawLine(QPointF(170 + side * 60, 215), QPointF(170 + side * 125, 200));
        p.drawLine(QPointF(170 + side * 60, 228), QPointF(170 + side * 125, 235));
    }
}

void heart(QPainter& p) {
    QPainterPath path;
    path.moveTo(170, 300);
    path.cubicTo(20, 200, 30, 60, 110, 60);
    path.cubicTo(145, 60, 165, 85, 170, 105);
    path.cubicTo(175, 85, 195, 60, 230, 60);
    path.cubicTo(310, 60, 320, 200, 170, 300);
    QLinearGradient fill(0, 60, 0, 300);
    fill.setColorAt(0, QColor(0xFF, 0x5C, 0x8A));
    fill.setColorAt(1, QColor(0xE1, 0x1D, 0x48));
    // outlined() takes a flat colour, so the gradient needs passes of its own. The gradient fill
    // covers the inner half of the outline, and the last pass strokes the path again to bring back
    // the full width. gamer() does the same.
    outlined(p, path, QColor());
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(path);
    p.setPen(QPen(kInk, 10));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    shine(p, 105, 115, 22);
}

void fire(QPainter& p) {
    QPainterPath outer;
    // The last curve returns to this starting point, so the outline closes without closeSubpath().
    outer.moveTo(170, 20);
    outer.cubicTo(230, 100, 300, 140, 280, 220);
    outer.cubicTo(265, 290, 215, 320, 170, 320);
    outer.cubicTo(120, 320, 70, 290, 60, 220);
    outer.cubicTo(50, 160, 100, 130, 110, 80);
    outer.cubicTo(140, 110, 150, 130, 150, 150);
    outer.cubicTo(175, 110, 180, 70, 170, 20);
    QLinearGradient hot(0, 20, 0, 320);
    hot.setColorAt(0, QColor(0xFF, 0x4D, 0x4D));
    hot.setColorAt(1, QColor(0xFF, 0x8A, 0x1F));
    outlined(p, outer, QColor(0xFF, 0x6A, 0x2B));
    QPainterPath inner;
    inner.moveTo(170, 150);
    inner.cubicTo(215, 200, 230, 240, 215, 275);
    inner.cubicTo(200, 305, 140, 305, 125, 275);
    inner.cubicTo(112, 245, 140, 215, 170, 150);
    // The inner flame has no outline, so it reads as a glow inside the outer one. outlined() left
    // an ink pen set, which must be switched off first.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xE1, 0x4D));
    p.drawPath(inner);
}

void pizza(QPainter& p) {
    QPainterPath slice;
    slice.moveTo(170, 320);
    slice.lineTo(45, 70);
    slice.quadTo(170, 10, 295, 70);
    slice.closeSubpath();
    outlined(p, slice, QColor(0xFF, 0xD1, 0x66));
    QPainterPath crust;
    // The crust repeats the slice's top curve exactly, so the two edges coincide. It is painted
    // second and hides the top edge of the cheese.
    crust.moveTo(45, 70);
    crust.quadTo(170, 10, 295, 70);
    crust.lineTo(280, 95);
    crust.quadTo(170, 45, 60, 95);
    crust.closeSubpath();
    outlined(p, crust, QColor(0xD9, 0x8C, 0x3F), 8);
    p.setPen(QPen(kInk, 6));
    p.setBrush(QColor(0xE1, 0x3B, 0x3B));
    for (QPointF c : {QPointF(130, 130), QPointF(210, 140), QPointF(170, 210), QPointF(150, 265)})
        p.drawEllipse(c, 24, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3F, 0x9A, 0x4A));
    p.drawEllipse(QPointF(185, 105), 10, 6);
    p.drawEllipse(QPointF(120, 190), 10, 6);
}

void panda(QPainter& p) {
    p.setPen(QPen(kInk, 10));
    p.setBrush(kInk);
    // The ears come before the head, which then covers their lower parts.
    p.drawEllipse(QPointF(80, 80), 45, 45);
    p.drawEllipse(QPointF(260, 80), 45, 45);
    outlined(p, ellipse(170, 185, 135, 120), Qt::white);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.save();
    // The patch is drawn around the origin, so the rotation turns it about its own centre.
    // restore() must come before the second patch, or the two shifts and rotations would add up.
    // The centres lie 55 px either side of 170, with opposite angles.
    p.translate(115, 175);
    p.rotate(-25);
    p.drawEllipse(QPointF(0, 0), 34, 44);
    p.restore();
    p.save();
    p.translate(225, 175);
    p.rotate(25);
    p.drawEllipse(QPointF(0, 0), 34, 44);
    p.restore();
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(120, 170), 11, 11);
    p.drawEllipse(QPointF(220, 170), 11, 11);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(170, 228), 20, 13);
    p.setBrush(QColor(0xFF, 0x8F, 0xA3));
    p.drawEllipse(QPointF(85, 235), 18, 10);
    p.drawEllipse(QPointF(255, 235), 18, 10);
}

void gamer(QPainter& p) {
    QPainterPath pad;
    pad.moveTo(90, 110);
    pad.lineTo(250, 110);
    pad.cubicTo(320, 110, 330, 280, 280, 285);
    pad.cubicTo(245, 290, 235, 230, 200, 230);
    pad.lineTo(140, 230);
    pad.cubicTo(105, 230, 95, 290, 60, 285);
    pad.cubicTo(10, 280, 20, 110, 90, 110);
    QLinearGradient body(0, 110, 0, 290);
    body.setColorAt(0, QColor(0x7B, 0x61, 0xFF));
    body.setColorAt(1, QColor(0x4C, 0x3B, 0xCF));
    outlined(p, pad, QColor());
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawPath(pad);
    p.setPen(QPen(kInk, 10));
    p.setBrush(Qt::NoBrush);
    p.drawPath(pad);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Both bars of the cross are centred on (110, 169), level with the middle of the four buttons.
    p.drawRoundedRect(QRectF(80, 160, 60, 18), 6, 6);
    p.drawRoundedRect(QRectF(101, 139, 18, 60), 6, 6);
    const QColor buttons[] = {QColor(0xFF, 0x4D, 0x6D), QColor(0x2E, 0xE5, 0x9D), QColor(0xFF, 0xE1, 0x4D),
                              QColor(0x3A, 0xBE, 0xFF)};
    // Places and colours are paired by index, and the loop expects four of each. The buttons form
    // a diamond around (225, 169).
    const QPointF at[] = {{250, 169}, {225, 145}, {225, 193}, {200, 169}};
    for (int i = 0; i < 4; ++i) {
        p.setBrush(buttons[i]);
        p.drawEllipse(at[i], 13, 13);
    }
}

// Gives each drawing function a fresh transparent picture with antialiasing on, then writes it as
// <id>.webp. The result is false when the file cannot be written or when Qt has no WebP writer,
// which comes as an image format plugin.
bool save(const QString& folder, const QString& id, const std::function<void(QPainter&)>& draw) {
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is saved, so all drawing is finished
        // by then.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    return image.save(QDir(folder).filePath(id + QStringLiteral(".webp")), "WEBP", 82);
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("assets/stickers");
    // The result is not checked here; if the folder could not be made, the first save fails and
    // reports it.
    QDir().mkpath(folder);
    const QList<QPair<QString, std::function<void(QPainter&)>>> stickers{
        {"st_cat", cat},     {"st_heart", heart}, {"st_fire", fire},
        {"st_pizza", pizza}, {"st_panda", panda}, {"st_gamer", gamer}};
    for (const auto& [id, draw] : stickers) {
        // Stops at the first failure with exit code 1. Stickers saved before it stay in the
        // folder.
        if (!save(folder, id, draw)) {
            std::fprintf(stderr, "sticker-gen: cannot write %s\n", qPrintable(id));
            return 1;
        }
    }
    return 0;
}
