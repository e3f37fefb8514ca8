// The shop tab. For now a stand-in page with its title.
#pragma once

#include "ui/placeholder_page.h"

class StoreScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit StoreScreen(QWidget* parent = nullptr);
};
