/*
 * Builds the notification settings page from the values in AppState and keeps it in step with
 * them. A tap on a switch writes to AppState, and AppState::changed leads to refresh(), which sets
 * the switches again from the stored values. build() has to finish before refresh() can run,
 * because refresh() uses the tiles, the body and the animation that build() and buildBody()
 * create. The master switch stands outside the body, so it can still be used while the body is
 * disabled.
 */
#include "settings/notifications_screen.h"

#include "core/app_state.h"
#include "core/async.h"
#include "core/notifications.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/motion.h"
#include "ui/text_label.h"
#include "ui/tiles.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QPointer>

namespace {

// The parameter is the muted state, the opposite of what the master switch shows: muted true goes
// with the switch off and the crossed bell.
Glyph masterIcon(bool muted) {
    return bold(muted ? icons::bellSlash : icons::bell);
}

QString masterSubtitle(bool muted) {
    return muted ? QStringLiteral("Выключены на этом устройстве") : QStringLiteral("Включены");
}

// A missing key counts as on: only an explicit false turns a kind off.
bool serverSwitchOn(const QString& key) {
    // With nothing stored but "groups" = false, "groups" reads off and "private" reads on.
    return AppState::instance().notifySwitches().value(key, true);
}

} // namespace

NotificationsScreen::NotificationsScreen(QWidget* parent)
    : SectionPage(QStringLiteral("Уведомления и звуки"), parent) {
    // The tiles are filled from the values already held, so the page has content at once; the
    // signal is connected after build(), when the pointers refresh() uses are set.
    setObjectName(QStringLiteral("notificationsScreen"));
    build();
    connect(&AppState::instance(), &AppState::changed, this, &NotificationsScreen::refresh);
    // Asks for the account record again. The task captures nothing of the screen, so closing the
    // page does not affect it.
    fireAndForget([]() -> QCoro::Task<> { co_await AppState::instance().refreshMe(); });
}

// Reads the effect and not the animation's target, so during a fade it gives a value between
// kMutedOpacity and 1.
double NotificationsScreen::bodyOpacity() const {
    return m_dim->opacity();
}

// ---------------------------------------------------------------- view

void NotificationsScreen::build() {
    setColumnMargins(16, 4, 40);
    const bool muted = AppState::instance().muteAll();
    // The switch says "on" while the state stores "mute all", so the value is negated both ways:
    // here when shown, and in the handler when saved.
    m_master =
        new SwitchTile(masterIcon(muted), QStringLiteral("Уведомления в приложении"), masterSubtitle(muted),
                       !muted, [](bool on) { AppState::instance().setMuteAll(!on); });
    m_master->setObjectName(QStringLiteral("notifyMaster"));
    add(new SectionCard({m_master}));
    addSpace(18);
    add(buildBody());
    column()->addStretch(1);
    refresh();
}

QWidget* NotificationsScreen::buildBody() {
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("notifyBody"));
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(new SectionLabel(QStringLiteral("Присылать")));
    column->addWidget(new SectionCard({
        serverSwitch(bold(icons::user), QStringLiteral("private"), QStringLiteral("Личные чаты")),
        serverSwitch(bold(icons::users), QStringLiteral("groups"), QStringLiteral("Группы")),
        serverSwitch(bold(icons::megaphone), QStringLiteral("channels"), QStringLiteral("Каналы")),
        serverSwitch(bold(icons::heart), QStringLiteral("reactions"),
                     QStringLiteral("Реакции на мои сообщения")),
    }));
    column->addSpacing(18);

    column->addWidget(new SectionLabel(QStringLiteral("Вид")));
    auto* preview =
        serverSwitch(bold(icons::chatDots), QStringLiteral("preview"), QStringLiteral("Показывать текст"),
                     QStringLiteral("Иначе — просто «Новое сообщение»"));
    // This switch and the next belong to the device, so they go through setLocalNotify() and stay
    // out of m_server. Each call names just the field it changes.
    m_sound = new SwitchTile(bold(icons::speakerHigh), QStringLiteral("Звук"), {},
                             AppState::instance().notifySound(),
                             [](bool on) { AppState::instance().setLocalNotify({.sound = on}); });
    m_sound->setObjectName(QStringLiteral("notify_sound"));
    m_inChat = new SwitchTile(bold(icons::chatCircle), QStringLiteral("В открытом чате"),
                              QStringLiteral("Уведомлять, даже когда чат открыт"),
                              AppState::instance().notifyInChat(),
                              [](bool on) { AppState::instance().setLocalNotify({.inChat = on}); });
    m_inChat->setObjectName(QStringLiteral("notify_inChat"));
    column->addWidget(new SectionCard({preview, m_sound, m_inChat}));
    column->addSpacing(18);

    SettingsTile::Options testOptions;
    testOptions.chevron = false;
    // The tap handler and the task both hold a guarded pointer, and each checks it before use,
    // since the page may be closed in between.
    QPointer<NotificationsScreen> self(this);
    testOptions.onTap = [self] {
        if (!self) return;
        fireAndForget([self]() -> QCoro::Task<> {
            if (self) co_await self->_test();
        });
    };
    auto* test =
        new SettingsTile(bold(icons::bellRinging), QStringLiteral("Проверить уведомление"), testOptions);
    test->setObjectName(QStringLiteral("notifyTest"));
    column->addWidget(new SectionCard({test}));
    column->addSpacing(14);

    auto* note = new TextLabel(
        QStringLiteral("Звук отдельных чатов меняется в самом чате: меню ⋮ → «Отключить уведомления»."),
        {.size = 12.5, .role = TextRole::Subtle});
    note->setObjectName(QStringLiteral("notifyNote"));
    column->addWidget(note);

    m_dim = new QGraphicsOpacityEffect(m_body);
    // The effect and the animation start from the same value, 0.45 when muted and 1.0 otherwise.
    // The refresh() at the end of build() then sets a target equal to it, so the page opens
    // without a fade.
    const double start = AppState::instance().muteAll() ? kMutedOpacity : 1.0;
    m_dim->setOpacity(start);
    m_body->setGraphicsEffect(m_dim);
    m_opacity = new AnimatedValue(m_body, start, kDimMs, QEasingCurve::OutCubic);
    // The animation only produces numbers; this link is what puts them on the effect, which draws
    // the body with them.
    connect(m_opacity, &AnimatedValue::changed, m_dim, [this] { m_dim->setOpacity(m_opacity->value()); });
    return m_body;
}

SwitchTile* NotificationsScreen::serverSwitch(Glyph icon, const QString& key, const QString& title,
                                              const QString& subtitle) {
    // The key does three jobs: it names the setting sent to the server, it ends the object name,
    // and it is the tile's place in m_server. Two tiles with one key would leave the first out of
    // refresh().
    auto* tile = new SwitchTile(icon, title, subtitle, serverSwitchOn(key), [key](bool on) {
        fireAndForget(
            [key, on]() -> QCoro::Task<> { co_await AppState::instance().setNotifyServer(key, on); });
    });
    tile->setObjectName(QStringLiteral("notify_") + key);
    m_server.insert(key, tile);
    return tile;
}

// Runs at the end of build() and on each AppState::changed. For example, when muted becomes true
// the master goes off with the crossed bell, the body is disabled and fades towards 0.45, and the
// values of the switches inside are still updated.
void NotificationsScreen::refresh() {
    const AppState& app = AppState::instance();
    const bool muted = app.muteAll();
    m_master->setValue(!muted);
    m_master->setSubtitle(masterSubtitle(muted));
    m_master->setLeading(IconPlate{.icon = masterIcon(muted), .size = 38});
    for (auto it = m_server.cbegin(); it != m_server.cend(); ++it)
        it.value()->setValue(serverSwitchOn(it.key()));
    m_sound->setValue(app.notifySound());
    m_inChat->setValue(app.notifyInChat());
    // Muted, the rest keeps its values but takes no clicks or keys.
    m_body->setEnabled(!muted);
    m_opacity->setTarget(muted ? kMutedOpacity : 1.0);
}

// ---------------------------------------------------------------- act

QCoro::Task<> NotificationsScreen::_test() {
    // Showing the notification may take a while and the page can be closed meanwhile, so the
    // pointer is checked before a toast is put on it.
    QPointer<NotificationsScreen> self(this);
    const bool shown = co_await Notif::showNow(QStringLiteral("Quorvane"),
                                               QStringLiteral("Так будут выглядеть уведомления 👋"));
    if (!self) co_return;
    if (shown)
        toast(self, QStringLiteral("Отправили тестовое уведомление"), false, bold(icons::bell));
    else // no notification service, or it refused: say what that means for the user
        toast(self,
              QStringLiteral(
                  "Система не показала уведомление — проверь, что уведомления на компьютере включены"),
              true);
}
