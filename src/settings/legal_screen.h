// A legal document of the service as a page: its title in the app bar, the whole text below.
#pragma once

#include "ui/section_page.h"

class TextLabel;

class LegalScreen : public SectionPage {
    Q_OBJECT
public:
    LegalScreen(const QString& title, const QString& text, QWidget* parent = nullptr);

    QString text() const;

private:
    TextLabel* m_text;
};

// The terms of use, as the about screen and the registration show them.
QString termsOfUseTitle();
QString termsOfUseText();

// The privacy policy, as the about screen shows it.
QString privacyPolicyTitle();
QString privacyPolicyText();
