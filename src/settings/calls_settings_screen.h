// The calls section of the settings: who may call and whether calls may run peer to peer (kept on the
// server), and the local call switches for sound, video, ringing and round video notes.
#pragma once

#include "ui/glyph.h"
#include "ui/section_page.h"

#include <QCoroTask>
#include <QHash>

class SettingsTile;
class SwitchTile;

class CallsSettingsScreen : public SectionPage {
    Q_OBJECT
public:
    explicit CallsSettingsScreen(QWidget* parent = nullptr);

    // The label of a privacy value; "Все" for one it does not know.
    static QString privacyLabel(const QString& value);

    // Opens the choice sheet for one privacy key and saves a new choice.
    QCoro::Task<> _pick(QString key, QString title, QString explanation);

private:
    void build();
    SwitchTile* _sw(Glyph icon, const QString& name, const QString& title, const QString& subtitle = {});
    SettingsTile* privacyRow(Glyph icon, const QString& title, const QString& key, const QString& sheetTitle,
                             const QString& explanation);
    // Every switch and subtitle shows the application state's current value.
    void refresh();

    QHash<QString, SwitchTile*> m_switches;
    QHash<QString, SettingsTile*> m_privacyRows;
};
