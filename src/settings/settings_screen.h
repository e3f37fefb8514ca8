// The settings tab. For now a stand-in page with its title.
#pragma once

#include "ui/placeholder_page.h"

class SettingsScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit SettingsScreen(QWidget* parent = nullptr);
};
