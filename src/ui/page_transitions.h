// How a page moves while it enters or leaves, and while another page covers it, per transition style.
#pragma once

#include <QString>

// Where and how a page is drawn at one moment of a transition. Offsets are fractions of the page's
// width (dx) and height (dy); the scale is about the page's centre.
struct PageLook {
    double dx = 0;
    double dy = 0;
    double scale = 1;
    double opacity = 1;
};

constexpr int kPageRouteDurationMs = 300;

// `animation` runs 0 → 1 while the page enters (forward) and 1 → 0 while it is popped; `secondary` runs
// 0 → 1 while another page is pushed over it and back while that page is popped. Unknown ids move like
// "slide"; "none" does not move.
PageLook pageLook(const QString& transitionId, double animation, bool forward, double secondary);
