// The colour of the own name.
#pragma once

#include "ui/section_page.h"

class NameColorScreen : public SectionPage {
    Q_OBJECT
public:
    explicit NameColorScreen(QWidget* parent = nullptr);
};
