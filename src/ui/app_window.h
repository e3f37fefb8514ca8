// The main window: set once at start, its title and minimum size. Setting it gives the services their
// window hooks (core/platform.h).
#pragma once

#include "core/platform.h"

class QWidget;

void setAppWindow(QWidget* window);
QWidget* appWindow();

// Title and minimum size of the main window.
void initDesktopWindow(QWidget* window);

constexpr int kMinWindowWidth = 400;
constexpr int kMinWindowHeight = 600;
