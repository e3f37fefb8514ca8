/*
 * Lays a list of stories out as rows of three tiles inside a lazily filled list. The constructor
 * installs bindRow as the binder, and layoutRows hands the list one item per row, with pixel
 * heights cut from heightForWidth. Tiles are built only when the list asks for their row, so
 * tileAt and tiles go through the list by row key and find just the rows that have a widget. A tap
 * runs open, which wraps the whole list in one group, awaits the viewer and then calls the refresh
 * callback.
 */
#include "stories/posts_grid.h"
#include "ui/cell_row.h"

#include "core/app_state.h"
#include "core/async.h"
#include "stories/story_thumb.h"
#include "stories/story_views.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/lazy_list.h"
#include "ui/media_url.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <cmath>

// The row along the tile's bottom edge, drawn over the thumbnail.
class PostTileOverlay : public QWidget {
public:
    explicit PostTileOverlay(PostTile* tile)
        : QWidget(tile)
        , m_tile(tile) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double baseline = height() - 6;
        if (m_tile->m_showsViews) {
            const QFont font = uiFont(11.5, 700);
            const QRectF icon(6, baseline - 14, 13, 13);
            const QRectF text(6 + 13 + 3, baseline - 15, width() - 40, 15);
            // A soft dark halo keeps the count readable on a light picture.
            QPainterPath shape;
            shape.addText(text.left(), text.bottom() - 3, font, m_tile->m_views);
            // The stroke comes before the fill: it straddles the outline, and the white fill drawn
            // later covers its inner half, leaving about 1.5 px of halo outside.
            p.setPen(QPen(QColor(0, 0, 0, 90), 3));
            p.setBrush(Qt::NoBrush);
            p.drawPath(shape);
            paintGlyph(p, icon, bold(icons::eye), Qt::white, 13);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawPath(shape);
        }
        if (m_tile->m_live) {
            // On a tile 120 wide the dot spans x 106 to 114, which leaves 6 px to the right edge.
            const QRectF dot(width() - 6 - 8, baseline - 8 - 3, 8, 8);
            p.setPen(QPen(Qt::white, 1.4));
            p.setBrush(accentColor());
            p.drawEllipse(dot);
        }
    }

private:
    PostTile* m_tile;
};

PostTile::PostTile(const StoryItem& story, std::function<void()> onTap, QWidget* parent)
    : Pressable(parent)
    , m_showsViews(story.mine())
    , m_live(story.active())
    , m_views(QString::number(story.viewsCount())) {
    // The views flag, live flag and count were read from the story once, so a tile shows the state
    // at its creation and does not follow later changes.
    setObjectName(QStringLiteral("postTile:") + story.id());
    setPressScale(0.95);
    setTapAction(std::move(onTap));
    m_thumb = new StoryThumb(mediaUrl(story.mediaUrl()), story.isVideo(), 12, this);
    m_thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Created after the thumbnail, so it stacks above it as the later sibling.
    m_overlay = new PostTileOverlay(this);
}

// No layout manages the two children; both are stretched over the whole tile here.
void PostTile::resizeEvent(QResizeEvent*) {
    m_thumb->setGeometry(rect());
    m_overlay->setGeometry(rect());
}

// ---------------------------------------------------------------- PostsGrid

namespace {

// A cell is either the tile itself or an entrance wrapper around it, depending on m_entering when
// bindRow made it. A null cell passes through both casts and gives null.
PostTile* tileOf(QWidget* cell) {
    if (auto* tile = qobject_cast<PostTile*>(cell)) return tile;
    auto* entrance = qobject_cast<FadeSlideIn*>(cell);
    return entrance ? qobject_cast<PostTile*>(entrance->child()) : nullptr;
}

} // namespace

PostsGrid::PostsGrid(QList<StoryItem> stories, QString userId, QString name, std::optional<QString> avatarUrl,
                     std::function<void()> onRefresh, QWidget* parent)
    : QWidget(parent)
    , m_stories(std::move(stories))
    , m_userId(std::move(userId))
    , m_name(std::move(name))
    , m_avatarUrl(std::move(avatarUrl))
    , m_onRefresh(std::move(onRefresh)) {
    setObjectName(QStringLiteral("postsGrid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    LazyList::Options options;
    options.hosted = true;
    // bindRow returns an existing row untouched, so a row passed on to another index would keep
    // showing the old tiles.
    options.reuse = false;
    m_list = new LazyList(options, this);
    m_list->setObjectName(QStringLiteral("postRows"));
    m_list->setBinder([this](QWidget* row, const LazyList::Item& item) { return bindRow(row, item.index); });
    layoutRows();
}

int PostsGrid::entranceDelay(int index) {
    // Tile 5 waits 150 ms; from tile 12 on the delay stays at 360 ms.
    return std::min(index, 12) * 30;
}

int PostsGrid::heightForWidth(int width) const {
    const int rows = (int(m_stories.size()) + kColumns - 1) / kColumns;
    if (rows == 0) return 0;
    // With 7 stories at width 360 there are 3 rows: tiles are (360 - 8) / 3 = 117.33 wide and
    // 162.96 high, so 3 rows and 2 gaps make 496.89, rounded up to 497.
    const double tileWidth = (width - (kColumns - 1) * kSpacing) / double(kColumns);
    return int(std::ceil(rows * tileWidth / kTileRatio + (rows - 1) * kSpacing));
}

QSize PostsGrid::sizeHint() const {
    return {360, heightForWidth(360)};
}

void PostsGrid::resizeEvent(QResizeEvent*) {
    m_list->setGeometry(rect());
    // Row heights depend on the width alone, so a pure height change needs no new rows.
    if (width() != m_rowsWidth) layoutRows();
}

void PostsGrid::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Cleared one event loop turn later, so rows bound while the show is still being handled keep
    // their entrance.
    if (m_entering) QTimer::singleShot(0, this, [this] { m_entering = false; });
}

// Each row ends where the tiles of a whole column would: the rows add up to the grid's height.
void PostsGrid::layoutRows() {
    const int rows = (int(m_stories.size()) + kColumns - 1) / kColumns;
    const double tileWidth = (width() - (kColumns - 1) * kSpacing) / double(kColumns);
    const double pitch = tileWidth / kTileRatio + kSpacing;
    const int total = heightForWidth(width());
    QList<LazyList::Item> items;
    items.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        // Both edges are rounded from the exact pitch, so rounding errors do not pile up. With 7
        // stories at width 360 the pitch is 166.96, the tops are 0, 167 and 334, and the last row
        // ends at 497.
        const int top = int(std::lround(row * pitch));
        const int bottom = row + 1 == rows ? total : int(std::lround((row + 1) * pitch));
        items.append(LazyList::Item{0, qMax(1, bottom - top), QStringLiteral("row%1").arg(row), row});
    }
    m_rowsWidth = width();
    m_list->setItems(std::move(items));
}

QWidget* PostsGrid::bindRow(QWidget* row, int index) {
    if (row) return row;
    QPointer<PostsGrid> self(this);
    QList<QWidget*> cells;
    for (int i = index * kColumns; i < qMin(int(m_stories.size()), (index + 1) * kColumns); ++i) {
        // The tap keeps the post's index, which stays right because m_stories is not changed after
        // construction.
        auto* tile = new PostTile(m_stories[i], [self, i] {
            if (self) self->open(i);
        });
        cells.append(m_entering ? static_cast<QWidget*>(new FadeSlideIn(tile, entranceDelay(i), 12)) : tile);
    }
    return new CellRow(cells, kColumns, kSpacing, kTileRatio);
}

PostTile* PostsGrid::tileAt(int index) const {
    if (index < 0 || index >= m_stories.size()) return nullptr;
    // The cast relies on bindRow, which makes every row a CellRow. The key must match the one
    // built in layoutRows.
    auto* row = static_cast<CellRow*>(m_list->widgetFor(QStringLiteral("row%1").arg(index / kColumns)));
    return row ? tileOf(row->cells().value(index % kColumns)) : nullptr;
}

QList<PostTile*> PostsGrid::tiles() const {
    QList<PostTile*> out;
    for (int i = 0; i < m_stories.size(); ++i)
        if (PostTile* tile = tileAt(i)) out.append(tile);
    return out;
}

void PostsGrid::open(int index) {
    const bool isMe = AppState::instance().userId() == m_userId;
    const StoryGroup group(m_userId, m_name, m_avatarUrl, false, isMe, m_stories);
    QPointer<PostsGrid> self(this);
    fireAndForget([self, group, index]() -> QCoro::Task<> {
        if (!self) co_return;
        const QList<StoryGroup> one{group};
        co_await openStoryViewer(self, one, 0, index);
        // The grid may be deleted while the viewer is open, so the pointer is checked again after
        // the await.
        if (self && self->m_onRefresh) self->m_onRefresh();
    });
}
