// The premium page. For now a stand-in page with its title.
#pragma once

#include "ui/placeholder_page.h"

class PremiumScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit PremiumScreen(QWidget* parent = nullptr);
};
