// The first page of the window. For now the product's name on the page colour.
#pragma once

#include "app/placeholder_page.h"

class SplashScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget* parent = nullptr);
};
