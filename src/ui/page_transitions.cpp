/*
 * Computes a page's offset, scale and opacity from the transition id and two progress values
 * alone, with no state kept between calls. pageLook clamps both values, then one branch per style
 * combines the page's own movement with the effect of being covered.
 */
#include "ui/page_transitions.h"

#include <QEasingCurve>
#include <algorithm>

namespace {

double curve(QEasingCurve::Type type, double t) {
    return QEasingCurve(type).valueForProgress(t);
}

double cubic(double x1, double y1, double x2, double y2, double t) {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return c.valueForProgress(t);
}

double easeIn(double t) {
    return cubic(0.42, 0, 1, 1, t);
}
double easeOut(double t) {
    return cubic(0, 0, 0.58, 1, t);
}
double outCubic(double t) {
    return curve(QEasingCurve::OutCubic, t);
}
double inCubic(double t) {
    return curve(QEasingCurve::InCubic, t);
}

// The uncurved value mapped onto [0, end] of the animation, then clamped.
double interval(double t, double end) {
    return std::clamp(t / end, 0.0, 1.0);
}

} // namespace

PageLook pageLook(const QString& id, double a, bool forward, double s) {
    a = std::clamp(a, 0.0, 1.0);
    s = std::clamp(s, 0.0, 1.0);
    PageLook look;
    if (id == QLatin1String("none")) return look;
    if (id == QLatin1String("fade")) {
        look.opacity = easeOut(a) * (1 - easeIn(s));
    } else if (id == QLatin1String("zoom")) {
        // Leaving, a falls from 1, where InCubic is steepest, so the page goes fast at first;
        // halfway, c is 0.875 entering but 0.125 leaving.
        const double c = forward ? outCubic(a) : inCubic(a);
        look.opacity = c;
        look.scale = (0.86 + 0.14 * c) * (1 + 0.06 * easeOut(s));
    } else if (id == QLatin1String("depth")) {
        const double c = forward ? outCubic(a) : inCubic(a);
        const double cs = outCubic(s);
        look.dx = 1 - c;
        look.scale = 1 - 0.08 * cs;
        look.opacity = 1 - 0.4 * cs;
    } else if (id == QLatin1String("rise")) {
        // OutBack passes 1 before it settles, so dy turns briefly negative and the page overshoots
        // upwards.
        const double c = forward ? curve(QEasingCurve::OutBack, a) : inCubic(a);
        look.dy = 0.18 * (1 - c);
        look.opacity = interval(a, 0.6);
    } else {
        const double c = forward ? curve(QEasingCurve::OutQuart, a) : inCubic(a);
        // A page enters from 0.1 of its width to the right and, fully covered, rests at -0.06.
        look.dx = 0.1 * (1 - c) - 0.06 * outCubic(s);
        look.opacity = interval(a, 0.55);
    }
    return look;
}
