// "Энергосбережение": one switch for the whole client's energy saving, the settings it overrides
// (frozen while it is on) and the way to the sign-in sessions.
#pragma once

#include "ui/section_page.h"

class AnimatedValue;
class EnergyStatusCard;
class SettingsTile;
class SwitchTile;

class DeviceScreen : public SectionPage {
    Q_OBJECT
public:
    explicit DeviceScreen(QWidget* parent = nullptr);

    EnergyStatusCard* statusCard() const { return m_status; }
    QWidget* savingsCard() const { return m_savings; }
    SwitchTile* animationsSwitch() const { return m_animations; }
    SwitchTile* autoplaySwitch() const { return m_autoplay; }
    SwitchTile* autoDownloadSwitch() const { return m_autoDownload; }
    // The opacity the card of the three switches is drawn at (0.5 while energy saving is on).
    double savingsOpacity() const;

private:
    void build();
    void refresh();

    EnergyStatusCard* m_status = nullptr;
    QWidget* m_savings = nullptr;
    SwitchTile* m_animations = nullptr;
    SwitchTile* m_autoplay = nullptr;
    SwitchTile* m_autoDownload = nullptr;
    AnimatedValue* m_dim = nullptr; // 1 usable .. 0.5 frozen
};
