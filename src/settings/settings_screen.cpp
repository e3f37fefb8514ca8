/*
 * Builds the settings hub, a fixed title bar above a scrolling column of cards and tiles, and
 * opens the page behind whichever is tapped. build() creates the widgets once; refresh() then
 * copies the current AppState into them and runs again on every AppState::changed. build() has to
 * come first, because refresh() uses the pointers and the tile names it sets up. A tap runs an
 * Opener, a coroutine that gets the screen as its context, through fireAndForget, with a QPointer
 * checked before the screen is used.
 */
#include "settings/settings_screen.h"

#include "core/app_state.h"
#include "core/async.h"
#include "settings/about_screen.h"
#include "settings/calls_settings_screen.h"
#include "settings/chat_settings_screen.h"
#include "settings/data_storage_screen.h"
#include "settings/device_screen.h"
#include "settings/help_screen.h"
#include "settings/language_screen.h"
#include "stories/stories_store.h"
#include "ui/avatar.h"
#include "ui/badges.h"
#include "ui/coins.h"
#include "ui/desktop_pane.h"
#include "ui/effects.h"
#include "ui/fonts.h"
#include "ui/glyph_box.h"
#include "ui/icons.h"
#include "ui/painting.h"
#include "ui/routes.h"
#include "ui/scroll_behavior.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>

namespace {

const QColor kAdminPlate = QColor::fromRgba(0xFFF59E0B);
const QColor kPremiumGlow = QColor::fromRgba(0xFFFFB020);

using Opener = SettingsScreen::Opener;

// Only the screen value is captured; nothing opens until the returned Opener is called with a
// context.
Opener sectionRoute(routes::Screen screen) {
    return [screen](QWidget* context) { return routes::openSection(context, screen); };
}

// For pages built here rather than reached by a route. make() runs inside the Opener, so a page is
// constructed anew on each tap and none is created along with the hub.
template <typename Make> Opener sectionPage(Make make) {
    return [make](QWidget* context) { return openSection(context, make()); };
}

// Has the shape of an Opener, so a tile can take it directly. Whether a story exists is checked at
// the tap, not when the tile is built. Both paths finish with an empty QVariant.
QCoro::Task<QVariant> openOwnStories(QWidget* context) {
    // No story of our own yet: the tile starts one.
    if (!stories().mine()) {
        co_await routes::composeStory(context);
        co_return QVariant();
    }
    // Without a signed-in id, an empty string is passed on.
    co_await routes::openStories(context, AppState::instance().userId().value_or(QString()));
    co_return QVariant();
}

} // namespace

// ---------------------------------------------------------------- texts

QString SettingsScreen::profileName(const QString& displayName, const QString& lastName,
                                    const QString& username) {
    // Collecting only the non-empty parts avoids a stray space: "Ann" and "Lee" give "Ann Lee", an
    // empty first name and "Lee" give just "Lee". The username appears only when both are empty.
    QStringList parts;
    if (!displayName.isEmpty()) parts << displayName;
    if (!lastName.isEmpty()) parts << lastName;
    return parts.isEmpty() ? username : parts.join(QLatin1Char(' '));
}

QString SettingsScreen::profileSecondLine(const std::optional<QString>& handle, const QString& email) {
    // A handle that is set but empty counts as none; otherwise the line would be a lone "@". So
    // "ann" gives "@ann", and an empty handle gives the email.
    if (handle && !handle->isEmpty()) return QStringLiteral("@") + *handle;
    return email;
}

QString SettingsScreen::premiumLine(bool premium, const std::optional<QDateTime>& until) {
    // The end date needs all three conditions. An active premium without a valid end falls through
    // to the same general line that people without premium see. The time is converted to the local
    // zone before its date is taken, so an end at 22:30 UTC shows as the next day at UTC+3.
    if (premium && until && until->isValid())
        return QStringLiteral("До ") + until->toLocalTime().date().toString(QStringLiteral("dd.MM.yyyy"));
    return QStringLiteral("3 реакции, 6 аккаунтов, файлы до 500 МБ и не только");
}

// ---------------------------------------------------------------- profile card

SettingsScreen::_ProfileCard::_ProfileCard(std::function<void()> onTap, QWidget* parent)
    : Pressable(parent) {
    setObjectName(QStringLiteral("profileCard"));
    setTapAction(std::move(onTap));
    setPressScale(0.98);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 14, 16);
    row->setSpacing(14);
    m_avatar = new Avatar(QString(), 56, Avatar::Options{.accent = true});
    // The layout holds the ring, which wraps the avatar; refresh() still reaches the avatar itself
    // through m_avatar.
    m_ring = new AvatarRing(m_avatar, std::nullopt, 2.5, this);
    row->addWidget(m_ring, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_name = new NameBadges(QString(), {}, this);
    m_name->setObjectName(QStringLiteral("profileName"));
    texts->addWidget(m_name);
    m_second = new TextLabel(QString(), {.size = 14, .role = TextRole::Subtle, .maxLines = 1}, this);
    m_second->setObjectName(QStringLiteral("profileSecondLine"));
    texts->addWidget(m_second);
    // The stretch gives the texts all the spare width, which keeps the caret at the right edge.
    row->addLayout(texts, 1);
    row->addWidget(new GlyphBox(bold(icons::caretRight), subtleText(), 18, this), 0, Qt::AlignVCenter);
    // The name, second line and avatar were created empty and get their content here. This must
    // stay after the last of those pointers is set.
    refresh();
}

// Copies the person's data from AppState into the existing child widgets, so it can run any number
// of times. The hub calls it from its own refresh().
void SettingsScreen::_ProfileCard::refresh() {
    const AppState& s = AppState::instance();
    const QString name = profileName(s.displayName(), s.lastName(), s.username());
    m_avatar->setName(name);
    // An empty address is turned into no picture, the same as an absent one.
    m_avatar->setPicture(s.avatarUrl() && !s.avatarUrl()->isEmpty() ? s.avatarUrl() : std::nullopt);
    // The look is built afresh on each call, so a name colour that was removed since the last
    // refresh does not linger.
    TextLook look{.size = 19, .weight = 800, .maxLines = 1};
    if (const auto colour = s.nameColor()) look.color = QColor::fromRgba(*colour);
    m_name->setName(name);
    m_name->setOptions({.verified = s.isVerified(),
                        .premium = s.isPremium(),
                        .style = look,
                        .maxLines = 1,
                        .emojiStatus = s.emojiStatus().value_or(QString())});
    m_second->setText(profileSecondLine(s.handle(), s.email()));
    update();
}

QString SettingsScreen::_ProfileCard::name() const {
    return m_name->name();
}

QString SettingsScreen::_ProfileCard::secondLine() const {
    return m_second->text();
}

void SettingsScreen::_ProfileCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(cardColor());
    p.drawPath(roundedPath(QRectF(rect()), Corners::all(26)));
}

// ---------------------------------------------------------------- premium banner

SettingsScreen::_PremiumBanner::_PremiumBanner(std::function<void()> onTap, QWidget* parent)
    : Pressable(parent) {
    setObjectName(QStringLiteral("premiumBanner"));
    setTapAction(std::move(onTap));
    setPressScale(0.98);
    // Room under the card for its glow.
    setFixedHeight(76 + 26);
}

// Title and line are worked out from AppState at each paint and not stored, so a plain update() is
// enough to show a changed premium state.
QString SettingsScreen::_PremiumBanner::title() const {
    return AppState::instance().isPremium() ? QStringLiteral("Quorvane Premium активен")
                                            : QStringLiteral("Quorvane Premium");
}

QString SettingsScreen::_PremiumBanner::line() const {
    const AppState& s = AppState::instance();
    return premiumLine(s.isPremium(), s.premiumUntil());
}

void SettingsScreen::_PremiumBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The card takes the top 76 of the widget's 102 pixels; the other 26 are left for the glow.
    // The lowest ring ends at 76 + 8 + 9 = 93, so it stays inside the widget.
    const QRectF card(0, 0, width(), 76);
    // The orange glow: rings of falling opacity, offset 8 down, reaching about the blur radius below the
    // card. Across, the widest ring ends at the card's sides: the glow fades out there rather than being
    // cut off square at the widget's edge.
    constexpr double kBlur = 18;
    p.setPen(Qt::NoPen);
    // Goes from the widest ring to the narrowest, so the layers pile up towards the card. The
    // opacity of a single ring rises from about 0.017 at i = 6 to 0.1 at i = 1.
    for (int i = 6; i >= 1; --i) {
        const double spread = kBlur * i / 6.0;
        // Zero or negative, so no ring is wider than the card. At i = 6 the spread is 18 and this
        // is 0; at i = 1 the spread is 3 and this is -7.5, which pulls the ring in by 7.5 on each
        // side.
        const double across = (spread - kBlur) / 2;
        p.setBrush(withAlpha(kPremiumGlow, 0.35 * (1 - i / 7.0) / 3.0));
        p.drawPath(roundedPath(card.translated(0, 8).adjusted(-across, -spread / 2, across, spread / 2),
                               Corners::all(kRadius + spread / 2)));
    }
    // Painted after the rings, so that the card covers the part of the glow that lies beneath it.
    p.setBrush(premiumGradient(card));
    p.drawPath(roundedPath(card, Corners::all(kRadius)));
    paintGlyph(p, QRectF(18, (card.height() - 30) / 2, 30, 30), fill(icons::star), Qt::white, 30);
    const double left = 18 + 30 + 14;
    // The 44 on the right holds the caret, which starts 34 from the edge, and a gap of 10. A card
    // 360 wide leaves 360 - 62 - 44 = 254 for the text. The lower bound keeps the width positive
    // when the banner is very narrow.
    const double textWidth = std::max(10.0, card.width() - left - 44);
    p.setPen(Qt::white);
    QFont titleFont = uiFont(16, 800);
    p.setFont(titleFont);
    // The text is elided with the metrics of the font it is drawn in, so the cut matches the space
    // available.
    p.drawText(QRectF(left, 14, textWidth, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(titleFont).elidedText(title(), Qt::ElideRight, int(textWidth)));
    QFont lineFont = uiFont(12.5);
    p.setFont(lineFont);
    p.drawText(QRectF(left, 40, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(lineFont).elidedText(line(), Qt::ElideRight, int(textWidth)));
    paintGlyph(p, QRectF(card.width() - 34, (card.height() - 18) / 2, 18, 18), bold(icons::caretRight),
               Qt::white, 18);
}

// ---------------------------------------------------------------- the hub

SettingsScreen::SettingsScreen(QWidget* parent)
    : Page(parent) {
    setObjectName(QStringLiteral("settingsScreen"));
    build();
    refresh();
    // With this screen as the receiver, Qt drops the connection when the screen is destroyed.
    connect(&AppState::instance(), &AppState::changed, this, &SettingsScreen::refresh);
}

// Creates one row of the hub. The name becomes the object name, which is the key tile() searches
// by, so it must be unique among the tiles. A plate colour is optional; only the admin tile passes
// one.
SettingsTile* SettingsScreen::sectionTile(const QString& name, Glyph icon, const QString& title,
                                          const QString& subtitle, Opener open, std::optional<QColor> plate) {
    SettingsTile::Options options;
    options.subtitle = subtitle;
    options.plateColor = plate;
    // The tap action holds the screen weakly. It is checked when the tap arrives and again inside
    // the coroutine, just before it becomes the context of the page being opened.
    QPointer<SettingsScreen> self(this);
    options.onTap = [self, open] {
        if (self)
            fireAndForget([self, open]() -> QCoro::Task<> {
                if (self) co_await open(self);
            });
    };
    auto* tile = new SettingsTile(icon, title, options);
    tile->setObjectName(name);
    return tile;
}

SettingsTile* SettingsScreen::tile(const QString& name) const {
    // The search is recursive, so it finds tiles nested in cards and wrappers. An unknown name
    // gives null.
    return findChild<SettingsTile*>(name);
}

void SettingsScreen::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(20, 0, 16, 0);
    auto* title = new TextLabel(QStringLiteral("Настройки"), {.size = 22, .weight = 800, .maxLines = 1}, bar);
    title->setObjectName(QStringLiteral("settingsTitle"));
    barRow->addWidget(title, 1, Qt::AlignVCenter);
    outer->addWidget(bar);

    m_scroll = makePageScrollArea(this);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 4, 16, 40);
    column->setSpacing(0);
    m_scroll->setWidget(body);
    // Must come after setWidget(), because QScrollArea turns the background fill of its widget on
    // there.
    body->setAutoFillBackground(false);
    outer->addWidget(m_scroll, 1);

    // The column's own spacing is 0 and gaps are added by hand, because they differ: 14 between
    // cards, but only 4 after the banner, which already carries 26 of glow room at its bottom.
    const auto space = [column](int points) { column->addSpacing(points); };
    QPointer<SettingsScreen> self(this);
    // Turns an Opener into the plain callback the profile card and the banner take, with the same
    // weak hold on the screen as in sectionTile().
    const auto opening = [self](Opener open) {
        return [self, open] {
            if (self)
                fireAndForget([self, open]() -> QCoro::Task<> {
                    if (self) co_await open(self);
                });
        };
    };

    m_profile = new _ProfileCard(opening(sectionRoute(routes::Screen::Account)));
    column->addWidget(new FadeSlideIn(m_profile, 0, 12));
    space(14);
    m_premium = new _PremiumBanner(opening(sectionRoute(routes::Screen::Premium)));
    column->addWidget(new FadeSlideIn(m_premium, 40, 12));
    space(4);

    // The balance, then a chevron, in place of the tile's own chevron.
    auto* coinsTrailing = new QWidget;
    auto* coinsRow = new QHBoxLayout(coinsTrailing);
    coinsRow->setContentsMargins(0, 0, 0, 0);
    coinsRow->setSpacing(4);
    // Starts at 0; refresh() puts in the real balance before the constructor ends.
    m_coins = new CoinAmount(0, 14, std::nullopt, coinsTrailing);
    m_coins->setObjectName(QStringLiteral("coinsAmount"));
    coinsRow->addWidget(m_coins, 0, Qt::AlignVCenter);
    coinsRow->addWidget(new GlyphBox(bold(icons::caretRight), subtleText(), 16, coinsTrailing), 0,
                        Qt::AlignVCenter);
    SettingsTile* wallet = sectionTile(
        QStringLiteral("wallet"), fill(icons::wallet), QStringLiteral("Кристаллы"),
        QStringLiteral("Баланс кристаллов, бонусы, подарки"), sectionRoute(routes::Screen::Wallet));
    wallet->setTrailing(coinsTrailing);
    auto* mediaCard = new SectionCard(
        {wallet, sectionTile(QStringLiteral("stories"), bold(icons::aperture), QStringLiteral("Мои истории"),
                             QStringLiteral("Опубликовать или посмотреть свои"), &openOwnStories)});
    column->addWidget(new FadeSlideIn(mediaCard, 70, 12));

    m_adminCard = new SectionCard(
        {sectionTile(QStringLiteral("admin"), bold(icons::shield), QStringLiteral("Админ-панель"),
                     QStringLiteral("Статистика, люди, поддержка, промокоды"),
                     sectionRoute(routes::Screen::Admin), kAdminPlate)});
    m_adminCard->setObjectName(QStringLiteral("adminCard"));
    // The box carries the 14 gap above the admin card as its top margin, so hiding the box removes
    // the gap too. refresh() reaches it as the card's parent widget, so the card must stay a
    // direct child of this box.
    auto* adminBox = new QWidget;
    auto* adminColumn = new QVBoxLayout(adminBox);
    adminColumn->setContentsMargins(0, 14, 0, 0);
    adminColumn->addWidget(m_adminCard);
    adminBox->setObjectName(QStringLiteral("adminBox"));
    column->addWidget(adminBox);

    space(14);
    column->addWidget(new SectionCard(
        {sectionTile(QStringLiteral("account"), bold(icons::userCircle), QStringLiteral("Аккаунт"),
                     QStringLiteral("Профиль, аккаунты, пароль"), sectionRoute(routes::Screen::Account)),
         sectionTile(QStringLiteral("privacy"), bold(icons::lock), QStringLiteral("Конфиденциальность"),
                     QStringLiteral("Кто что видит, блокировка, код-пароль"),
                     sectionRoute(routes::Screen::Privacy)),
         sectionTile(QStringLiteral("security"), bold(icons::devices), QStringLiteral("Устройства"),
                     QStringLiteral("Активные сеансы и история входов"),
                     sectionRoute(routes::Screen::Security))}));

    space(14);
    // The energy tile starts without a subtitle, as its text depends on a setting and is filled in
    // by refresh(). The other subtitles here are fixed.
    column->addWidget(new SectionCard(
        {sectionTile(QStringLiteral("notifications"), bold(icons::bell),
                     QStringLiteral("Уведомления и звуки"), QString(),
                     sectionRoute(routes::Screen::Notifications)),
         sectionTile(QStringLiteral("callsRow"), bold(icons::phone), QStringLiteral("Звонки"),
                     QStringLiteral("Кто звонит, звук, видео, видеосообщения"),
                     sectionPage([] { return new CallsSettingsScreen(); })),
         sectionTile(QStringLiteral("chatSettings"), bold(icons::chats), QStringLiteral("Настройки чатов"),
                     QStringLiteral("Текст, пузыри, обои, цвет имени"),
                     sectionPage([] { return new ChatSettingsScreen(); })),
         sectionTile(QStringLiteral("appearance"), bold(icons::palette), QStringLiteral("Оформление"),
                     QStringLiteral("Темы, шрифты, стили, анимации, эффекты"),
                     sectionRoute(routes::Screen::Appearance)),
         sectionTile(QStringLiteral("dataStorage"), bold(icons::database), QStringLiteral("Данные и память"),
                     QStringLiteral("Кэш, автозагрузка, качество"),
                     sectionPage([] { return new DataStorageScreen(); })),
         sectionTile(QStringLiteral("energy"), bold(icons::batteryCharging),
                     QStringLiteral("Энергосбережение"), QString(),
                     sectionPage([] { return new DeviceScreen(); })),
         sectionTile(QStringLiteral("language"), bold(icons::translate), QStringLiteral("Язык"),
                     QStringLiteral("Русский"), sectionPage([] { return new LanguageScreen(); }))}));

    space(14);
    column->addWidget(new SectionCard(
        {sectionTile(QStringLiteral("bots"), bold(icons::robot), QStringLiteral("Мои боты"),
                     QStringLiteral("Создать бота и получить токен"), sectionRoute(routes::Screen::Bots))}));

    space(14);
    column->addWidget(new SectionCard(
        {sectionTile(QStringLiteral("help"), bold(icons::lifebuoy), QStringLiteral("Помощь и поддержка"),
                     QString(), sectionPage([] { return new HelpScreen(); })),
         sectionTile(QStringLiteral("about"), bold(icons::info), QStringLiteral("О приложении"),
                     QStringLiteral("Quorvane · сборка 11"),
                     sectionPage([] { return new AboutScreen(); }))}));
    // Takes up the spare height, so that the cards stay packed at the top when the window is
    // taller than the column.
    column->addStretch(1);
}

// Only sets values on widgets that build() made and creates none, so repeated calls do not pile
// anything up.
void SettingsScreen::refresh() {
    const AppState& s = AppState::instance();
    m_profile->refresh();
    m_premium->update();
    m_coins->setAmount(s.coins());
    // Shows or hides the wrapper rather than the card, so no empty gap is left for people who are
    // not admins.
    m_adminCard->parentWidget()->setVisible(s.isAdmin());
    // The name must match the one given in build(), since the result is used without a null check.
    // The subtitle says whether energy saving is on, or else names what it affects.
    tile(QStringLiteral("energy"))
        ->setSubtitle(s.energySaving() ? QStringLiteral("Включено") : QStringLiteral("Анимации и фон"));
}
