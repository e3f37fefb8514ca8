#include "settings/settings_screen.h"

#include "auth/account_screen.h"
#include "auth/security_screen.h"
#include "chats/bots_screen.h"
#include "core/async.h"
#include "settings/calls_settings_screen.h"
#include "ui/desktop_pane.h"
#include "ui/tiles.h"

#include <QBoxLayout>

namespace {

// A row that opens its section: in the detail pane when the window is wide, as a page otherwise.
SettingsTile* sectionRow(QWidget* page, Glyph icon, const QString& title, std::function<QWidget*()> make,
                         const QString& subtitle = {}) {
    SettingsTile::Options options;
    options.subtitle = subtitle;
    QPointer<QWidget> context(page);
    options.onTap = [context, make] {
        if (context)
            fireAndForget([context, make]() -> QCoro::Task<> { co_await openSection(context, make()); });
    };
    return new SettingsTile(icon, title, options, page);
}

} // namespace

SettingsScreen::SettingsScreen(QWidget* parent)
    : PlaceholderPage(QString::fromUtf8("Настройки"), QString(), parent) {
    setObjectName(QStringLiteral("settingsScreen"));
    auto* column = qobject_cast<QBoxLayout*>(layout());
    const int at = column->count() - 1; // above the closing stretch
    column->insertWidget(
        at, sectionRow(this, bold(0xE3B4), QString::fromUtf8("Аккаунт"), [] { return new AccountScreen(); }));
    column->insertWidget(at + 1, sectionRow(this, bold(0xE1E0), QString::fromUtf8("Устройства"),
                                            [] { return new SecurityScreen(); }));
    column->insertWidget(at + 2, sectionRow(this, bold(0xE762), QString::fromUtf8("Мои боты"),
                                            [] { return new BotsScreen(); }));
    auto* calls = sectionRow(
        this, bold(0xE3B8), QString::fromUtf8("Звонки"), [] { return new CallsSettingsScreen(); },
        QString::fromUtf8("Кто звонит, звук, видео, видеосообщения"));
    calls->setObjectName(QStringLiteral("callsRow"));
    column->insertWidget(at + 3, calls);
}
