/*
 * Builds the privacy page as rows that show AppState's values, and sends the user's changes back
 * through it. Taps on audience rows go through _pick() to the sheet, taps on security tiles go
 * through _push() to another page, and the two switches have handlers of their own.
 * AppState::changed leads to refresh(), which writes the subtitles and switch values again. The
 * number of blocked people is the exception: it is kept in m_blocked and read by _loadBlocked().
 * build() must come before any refresh(), which finds its tiles by the names given there.
 */
#include "settings/privacy_screen.h"

#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "settings/blocklist_screen.h"
#include "settings/privacy_sheet.h"
#include "shop/premium_gate.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/tiles.h"
#include "ui/ui_text.h"

#include <QBoxLayout>
#include <QPointer>

namespace {

// The key is what AppState::privacyOf() and the sheet work with; the title and the hint appear on
// the sheet as well as being kept here for the row.
struct AudienceRow {
    Glyph icon;
    QString key, title, hint;
};

// Made once on first use and returned by reference; the order here is the order on the page. Keys
// must not repeat here or in whoMayRows(), because the rows of both lists share m_audiences and a
// repeated key would leave one tile without updates.
const QList<AudienceRow>& whoSeesRows() {
    static const QList<AudienceRow> rows{
        {bold(icons::clock), QStringLiteral("lastseen"), QStringLiteral("Время захода и «в сети»"),
         QStringLiteral("Остальные увидят «был(а) недавно».")},
        {bold(icons::userCircle), QStringLiteral("avatar"), QStringLiteral("Фото профиля"),
         QStringLiteral("Остальные увидят букву вместо фото.")},
        {bold(icons::textAa), QStringLiteral("bio"), QStringLiteral("О себе"),
         QStringLiteral("Описание в профиле.")},
        {bold(icons::phone), QStringLiteral("phone"), QStringLiteral("Номер телефона"),
         QStringLiteral("Номер в профиле.")},
        {bold(icons::cake), QStringLiteral("birthday"), QStringLiteral("День рождения"),
         QStringLiteral("Дата в профиле.")},
        {bold(icons::circleDashed), QStringLiteral("stories"), QStringLiteral("Истории"),
         QStringLiteral("Остальные не увидят твои истории и публикации.")},
        {bold(icons::gift), QStringLiteral("gifts"), QStringLiteral("Подарки в профиле"),
         QStringLiteral("Остальные не увидят, какие подарки тебе дарили.")},
    };
    return rows;
}

const QList<AudienceRow>& whoMayRows() {
    static const QList<AudienceRow> rows{
        {bold(icons::userPlus), QStringLiteral("invites"), QStringLiteral("Приглашать в группы"),
         QStringLiteral("Остальным придётся отправить тебе ссылку-приглашение.")},
        {bold(icons::phoneIncoming), QStringLiteral("calls"), QStringLiteral("Звонить мне"),
         QStringLiteral("Остальные увидят «Пользователь ограничил звонки».")},
        {bold(icons::microphone), QStringLiteral("voice"), QStringLiteral("Отправлять голосовые и кружочки"),
         QStringLiteral("Остальные не смогут записать тебе голосовое или видеосообщение.")},
        {bold(icons::shareFat), QStringLiteral("forwards"), QStringLiteral("Ссылаться на меня при пересылке"),
         QStringLiteral("Вместо имени будет «Скрытый пользователь».")},
    };
    return rows;
}

QString onOffText(bool on) {
    return on ? QStringLiteral("Включён") : QStringLiteral("Выключен");
}

// The star marks the title for accounts without premium; refresh() swaps the title when the
// premium state changes.
QString ghostTypingTitle(bool premium) {
    return premium ? QStringLiteral("Невидимка") : QStringLiteral("Невидимка ⭐");
}

// Wraps a fixed screen in the PageOpener form, so that _push() can treat routed pages and the
// block list alike.
PrivacyScreen::PageOpener routeTo(routes::Screen screen) {
    return [screen](QWidget* from) { return routes::open(from, screen); };
}

// Pushes the page on the navigator found from the given widget. Without a navigator it ends at
// once with an empty result and builds no page.
QCoro::Task<QVariant> openBlocklist(QWidget* from) {
    QPointer<Navigator> nav = from ? Navigator::of(from) : nullptr;
    if (!nav) co_return QVariant();
    co_return co_await nav->pushForResult(new BlocklistScreen());
}

} // namespace

// The unknown count has to be handled first, since the lines after it read the value. Zero has its
// own word and does not go through plural().
QString PrivacyScreen::blockedText(std::optional<int> count) {
    if (!count) return {};
    if (*count == 0) return QStringLiteral("Никого");
    return plural(*count, QStringLiteral("пользователь"), QStringLiteral("пользователя"),
                  QStringLiteral("пользователей"));
}

// refresh() reads tiles without checking for null, so build() runs before the signal is connected.
// The account record and the blocked count are then asked for separately, and each may arrive
// first.
PrivacyScreen::PrivacyScreen(QWidget* parent)
    : SectionPage(QStringLiteral("Конфиденциальность"), parent) {
    setObjectName(QStringLiteral("privacyScreen"));
    build();
    connect(&AppState::instance(), &AppState::changed, this, &PrivacyScreen::refresh);
    fireAndForget([]() -> QCoro::Task<> { co_await AppState::instance().refreshMe(); });
    QPointer<PrivacyScreen> self(this);
    fireAndForget([self]() -> QCoro::Task<> {
        if (self) co_await self->_loadBlocked();
    });
}

// ---------------------------------------------------------------- view

void PrivacyScreen::build() {
    setColumnMargins(16, 4, 40);
    // Both audience cards are made the same way from their lists; _row() also records every tile
    // in m_audiences, which is how refresh() reaches it later.
    const auto audienceCard = [this](const QString& name, const QList<AudienceRow>& rows) {
        auto* card = new SectionCard;
        card->setObjectName(name);
        for (const AudienceRow& row : rows)
            card->addRow(_row(row.icon, row.key, row.title, row.hint));
        return card;
    };
    add(new SectionLabel(QStringLiteral("Безопасность")));
    add(securityCard());
    addSpace(18);
    add(new SectionLabel(QStringLiteral("Кто видит")));
    add(audienceCard(QStringLiteral("whoSees"), whoSeesRows()));
    addSpace(18);
    add(new SectionLabel(QStringLiteral("Кто может")));
    add(audienceCard(QStringLiteral("whoMay"), whoMayRows()));
    addSpace(18);
    add(switchesCard());
    column()->addStretch(1);
    // The tiles were made without subtitles, and the invisible typing switch with placeholder
    // values; this call gives them their real ones before the page is used.
    refresh();
}

// The names given here are the ones refresh() looks up in m_security. Renaming or removing a tile
// means changing refresh() too, because it uses the looked-up pointer directly.
QWidget* PrivacyScreen::securityCard() {
    return new SectionCard({
        securityTile(bold(icons::prohibit), QStringLiteral("blocklist"), QStringLiteral("Чёрный список"),
                     openBlocklist),
        securityTile(bold(icons::lock), QStringLiteral("passcode"), QStringLiteral("Код-пароль"),
                     routeTo(routes::Screen::Passcode)),
        securityTile(bold(icons::key), QStringLiteral("cloudPassword"), QStringLiteral("Облачный пароль"),
                     routeTo(routes::Screen::CloudPassword)),
        securityTile(bold(icons::devices), QStringLiteral("devices"), QStringLiteral("Устройства"),
                     routeTo(routes::Screen::Security)),
        securityTile(bold(icons::envelopeSimple), QStringLiteral("email"), QStringLiteral("Почта"),
                     routeTo(routes::Screen::ChangeEmail)),
    });
}

// Read receipts are saved by a task that can fail, so that handler starts a coroutine; invisible
// typing is handled by a plain call.
QWidget* PrivacyScreen::switchesCard() {
    QPointer<PrivacyScreen> self(this);
    m_readReceipts = new SwitchTile(bold(icons::checks), QStringLiteral("Отчёты о прочтении"),
                                    QStringLiteral("Если выключить — ты тоже не увидишь, что прочитали тебя"),
                                    AppState::instance().readReceipts(), [self](bool on) {
                                        if (!self) return;
                                        fireAndForget([self, on]() -> QCoro::Task<> {
                                            if (self) co_await self->changeReadReceipts(on);
                                        });
                                    });
    m_readReceipts->setObjectName(QStringLiteral("readReceipts"));
    // The title and the value false are placeholders: both depend on premium, and refresh() sets
    // them.
    m_ghostTyping = new SwitchTile(
        bold(icons::detective), ghostTypingTitle(false),
        QStringLiteral("Собеседники не видят «печатает…» и «записывает голосовое»"), false, [self](bool on) {
            if (self) self->changeGhostTyping(on);
        });
    m_ghostTyping->setObjectName(QStringLiteral("ghostTyping"));
    return new SectionCard({m_readReceipts, m_ghostTyping});
}

SettingsTile* PrivacyScreen::securityTile(Glyph icon, const QString& name, const QString& title,
                                          PageOpener open) {
    SettingsTile::Options options;
    QPointer<PrivacyScreen> self(this);
    // The opener is copied into the handler and again into the task. The pointer is checked at the
    // tap and once more when the task runs.
    options.onTap = [self, open] {
        if (!self) return;
        fireAndForget([self, open]() -> QCoro::Task<> {
            if (self) co_await self->_push(open);
        });
    };
    auto* tile = new SettingsTile(icon, title, options);
    tile->setObjectName(QStringLiteral("security_") + name);
    m_security.insert(name, tile);
    return tile;
}

// Makes one audience tile. The strings are copied into the handler, so a tap can pass them to
// _pick() long after this call has returned.
SettingsTile* PrivacyScreen::_row(Glyph icon, const QString& key, const QString& title, const QString& hint) {
    SettingsTile::Options options;
    QPointer<PrivacyScreen> self(this);
    options.onTap = [self, key, title, hint] {
        if (!self) return;
        fireAndForget([self, key, title, hint]() -> QCoro::Task<> {
            if (self) co_await self->_pick(key, title, hint);
        });
    };
    auto* tile = new SettingsTile(icon, title, options);
    tile->setObjectName(QStringLiteral("privacy_") + key);
    m_audiences.insert(key, tile);
    return tile;
}

// Writes every subtitle and switch from current values and changes no setting, so it can be called
// at any time after build().
void PrivacyScreen::refresh() {
    const AppState& app = AppState::instance();
    m_security.value(QStringLiteral("blocklist"))->setSubtitle(blockedText(m_blocked));
    m_security.value(QStringLiteral("passcode"))->setSubtitle(onOffText(app.hasPasscode()));
    m_security.value(QStringLiteral("cloudPassword"))->setSubtitle(onOffText(app.hasCloudPassword()));
    m_security.value(QStringLiteral("devices"))->setSubtitle(QStringLiteral("Где выполнен вход"));
    m_security.value(QStringLiteral("email"))
        ->setSubtitle(maskEmail(app.email()) + QStringLiteral(" · видишь только ты"));
    // A stored "contacts" shows as "Мои контакты"; a value that privacyLabel() does not know shows
    // as "Все".
    for (auto it = m_audiences.cbegin(); it != m_audiences.cend(); ++it)
        it.value()->setSubtitle(privacyLabel(app.privacyOf(it.key())));
    m_readReceipts->setValue(app.readReceipts());
    // The setting stays stored when premium ends, but only a premium account types unseen.
    m_ghostTyping->setTitle(ghostTypingTitle(app.isPremium()));
    // With the setting stored as on and premium ended, true and false give off; when premium
    // returns, the same stored value shows as on again.
    m_ghostTyping->setValue(app.ghostTyping() && app.isPremium());
}

// ---------------------------------------------------------------- load

QCoro::Task<> PrivacyScreen::_loadBlocked() {
    // The count stays empty until the first success. On failure the function returns before
    // m_blocked is touched, so the tile keeps its previous text.
    QPointer<PrivacyScreen> self(this);
    const auto blocked = co_await attempt(Api::blockedUsers());
    if (!self || !blocked) co_return;
    m_blocked = int(blocked->size());
    refresh();
}

// ---------------------------------------------------------------- act

QCoro::Task<> PrivacyScreen::_pick(QString key, QString title, QString hint) {
    // Hands back the sheet's own task without being a coroutine itself. The strings are moved into
    // it, and this page is where the sheet and its toasts appear.
    return pickPrivacy(this, std::move(key), std::move(title), std::move(hint));
}

// The opener is taken by value, so it lives in this coroutine for as long as the page is open. On
// return the tiles are refreshed at once from AppState, and the blocked count follows when its
// request ends.
QCoro::Task<> PrivacyScreen::_push(PageOpener open) {
    QPointer<PrivacyScreen> self(this);
    co_await open(this);
    if (!self) co_return;
    refresh();
    co_await _loadBlocked();
}

// On success nothing more is needed here. If switching to off fails, on is false, so the local
// value is set back to true. That happens even when the page has been closed in the meantime; just
// the toast needs the page.
QCoro::Task<> PrivacyScreen::changeReadReceipts(bool on) {
    QPointer<PrivacyScreen> self(this);
    const auto saved = co_await attempt(AppState::instance().setReadReceipts(on));
    if (saved) co_return;
    // The server kept the old value: the switch goes back and the record is read again.
    AppState::instance().setReadReceiptsLocal(!on);
    fireAndForget([]() -> QCoro::Task<> { co_await AppState::instance().refreshMe(); });
    if (self) toast(self, saved.error(), true);
}

// Without premium nothing is stored: the tap leads to the premium gate instead.
void PrivacyScreen::changeGhostTyping(bool on) {
    if (AppState::instance().isPremium())
        AppState::instance().setGhostTyping(on);
    else
        premiumGate(this, QStringLiteral("Невидимка"));
}
