// Desktop window hooks: the main window, whether it is in front, bringing it forward, diagnostics switches.
#pragma once

#include <QString>

class QWidget;

// The main window the hooks act on; set once at start.
void setAppWindow(QWidget* window);
QWidget* appWindow();

// True when QUORVANE_<name> is present, non-empty and not "0".
bool diagFlag(const QString& name);

// True when the main window has the keyboard focus and is not minimised, and whenever that cannot be told.
bool appWindowFocused();

// Restores a minimised main window, shows it and gives it the focus.
void bringAppToFront();

// The wall clock in microseconds since the epoch (device ids, temporary file names).
qint64 microsSinceEpoch();

// Title and minimum size of the main window.
void initDesktopWindow(QWidget* window);

constexpr int kMinWindowWidth = 400;
constexpr int kMinWindowHeight = 600;
