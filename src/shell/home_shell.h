// The signed-in home of the window: the tabs, the side rail and the detail pane.
#pragma once

#include "app/placeholder_page.h"

class HomeShell : public PlaceholderPage {
    Q_OBJECT
public:
    explicit HomeShell(QWidget* parent = nullptr);
};

// Replaces the whole root stack with a fresh home shell (after a sign-in, a switch or the splash).
void enterHomeShell();
