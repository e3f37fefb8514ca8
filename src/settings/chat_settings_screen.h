// How conversations look on this device.
#pragma once

#include "ui/section_page.h"

class ChatSettingsScreen : public SectionPage {
    Q_OBJECT
public:
    explicit ChatSettingsScreen(QWidget* parent = nullptr);
};
