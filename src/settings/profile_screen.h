// The profile tab. For now a stand-in page with its title.
#pragma once

#include "ui/placeholder_page.h"

class ProfileScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit ProfileScreen(QWidget* parent = nullptr);
};
