/*
 * Builds a person's or bot's profile page and carries out what can be done from it: chat, mute,
 * call, gift, copy, report and block. The page is a function of a few fields, chiefly the profile
 * object, the error and the loading flag; actions change those fields and then redraw, which
 * rebuilds the column from scratch. The first draw uses the name and picture the caller passed,
 * and the load replaces them when it answers. Actions are coroutines, so after a wait they check a
 * guarded pointer to the screen before touching it again. Two chat ids are in play: the one the
 * page was opened with, and a wider lookup that also accepts the id stored in the profile.
 */
#include "chats/user_info_screen.h"

#include "calls/call_manager.h"
#include "chats/chat_list_logic.h"
#include "chats/mute_sheet.h"
#include "chats/report_sheet.h"
#include "chats/shared_media.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/record_readers.h"
#include "gifts/gift_shop_sheet.h"
#include "media/image_viewer.h"
#include "settings/profile_showcase.h"
#include "shop/gift_sheets.h"
#include "stories/stories_store.h"
#include "stories/story_ring.h"
#include "ui/avatar.h"
#include "ui/badges.h"
#include "ui/buttons.h"
#include "ui/check_row.h"
#include "ui/cover_card.h"
#include "ui/covers.h"
#include "ui/dialogs.h"
#include "ui/effects.h"
#include "ui/fonts.h"
#include "ui/framed_avatar.h"
#include "ui/icons.h"
#include "ui/media_url.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/pull_to_refresh.h"
#include "ui/routes.h"
#include "ui/states.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"
#include "ui/ui_text.h"

#include <QClipboard>
#include <QDate>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using records::flagOf;
using records::textOf;

constexpr QRgb kMutedAmber = 0xFFF59E0B;
constexpr QRgb kCoverOnline = 0xFF86EFAC;

// The delay staggers the blocks of one draw: redraw passes 0 for the header, 60 for the actions,
// 100 for the details and 140 for the showcase, so they come in from top to bottom.
QWidget* withFade(QWidget* child, int delayMs) {
    return new FadeSlideIn(child, delayMs, 12);
}

// The 40 px accent circle of the app bar that opens the menu.
class MenuCircle : public Pressable {
public:
    MenuCircle() {
        // The screen's constructor finds the circle by this name, so the two strings must stay the
        // same.
        setObjectName(QStringLiteral("profileMenu"));
        setFixedSize(40, 40);
        setPressScale(0.9);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint = accentColor();
        tint.setAlphaF(0.14);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawEllipse(QRectF(rect()));
        paintGlyph(p, QRectF(rect()), bold(icons::dotsThreeVertical), accentColor(), 20);
    }
};

// A call choice of the call sheet: a gradient circle with a white icon, a label and a caption.
class CallTile : public Pressable {
public:
    // The texts are real child labels while the circle is painted by the tile itself, so the
    // layout has to keep clear of it: the circle ends at 16 + 56 = 72 px and the top margin of 84
    // leaves a 12 px gap. Change one and the other must follow.
    CallTile(Glyph icon, const QString& label, const QString& caption, std::function<void()> onTap)
        : m_icon(icon) {
        setTapAction(std::move(onTap));
        setPressScale(0.96);
        setCursor(Qt::PointingHandCursor);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 84, 12, 14);
        column->setSpacing(2);
        column->addWidget(new TextLabel(label, {.size = 15, .weight = 700, .align = Qt::AlignHCenter}));
        column->addWidget(
            new TextLabel(caption, {.size = 12.5, .role = TextRole::Subtle, .align = Qt::AlignHCenter}));
        setMinimumHeight(140);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::current().background);
        p.drawRoundedRect(QRectF(rect()), 18, 18);
        // Centred by hand from the current width: a tile 200 px wide puts the circle's left edge
        // at 100 - 28 = 72, so it spans 72 to 128.
        const QRectF circle(width() / 2.0 - 28, 16, 56, 56);
        p.setBrush(accentGradient(accentColor(), circle));
        p.drawEllipse(circle);
        paintGlyph(p, circle, m_icon, Qt::white, 24);
    }

private:
    Glyph m_icon;
};

} // namespace

// ---------------------------------------------------------------- build the view

UserInfoScreen::UserInfoScreen(QString userId, std::optional<QString> chatId, QString name,
                               std::optional<QString> avatarUrl, QWidget* parent)
    : ColumnPage(QString(), new MenuCircle, parent)
    , m_userId(std::move(userId))
    , m_chatId(std::move(chatId))
    , m_name(textbounds::bounded(name, textbounds::kName))
    , m_avatarUrl(std::move(avatarUrl)) {
    setObjectName(QStringLiteral("userInfo"));
    // The circle was created inside the call to the base constructor, which left no pointer to it,
    // so it is looked up by name once the base has placed it.
    m_menuButton = findChild<MenuCircle*>(QStringLiteral("profileMenu"));
    m_menuButton->setTapAction([this] { fireAndForget(_menu()); });
    m_pull = new PullToRefresh(scrollArea(), [this] { fireAndForget(pullRefresh()); });
    // Draws before the request is sent, so the page already shows the passed name and picture
    // while the profile is on its way.
    redraw();
    fireAndForget(_load());
}

// Throws the column away and builds it again from the fields, so whatever changes m_user, m_error
// or m_loading must call this for the change to show. Pointers to widgets in the column don't
// outlive a call, apart from the media card, which is carried over.
void UserInfoScreen::redraw() {
    // An error takes over the page only when there is no profile to show. If a pull to refresh
    // fails after an earlier success, m_user still holds the old data and the normal page stays.
    const bool failedEmpty = m_error && m_user.isEmpty();
    // The menu needs the profile, since its items depend on the bot flag, the block flag and the
    // handle; it stays hidden until one has arrived, and on one's own page.
    m_menuButton->setVisible(!_isMe() && !m_user.isEmpty());
    // The media card loads once: it survives redraws while the chat stays the same.
    QPointer<SharedMediaCard> kept = m_media;
    if (kept) {
        // The card has to leave the column and get the screen as its parent before clearColumn
        // runs, or it would be cleared with everything else.
        column()->removeWidget(kept);
        kept->hide();
        kept->setParent(this);
    }
    clearColumn();
    // Both pointers refer to widgets of the column just cleared. They are reset here because the
    // branches below may not set them again, for instance on the error page, and _gift tests
    // m_showcase before using it.
    m_showcase = nullptr;
    m_media = nullptr;
    const std::optional<QString> chat = _chatId();
    // Deleting the card also turns the guarded pointer null, and the code at the end relies on
    // that: a card of chat A on a page that now belongs to chat B is deleted here, so a new one is
    // made for B there.
    if (kept && (failedEmpty || !chat || kept->chatId() != *chat)) delete kept;
    if (failedEmpty) {
        EmptyState::Options options;
        options.subtitle = *m_error;
        auto* again = new DialogAction(
            QStringLiteral("Повторить"), TextRole::Accent, [this] { retry(); }, 700);
        again->setObjectName(QStringLiteral("retry"));
        options.action = again;
        auto* empty = new EmptyState(bold(icons::userMinus), QStringLiteral("Профиль недоступен"), options);
        empty->setObjectName(QStringLiteral("profileUnavailable"));
        add(empty);
        column()->addStretch();
        return;
    }
    add(withFade(buildHeader(), 0));
    if (!_isMe()) {
        addSpace(18);
        add(withFade(buildActions(), 60));
    }
    // A null result means there is nothing to show, so the spacing is added only along with the
    // card and no empty gap is left. The commands below work the same way.
    if (QWidget* details = buildDetails()) {
        addSpace(16);
        add(withFade(details, 100));
    }
    if (!_isBot() && !m_user.isEmpty()) {
        addSpace(16);
        // Left empty on one's own page, so the showcase gets no gift action there.
        std::function<void()> giftAction;
        if (!_isMe()) giftAction = [this] { fireAndForget(_gift()); };
        m_showcase = new ProfileShowcase(m_userId, _name(), avatarPath().value_or(QString()), giftAction);
        add(withFade(m_showcase, 140));
    }
    if (QWidget* commands = buildCommands()) {
        addSpace(16);
        add(new SectionLabel(QStringLiteral("Команды бота")));
        add(commands);
    }
    if (chat) {
        addSpace(16);
        add(new SectionLabel(QStringLiteral("Вложения")));
        // Either the carried card or a new one that starts its own loading. The carried card was
        // hidden while it was out of the column, hence the explicit show after it is added.
        m_media = kept ? kept.data() : new SharedMediaCard(*chat);
        add(m_media);
        m_media->show();
    }
    column()->addStretch();
}

// A cover address alone decides the layout. While the profile is still loading m_user is empty, so
// the page starts with the plain header and may switch to the cover on the redraw after the load.
QWidget* UserInfoScreen::buildHeader() {
    return textOf(m_user, "cover_url").isEmpty() ? buildPlainHeader() : buildCoverHeader();
}

QWidget* UserInfoScreen::buildCoverHeader() {
    // Either source is enough: the store may not know this person's stories yet while the profile
    // already reports them, or the other way round. The same test is repeated in _avatarWith, and
    // the two must agree, because the size picked here depends on whether a ring will be drawn.
    const bool stories = StoriesStore::instance().hasActive(m_userId) || flagOf(m_user, "has_stories");
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    // The avatar is made smaller when it has stories, which leaves room for the ring drawn around
    // it.
    line->addWidget(_avatarWith(stories ? 52 : 60), 0, Qt::AlignBottom);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    NameBadges::Options look{.verified = flagOf(m_user, "is_verified"),
                             .premium = flagOf(m_user, "is_premium"),
                             .bot = _isBot(),
                             .style = TextLook{.size = 21, .weight = 800, .color = QColor(Qt::white)},
                             .maxLines = 2,
                             .emojiStatus = textOf(m_user, "emoji_status", textbounds::kName)};
    auto* name = new NameBadges(_name(), look);
    name->setObjectName(QStringLiteral("profileName"));
    texts->addWidget(name);
    QColor statusColor = QColor::fromRgba(kCoverOnline);
    // The online colour is for people only; a bot gets the translucent white even if its profile
    // says it is online.
    if (!flagOf(m_user, "online") || _isBot()) statusColor = QColor(255, 255, 255, 178);
    auto* status =
        new TextLabel(statusText(), {.size = 14, .weight = 600, .color = statusColor, .maxLines = 1});
    status->setObjectName(QStringLiteral("profileStatus"));
    texts->addWidget(status);
    line->addLayout(texts, 1);
    // An effect that is missing or isn't an object is passed as no effect, not as an empty one.
    const QJsonValue effect = m_user.value("profile_fx");
    return new CoverCard(textOf(m_user, "cover_url"), textOf(m_user, "cover_kind"),
                         effect.isObject() ? std::optional(effect.toObject()) : std::nullopt, row);
}

QWidget* UserInfoScreen::buildPlainHeader() {
    const bool stories = StoriesStore::instance().hasActive(m_userId) || flagOf(m_user, "has_stories");
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("plainHeader"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    QWidget* avatar = _avatarWith(stories ? 100 : 112);
    // The shared-element tag the conversation header and chat information use for the same picture.
    const QString tag =
        m_chatId ? QStringLiteral("chat-avatar-") + *m_chatId : QStringLiteral("user-avatar-") + m_userId;
    // The tag is built from the chat id the page was opened with, not from _chatId(), so an id
    // learned later from the profile doesn't change it. Opened from chat 7 it is "chat-avatar-7";
    // without a chat, person 9 gives "user-avatar-9".
    avatar->setProperty("flightTag", tag);
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    NameBadges::Options look{.verified = flagOf(m_user, "is_verified"),
                             .premium = flagOf(m_user, "is_premium"),
                             .bot = _isBot(),
                             .style = TextLook{.size = 23, .weight = 800},
                             .maxLines = 2,
                             .emojiStatus = textOf(m_user, "emoji_status", textbounds::kName)};
    auto* name = new NameBadges(_name(), look);
    name->setObjectName(QStringLiteral("profileName"));
    column->addWidget(name, 0, Qt::AlignHCenter);
    column->addSpacing(4);
    const bool online = flagOf(m_user, "online");
    TextLook statusLook{.size = 14, .weight = online ? 600 : 400, .align = Qt::AlignHCenter};
    statusLook.color = online && !_isBot() ? QColor::fromRgba(kOnlineGreen) : subtleText();
    auto* status = new TextLabel(statusText(), statusLook);
    status->setObjectName(QStringLiteral("profileStatus"));
    column->addWidget(status);
    return box;
}

// Wraps the avatar in one of three ways, in this order: with stories, a story ring whose tap opens
// them; without stories but with a frame object, the framed avatar; otherwise the plain avatar,
// with a coloured ring if the profile names one. In the last two cases a tap opens the picture,
// and does nothing if there is none.
QWidget* UserInfoScreen::_avatarWith(double size) {
    const std::optional<QString> path = avatarPath();
    Avatar::Options look;
    look.picture = path;
    look.online = flagOf(m_user, "online");
    auto* avatar = new Avatar(_name(), size, look);
    avatar->setObjectName(QStringLiteral("profileAvatar"));
    const bool stories = StoriesStore::instance().hasActive(m_userId) || flagOf(m_user, "has_stories");
    QPointer<UserInfoScreen> self(this);
    const auto openPicture = [self, path] {
        if (self && path && !path->isEmpty()) openImageViewer(self, mediaUrl(*path));
    };
    const QJsonValue frame = m_user.value("frame");
    if (!stories && frame.isObject()) {
        auto* framed = new FramedAvatar(avatar, size, frame.toObject());
        auto* margin = new Pressable(framed, openPicture, 1.0);
        // A drawn frame brings its own room for the overhang.
        const int pad = framed->hasFrame() ? 0 : int(size * 0.12);
        margin->setContentsMargins(pad, pad, pad, pad);
        return margin;
    }
    if (stories) {
        // The profile's flag is only the first guess. Once the store holds a group for this person
        // its own unseen state wins, so stories watched here turn the ring to seen even though the
        // loaded profile still carries the old flag.
        bool unseen = flagOf(m_user, "has_stories");
        if (StoriesStore::instance().groupOf(m_userId)) unseen = StoriesStore::instance().hasUnseen(m_userId);
        auto* ring = new StoryRing(avatar, true, unseen, 3, 3);
        ring->setObjectName(QStringLiteral("storyRing"));
        const QString userId = m_userId;
        return new Pressable(
            ring,
            [self, userId] {
                if (self) fireAndForget(self->openStories());
            },
            0.96);
    }
    const QString ringStyle = textOf(m_user, "avatar_ring");
    QWidget* shown = avatar;
    // The literal "none" counts the same as an absent style, so neither gets a ring.
    if (!ringStyle.isEmpty() && ringStyle != QLatin1StringView("none"))
        shown = new AvatarRing(avatar, ringStyle, 3);
    return new Pressable(shown, openPicture, 0.96);
}

QWidget* UserInfoScreen::buildActions() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("profileActions"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);
    row->addStretch();
    auto* chat = new ProfileAction(
        bold(icons::chatCircle), QStringLiteral("Чат"), [this] { fireAndForget(_message()); },
        ProfileAction::Options{.primary = true});
    chat->setObjectName(QStringLiteral("actionChat"));
    row->addWidget(chat);
    // Read once, so that the icon, the label and the colour of this button agree. The label names
    // what a tap will do, while the icon shows the present state: a muted chat has the crossed
    // bell and the text for turning sound on.
    const bool muted = _muted();
    ProfileAction::Options muteLook;
    if (muted) muteLook.color = QColor::fromRgba(kMutedAmber);
    auto* mute = new ProfileAction(
        muted ? bold(icons::bellSlash) : bold(icons::bell),
        muted ? QStringLiteral("Включить звук") : QStringLiteral("Выключить звук"),
        [this] { fireAndForget(_toggleMute()); }, muteLook);
    mute->setObjectName(QStringLiteral("actionMute"));
    row->addWidget(mute);
    // Until the profile arrives the page is a person's, so the call shows.
    if (!_isBot()) {
        auto* call = new ProfileAction(bold(icons::phone), QStringLiteral("Позвонить"),
                                       [this] { fireAndForget(_chooseCall()); });
        call->setObjectName(QStringLiteral("actionCall"));
        row->addWidget(call);
    }
    row->addStretch();
    return box;
}

// Returns placeholder bars while loading, null when the profile has none of these fields, and
// otherwise one card with a row per filled field. The caller must handle null.
QWidget* UserInfoScreen::buildDetails() {
    if (m_loading) {
        auto* card = new SectionCard;
        auto* bars = new QWidget;
        auto* column = new QVBoxLayout(bars);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(10);
        column->addWidget(new Shimmer(-1, 18, 8));
        column->addWidget(new Shimmer(-1, 18, 8));
        card->addRow(bars);
        card->setObjectName(QStringLiteral("detailsLoading"));
        return card;
    }
    QList<QWidget*> rows;
    const QString bio = textOf(m_user, "bio", textbounds::kPreview);
    if (!bio.isEmpty())
        rows << new InfoTile(bold(icons::info), bio,
                             _isBot() ? QStringLiteral("Описание") : QStringLiteral("О себе"));
    // Makes a new icon per call, since each row needs a widget of its own. The icon lets the mouse
    // through, so a press on it lands on the row, which holds the copy action.
    const auto copyMark = [] {
        QColor c = subtleText();
        c.setAlphaF(0.7);
        auto* mark = new IconButton(bold(icons::copy), {}, 18);
        mark->setColor(c);
        mark->setAttribute(Qt::WA_TransparentForMouseEvents); // the row copies
        return mark;
    };
    const QString handle = textOf(m_user, "handle", textbounds::kName);
    if (!handle.isEmpty()) {
        // The value is captured with its @ sign, so the clipboard gets exactly what the row shows.
        const QString value = QStringLiteral("@") + handle;
        rows << new InfoTile(
            bold(icons::at), value, QStringLiteral("Имя пользователя"),
            [this, value] { _copy(value, QStringLiteral("Юзернейм")); }, copyMark());
    }
    const QString phone = textOf(m_user, "phone", textbounds::kName);
    if (!phone.isEmpty())
        rows << new InfoTile(
            bold(icons::phone), phone, QStringLiteral("Телефон"),
            [this, phone] { _copy(phone, QStringLiteral("Номер")); }, copyMark());
    const QString birthday = textOf(m_user, "birthday", textbounds::kName);
    if (!birthday.isEmpty())
        rows << new InfoTile(bold(icons::calendar), _fmtBday(birthday), QStringLiteral("День рождения"));
    if (rows.isEmpty()) return nullptr;
    auto* card = new SectionCard(rows);
    card->setObjectName(QStringLiteral("profileDetails"));
    return card;
}

// Returns null if the list is missing, isn't an array or has no usable entry. Entries that aren't
// objects or have no command name are skipped one by one, so a bad one doesn't hide the others.
QWidget* UserInfoScreen::buildCommands() {
    const QJsonValue list = m_user.value("commands");
    if (!list.isArray()) return nullptr;
    QList<QWidget*> rows;
    for (const QJsonValue& v : list.toArray()) {
        if (!v.isObject()) continue;
        const QJsonObject command = v.toObject();
        const QString name = textOf(command, "command", textbounds::kName);
        if (name.isEmpty()) continue;
        auto* row = new ListRow;
        row->setLeading(IconPlate{.icon = bold(icons::terminalWindow), .size = 38});
        row->setTitle(QStringLiteral("/") + name);
        row->setTitleFont(15, 700);
        row->setSubtitle(textOf(command, "description", textbounds::kPreview));
        row->setPadding(14, 8);
        rows << row;
    }
    if (rows.isEmpty()) return nullptr;
    auto* card = new SectionCard(rows);
    card->setObjectName(QStringLiteral("botCommands"));
    return card;
}

// ---------------------------------------------------------------- derived values

bool UserInfoScreen::_isMe() const {
    // While the app has no user id of its own, the answer is no and the profile is treated as
    // someone else's.
    const std::optional<QString>& me = AppState::instance().userId();
    return me && *me == m_userId;
}

bool UserInfoScreen::_isBot() const {
    return flagOf(m_user, "is_bot");
}

bool UserInfoScreen::_blocked() const {
    return flagOf(m_user, "blocked_by_me");
}

// Joins first and last name with a space, leaving out an empty part so there is no stray space.
// With neither in the profile, as before the load ends, it falls back to the name the caller
// passed and then to a generic word, so the result isn't empty.
QString UserInfoScreen::_name() const {
    QStringList parts;
    for (const char* key : {"display_name", "last_name"}) {
        const QString part = textOf(m_user, key, textbounds::kName);
        if (!part.isEmpty()) parts << part;
    }
    if (!parts.isEmpty()) return parts.join(QLatin1Char(' '));
    if (!m_name.isEmpty()) return m_name;
    return QStringLiteral("Пользователь");
}

// The id the page was opened with wins over the one in the profile. An empty string counts as no
// chat in both places, so a caller that gets a value can use it without a further test.
std::optional<QString> UserInfoScreen::_chatId() const {
    if (m_chatId && !m_chatId->isEmpty()) return m_chatId;
    const QString stored = textOf(m_user, "chat_id");
    if (!stored.isEmpty()) return stored;
    return std::nullopt;
}

// With no chat there is nothing to mute, so the answer is no.
bool UserInfoScreen::_muted() const {
    const std::optional<QString> chat = _chatId();
    return chat && AppState::instance().isMuted(*chat);
}

std::optional<QString> UserInfoScreen::avatarPath() const {
    const QString own = textOf(m_user, "avatar_url");
    if (!own.isEmpty()) return own;
    return m_avatarUrl;
}

QString UserInfoScreen::statusText() const {
    // The order matters: a block hides both the bot label and the last-seen text, and a bot gets
    // its label whatever its online flag says.
    if (m_loading) return QStringLiteral(" ");
    if (_blocked()) return QStringLiteral("заблокирован(а)");
    if (_isBot()) return QStringLiteral("бот");
    return lastSeenText(parseServerTime(m_user.value("last_seen")), flagOf(m_user, "online"));
}

// Takes a plain date or a full timestamp: "1990-05-17T00:00:00Z" is cut to its first ten
// characters, month 5 picks index 4, and the result is "17 мая 1990". Text that parses neither way
// is returned unchanged, so the row still shows something.
QString UserInfoScreen::_fmtBday(const QString& text) {
    static const QStringList months{"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                    "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    if (!date.isValid()) date = QDateTime::fromString(text, Qt::ISODate).date();
    if (!date.isValid()) return text;
    return QString::number(date.day()) + QLatin1Char(' ') + months.at(date.month() - 1) + QLatin1Char(' ') +
           QString::number(date.year());
}

// ---------------------------------------------------------------- load

QCoro::Task<> UserInfoScreen::_load() {
    // The screen may be closed while the request runs, which would leave this pointing at a
    // deleted object. The guarded pointer turns null in that case, and the check has to come
    // before the first use of a member after the wait.
    QPointer<UserInfoScreen> self(this);
    const auto reply = co_await attempt(Api::userProfile(m_userId));
    if (!self) co_return;
    m_loading = false;
    if (!reply) {
        // Only the error is set; m_user keeps its earlier content, which lets redraw tell a failed
        // first load from a failed refresh.
        m_error = reply.error();
    } else {
        m_user = textbounds::boundedUser(*reply); // links over their bound read as none
        m_error.reset();
    }
    redraw();
}

// Sets the loading flag and clears the error before redrawing, so the error page gives way to the
// placeholder bars at once, before the new request answers.
void UserInfoScreen::retry() {
    m_loading = true;
    m_error.reset();
    redraw();
    fireAndForget(_load());
}

QCoro::Task<> UserInfoScreen::pullRefresh() {
    QPointer<UserInfoScreen> self(this);
    // Leaves m_loading alone, so the present profile stays on screen during the refresh instead of
    // the placeholder bars. The spinner is stopped after success and failure alike, because _load
    // handles its own errors.
    co_await _load();
    if (self) m_pull->finish();
}

QCoro::Task<> UserInfoScreen::openStories() {
    QPointer<UserInfoScreen> self(this);
    co_await routes::openStories(this, m_userId);
    // Watching may have changed what is unseen, and the ring's state is read only when the header
    // is built.
    if (self) redraw();
}

// ---------------------------------------------------------------- act

QCoro::Task<> UserInfoScreen::_message() {
    // Tests the id the page was opened with, not _chatId(): an id known only from the profile
    // means there is no conversation underneath to go back to, so the chat must be opened.
    if (m_chatId) {
        // Opened from the conversation itself: back to it.
        if (Navigator* nav = Navigator::of(this)) nav->remove(this);
        co_return;
    }
    co_await routes::openDirectChat(this, m_userId);
}

// The direct chat with the person, created or found on the server; toasts a failure.
QCoro::Task<std::optional<QString>> UserInfoScreen::directChat() {
    QPointer<UserInfoScreen> self(this);
    QStringList members;
    members.append(m_userId);
    const QString direct = QStringLiteral("direct");
    const auto chat = co_await attempt(Api::createChat(members, direct));
    if (!self) co_return std::nullopt;
    const QString id = chat ? textOf(*chat, "id") : QString();
    // A reply without an id is as useless as a failure. It has no error text of its own, so it
    // gets the generic message.
    if (!chat || id.isEmpty()) {
        toast(this, chat ? QStringLiteral("Что-то пошло не так") : chat.error(), true);
        co_return std::nullopt;
    }
    co_return id;
}

QCoro::Task<> UserInfoScreen::_toggleMute() {
    QPointer<UserInfoScreen> self(this);
    std::optional<QString> chat = _chatId();
    if (!chat) {
        chat = co_await directChat();
        if (!self || !chat) co_return;
        // Remembering the new chat in the profile lets _chatId() find it, so the next redraw shows
        // its mute state and adds the media card, and a second tap doesn't ask the server again.
        m_user.insert(QStringLiteral("chat_id"), *chat);
    }
    AppState& state = AppState::instance();
    if (state.isMuted(*chat)) {
        state.unmute(*chat);
        redraw();
        toast(this, QStringLiteral("Звук включён"));
        co_return;
    }
    // The sheet makes the change itself. The redraw follows even if it was dismissed, since the
    // button simply reads the state again.
    co_await showMuteSheet(this, *chat);
    if (self) redraw();
}

QCoro::Task<> UserInfoScreen::_chooseCall() {
    QPointer<UserInfoScreen> self(this);
    const QString name = _name();
    // Captures the name by value, so the builder doesn't depend on the screen. The tiles don't
    // start a call; they close the sheet with a word, and the code after the wait acts on it.
    const SheetBuilder build = [name](AppSheet* sheet) -> QWidget* {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("callSheet"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(16, 4, 16, 16);
        column->setSpacing(14);
        column->addWidget(
            new TextLabel(QStringLiteral("Позвонить ") + name, {.size = 17, .weight = 800, .maxLines = 1}));
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* audio =
            new CallTile(bold(icons::phone), QStringLiteral("Аудиозвонок"), QStringLiteral("только голос"),
                         [sheet] { sheet->closeWith(QStringLiteral("audio")); });
        audio->setObjectName(QStringLiteral("callAudio"));
        auto* video =
            new CallTile(bold(icons::videoCamera), QStringLiteral("Видеозвонок"), QStringLiteral("с камерой"),
                         [sheet] { sheet->closeWith(QStringLiteral("video")); });
        video->setObjectName(QStringLiteral("callVideo"));
        row->addWidget(audio, 1);
        row->addWidget(video, 1);
        column->addLayout(row);
        return box;
    };
    const std::optional<QString> choice = co_await showAppSheet<QString>(this, build);
    // No value means the sheet was closed without a choice, so nothing is started.
    if (!self || !choice) co_return;
    co_await _call(*choice == QLatin1StringView("video"));
}

QCoro::Task<> UserInfoScreen::_call(bool video) {
    QPointer<UserInfoScreen> self(this);
    // Comes before the chat lookup, so that a call to a blocked person doesn't first create a chat
    // on the server.
    if (_blocked()) {
        toast(this, QStringLiteral("Сначала разблокируй пользователя"), false, bold(icons::prohibit));
        co_return;
    }
    std::optional<QString> chat = _chatId();
    if (!chat) {
        chat = co_await directChat();
        if (!self || !chat) co_return;
    }
    CallTarget target{
        .avatarUrl = avatarPath(), .chatId = *chat, .name = _name(), .peerId = m_userId, .video = video};
    const auto started = co_await attempt(CallManager::instance().start(target));
    // The call may fail after the page is gone; then there is nowhere to show the message, and it
    // is dropped.
    if (!started && self) toast(self, started.error(), true);
}

QCoro::Task<> UserInfoScreen::_menu() {
    QPointer<UserInfoScreen> self(this);
    // These three are read before the sheet opens and fix its items; the builder keeps copies and
    // doesn't touch the screen.
    const bool bot = _isBot();
    const bool blocked = _blocked();
    const bool hasHandle = !textOf(m_user, "handle").isEmpty();
    const SheetBuilder build = [bot, blocked, hasHandle](AppSheet* sheet) -> QWidget* {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("profileMenuSheet"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 8);
        column->setSpacing(0);
        // Captures by reference because it runs only while the sheet is being built. The tap
        // handler inside outlives that and so copies the sheet pointer and the value. The value
        // serves twice: as the sheet's result, compared below, and as the end of the row's object
        // name.
        const auto item = [&](Glyph icon, const QString& title, const QString& value, bool danger = false) {
            auto* row = new SheetItem(
                icon, title, [sheet, value] { sheet->closeWith(value); }, danger);
            row->setObjectName(QStringLiteral("menu-") + value);
            column->addWidget(row);
        };
        if (!bot) {
            item(bold(icons::gift), QStringLiteral("Подарить подарок"), QStringLiteral("gift"));
            item(fill(icons::crown), QStringLiteral("Подарить Premium"), QStringLiteral("premium"));
        }
        if (hasHandle)
            item(bold(icons::copy), QStringLiteral("Скопировать юзернейм"), QStringLiteral("copy"));
        item(bold(icons::flag), QStringLiteral("Пожаловаться"), QStringLiteral("report"));
        if (blocked)
            item(bold(icons::userCheck), QStringLiteral("Разблокировать"), QStringLiteral("block"));
        else
            item(bold(icons::prohibit), QStringLiteral("Заблокировать"), QStringLiteral("block"), true);
        return box;
    };
    const std::optional<QString> chosen = co_await showAppSheet<QString>(this, build);
    if (!self || !chosen) co_return;
    if (*chosen == QLatin1StringView("gift")) {
        co_await _gift();
    } else if (*chosen == QLatin1StringView("premium")) {
        co_await showPremiumGift(this, _name(), m_userId);
    } else if (*chosen == QLatin1StringView("copy")) {
        _copy(QStringLiteral("@") + textOf(m_user, "handle", textbounds::kName), QStringLiteral("Юзернейм"));
    } else if (*chosen == QLatin1StringView("report")) {
        showReportSheet(this, m_chatId, bot ? QStringLiteral("bot") : QStringLiteral("person"), m_userId);
    } else if (*chosen == QLatin1StringView("block")) {
        co_await _toggleBlock();
    }
}

QCoro::Task<> UserInfoScreen::_gift() {
    QPointer<UserInfoScreen> self(this);
    const bool sent = co_await showGiftShop(this, _name(), m_userId);
    // The showcase is looked up again after the wait, because a redraw in the meantime may have
    // replaced or removed it. It is reloaded only if a gift was really sent.
    if (self && sent && m_showcase) fireAndForget(m_showcase->reload());
}

void UserInfoScreen::_copy(const QString& value, const QString& label) {
    QGuiApplication::clipboard()->setText(value);
    toast(this, label + QStringLiteral(" скопирован"), false, bold(icons::copy));
}

QCoro::Task<> UserInfoScreen::_toggleBlock() {
    QPointer<UserInfoScreen> self(this);
    // Only blocking asks for confirmation; unblocking goes straight to the server, and the local
    // flag changes only after it has agreed.
    if (!_blocked()) {
        co_await blockWithDialog();
        co_return;
    }
    const auto unblocked = co_await attempt(Api::unblockUser(m_userId));
    if (!self) co_return;
    if (!unblocked) {
        toast(this, unblocked.error(), true);
        co_return;
    }
    m_user.insert(QStringLiteral("blocked_by_me"), false);
    redraw();
    toast(this, QStringLiteral("Разблокировано"), false, bold(icons::userCheck));
}

// The dialog closes with a number: 0 for cancel, 1 for block, 2 for block and delete the chat. The
// block is requested first and the deletion only after it succeeds, so a failed block leaves the
// chat alone.
QCoro::Task<> UserInfoScreen::blockWithDialog() {
    QPointer<UserInfoScreen> self(this);
    auto* card = new DialogCard(QStringLiteral("Заблокировать ") + nameInCase(_name(), NameCase::Accusative) +
                                QStringLiteral("?"));
    card->setObjectName(QStringLiteral("blockDialog"));
    card->setBody(
        _isBot() ? QStringLiteral("Бот больше не сможет присылать вам сообщения.")
                 : QStringLiteral("Он(а) не сможет писать вам, звать в группы, видеть ваш статус и фото."));
    QPointer<CheckRow> deleteBox;
    // Deletion is offered only if the page was opened with a chat id; one known from the profile
    // alone doesn't bring up the check box.
    if (m_chatId) {
        auto* box = new CheckRow(QStringLiteral("Удалить чат у себя"));
        box->setObjectName(QStringLiteral("deleteChatCheck"));
        card->setContent(box);
        deleteBox = box;
    }
    // The buttons are made before the dialog is open, so they capture this variable by reference
    // and see the entry once openDialog has returned it. The coroutine's frame keeps the variable
    // alive while it waits for the dialog to close.
    OverlayEntry* entry = nullptr;
    card->addAction(QStringLiteral("Отмена"), TextRole::Subtle, [&entry] {
        if (entry) entry->close(0);
    });
    DialogAction* yes = card->addAction(
        QStringLiteral("Заблокировать"), TextRole::Danger,
        [&entry, deleteBox] {
            // With no check box, or an unticked one, the answer is 1; only a ticked box gives 2.
            if (entry) entry->close(deleteBox && deleteBox->checked() ? 2 : 1);
        },
        800);
    yes->setObjectName(QStringLiteral("blockConfirm"));
    entry = openDialog(this, card);
    if (!entry) co_return;
    const QVariant answer = co_await OverlayEntry::waitClosed(entry);
    entry = nullptr;
    // An empty answer converts to 0 and so counts as cancel.
    if (!self || answer.toInt() < 1) co_return;
    const bool deleteChat = answer.toInt() == 2 && m_chatId;

    const auto blocked = co_await attempt(Api::blockUser(m_userId));
    if (!self) co_return;
    if (!blocked) {
        toast(this, blocked.error(), true);
        co_return;
    }
    // The block holds even if the deletion fails: show it before trying.
    m_user.insert(QStringLiteral("blocked_by_me"), true);
    redraw();
    if (!deleteChat) {
        toast(this, QStringLiteral("Заблокировано"), false, bold(icons::prohibit));
        co_return;
    }
    // Copied because the screen may be gone when the deletion answers, and the id is still needed
    // then.
    const QString chatId = *m_chatId;
    const auto deleted = co_await attempt(Api::deleteChat(chatId, false));
    // Stands before the check of the screen on purpose: the chat is deleted on the server either
    // way, so its local marks must go even if the page was closed meanwhile.
    if (deleted) chatlist::forgetLocalMarks(chatId);
    if (!self) co_return;
    // The person stays blocked here, as the redraw above already shows; only the deletion is
    // reported as failed, and the page stays open.
    if (!deleted) {
        toast(this, deleted.error(), true);
        co_return;
    }
    toast(this, QStringLiteral("Заблокировано"), false, bold(icons::prohibit));
    // The conversation below goes too: its opener closes it on this result, in either layout.
    if (Navigator* nav = Navigator::of(this)) nav->remove(this, QStringLiteral("left"));
}
