// Desktop hooks the services use: whether the main window is in front, bringing it forward, diagnostics
// switches and the wall clock. The window itself is the UI kit's (ui/app_window.h), which installs the
// window hooks.
#pragma once

#include <QString>

#include <functional>

// True when QUORVANE_<name> is present, non-empty and not "0".
bool diagFlag(const QString& name);

struct AppWindowHooks {
    std::function<bool()> focused;
    std::function<void()> bringToFront;
};

// Replaces the window hooks (empty hooks: no window).
void setAppWindowHooks(AppWindowHooks hooks);

// True when the main window has the keyboard focus and is not minimised, and whenever that cannot be told.
bool appWindowFocused();

// Restores a minimised main window, shows it and gives it the focus.
void bringAppToFront();

// The wall clock in microseconds since the epoch (device ids, temporary file names).
qint64 microsSinceEpoch();
