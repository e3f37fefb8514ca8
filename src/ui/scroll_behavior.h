// The window-wide scrolling feel: lists follow a mouse drag as well as the wheel, and every list can be
// pulled past its ends with a bounce, even when its content fits.
#pragma once

class QAbstractScrollArea;

// Call once for every scrolling view a screen builds.
void applyAppScrollBehavior(QAbstractScrollArea* area);
