// "Уведомления и звуки": which message notifications come (the account's switches, kept on the server),
// how they look, and this device's own switches, with a sample notification.
#pragma once

#include "ui/glyph.h"
#include "ui/section_page.h"

#include <QCoroTask>
#include <QHash>

class AnimatedValue;
class QGraphicsOpacityEffect;
class SwitchTile;

class NotificationsScreen : public SectionPage {
    Q_OBJECT
public:
    static constexpr double kMutedOpacity = 0.45;
    static constexpr int kDimMs = 200;

    explicit NotificationsScreen(QWidget* parent = nullptr);

    // The part under the master switch, dimmed and frozen while notifications are muted.
    QWidget* body() const { return m_body; }
    // Its opacity as drawn now.
    double bodyOpacity() const;

    // Shows a sample notification even while the window is in front, and says whether it went out.
    QCoro::Task<> _test();

private:
    void build();
    QWidget* buildBody();
    SwitchTile* serverSwitch(Glyph icon, const QString& key, const QString& title,
                             const QString& subtitle = {});
    // Every switch shows the application state's current value; the body follows the master switch.
    void refresh();

    SwitchTile* m_master = nullptr;
    QHash<QString, SwitchTile*> m_server;
    SwitchTile* m_sound = nullptr;
    SwitchTile* m_inChat = nullptr;
    QWidget* m_body = nullptr;
    QGraphicsOpacityEffect* m_dim = nullptr;
    AnimatedValue* m_opacity = nullptr;
};
