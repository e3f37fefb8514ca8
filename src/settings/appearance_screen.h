// The appearance settings page (stand-in until the settings screens arrive).
#pragma once

#include "ui/placeholder_page.h"

class AppearanceScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit AppearanceScreen(QWidget* parent = nullptr);
};
