// The window-wide scrolling feel: lists follow a mouse drag as well as the wheel, and every list can be
// pulled past its ends with a bounce, even when its content fits.
#pragma once

class QAbstractScrollArea;
class QScrollArea;
class QWidget;

// Call once for every scrolling view a screen builds.
void applyAppScrollBehavior(QAbstractScrollArea* area);

// The vertical scroll area of a page: no frame, no sideways scrolling, the app's bar and feel.
QScrollArea* makePageScrollArea(QWidget* parent);
