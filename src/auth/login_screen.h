// The sign-in page. For now a themed page with its title.
#pragma once

#include "app/placeholder_page.h"

class LoginScreen : public PlaceholderPage {
    Q_OBJECT
public:
    // In add mode the page signs in one more account beside the current one.
    explicit LoginScreen(bool addMode = false, QWidget* parent = nullptr);
    bool addMode() const { return m_addMode; }

private:
    bool m_addMode;
};
