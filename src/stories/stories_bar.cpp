/*
 * Shows the story feed as a horizontal row of bubbles and follows the store and the app state.
 * bubbleData turns their current state into plain records, and rebuild compares these with the
 * bubbles on screen: the same authors in the same order are updated through setData, while any
 * other difference builds a new row. A tap goes to openAt, which looks the author up in the store
 * at that moment. A bubble paints only its label itself; the ring with the avatar and the plus are
 * child widgets.
 */
#include "stories/stories_bar.h"

#include "core/app_state.h"
#include "core/async.h"
#include "stories/stories_store.h"
#include "stories/story_ring.h"
#include "stories/story_views.h"
#include "ui/avatar.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace {

constexpr int kTop = 6;
constexpr int kRingSide = 66;
// 6 + 66 + 6 = 78; the label line is 18 high and so ends at 96, the bubble's full height.
constexpr int kLabelTop = kTop + kRingSide + 6;
constexpr double kBadge = 22;

// The own bubble's plus: an accent circle ringed in the page colour.
class PlusBadge : public QWidget {
public:
    explicit PlusBadge(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(int(kBadge), int(kBadge));
        // The press has to reach the bubble underneath, which owns the tap and long press.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(0, 0, kBadge, kBadge);
        p.setPen(Qt::NoPen);
        p.setBrush(accentGradient(accentColor(), circle));
        p.drawEllipse(circle);
        const double border = 2.4;
        p.setPen(QPen(Theme::current().background, border));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the circle is inset by half the border; otherwise the
        // outer 1.2 px would be cut off at the widget's edge.
        p.drawEllipse(circle.adjusted(border / 2, border / 2, -border / 2, -border / 2));
        paintGlyph(p, circle, bold(icons::plus), Qt::white, 14);
    }
};

} // namespace

// ---------------------------------------------------------------- Bubble

Bubble::Bubble(Data data, QWidget* parent)
    : Pressable(parent)
    , m_data(std::move(data)) {
    setObjectName(QStringLiteral("storyBubble:") + key());
    setFixedSize(sizeHint());
    setPressScale(0.96);
    setTapAction(m_data.onTap);
    if (m_data.onLongPress) setLongPressAction(m_data.onLongPress);

    Avatar::Options options;
    options.picture = m_data.avatarUrl;
    options.accent = m_data.isMe && !m_data.avatarUrl;
    auto* avatar = new Avatar(m_data.name, avatarDiameter(), options);
    m_ring = new StoryRing(avatar, m_data.hasStories, m_data.unseen, kRingWidth, kRingGap, this);
    // Centres the ring across the bubble and within the 66 px band below kTop: a ring 66 wide
    // lands at x = 5.
    m_ring->move((kWidth - m_ring->width()) / 2, kTop + (kRingSide - m_ring->height()) / 2);
    if (m_data.isMe) {
        m_badge = new PlusBadge(this);
        // At the avatar's bottom right, overflowing it a little.
        const QRect ring = m_ring->geometry();
        // QRect::right() is the last pixel inside, so a 66 px ring at x = 5 has right 70; the
        // badge then starts at 52 and ends at 73, still within the 76 px bubble.
        m_badge->move(ring.right() - int(kBadge) + 4, ring.bottom() - int(kBadge) + 4);
        m_badge->raise();
    }
}

QString Bubble::shownLabel(const QString& label) {
    // Trimming comes first because a leading space would make the first section empty.
    const QString word = label.trimmed().section(QLatin1Char(' '), 0, 0);
    return word.isEmpty() ? QStringLiteral("…") : word;
}

QString Bubble::key() const {
    // The own record carries no userId, hence the fixed key.
    return m_data.isMe ? QStringLiteral("me") : m_data.userId;
}

// Refreshes only the handlers, the ring state and the label. The avatar, its size and the object
// name are fixed in the constructor, so the caller must pass a record with the same author, name,
// picture and hasStories, as rebuild checks.
void Bubble::setData(Data data) {
    m_data = std::move(data);
    setTapAction(m_data.onTap);
    // Without a new handler the old one stays; rebuild never swaps an own record for another's, so
    // the two kinds do not mix.
    if (m_data.onLongPress) setLongPressAction(m_data.onLongPress);
    m_ring->setState(m_data.hasStories, m_data.unseen);
    update();
}

double Bubble::avatarDiameter() const {
    // 56 plus a ring of 2.6 and a gap of 2.4 on both sides makes 66, the size of an avatar without
    // stories.
    return m_data.hasStories ? 56 : 66;
}

QSize Bubble::sizeHint() const {
    // The 8 px taken off are the row's top and bottom margins of 4 each.
    return {kWidth, StoriesBar::kHeight - 8};
}

void Bubble::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const bool strong = m_data.unseen;
    const QFont font = uiFont(12, strong ? 700 : 500);
    p.setFont(font);
    p.setPen(strong ? Theme::current().onSurface : subtleText());
    const QRect line(2, kLabelTop, kWidth - 4, 18);
    p.drawText(line, Qt::AlignHCenter | Qt::AlignTop,
               QFontMetrics(font).elidedText(label(), Qt::ElideRight, line.width()));
}

// ---------------------------------------------------------------- StoriesBar

StoriesBar::StoriesBar(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("storiesBar"));
    setFixedHeight(kHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the row fill the viewport when there are few bubbles; the stretch at its end then keeps
    // them to the left.
    m_scroll->setWidgetResizable(true);
    styleScrollArea(m_scroll);
    column->addWidget(m_scroll);
    connect(&stories(), &StoriesStore::changed, this, [this] { rebuild(); });
    connect(&AppState::instance(), &AppState::changed, this, [this] { rebuild(); });
    // No row exists yet and the wanted list holds at least the own bubble, so this first call
    // builds the row.
    rebuild();
}

QList<Bubble*> StoriesBar::bubbles() const {
    QList<Bubble*> result;
    if (!m_layout) return result;
    for (int i = 0; i < m_layout->count(); ++i) {
        // The trailing stretch has no widget; the null passes through the cast and the item is
        // skipped.
        auto* entrance = qobject_cast<FadeSlideIn*>(m_layout->itemAt(i)->widget());
        if (auto* bubble = entrance ? qobject_cast<Bubble*>(entrance->child()) : nullptr)
            result.append(bubble);
    }
    return result;
}

Bubble* StoriesBar::bubble(const QString& key) const {
    for (Bubble* b : bubbles()) {
        if (b->key() == key) return b;
    }
    return nullptr;
}

void StoriesBar::rebuild() {
    const QList<Bubble::Data> wanted = bubbleData();
    const QList<Bubble*> shown = bubbles();
    bool same = shown.size() == wanted.size();
    for (int i = 0; same && i < shown.size(); ++i) {
        const Bubble::Data& was = shown[i]->data();
        // Compares what a bubble cannot change after construction. unseen is left out because
        // setData handles it, and label because it is either fixed or equal to name. An author who
        // moved to another place counts as a difference.
        same = was.userId == wanted[i].userId && was.isMe == wanted[i].isMe &&
               was.hasStories == wanted[i].hasStories && was.avatarUrl == wanted[i].avatarUrl &&
               was.name == wanted[i].name;
    }
    // Same authors: the bubbles stay (rings keep turning, no second entrance), only their news changes.
    if (same) {
        for (int i = 0; i < shown.size(); ++i)
            shown[i]->setData(wanted[i]);
        return;
    }
    // Read before the new row goes in, since replacing the widget can move the scroll position.
    const int scrolled = m_scroll->horizontalScrollBar()->value();
    m_row = new QWidget;
    m_layout = new QHBoxLayout(m_row);
    m_layout->setContentsMargins(8, 4, 8, 4);
    m_layout->setSpacing(0);
    // Entrances are 40 ms apart, so bubble 3 waits 120 ms, and no bubble waits longer than 320 ms.
    for (const Bubble::Data& data : wanted)
        m_layout->addWidget(new FadeSlideIn(new Bubble(data), std::min(data.index, 8) * 40, 12));
    m_layout->addStretch(1);
    m_scroll->setWidget(m_row); // deletes the previous row
    m_scroll->horizontalScrollBar()->setValue(scrolled);
}

// The handlers outlive this call and are kept by the bubbles, so they hold a guarded pointer to
// the bar.
QList<Bubble::Data> StoriesBar::bubbleData() {
    const AppState& state = AppState::instance();
    StoriesStore& store = stories();
    QPointer<StoriesBar> self(this);
    QList<Bubble::Data> result;
    const bool hasOwn = store.mine().has_value();
    result.append({.index = 0,
                   .label = QStringLiteral("Моя история"),
                   .avatarUrl = state.avatarUrl(),
                   .name = state.nameOrUsername(),
                   .hasStories = hasOwn,
                   .isMe = true,
                   .onTap =
                       [self] {
                           // The own group is looked up at the tap and not captured, so a story
                           // added or removed since the last rebuild decides between viewing and
                           // creating.
                           if (!self) return;
                           const std::optional<StoryGroup> own = stories().mine();
                           if (own)
                               self->openAt(own->id);
                           else
                               fireAndForget([self] { return openStoryCreate(self); });
                       },
                   .onLongPress =
                       [self] {
                           if (self) fireAndForget([self] { return openStoryCreate(self); });
                       }});
    for (const StoryGroup& group : store.others()) {
        // An author without stories would open an empty viewer.
        if (group.stories->isEmpty()) continue;
        // Copied for the tap handler, because the group itself is gone once the loop ends.
        const QString userId = group.id;
        // The size before appending is the new position: the first other author gets 1, and
        // skipped authors leave no gap.
        result.append({.index = int(result.size()),
                       .userId = userId,
                       .label = group.displayName,
                       .avatarUrl = group.avatarUrl,
                       .name = group.displayName,
                       .hasStories = true,
                       .unseen = group.hasUnseen(),
                       .onTap = [self, userId] {
                           if (self) self->openAt(userId);
                       }});
    }
    return result;
}

// The viewer gets the store's whole list so it can go on to the next authors.
void StoriesBar::openAt(const QString& userId) {
    // This is a position in groups(), not in the row, which leaves out authors without stories. An
    // author no longer in the feed gives -1, which becomes 0.
    const int index = std::max(0, stories().indexOf(userId));
    // Copied together with the index, so the two still match if the store reloads while the viewer
    // is opening.
    const QList<StoryGroup> groups = stories().groups();
    QPointer<StoriesBar> self(this);
    fireAndForget([self, groups, index]() -> QCoro::Task<> {
        if (!self) co_return;
        co_await openStoryViewer(self, groups, index);
    });
}
