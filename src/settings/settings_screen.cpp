#include "settings/settings_screen.h"

#include "core/async.h"
#include "settings/calls_settings_screen.h"
#include "ui/desktop_pane.h"
#include "ui/icons.h"
#include "ui/routes.h"
#include "ui/tiles.h"

#include <QBoxLayout>

namespace {

// A row that opens its section: in the detail pane when the window is wide, as a page otherwise.
using OpenSection = std::function<QCoro::Task<QVariant>(QWidget* context)>;
SettingsTile* sectionRow(QWidget* page, Glyph icon, const QString& title, OpenSection open,
                         const QString& subtitle = {}) {
    SettingsTile::Options options;
    options.subtitle = subtitle;
    QPointer<QWidget> context(page);
    options.onTap = [context, open] {
        if (context) fireAndForget([context, open]() -> QCoro::Task<> { co_await open(context); });
    };
    return new SettingsTile(icon, title, options, page);
}

OpenSection route(routes::Screen screen) {
    return [screen](QWidget* context) { return routes::openSection(context, screen); };
}

} // namespace

SettingsScreen::SettingsScreen(QWidget* parent)
    : PlaceholderPage(QString::fromUtf8("Настройки"), QString(), parent) {
    setObjectName(QStringLiteral("settingsScreen"));
    auto* column = qobject_cast<QBoxLayout*>(layout());
    const int at = column->count() - 1; // above the closing stretch
    column->insertWidget(at, sectionRow(this, bold(icons::pencilSimple), QString::fromUtf8("Аккаунт"),
                                        route(routes::Screen::Account)));
    column->insertWidget(at + 1, sectionRow(this, bold(icons::deviceMobile), QString::fromUtf8("Устройства"),
                                            route(routes::Screen::Security)));
    column->insertWidget(at + 2, sectionRow(this, bold(icons::robot), QString::fromUtf8("Мои боты"),
                                            route(routes::Screen::Bots)));
    auto* calls = sectionRow(
        this, bold(icons::phone), QString::fromUtf8("Звонки"),
        [](QWidget* context) { return openSection(context, new CallsSettingsScreen()); },
        QString::fromUtf8("Кто звонит, звук, видео, видеосообщения"));
    calls->setObjectName(QStringLiteral("callsRow"));
    column->insertWidget(at + 3, calls);
}
