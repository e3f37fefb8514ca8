/*
 * Shows two tabs on a profile card, the stories kept on the profile and the gifts received, and
 * loads both lists over the API. The constructor first draws a placeholder and then starts both
 * loads; each reply is stored in the members and followed by rebuild(), which deletes the current
 * tab view and makes a new one from them. A tab change or a new name or avatar takes the same
 * path. Buying or opening a gift and composing a story lead back to a load of the list they may
 * have changed. Every coroutine that uses the card after a wait holds a QPointer to it and checks
 * that first.
 */
#include "settings/profile_showcase.h"

#include "core/api.h"
#include "core/app_state.h"
#include "core/attempt.h"
#include "core/record_readers.h"
#include "gifts/gift_details_sheet.h"
#include "gifts/gift_shop_sheet.h"
#include "gifts/gift_tiles.h"
#include "settings/profile_widgets.h"
#include "shop/premium_gate.h"
#include "stories/posts_grid.h"
#include "ui/coins.h"
#include "ui/fonts.h"
#include "ui/icon_tile.h"
#include "ui/icons.h"
#include "ui/mascot.h"
#include "ui/motion.h"
#include "ui/routes.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"
#include "ui/ui_text.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

constexpr Glyph kShowcasePostsIcon = bold(icons::circleDashed);
constexpr Glyph kShowcaseGiftIcon = bold(icons::gift);
constexpr Glyph kShowcasePlusIcon = bold(icons::plus);
constexpr Glyph kShowcaseHiddenIcon = bold(icons::eyeSlash);

// A whole number at or above 0 from a JSON number of any size; the fallback for anything else.
qint64 showcaseWholeNumber(const QJsonValue& value, qint64 fallback) {
    // The clamp comes last, so it covers the fallback too, and a negative number that the reader
    // lets through becomes 0 rather than the fallback.
    return std::max<qint64>(0, records::optionalWholeNumberOf(value).value_or(fallback));
}

// The gift count with the value after it. Where the line has no room for both, the value goes under the
// count rather than cutting the text short; only a count wider than the whole room is cut.
class GiftSummary : public QWidget {
public:
    GiftSummary(TextLabel* count, CoinAmount* worth)
        : m_count(count)
        , m_worth(worth) {
        // Both widgets become children here, so this widget owns them and the raw pointers stay
        // good for its lifetime.
        count->setParent(this);
        worth->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    // Measuring and placing share place(), so the height promised to the layout matches the
    // arrangement made later. Measuring passes false because it must not move the children.
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override {
        const QSize count = m_count->sizeHint();
        const QSize worth = m_worth->sizeHint();
        // The preferred size is the one-line form; the stacked form comes up only when the layout
        // gives less width than this.
        return {count.width() + worth.width(), std::max(count.height(), worth.height())};
    }
    QSize minimumSizeHint() const override {
        // Only the value's width is demanded. The layout may therefore squeeze the count, and the
        // height returned is the one that goes with that narrow width.
        const int width = m_worth->sizeHint().width();
        return {width, heightForWidth(width)};
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    int place(int width, bool move) const {
        const QSize count = m_count->sizeHint();
        const QSize worth = m_worth->sizeHint();
        // With a count of 150x18 and a value of 40x20, a width of 200 fits both: the height is 20,
        // the count sits at y 1 and the value at x 150. At a width of 180 they stack: the height
        // is 38 and the value starts at y 18. An exact fit of 190 stays on one line.
        if (count.width() + worth.width() <= width) {
            const int height = std::max(count.height(), worth.height());
            if (move) {
                m_count->setGeometry(0, (height - count.height()) / 2, count.width(), count.height());
                m_worth->setGeometry(count.width(), (height - worth.height()) / 2, worth.width(),
                                     worth.height());
            }
            return height;
        }
        if (move) {
            m_count->setGeometry(0, 0, std::min(count.width(), width), count.height());
            // The value keeps its full width even here; only the count above is narrowed.
            m_worth->setGeometry(0, count.height(), worth.width(), worth.height());
        }
        return count.height() + worth.height();
    }

    TextLabel* m_count;
    CoinAmount* m_worth;
};

} // namespace

ShowcaseTab::ShowcaseTab(Glyph icon, const QString& label, std::function<void()> onTap, QWidget* parent)
    : Pressable(parent)
    , m_icon(icon)
    , m_label(label) {
    setTapAction(std::move(onTap));
    setPressScale(0.96);
    setCursor(Qt::PointingHandCursor);
    // One number from 0 to 1 drives the whole look of the selection, and each change of it asks
    // for a repaint.
    m_selection = new AnimatedValue(this, 0, ProfileShowcase::kTabMs, QEasingCurve::OutCubic);
    connect(m_selection, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    setMinimumHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ShowcaseTab::setSelected(bool selected) {
    m_selection->setTarget(selected ? 1 : 0);
}

// Reads the animated value, not its target, so during the change it reports the old state until
// the value has passed 0.5.
bool ShowcaseTab::selected() const {
    return m_selection->value() > 0.5;
}

void ShowcaseTab::setCount(std::optional<int> count) {
    m_count = count;
    update();
}

void ShowcaseTab::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = m_selection->value();
    const QColor accent = accentColor();
    if (t > 0) {
        QColor tint = accent;
        // The tint grows with the animation: halfway through its opacity is 0.07, at the end 0.14.
        tint.setAlphaF(0.14 * t);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(QRectF(rect()), 14, 14);
    }
    const QColor subtle = subtleText();
    // The text and icon colour switches at the halfway point instead of blending like the tint.
    QColor colour = t >= 0.5 ? accent : subtle;
    const QFont labelFont = uiFont(14, 800);
    const QFont countFont = uiFont(12.5, 700);
    // A count that is not known yet and a count of zero look the same: the label stands alone.
    const QString count = m_count && *m_count > 0 ? QString::number(*m_count) : QString();
    const double labelWidth = QFontMetricsF(labelFont).horizontalAdvance(m_label);
    const double countWidth = count.isEmpty() ? 0 : 5 + QFontMetricsF(countFont).horizontalAdvance(count);
    // Icon, gap, label and count are centred as one group. With a label of 86 and a count of 15
    // including its gap, the total is 125; in a tab 180 wide the icon starts at 27.5, the label at
    // 51.5 and the number at 142.5.
    const double total = 18 + 6 + labelWidth + countWidth;
    // When the group is wider than the tab, it starts 4 pixels from the left and runs over on the
    // right only.
    double x = std::max(4.0, (width() - total) / 2);
    paintGlyph(p, QRectF(x, (height() - 18) / 2.0, 18, 18), m_icon, colour, 18);
    x += 24;
    p.setPen(colour);
    p.setFont(labelFont);
    p.drawText(QRectF(x, 0, labelWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    if (!count.isEmpty()) {
        QColor faded = colour;
        faded.setAlphaF(0.75);
        p.setPen(faded);
        p.setFont(countFont);
        p.drawText(QRectF(x + labelWidth + 5, 0, countWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   count);
    }
}

// ---------------------------------------------------------------- build the view

ProfileShowcase::ProfileShowcase(QString userId, QString name, QString avatarPath,
                                 std::function<void()> giftAction, QWidget* parent)
    : QWidget(parent)
    , m_userId(std::move(userId))
    , m_name(std::move(name))
    , m_avatarPath(std::move(avatarPath))
    , m_giftAction(std::move(giftAction)) {
    setObjectName(QStringLiteral("profileShowcase"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new SectionCard({}, this);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* tabs = new QHBoxLayout;
    tabs->setContentsMargins(8, 8, 8, 0);
    tabs->setSpacing(6);
    m_tabButtons[kPosts] =
        new ShowcaseTab(kShowcasePostsIcon, QStringLiteral("Публикации"), [this] { setTab(kPosts); });
    m_tabButtons[kPosts]->setObjectName(QStringLiteral("showcaseTabPosts"));
    m_tabButtons[kGifts] =
        new ShowcaseTab(kShowcaseGiftIcon, QStringLiteral("Подарки"), [this] { setTab(kGifts); });
    m_tabButtons[kGifts]->setObjectName(QStringLiteral("showcaseTabGifts"));
    tabs->addWidget(m_tabButtons[kPosts], 1);
    tabs->addWidget(m_tabButtons[kGifts], 1);
    column->addLayout(tabs);
    // The view has a layout of its own under the tab row, so rebuild() can replace it without
    // touching the buttons.
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_body);
    card->addRow(inner);
    outer->addWidget(card);
    // The placeholder must be in place before the loads begin, as they end in rebuild() too. The
    // task from reload() is not awaited: a QCoro task starts at once and runs on after its handle
    // is dropped.
    rebuild();
    reload();
}

// Unknown tabs and the current one are ignored, so a second tap does not remake the view. Nothing
// is fetched here, since both lists are loaded from the start.
void ProfileShowcase::setTab(int tab) {
    if (tab != kPosts && tab != kGifts) return;
    if (tab == m_tab) return;
    m_tab = tab;
    rebuild();
}

// Posts are counted from the loaded list, while gifts use the number from the reply, which may
// differ from the length of the list.
std::optional<int> ProfileShowcase::tabCount(int tab) const {
    if (tab == kPosts) return m_posts ? std::optional<int>(int(m_posts->size())) : std::nullopt;
    return m_giftCount;
}

// The selected tab's view, faded in; the tab buttons follow the state.
void ProfileShowcase::rebuild() {
    for (int i : {kPosts, kGifts}) {
        m_tabButtons[i]->setSelected(i == m_tab);
        m_tabButtons[i]->setCount(tabCount(i));
    }
    const bool loaded = m_tab == kPosts ? m_posts.has_value() : m_gifts.has_value();
    // A fade is due when the tab changes or when the placeholder gives way to content. A repeated
    // load of the same tab swaps the view without one. This has to be worked out before the two
    // members below take the new state.
    const bool fade = m_tab != m_viewTab || loaded != m_viewLoaded;
    m_viewTab = m_tab;
    m_viewLoaded = loaded;
    // The old view goes at once, so the body never holds two. Sheets opened from its buttons are
    // given the card, not the view, since a load may delete the view while they are open.
    if (m_view) delete m_view.data();
    // A view swapped in place keeps its gifts where they were: no entrance again.
    QWidget* view = m_tab == kPosts ? _postsTab() : _giftsTab(fade);
    view->setObjectName(m_tab == kPosts ? QStringLiteral("showcasePosts") : QStringLiteral("showcaseGifts"));
    // A fading view is drawn offscreen whole on every frame; the wall may be tens of thousands of pixels
    // tall, so it fades its header and lets its cards come in by themselves instead.
    const bool wall = m_tab == kGifts && m_gifts && !m_hidden && !m_gifts->isEmpty();
    // When the view is wrapped, m_view holds the wrapper, while the object name stays on the view
    // inside.
    m_view = fade && !wall ? new FadeSlideIn(view, 0, 0) : view;
    m_body->addWidget(m_view);
}

void ProfileShowcase::setPerson(const QString& name, const QString& avatarPath) {
    // Unchanged values return early, so a screen that rebuilds often can call this freely without
    // remaking the view. Otherwise a rebuild is needed, because the name and avatar are handed
    // over when the view is made.
    if (name == m_name && avatarPath == m_avatarPath) return;
    m_name = name;
    m_avatarPath = avatarPath;
    rebuild();
}

QWidget* ProfileShowcase::shimmerBlock() {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 16);
    auto* shimmer = new Shimmer(-1, 120, 14);
    shimmer->setObjectName(QStringLiteral("showcaseShimmer"));
    column->addWidget(shimmer);
    return box;
}

QWidget* ProfileShowcase::_postsTab() {
    // No value means no reply yet; an empty list means the load is over and there is nothing to
    // show. The two must stay distinct, or the placeholder would never end.
    if (!m_posts) return shimmerBlock();
    if (!m_posts->isEmpty()) {
        auto* box = new QWidget;
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(8, 8, 8, 8);
        QPointer<ProfileShowcase> self(this);
        auto* grid = new PostsGrid(
            *m_posts, m_userId, m_name,
            m_avatarPath.isEmpty() ? std::nullopt : std::optional<QString>(m_avatarPath), [self] {
                if (self) self->_loadPosts();
            });
        column->addWidget(grid);
        return box;
    }
    // The owner gets a button to add a story; a visitor gets a text with the person's name and no
    // button.
    if (_mine()) {
        auto* action =
            new FilledPillButton(kShowcasePlusIcon, QStringLiteral("Новая история"), [this] { newStory(); });
        action->setObjectName(QStringLiteral("showcaseNewStory"));
        return _empty(kShowcasePostsIcon, QStringLiteral("Публикаций пока нет"),
                      QStringLiteral("Закрепи историю в профиле — она останется здесь даже после 24 часов"),
                      QString(), action);
    }
    return _empty(kShowcasePostsIcon, QStringLiteral("Публикаций пока нет"),
                  QStringLiteral("Здесь появятся истории, которые ") + m_name +
                      QStringLiteral(" закрепит в профиле"),
                  QString(), nullptr);
}

QWidget* ProfileShowcase::_giftsTab(bool entrance) {
    if (!m_gifts) return shimmerBlock();
    // Checked before the list, because a hidden collection may come with an empty list and would
    // otherwise invite the visitor to give the first gift.
    if (m_hidden)
        return _empty(kShowcaseHiddenIcon, QStringLiteral("Подарки скрыты"),
                      m_name + QStringLiteral(" скрыл(а) подарки настройками"), QString(), nullptr);
    if (!m_gifts->isEmpty()) return _giftWall(entrance);
    if (_mine()) {
        auto* action =
            new FilledPillButton(kShowcaseGiftIcon, QStringLiteral("Купить себе"), [this] { _buySelf(); });
        action->setObjectName(QStringLiteral("showcaseBuySelf"));
        return _empty(kShowcaseGiftIcon, QStringLiteral("Подарков пока нет"),
                      QStringLiteral("Когда тебе что-то подарят, подарки появятся здесь. С Premium можно "
                                     "купить подарок себе"),
                      QStringLiteral("onboarding_3_gifts"), action);
    }
    // Without a gift action this stays null, and _empty() then leaves out the button and the space
    // above it.
    QWidget* action = nullptr;
    if (m_giftAction) {
        auto* give = new FilledPillButton(kShowcaseGiftIcon, QStringLiteral("Подарить"), m_giftAction);
        give->setObjectName(QStringLiteral("showcaseGive"));
        action = give;
    }
    return _empty(kShowcaseGiftIcon, QStringLiteral("Подарков пока нет"),
                  QStringLiteral("Стань первым, кто подарит ") + m_name + QStringLiteral(" подарок"),
                  QStringLiteral("onboarding_3_gifts"), action);
}

// The header with the count, the value and the one action, over the wall of the gifts.
QWidget* ProfileShowcase::_giftWall(bool entrance) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* headerBox = new QWidget;
    auto* header = new QHBoxLayout(headerBox);
    header->setContentsMargins(16, 10, 8, 0);
    header->setSpacing(0);
    // The text ends in a space because GiftSummary sets the coin amount directly after it with no
    // gap of its own.
    const QString summary = plural(m_giftCount, QStringLiteral("подарок"), QStringLiteral("подарка"),
                                   QStringLiteral("подарков")) +
                            QStringLiteral(" · ценность ");
    auto* summaryLabel = new TextLabel(summary, {.size = 13, .role = TextRole::Subtle, .maxLines = 1});
    summaryLabel->setObjectName(QStringLiteral("showcaseGiftSummary"));
    auto* worth = new CoinAmount(m_giftValue, 13, subtleText());
    worth->setObjectName(QStringLiteral("showcaseGiftValue"));
    header->addWidget(new GiftSummary(summaryLabel, worth), 1, Qt::AlignVCenter);
    // A given action takes precedence over the owner's button, so the header has at most one; a
    // visitor's card without an action has none.
    if (m_giftAction) {
        auto* give = new AccentTextButton(kShowcaseGiftIcon, 17, QStringLiteral("Подарить"), m_giftAction);
        give->setObjectName(QStringLiteral("showcaseGive"));
        header->addWidget(give);
    } else if (_mine()) {
        auto* self =
            new AccentTextButton(kShowcasePlusIcon, 17, QStringLiteral("Себе"), [this] { _buySelf(); });
        self->setObjectName(QStringLiteral("showcaseSelf"));
        header->addWidget(self);
    }
    column->addWidget(entrance ? new FadeSlideIn(headerBox, 0, 0) : headerBox);
    // Only the rows near the part of the page in view are built, however many gifts there are.
    QPointer<ProfileShowcase> self(this);
    auto* wall = new GiftWall(
        *m_gifts,
        [self](const QJsonObject& gift) {
            if (self) self->openGift(gift);
        },
        entrance);
    auto* inset = new QVBoxLayout;
    inset->setContentsMargins(10, 8, 10, 2);
    inset->addWidget(wall);
    column->addLayout(inset);
    return box;
}

QWidget* ProfileShowcase::_empty(Glyph icon, const QString& title, const QString& text, const QString& mascot,
                                 QWidget* action) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(20, 18, 20, 20);
    column->setSpacing(0);
    // A mascot name replaces the icon, which is then not drawn at all.
    if (!mascot.isEmpty())
        column->addWidget(new MascotArt(mascot, 130), 0, Qt::AlignHCenter);
    else
        column->addWidget(new IconTile(IconPlate{.icon = icon, .size = 52}), 0, Qt::AlignHCenter);
    column->addSpacing(10);
    auto* heading = new TextLabel(title, {.size = 15.5, .weight = 800, .align = Qt::AlignHCenter});
    heading->setObjectName(QStringLiteral("showcaseEmptyTitle"));
    column->addWidget(heading);
    column->addSpacing(4);
    auto* body = new TextLabel(
        text, {.size = 13, .role = TextRole::Subtle, .height = 1.35, .align = Qt::AlignHCenter});
    body->setObjectName(QStringLiteral("showcaseEmptyText"));
    column->addWidget(body);
    if (action) {
        column->addSpacing(12);
        column->addWidget(action, 0, Qt::AlignHCenter);
    }
    return box;
}

// ---------------------------------------------------------------- load

bool ProfileShowcase::_mine() const {
    // False while nobody is signed in. The check for an empty id keeps a card without a user from
    // matching an equally empty signed-in id.
    const std::optional<QString>& me = appState().userId();
    return me && !m_userId.isEmpty() && *me == m_userId;
}

QCoro::Task<> ProfileShowcase::reload() {
    // Both start now; each drops its result by itself when the card has gone.
    QCoro::Task<> posts = _loadPosts();
    QCoro::Task<> gifts = _loadGifts();
    // Waiting in this order does not hold back the gifts: their load rebuilds the view itself even
    // if it finishes first. The order only means that reload() ends once both are done. No member
    // is used after the waits, so no guard is needed here.
    co_await posts;
    co_await gifts;
}

QCoro::Task<> ProfileShowcase::_loadPosts() {
    QPointer<ProfileShowcase> self(this);
    auto reply = co_await attempt(Api::userPosts(m_userId));
    // The card can be deleted during the request, so no member may be touched before this check.
    if (!self) co_return;
    if (!reply) {
        // A failed load keeps the list already shown. If there was none, an empty list ends the
        // placeholder, and the tab then looks as if there were no posts.
        if (!m_posts) m_posts.emplace();
    } else {
        QList<StoryItem> items;
        for (const QJsonValue& value : *reply) {
            if (!value.isObject()) continue;
            try {
                items.append(StoryItem::fromMap(value.toObject()));
            } catch (const std::exception&) {
                // A malformed story is left out; the others still show.
            }
        }
        m_posts = std::move(items);
    }
    // Needed even when the gifts tab is open, since the count on the posts button comes from here
    // as well.
    rebuild();
    Q_EMIT contentChanged();
}

QCoro::Task<> ProfileShowcase::_loadGifts() {
    QPointer<ProfileShowcase> self(this);
    auto reply = co_await attempt(Api::userGifts(m_userId));
    if (!self) co_return;
    if (!reply) {
        // After a failure the count, value and hidden flag also stay as they were, in step with
        // the list that is kept.
        if (!m_gifts) m_gifts.emplace();
    } else {
        const QJsonArray listed = reply->value(QLatin1String("gifts")).toArray();
        QJsonArray gifts;
        // Entries that are not objects are dropped first, so the fallback count below covers only
        // gifts that can be shown.
        for (const QJsonValue& value : listed)
            if (value.isObject()) gifts.append(value);
        m_gifts = gifts;
        // If the reply has no count, three objects and one null in the list give 3. A count of
        // 5000000000 is capped at 2147483647 before the cast, which could not hold it.
        m_giftCount =
            int(std::min<qint64>(showcaseWholeNumber(reply->value(QLatin1String("count")), gifts.size()),
                                 std::numeric_limits<int>::max()));
        m_giftValue = showcaseWholeNumber(reply->value(QLatin1String("value")), 0);
        // Only a real JSON true hides the gifts; a missing field, null, 1 or the text "true"
        // leaves them visible.
        m_hidden = reply->value(QLatin1String("hidden_by_privacy")) == QJsonValue(true);
    }
    rebuild();
    Q_EMIT contentChanged();
}

// ---------------------------------------------------------------- act

QCoro::Task<> ProfileShowcase::_buySelf() {
    // Without Premium the flow ends at the gate, and the shop is not opened.
    if (!appState().isPremium()) {
        premiumGate(this, QStringLiteral("Подарки самому себе"));
        co_return;
    }
    QPointer<ProfileShowcase> self(this);
    const bool sent =
        co_await showGiftShop(this, QStringLiteral("себя"), appState().userId().value_or(QString()));
    // The card may have gone while the shop was open, and a shop closed without sending leaves the
    // list as it is.
    if (self && sent) co_await _loadGifts();
}

// The gift is taken by value, so the coroutine keeps its own copy while the sheet is open, even if
// the wall that passed it is deleted by a rebuild.
QCoro::Task<> ProfileShowcase::openGift(QJsonObject gift) {
    QPointer<ProfileShowcase> self(this);
    const bool changed = co_await showGiftDetails(this, gift);
    if (self && changed) co_await _loadGifts();
}

QCoro::Task<> ProfileShowcase::newStory() {
    QPointer<ProfileShowcase> self(this);
    co_await routes::composeStory(this);
    // Composing gives no result to test here, so the posts are loaded again whether or not a story
    // was made.
    if (self) co_await _loadPosts();
}
