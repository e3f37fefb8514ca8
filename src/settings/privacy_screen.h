// "Конфиденциальность": who sees the profile's fields and who may reach the user (kept on the server),
// read receipts and invisible typing, and the state of the security features as ways into their pages.
#pragma once

#include "ui/glyph.h"
#include "ui/routes.h"
#include "ui/section_page.h"

#include <QCoroTask>
#include <QHash>
#include <QVariant>
#include <functional>
#include <optional>

class SettingsTile;
class SwitchTile;

class PrivacyScreen : public SectionPage {
    Q_OBJECT
public:
    // Opens a page on this screen's navigator; completes once that page is closed.
    using PageOpener = std::function<QCoro::Task<QVariant>(QWidget* from)>;

    explicit PrivacyScreen(QWidget* parent = nullptr);

    // The block list tile's subtitle: nothing before the count is known, "Никого", or "3 пользователя".
    static QString blockedText(std::optional<int> count);
    std::optional<int> blockedCount() const { return m_blocked; }

    // Reads the number of blocked people; a failure keeps the last one.
    QCoro::Task<> _loadBlocked();
    // The audience sheet of one key, and the change it asks for.
    QCoro::Task<> _pick(QString key, QString title, QString hint);

private:
    void build();
    QWidget* securityCard();
    QWidget* switchesCard();
    SettingsTile* securityTile(Glyph icon, const QString& name, const QString& title, PageOpener open);
    SettingsTile* _row(Glyph icon, const QString& key, const QString& title, const QString& hint);
    // Opens the page; when it closes the count is read again, so the tiles show what changed there.
    QCoro::Task<> _push(PageOpener open);
    QCoro::Task<> changeReadReceipts(bool on);
    void changeGhostTyping(bool on);
    // Every tile and switch shows the application state's current value.
    void refresh();

    std::optional<int> m_blocked;
    QHash<QString, SettingsTile*> m_security;
    QHash<QString, SettingsTile*> m_audiences;
    SwitchTile* m_readReceipts = nullptr;
    SwitchTile* m_ghostTyping = nullptr;
};
