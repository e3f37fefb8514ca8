// The own-profile editor. For now a themed page with its title.
#pragma once

#include "ui/placeholder_page.h"

class EditProfileScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit EditProfileScreen(QWidget* parent = nullptr);
};
