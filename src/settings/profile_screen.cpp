/*
 * Shows the user's own profile as one scrolling column that rebuild() makes from AppState, the
 * stories store and the loaded chats. Changes in AppState and the stories start a zero-delay timer
 * that leads to rebuild(), while a theme change calls it directly. rebuild() throws the old
 * widgets away but carries the showcase over for the same user. _load() fills m_chats, and then
 * either updates the rows in place or rebuilds. Actions open other pages through routes, and those
 * that may change chats or stories reload them on return.
 */
#include "settings/profile_screen.h"
#include "core/text_bounds.h"

#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/record_readers.h"
#include "media/image_viewer.h"
#include "settings/profile_showcase.h"
#include "settings/profile_widgets.h"
#include "settings/settings_screen.h"
#include "stories/stories_store.h"
#include "stories/story_ring.h"
#include "ui/avatar.h"
#include "ui/badges.h"
#include "ui/buttons.h"
#include "ui/coins.h"
#include "ui/cover_card.h"
#include "ui/covers.h"
#include "ui/dialogs.h"
#include "ui/effects.h"
#include "ui/fonts.h"
#include "ui/framed_avatar.h"
#include "ui/haptics.h"
#include "ui/icons.h"
#include "ui/lazy_list.h"
#include "ui/media_url.h"
#include "ui/motion.h"
#include "ui/pull_to_refresh.h"
#include "ui/routes.h"
#include "ui/scroll_behavior.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"
#include "ui/ui_text.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr Glyph kProfileEditIcon = bold(icons::pencilSimple);
constexpr Glyph kProfileShareIcon = bold(icons::shareNetwork);
constexpr Glyph kProfileGroupIcon = bold(icons::users);
constexpr Glyph kProfileChannelIcon = bold(icons::megaphone);
constexpr QRgb kProfileCrystalBlue = 0xFF0EA5E9;
constexpr QRgb kProfilePremiumGold = 0xFFFFB020;
constexpr QRgb kProfileOnlineGreen = 0xFF22C55E;
// Used both for the list item's height in showChatRows() and for the row widget's fixed height, so
// that the two agree.
constexpr int kOwnChatRowHeight = 64;
constexpr int kAccountRowHeight = 62;

// With animate false the child comes back as it is, without a wrapper. Callers therefore must not
// count on getting a FadeSlideIn, nor on getting their own widget back.
QWidget* profileEntrance(QWidget* child, int delayMs, bool animate) {
    return animate ? new FadeSlideIn(child, delayMs, 12) : child;
}

// The round buttons of the top bar: the card colour, a hairline border and a soft shadow.
class ProfileBarButton : public Pressable {
public:
    ProfileBarButton(Glyph icon, const QString& tip, std::function<void()> action)
        : m_icon(icon) {
        setToolTip(tip);
        setFixedSize(48, 48);
        setPressScale(0.9);
        setCursor(Qt::PointingHandCursor);
        // The haptic tick comes before the action, so it is felt even when the action opens
        // another page.
        setTapAction([action = std::move(action)] {
            Haptics::light();
            action();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = Theme::current().isDark();
        const QRectF circle(4, 2, 40, 40);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, dark ? 46 : 13));
        // The shadow is the same circle moved down by 2 and grown by 1 on each side: from (4, 2)
        // with size 40 it becomes (3, 3) with size 42. It ends at 45, inside the 48 pixel button.
        // It is painted first so that the circle covers it.
        p.drawEllipse(circle.translated(0, 2).adjusted(-1, -1, 1, 1));
        QColor fillColour = cardColor();
        fillColour.setAlphaF(dark ? 0.75 : 0.88);
        p.setBrush(fillColour);
        p.setPen(QPen(hairline(), 1));
        p.drawEllipse(circle);
        paintGlyph(p, circle, m_icon, Theme::current().onSurface, 19);
    }

private:
    Glyph m_icon;
};

// The frosted edit button over a cover: a translucent white circle with a white pencil.
class ProfileGlassButton : public Pressable {
public:
    explicit ProfileGlassButton(std::function<void()> action) {
        setObjectName(QStringLiteral("coverEdit"));
        setFixedSize(40, 40);
        setPressScale(0.96);
        setCursor(Qt::PointingHandCursor);
        setTapAction(std::move(action));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The one-pixel outline is centred on the path; the half-pixel inset keeps its outer half
        // inside the widget.
        const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setBrush(QColor(255, 255, 255, 41));
        p.setPen(QPen(QColor(255, 255, 255, 71), 1));
        p.drawEllipse(circle);
        paintGlyph(p, circle, kProfileEditIcon, Qt::white, 19);
    }
};

// A row with an avatar, a bold title, a subtitle and an optional trailing icon; a hairline above all but
// the first.
class ProfilePersonRow : public Pressable {
public:
    // Lays out an empty row; bind() supplies the content. Making and filling are separate so that
    // a list can use one widget for different records.
    ProfilePersonRow(int height, double avatarSize, double subtitleSize)
        : m_height(height)
        , m_subtitleSize(subtitleSize) {
        // A scale of 1.0 means the row does not shrink when pressed; the feedback is the grey fill
        // in paintEvent().
        setPressScale(1.0);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(height);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(14, 0, 14, 0);
        line->setSpacing(12);
        m_avatar = new Avatar(QString(), avatarSize);
        line->addWidget(m_avatar);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addStretch();
        m_title = new TextLabel(QString(), {.size = 15, .weight = 700, .maxLines = 1});
        m_title->setObjectName(QStringLiteral("rowTitle"));
        m_subtitle =
            new TextLabel(QString(), {.size = subtitleSize, .role = TextRole::Subtle, .maxLines = 1});
        m_subtitle->setObjectName(QStringLiteral("rowSubtitle"));
        texts->addWidget(m_title);
        texts->addWidget(m_subtitle);
        texts->addStretch();
        line->addLayout(texts, 1);
    }

    // The name goes to the avatar and the title to the label; they differ for an account without a
    // name, where the avatar gets "?" and the title stays empty. Every value passed here replaces
    // the previous one, so nothing of an earlier record remains in a reused row. The trailing icon
    // is not part of it.
    void bind(const QString& name, const QString& title, const std::optional<QString>& picture,
              std::optional<Glyph> fallbackIcon, const QString& subtitle, bool dividerAbove) {
        Avatar::Options look;
        look.picture = picture;
        look.icon = fallbackIcon;
        m_avatar->setName(name);
        m_avatar->setOptions(look);
        m_title->setText(title);
        m_subtitle->setText(subtitle);
        m_divider = dividerAbove;
        // The divider is painted by the row itself and not by a child, so a change of it needs a
        // repaint of the row.
        update();
    }
    // Meant for the time when the row is being made, as in buildAccounts(); it asks for no
    // repaint.
    void setTrailingIcon(std::optional<Glyph> icon) { m_trailing = icon; }
    QString titleText() const { return m_title->text(); }
    QString subtitleText() const { return m_subtitle->text(); }
    QSize sizeHint() const override { return {320, m_height}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Pressed wins over hovered: the same grey at alpha 30 instead of 15, which shows on light
        // and dark cards alike.
        if (isPressed() || isHovered()) p.fillRect(rect(), QColor(127, 127, 127, isPressed() ? 30 : 15));
        if (m_divider)
            p.fillRect(QRectF(SectionCard::kDividerInset, 0, width() - SectionCard::kDividerInset, 1),
                       hairline());
        if (m_trailing)
            paintGlyph(p, QRectF(width() - 14 - 18, (height() - 18) / 2.0, 18, 18), *m_trailing, subtleText(),
                       18);
    }

private:
    int m_height;
    double m_subtitleSize;
    Avatar* m_avatar;
    TextLabel* m_title;
    TextLabel* m_subtitle;
    std::optional<Glyph> m_trailing;
    bool m_divider = false;
};

// A box whose backdrop fills it behind its laid-out children.
class ProfileBackdropBox : public QWidget {
public:
    // The backdrop is a child outside the layout, so it takes no room from the other children. It
    // is lowered beneath them and its size is set by hand, here and on every resize.
    void setBackdrop(QWidget* backdrop) {
        m_backdrop = backdrop;
        backdrop->setParent(this);
        backdrop->lower();
        backdrop->setGeometry(rect());
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        if (m_backdrop) m_backdrop->setGeometry(rect());
    }

private:
    QWidget* m_backdrop = nullptr;
};

} // namespace

// ---------------------------------------------------------------- build the view

ProfileScreen::ProfileScreen(QWidget* parent)
    : Page(parent) {
    // The top bar goes into the outer layout and everything else into the scrolled column. That is
    // why rebuild() can empty the column without touching the bar or the scroll position's owner.
    setObjectName(QStringLiteral("profileScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildTopBar());
    m_scroll = makePageScrollArea(nullptr);
    m_scroll->setObjectName(QStringLiteral("profileScroll"));
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(16, 4, 16, 120);
    m_column->setSpacing(0);
    m_scroll->setWidget(body);
    outer->addWidget(m_scroll, 1);

    // Pulling, F5 and the context menu all come to _refresh() through this object, and _refresh()
    // must call finish() on it at the end.
    m_pull = new PullToRefresh(m_scroll, [this] { fireAndForget(_refresh()); });
    auto* refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    refreshKey->setContext(Qt::WindowShortcut); // only while this tab is the one shown
    connect(refreshKey, &QShortcut::activated, m_pull, &PullToRefresh::trigger);

    // Several notifications of one turn give one rebuild.
    m_rebuildSoon = new QTimer(this);
    // start() on a running timer restarts it, so three signals in a row still end in one timeout,
    // which comes once control is back in the event loop.
    m_rebuildSoon->setSingleShot(true);
    m_rebuildSoon->setInterval(0);
    connect(m_rebuildSoon, &QTimer::timeout, this, &ProfileScreen::rebuild);
    // The profile, the accounts, premium and the look; the chat lists' changes do not show here.
    connect(&appState(), &AppState::sessionChanged, m_rebuildSoon, qOverload<>(&QTimer::start));
    connect(&appState(), &AppState::lookChanged, m_rebuildSoon, qOverload<>(&QTimer::start));
    connect(&stories(), &StoriesStore::changed, m_rebuildSoon, qOverload<>(&QTimer::start));

    // The first build shows what AppState already holds; _load() then fetches the chats and brings
    // the section up to date.
    rebuild();
    fireAndForget([self = QPointer<ProfileScreen>(this)]() -> QCoro::Task<> {
        if (self) co_await self->_load();
    });
}

// Some colours, such as the accent of the quick actions, are passed to widgets when they are made,
// so a new theme needs new widgets.
void ProfileScreen::themeChanged() {
    rebuild();
}

QWidget* ProfileScreen::buildTopBar() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("profileBar"));
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 8, 0);
    row->setSpacing(4);
    row->addWidget(new TextLabel(QStringLiteral("Профиль"), {.size = 22, .weight = 800}), 1,
                   Qt::AlignVCenter);
    auto* share = new ProfileBarButton(kProfileShareIcon, QStringLiteral("Поделиться"), [this] { _share(); });
    share->setObjectName(QStringLiteral("profileShare"));
    row->addWidget(share);
    auto* edit = new ProfileBarButton(kProfileEditIcon, QStringLiteral("Изменить"),
                                      [this] { fireAndForget(_push(int(routes::Screen::EditProfile))); });
    edit->setObjectName(QStringLiteral("profileEdit"));
    row->addWidget(edit);
    return bar;
}

// Everything below the bar, from the state; the showcase is carried over so its tab and lists stay.
void ProfileScreen::rebuild() {
    // The entrance animation belongs to the first build alone; later ones would make the page
    // flicker at every change of state.
    const bool animate = !m_built;
    const QString me = appState().userId().value_or(QString());
    // Held in a guarded pointer of its own, because m_showcase is assigned again further down.
    QPointer<ProfileShowcase> kept = m_showcase;
    if (kept && kept->userId() == me) {
        kept->hide();
        // The showcase is moved to the page before the column is emptied. On the first build it
        // was put inside an entrance wrapper, and deleting that wrapper would take the showcase
        // with it.
        kept->setParent(this);
    } else if (kept) {
        // After an account switch the showcase belongs to another user, so it is deleted and a new
        // one is made below.
        delete kept.data();
        kept = nullptr;
    }
    // takeAt() hands over the layout item but not the widget in it, so both have to be removed.
    // The widget is hidden at once and deleted later, because a rebuild can start from code that
    // is still running in one of these widgets. Spacers have no widget and lose just their item.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The old list still exists until its delayed deletion, so the pointers are cleared now;
    // otherwise showChatRows() could fill a list that is on its way out.
    m_chatList = nullptr;
    m_chatLoading = nullptr;

    const QString name = title();
    // The sections enter one after another, with delays of 0, 50, 90 and 120 milliseconds. The
    // chats and the accounts appear without an entrance.
    m_column->addWidget(profileEntrance(_header(name), 0, animate));
    m_column->addSpacing(18);
    m_column->addWidget(profileEntrance(buildQuickActions(), 50, animate));
    m_column->addSpacing(18);
    QWidget* about = buildAbout();
    // buildAbout() tells through the object name which card it made: the filled card gets the
    // entrance, the prompt to fill it does not. The name must be read before wrapping, since the
    // wrapper is a different widget.
    const bool hasAbout = about->objectName() == QLatin1String("aboutCard");
    m_column->addWidget(hasAbout ? profileEntrance(about, 90, animate) : about);
    m_column->addSpacing(16);
    const QString avatar = appState().avatarUrl().value_or(QString());
    m_showcase = kept ? kept.data() : new ProfileShowcase(me, name, avatar, {});
    if (kept) m_showcase->setPerson(name, avatar); // an edit since: the posts open under the new name
    // A kept showcase goes into the column directly, a new one inside its entrance. The cast gives
    // both branches the same type.
    m_column->addWidget(kept ? static_cast<QWidget*>(m_showcase.data())
                             : profileEntrance(m_showcase, 120, animate));
    // hide() above was explicit, and Qt does not undo that when the parent is shown, so a kept
    // showcase needs this call to appear again.
    m_showcase->show();
    m_column->addSpacing(18);
    m_column->addWidget(buildOwnChats());
    m_column->addSpacing(18);
    m_column->addWidget(buildAccounts());
    m_column->addStretch();
    // Set at the end, after animate has been worked out from it.
    m_built = true;
}

ProfileShowcase* ProfileScreen::showcase() const {
    return m_showcase.data();
}

// Null while the chats are loading and when there are none to show, so callers have to check.
LazyList* ProfileScreen::chatList() const {
    return m_chatList.data();
}

// The rule for choosing the name is the one in SettingsScreen, so both pages show the same name.
QString ProfileScreen::title() const {
    return SettingsScreen::profileName(appState().displayName(), appState().lastName(),
                                       appState().username());
}

// The handle "fox" gives "@fox · в сети"; without a handle the line is just "в сети".
QString ProfileScreen::statusLine() const {
    const QString handle = appState().handle().value_or(QString());
    return handle.isEmpty() ? QStringLiteral("в сети")
                            : QStringLiteral("@") + handle + QStringLiteral(" · в сети");
}

// 5 March 2001 becomes "05.03.2001"; day and month are padded to two digits.
QString ProfileScreen::birthdayText(const QDate& date) {
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

// A missing cover address and an empty one are treated alike: both lead to the plain header.
QWidget* ProfileScreen::_header(const QString& name) {
    return appState().coverUrl().value_or(QString()).isEmpty() ? buildPlainHeader(name)
                                                               : buildCoverHeader(name);
}

QWidget* ProfileScreen::buildCoverHeader(const QString& name) {
    // The avatar is made at 56 instead of 62 when _myAvatar() is going to put it inside a story
    // ring.
    const bool ownStories = stories().mine().has_value();
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    line->addWidget(_myAvatar(true, ownStories ? 56 : 62), 0, Qt::AlignBottom);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The name lies on the cover picture, so white is used when no colour was chosen. The plain
    // header leaves the colour to the label's default instead.
    const OptionalColour chosen = appState().nameColor();
    NameBadges::Options look{.verified = appState().isVerified(),
                             .premium = appState().isPremium(),
                             .style =
                                 TextLook{.size = 22,
                                          .weight = 800,
                                          .color = chosen ? QColor::fromRgba(*chosen) : QColor(Qt::white)},
                             .maxLines = 2,
                             .emojiStatus = appState().emojiStatus().value_or(QString())};
    auto* badges = new NameBadges(name, look);
    badges->setObjectName(QStringLiteral("profileName"));
    texts->addWidget(badges);
    auto* status = new TextLabel(
        statusLine(), {.size = 14, .weight = 600, .color = QColor(255, 255, 255, 178), .maxLines = 1});
    status->setObjectName(QStringLiteral("profileStatus"));
    texts->addWidget(status);
    line->addLayout(texts, 1);
    auto* glass = new ProfileGlassButton([this] { fireAndForget(_push(int(routes::Screen::EditProfile))); });
    // The avatar row and the edit button are handed to the card, which places them over the cover.
    // A missing address or kind is passed as an empty string.
    return new CoverCard(appState().coverUrl().value_or(QString()),
                         appState().coverKind().value_or(QString()), appState().profileFx(), row, glass);
}

QWidget* ProfileScreen::buildPlainHeader(const QString& name) {
    const bool ownStories = stories().mine().has_value();
    auto* box = new ProfileBackdropBox;
    box->setObjectName(QStringLiteral("plainHeader"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    // The profile effect is optional. It becomes the backdrop and ignores the mouse, so clicks
    // over it reach the header.
    if (appState().profileFx()) {
        auto* effect = new ProfileFxOverlay(*appState().profileFx());
        effect->setAttribute(Qt::WA_TransparentForMouseEvents);
        effect->setObjectName(QStringLiteral("profileFx"));
        box->setBackdrop(effect);
    }
    column->addWidget(_myAvatar(false, ownStories ? 100 : 108), 0, Qt::AlignHCenter);
    column->addSpacing(14);
    const OptionalColour chosen = appState().nameColor();
    // The colour is set only when one was chosen, which keeps the default text colour for all
    // other names.
    TextLook nameStyle{.size = 24, .weight = 800, .align = Qt::AlignHCenter};
    if (chosen) nameStyle.color = QColor::fromRgba(*chosen);
    NameBadges::Options look{.verified = appState().isVerified(),
                             .premium = appState().isPremium(),
                             .style = nameStyle,
                             .maxLines = 2,
                             .emojiStatus = appState().emojiStatus().value_or(QString())};
    auto* badges = new NameBadges(name, look);
    badges->setObjectName(QStringLiteral("profileName"));
    column->addWidget(badges, 0, Qt::AlignHCenter);
    column->addSpacing(4);
    auto* status = new TextLabel(statusLine(), {.size = 14,
                                                .weight = 600,
                                                .color = QColor::fromRgba(kProfileOnlineGreen),
                                                .align = Qt::AlignHCenter});
    status->setObjectName(QStringLiteral("profileStatus"));
    column->addWidget(status);
    column->addSpacing(8);
    // Opens the edit page, the same one as the pencil buttons; a header with a cover has the glass
    // button in its place.
    auto* addCover = new AccentTextButton(bold(icons::imageSquare), 18, QStringLiteral("Добавить обложку"),
                                          [this] { fireAndForget(_push(int(routes::Screen::EditProfile))); });
    addCover->setObjectName(QStringLiteral("addCover"));
    column->addWidget(addCover, 0, Qt::AlignHCenter);
    return box;
}

// The avatar in the first wrapping that holds: own stories, a shop frame, or the chosen ring.
QWidget* ProfileScreen::_myAvatar(bool inCover, double size) {
    Avatar::Options look;
    look.picture = appState().avatarUrl();
    look.accent = true;
    auto* avatar = new Avatar(title(), size, look);
    avatar->setObjectName(QStringLiteral("profileAvatar"));
    QPointer<ProfileScreen> self(this);
    // Shared by all three wrappings: a long press on the avatar starts a new story, whatever the
    // tap does.
    const auto storyCreate = [self] {
        if (self) fireAndForget(self->newStory());
    };
    // Own stories come first: the tap then opens them and not the picture, and a shop frame is not
    // shown. The function returns here, so the rest deals with an avatar without stories.
    if (stories().mine()) {
        auto* ring = new StoryRing(avatar, true, true, 3, 3);
        ring->setObjectName(QStringLiteral("storyRing"));
        auto* press = new Pressable(
            ring,
            [self] {
                if (self) fireAndForget(self->openOwnStories());
            },
            0.96);
        press->setLongPressAction(storyCreate);
        return press;
    }
    const std::optional<QString> picture = appState().avatarUrl();
    // The picture address is copied when the avatar is built; a changed one reaches the handler
    // with the next rebuild.
    const auto openPicture = [self, picture] {
        if (!self) return;
        // Without a picture there is nothing to view, so the tap leads to the edit page.
        if (picture && !picture->isEmpty())
            openImageViewer(self, mediaUrl(*picture));
        else
            fireAndForget(self->_push(int(routes::Screen::EditProfile)));
    };
    Pressable* press = nullptr;
    if (const std::optional<QJsonObject>& frame = appState().frame()) {
        auto* framed = new FramedAvatar(avatar, size, *frame);
        framed->setObjectName(QStringLiteral("framedAvatar"));
        press = new Pressable(framed, openPicture, 0.96);
        // A drawn frame brings its own room for the overhang.
        const int margin = framed->hasFrame() ? 0 : int(size * 0.12);
        // When the frame has nothing to draw, the margin is 12% of the size, cut to whole pixels:
        // 108 gives 12 and 62 gives 7.
        press->setContentsMargins(margin, margin, margin, margin);
    } else {
        auto* ring = new AvatarRing(avatar, std::nullopt, inCover ? 3 : 4);
        press = new Pressable(ring, openPicture, 0.96);
    }
    press->setObjectName(QStringLiteral("avatarButton"));
    press->setLongPressAction(storyCreate);
    return press;
}

QWidget* ProfileScreen::buildQuickActions() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("quickActions"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Each button gets the same stretch, so the four share the width equally however long their
    // labels are.
    const auto add = [row](ProfileAction* action, const char* name) {
        action->setObjectName(QLatin1String(name));
        row->addWidget(action, 1);
    };
    add(new ProfileAction(
            kProfileEditIcon, QStringLiteral("Изменить"),
            [this] { fireAndForget(_push(int(routes::Screen::EditProfile))); },
            ProfileAction::Options{.color = accentColor()}),
        "quickEdit");
    add(new ProfileAction(
            bold(icons::circleDashed), QStringLiteral("История"), [this] { fireAndForget(newStory()); },
            ProfileAction::Options{.color = accentColor()}),
        "quickStory");
    // The label of this button is the coin balance itself, read at build time, so a new balance
    // shows after the next rebuild.
    add(new ProfileAction(
            fill(icons::sparkle), amountText(appState().coins()),
            [this] { fireAndForget(_push(int(routes::Screen::Wallet))); },
            ProfileAction::Options{.color = QColor::fromRgba(kProfileCrystalBlue)}),
        "quickWallet");
    add(new ProfileAction(
            fill(icons::star), QStringLiteral("Premium"),
            [this] { fireAndForget(_push(int(routes::Screen::Premium))); },
            ProfileAction::Options{.color = QColor::fromRgba(kProfilePremiumGold)}),
        "quickPremium");
    return box;
}

// Makes one of two cards. With bio, phone and birthday all missing it is a single prompt that
// opens the edit page; with at least one present it has a row for each that is filled. The object
// name set at the end of each branch is what rebuild() checks.
QWidget* ProfileScreen::buildAbout() {
    const QString bio = appState().bio();
    const QString phone = appState().phone();
    const std::optional<QDateTime> birthday = appState().birthday();
    auto* card = new SectionCard;
    if (bio.isEmpty() && phone.isEmpty() && !birthday) {
        SettingsTile::Options options;
        options.subtitle = QStringLiteral("Добавь описание, телефон и день рождения");
        options.onTap = [this] { fireAndForget(_push(int(routes::Screen::EditProfile))); };
        auto* tile = new SettingsTile(fill(icons::sparkle), QStringLiteral("Расскажи о себе"), options);
        tile->setObjectName(QStringLiteral("tellAboutYourself"));
        card->addRow(tile);
        card->setObjectName(QStringLiteral("aboutPrompt"));
        return card;
    }
    if (!bio.isEmpty()) card->addRow(new InfoTile(bold(icons::info), bio, QStringLiteral("О себе")));
    if (!phone.isEmpty()) card->addRow(new InfoTile(bold(icons::phone), phone, QStringLiteral("Телефон")));
    if (birthday)
        card->addRow(
            new InfoTile(bold(icons::cake), birthdayText(birthday->date()), QStringLiteral("День рождения")));
    card->setObjectName(QStringLiteral("aboutCard"));
    return card;
}

// The own groups and channels in a list that keeps widgets only near the view, then the create tiles.
QWidget* ProfileScreen::buildOwnChats() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("ownChatsSection"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SectionLabel(QStringLiteral("Мои группы и каналы")));
    auto* card = new SectionCard;
    // Three cases: a shimmer while loading, the list when there are chats, and neither when there
    // are none. The create tiles follow in all three.
    if (m_loading) {
        auto* bar = new QWidget;
        auto* line = new QHBoxLayout(bar);
        line->setContentsMargins(16, 16, 16, 16);
        auto* shimmer = new Shimmer(-1, 36, 12);
        shimmer->setObjectName(QStringLiteral("ownChatsLoading"));
        line->addWidget(shimmer);
        card->addRow(bar);
        m_chatLoading = bar;
    } else if (!m_chats.isEmpty()) {
        LazyList::Options options;
        options.hosted = true;
        options.buildAheadWhenIdle = true;
        auto* list = new LazyList(options);
        list->setObjectName(QStringLiteral("ownChats"));
        list->setBinder(
            [this](QWidget* row, const LazyList::Item& item) { return bindChatRow(row, item.index); });
        // The member is set before showChatRows() is called, because that function fills the list
        // through m_chatList and does nothing while it is null.
        m_chatList = list;
        card->addRow(list);
        showChatRows();
    }
    const auto tile = [card](Glyph icon, const QString& text, std::function<void()> tap, const char* name) {
        SettingsTile::Options options;
        options.onTap = std::move(tap);
        auto* row = new SettingsTile(icon, text, options);
        row->setObjectName(QLatin1String(name));
        card->addRow(row);
    };
    tile(
        kProfileGroupIcon, QStringLiteral("Создать группу"), [this] { fireAndForget(_create(false)); },
        "createGroup");
    tile(
        kProfileChannelIcon, QStringLiteral("Создать канал"), [this] { fireAndForget(_create(true)); },
        "createChannel");
    tile(
        bold(icons::robot), QStringLiteral("Мои боты"),
        [this] { fireAndForget(_push(int(routes::Screen::Bots))); }, "myBots");
    column->addWidget(card);
    return box;
}

// Describes every chat to the list as an item with a height, a key and its index in m_chats. It
// replaces the whole set of items, so it serves the first fill and later updates alike.
void ProfileScreen::showChatRows() {
    if (!m_chatList) return;
    QList<LazyList::Item> items;
    items.reserve(m_chats.size());
    QSet<QString> keys;
    for (int i = 0; i < m_chats.size(); ++i) {
        QString key = records::idOf(m_chats.at(i));
        // Keys have to be unique, so an empty or repeated id is replaced by the position: the ids
        // "7", "" and "7" become "7", "#1" and "#2".
        if (key.isEmpty() || keys.contains(key)) key = QStringLiteral("#%1").arg(i);
        keys.insert(key);
        // The last value comes back to bindChatRow() as item.index, which ties a row to its chat
        // in m_chats.
        items.append(LazyList::Item{0, kOwnChatRowHeight, key, i});
    }
    m_chatList->setItems(std::move(items));
}

QWidget* ProfileScreen::bindChatRow(QWidget* row, int index) {
    // A null row asks for a new widget. The cast holds because this binder makes the rows of the
    // list, and it makes no other type.
    auto* tile = static_cast<ProfilePersonRow*>(row);
    if (!tile) tile = new ProfilePersonRow(kOwnChatRowHeight, 42, 13);
    // value() gives an empty object for an index outside the list instead of failing.
    const QJsonObject chat = m_chats.value(index);
    const bool channel = records::textOf(chat, "type") == QLatin1String("channel");
    const QString title = records::textOf(chat, "title", textbounds::kName);
    tile->bind(title, title, records::pictureOf(chat), channel ? kProfileChannelIcon : kProfileGroupIcon,
               ownChatSubtitle(chat), index > 0);
    tile->setObjectName(QStringLiteral("ownChat-") + records::idOf(chat));
    // The action is set again on each binding and carries its own copy of the chat, so a reused
    // row opens the chat it shows now and not the one before.
    tile->setTapAction([this, chat] { fireAndForget(openOwnChat(chat)); });
    return tile;
}

// Everything that is not a channel reads as a group, and every role but owner reads as admin. That
// fits because ownChats() lets through just owners and admins and drops direct chats. A channel
// with 12 members owned by the user gives "канал · владелец · 12".
QString ProfileScreen::ownChatSubtitle(const QJsonObject& chat) {
    const QString kind = records::textOf(chat, "type") == QLatin1String("channel") ? QStringLiteral("канал")
                                                                                   : QStringLiteral("группа");
    const QString role = records::textOf(chat, "my_role") == QLatin1String("owner")
                             ? QStringLiteral("владелец")
                             : QStringLiteral("админ");
    const qint64 members =
        std::max<qint64>(0, records::wholeNumberOf(chat.value(QLatin1String("member_count"))));
    return kind + QStringLiteral(" · ") + role + QStringLiteral(" · ") + QString::number(members);
}

QString ProfileScreen::accountsLabel() const {
    const int limit = appState().isPremium() ? AppState::kMaxAccountsPremium : AppState::kMaxAccounts;
    // The account in use counts even when the saved list is empty, so the label starts at 1 and
    // never at 0.
    const int saved = int(std::max<qsizetype>(1, appState().accounts().size()));
    return QStringLiteral("Аккаунты · %1/%2").arg(saved).arg(limit);
}

QWidget* ProfileScreen::buildAccounts() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("accountsSection"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* label = new SectionLabel(accountsLabel());
    label->setObjectName(QStringLiteral("accountsLabel"));
    column->addWidget(label);
    auto* card = new SectionCard;
    const QString me = appState().userId().value_or(QString());
    QPointer<ProfileScreen> self(this);
    for (const QJsonValue& value : appState().accounts()) {
        const QJsonObject account = value.toObject();
        const QString id = records::idOf(account);
        // The current account has no row, since there is nothing to switch to, though it is
        // counted in the label when it is saved.
        if (id == me) continue;
        const QJsonObject shown =
            textbounds::boundedUser(account); // a stored account keeps what the server sent
        const QString name = records::textOf(shown, "display_name");
        auto* row = new ProfilePersonRow(kAccountRowHeight, 40, 12.5);
        // No divider is asked for here, unlike in the chat list, where each row after the first
        // paints its own.
        row->bind(name.isEmpty() ? QStringLiteral("?") : name, name, records::pictureOf(shown), std::nullopt,
                  QStringLiteral("Переключиться"), false);
        row->setTrailingIcon(bold(icons::arrowsLeftRight));
        row->setObjectName(QStringLiteral("account-") + id);
        // The tap passes on the stored account record in full; the bounded copy serves for
        // display.
        row->setTapAction([self, account] {
            if (self) fireAndForget(routes::switchAccount(self, account));
        });
        card->addRow(row);
    }
    SettingsTile::Options add;
    add.chevron = false;
    add.onTap = [self] {
        if (self) routes::addAccount(self);
    };
    auto* addTile = new SettingsTile(bold(icons::userPlus), QStringLiteral("Добавить аккаунт"), add);
    addTile->setObjectName(QStringLiteral("addAccount"));
    card->addRow(addTile);
    SettingsTile::Options out;
    out.chevron = false;
    out.danger = true;
    out.onTap = [self] {
        if (self) fireAndForget(routes::logout(self));
    };
    auto* outTile = new SettingsTile(bold(icons::signOut), QStringLiteral("Выйти"), out);
    outTile->setObjectName(QStringLiteral("logout"));
    card->addRow(outTile);
    column->addWidget(card);
    return box;
}

// ---------------------------------------------------------------- load

QList<QJsonObject> ProfileScreen::ownChats(const QJsonArray& reply) {
    // Keeps the groups and channels the user owns or administers. A group with the role "member"
    // is dropped, and so is a direct chat whatever its role, as well as entries that are not
    // objects.
    QList<QJsonObject> out;
    for (const QJsonValue& value : reply) {
        if (!value.isObject()) continue;
        const QJsonObject chat = value.toObject();
        const QString role = records::textOf(chat, "my_role");
        if (records::textOf(chat, "type") == QLatin1String("direct")) continue;
        if (role != QLatin1String("owner") && role != QLatin1String("admin")) continue;
        // A hostile title or description would cost its row a layout of megabytes.
        out.append(textbounds::boundedChat(chat));
    }
    return out;
}

QCoro::Task<> ProfileScreen::_load() {
    QPointer<ProfileScreen> self(this);
    auto reply = co_await attempt(Api::chats());
    if (!self) co_return;
    // A failed request leaves the chats of the last success in place, and the loading state still
    // ends below.
    if (reply) m_chats = ownChats(*reply);
    // The old value is kept because the flag has to be cleared before rebuild(), which reads it to
    // choose between the shimmer and the list. A list that has become empty also takes the rebuild
    // path, which removes it.
    const bool wasLoading = m_loading;
    m_loading = false;
    // Rows of a list already shown are bound again in place; otherwise the section is made anew.
    if (!wasLoading && m_chatList && !m_chats.isEmpty())
        showChatRows();
    else
        rebuild();
}

// The four loads at once; the spinner goes when all have ended.
QCoro::Task<> ProfileScreen::_refresh() {
    QPointer<ProfileScreen> self(this);
    // A QCoro task starts running when it is called, so all of them are under way before the first
    // wait. Waiting for them one by one then takes about as long as the slowest.
    QCoro::Task<> me = appState().refreshMe();
    QCoro::Task<> chats = _load();
    QCoro::Task<> feed = stories().refresh();
    // Optional because the showcase may be missing; it has to be started with the others and not
    // after them.
    std::optional<QCoro::Task<>> showcase;
    if (m_showcase) showcase.emplace(m_showcase->reload());
    co_await me;
    co_await chats;
    co_await feed;
    if (showcase) co_await *showcase;
    if (self) m_pull->finish();
}

// ---------------------------------------------------------------- act

void ProfileScreen::_share() {
    const QString handle = appState().handle().value_or(QString());
    // Without a handle there is nothing to copy, so the user gets a hint and is taken to the page
    // where one can be set.
    if (handle.isEmpty()) {
        toast(this, QStringLiteral("Сначала задай юзернейм"), false, bold(icons::at));
        fireAndForget(_push(int(routes::Screen::EditProfile)));
        return;
    }
    const QString text = QStringLiteral("@") + handle;
    QGuiApplication::clipboard()->setText(text);
    toast(this, QStringLiteral("Юзернейм ") + text + QStringLiteral(" скопирован"), false, bold(icons::copy));
}

// The screen travels as a plain number and is turned back here, so callers must pass a
// routes::Screen converted to int.
QCoro::Task<> ProfileScreen::_push(int screen) {
    co_await routes::openSection(this, routes::Screen(screen));
}

QCoro::Task<> ProfileScreen::_create(bool channel) {
    QPointer<ProfileScreen> self(this);
    const QVariant result =
        co_await routes::open(this, channel ? routes::Screen::CreateChannel : routes::Screen::CreateGroup);
    if (!self) co_return;
    // The chats are read before the new one is opened, so it is already in the list when the user
    // comes back, and again afterwards to pick up changes made inside it.
    co_await _load();
    if (!self) co_return;
    const QJsonObject chat = result.toJsonObject();
    // An empty result means no chat came back from the page, for example when it was left early,
    // so there is nothing to open.
    if (chat.isEmpty()) co_return;
    co_await routes::openChat(this, chat);
    if (self) co_await _load();
}

// The chat is taken by value: the row and m_chats can both change while the chat page is open.
QCoro::Task<> ProfileScreen::openOwnChat(QJsonObject chat) {
    QPointer<ProfileScreen> self(this);
    co_await routes::openChat(this, chat);
    if (self) co_await _load();
}

QCoro::Task<> ProfileScreen::newStory() {
    QPointer<ProfileScreen> self(this);
    co_await routes::composeStory(this);
    // The showcase is checked again after the wait, since a rebuild may have replaced it. It is
    // reloaded whether or not a story was published.
    if (self && m_showcase) co_await m_showcase->reload();
}

QCoro::Task<> ProfileScreen::openOwnStories() {
    co_await routes::openStories(this, appState().userId().value_or(QString()));
}

void ProfileScreen::contextMenuEvent(QContextMenuEvent* event) {
    QPointer<ProfileScreen> self(this);
    openAppSheet(this, [self](AppSheet* sheet) -> QWidget* {
        auto* item = new SheetItem(bold(icons::arrowsClockwise), QStringLiteral("Обновить"), [self, sheet] {
            // The sheet is dismissed first, then the refresh starts through the same trigger as
            // F5.
            sheet->dismiss();
            if (self) self->m_pull->trigger();
        });
        item->setObjectName(QStringLiteral("profileRefresh"));
        return item;
    });
    // Accepting the event keeps it from going on to a parent widget, which could open a menu of
    // its own.
    event->accept();
}
