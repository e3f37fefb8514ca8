/*
 * Fills the console's story grid three to a line and removes a story after a confirmation.
 * fillList() turns the rows into list items that carry the index of their line's first story, and
 * the binder reads that index to put up to three stories into a new or reused StoriesRow. Each
 * tile stacks a thumbnail under a TileMarks overlay, whose fade and marks come from a small pixmap
 * cache shared by all tiles. A tap travels from the tile through the callback given to its row
 * into deleteStory(), which asks, calls the server and then takes the story out of the rows by its
 * id. Coroutines and callbacks hold the tab through a QPointer, because it may be gone by the time
 * they resume.
 */
#include "admin/stories_tab.h"

#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/record_readers.h"
#include "core/text_bounds.h"
#include "stories/story_thumb.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/glyph.h"
#include "ui/icons.h"
#include "ui/lazy_list.h"
#include "ui/media_url.h"
#include "ui/painting.h"
#include "ui/states.h"
#include "ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <cmath>

namespace {

// Used for the thumbnail's corners and for the clip of the fade above it; the two must agree, or
// the fade shows outside the picture's rounded corners.
constexpr double kTileRadius = 14;
constexpr QRgb kLive = 0xFF22C55E;

// The name sits in the story's nested user object. The tile and the delete question both read it
// here, so they name the author alike.
QString authorOf(const QJsonObject& story) {
    return records::textOf(records::mapOf(story.value(QStringLiteral("user"))), "display_name",
                           textbounds::kName);
}

// What every tile of one width draws alike: the dark fade under the name, the delete mark and the live dot,
// drawn once and shared by the tiles.
struct MarkSprites {
    // As wide as the tile, which is why the width is part of the cache key; the other two pictures
    // depend on the pixel ratio alone.
    QPixmap fade;
    QPixmap mark;
    QPixmap live;
};

// Both the height of the fade picture and its distance from the tile's bottom when it is drawn.
constexpr int kFadeHeight = 46;
constexpr int kMarkSize = 28;
constexpr int kLiveSize = 12;

// Takes a size in logical pixels and allocates device pixels, rounding up so that a fractional
// ratio cuts nothing off: 14 at a ratio of 1.25 is 17.5, so 18 pixels. The fill is needed because
// a new pixmap's contents are undefined.
QPixmap spriteCanvas(QSizeF size, qreal ratio) {
    QPixmap sprite(QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))));
    sprite.setDevicePixelRatio(ratio);
    sprite.fill(Qt::transparent);
    return sprite;
}

MarkSprites makeMarkSprites(int width, qreal ratio) {
    MarkSprites sprites;
    // A dark fade under the name keeps it readable on light pictures; its bottom corners follow the tile's.
    sprites.fade = spriteCanvas(QSizeF(width, kFadeHeight), ratio);
    {
        // Each painter lives in a block of its own, so it has finished with its pixmap before the
        // sprites are returned and copied into the cache.
        QPainter p(&sprites.fade);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fade(QPointF(0, 0), QPointF(0, kFadeHeight));
        fade.setColorAt(0, QColor(0, 0, 0, 0));
        fade.setColorAt(1, QColor(0, 0, 0, 120));
        QPainterPath clip;
        // The clip is taller than the picture: it runs from 46 - 56 = -10 down to 46. The rounding
        // of its top corners therefore ends at y = 4, where the fade is still almost transparent,
        // and the bottom corners are the ones that visibly curve.
        clip.addRoundedRect(QRectF(0, kFadeHeight - 4 * kTileRadius, width, 4 * kTileRadius), kTileRadius,
                            kTileRadius);
        p.setClipPath(clip);
        p.fillRect(QRectF(0, 0, width, kFadeHeight), fade);
    }
    sprites.mark = spriteCanvas(QSizeF(kMarkSize, kMarkSize), ratio);
    {
        QPainter p(&sprites.mark);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF mark(0, 0, kMarkSize, kMarkSize);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 140));
        p.drawEllipse(mark);
        paintGlyph(p, mark, bold(icons::trash), Qt::white, 15);
    }
    // The dot's white ring reaches a pixel beyond it.
    sprites.live = spriteCanvas(QSizeF(kLiveSize + 2, kLiveSize + 2), ratio);
    {
        QPainter p(&sprites.live);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor::fromRgba(kLive));
        p.setPen(QPen(Qt::white, 2));
        // The 2 px pen is centred on the outline of a 12 px circle starting at 1, so the ring
        // fills the 14 px canvas exactly from 0 to 14.
        p.drawEllipse(QRectF(1, 1, kLiveSize, kLiveSize));
    }
    return sprites;
}

// The reference points into the cache, and a later call with another width or ratio may clear or
// rehash it. Use it within the current paint and don't store it.
const MarkSprites& markSprites(int width, qreal ratio) {
    static QHash<QPair<int, qreal>, MarkSprites> cache;
    const QPair<int, qreal> key(width, ratio);
    auto found = cache.constFind(key);
    if (found != cache.constEnd()) return *found;
    // Widths change only as the window does: the few kept are those of the sizes seen last.
    if (cache.size() >= 8) cache.clear();
    return *cache.insert(key, makeMarkSprites(width, ratio));
}

// The author's line, as the chosen font draws it.
const QFont& nameFont() {
    // The font is rebuilt when the chosen family differs from the one it was made for; the null
    // family covers the first call. Painting compares fonts as well, so a change here also renews
    // the shortened names.
    static QString family;
    static QFont font;
    const QString chosen = AppState::instance().fontEff();
    if (family.isNull() || family != chosen) {
        font = appFont({.fontSize = 12, .fontWeight = 700}).font;
        family = chosen;
    }
    return font;
}

// What is drawn over the thumbnail: the shadowed name, the delete mark and the live dot.
class TileMarks : public QWidget {
public:
    explicit TileMarks(QWidget* parent)
        : QWidget(parent) {}

    void setMarks(QString author, bool live) {
        m_author = std::move(author);
        m_live = live;
        // No real line has this width, so the next paint shortens the name afresh. Without the
        // reset a reused tile of unchanged width and font would go on showing the previous author.
        m_elidedWidth = -1;
        update();
    }

protected:
    // Shared pictures and two lines of text: a tile that enters the view allocates nothing.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const qreal ratio = paintTargetRatio(p);
        const MarkSprites& sprites = markSprites(width(), ratio);
        p.drawPixmap(0, height() - kFadeHeight, sprites.fade);
        if (!m_author.isEmpty()) {
            const QFont& font = nameFont();
            const QRect line(8, height() - 26, width() - 16, 20);
            // Shortening measures text, so its result is kept until the width, the font or the
            // author changes.
            if (m_elidedWidth != line.width() || m_elidedFont != font) {
                m_elided = QFontMetrics(font).elidedText(m_author, Qt::ElideRight, line.width());
                m_elidedWidth = line.width();
                m_elidedFont = font;
            }
            p.setFont(font);
            // The same text is drawn twice, first dark and one pixel lower as a shadow, then white
            // on top; the order matters.
            p.setPen(QColor(0, 0, 0, 160));
            p.drawText(line.translated(0, 1), Qt::AlignLeft | Qt::AlignVCenter, m_elided);
            p.setPen(Qt::white);
            p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, m_elided);
        }
        // 34 is the 28 px mark plus a 6 px gap, the same gap as at the top.
        p.drawPixmap(width() - 34, 6, sprites.mark);
        if (m_live) p.drawPixmap(7, 7, sprites.live);
    }

private:
    QString m_author;
    bool m_live = false;
    QString m_elided;
    int m_elidedWidth = -1;
    QFont m_elidedFont;
};

// Three tiles side by side; the row is as tall as its tiles. A row bound to other stories keeps its tiles
// and shows the new stories in them.
class StoriesRow : public QWidget {
public:
    explicit StoriesRow(QWidget* parent = nullptr)
        : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        // The bottom margin is the gap between this line and the next; heightForWidth() adds the
        // same kGap, and the two must change together.
        row->setContentsMargins(0, 0, 0, StoriesTab::kGap);
        row->setSpacing(StoriesTab::kGap);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const double tile =
            (width - (StoriesTab::kColumns - 1) * StoriesTab::kGap) / double(StoriesTab::kColumns);
        // The gaps are taken off the width before it is shared out. At a width of 360 a tile gets
        // (360 - 16) / 3 = 114.67, its height is 114.67 / 0.62 = 184.95, rounded up to 185, and
        // the bottom gap makes 193.
        return int(std::ceil(tile / StoriesTab::kTileAspect)) + StoriesTab::kGap;
    }
    QSize sizeHint() const override { return {360, heightForWidth(360)}; }

    // Creates the tiles at the first call and refills them afterwards. onTap is handed over when a
    // tile is created, so later calls don't replace it; this works because a tile passes its own
    // current story to the callback, which must not depend on the stories of one particular call.
    void setStories(const QList<QJsonObject>& stories, const std::function<void(QJsonObject)>& onTap) {
        auto* row = static_cast<QHBoxLayout*>(layout());
        while (m_tiles.size() < StoriesTab::kColumns) {
            auto* tile = new AdminStoryTile(QJsonObject(), onTap);
            QSizePolicy policy = tile->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            tile->setSizePolicy(policy);
            m_tiles.append(tile);
            row->addWidget(tile, 1);
        }
        // A short last row keeps its tiles at the width of a full one: the missing ones are hidden in place.
        for (int i = 0; i < StoriesTab::kColumns; ++i) {
            AdminStoryTile* tile = m_tiles.at(i);
            const bool used = i < stories.size();
            if (used) tile->setStory(stories.at(i));
            // isVisibleTo() tells whether the tile itself was hidden, even while the row is not on
            // screen yet; isVisible() would be false for every tile then.
            if (tile->isVisibleTo(this) != used) tile->setVisible(used);
        }
    }

private:
    QList<AdminStoryTile*> m_tiles;
};

} // namespace

AdminStoryTile::AdminStoryTile(const QJsonObject& story, std::function<void(QJsonObject)> onTap,
                               QWidget* parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap)) {
    // Created before the marks, because later siblings are stacked above earlier ones and the
    // marks must cover the picture.
    m_thumb = new StoryThumb(QString(), false, kTileRadius, this);
    m_marks = new TileMarks(this);
    // The tile takes the clicks, wherever they land on it.
    m_thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_marks->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
    setMinimumWidth(40);
    // Has to come last, since it writes to both the thumbnail and the marks.
    setStory(story);
}

void AdminStoryTile::setStory(const QJsonObject& story) {
    m_story = story;
    m_author = authorOf(story);
    m_live = admin::flag(story, "active");
    m_video = records::textOf(story, "kind") == QLatin1String("video");
    setObjectName(QStringLiteral("storyTile-") + admin::idOf(story));
    m_thumb->setStory(mediaUrl(admin::linkOf(story, "media_url")), m_video);
    static_cast<TileMarks*>(m_marks)->setMarks(m_author, m_live);
}

void AdminStoryTile::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_thumb->setGeometry(rect());
    m_marks->setGeometry(rect());
}

void AdminStoryTile::mousePressEvent(QMouseEvent* event) {
    // An accepted left press stays with the tile; presses of other buttons are ignored and go on
    // to the parent.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void AdminStoryTile::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the tile cancels the tap, so a press can be taken back by sliding off.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap(m_story);
}

StoriesTab::StoriesTab(QWidget* parent)
    : AdminListTab(AdminForm::Result, parent) {
    setObjectName(QStringLiteral("storiesTab"));
    // A row passed in was built by this same binder, which is what makes the cast valid. The index
    // is that of the line's first story, and the upper bound shortens the last line: with seven
    // stories, index 6 yields one.
    list()->setBinder([this](QWidget* row, const LazyList::Item& item) -> QWidget* {
        auto* line = row ? static_cast<StoriesRow*>(row) : new StoriesRow;
        QList<QJsonObject> stories;
        for (int i = item.index; i < std::min<int>(item.index + kColumns, int(rows().size())); ++i)
            stories.append(rows().at(i));
        QPointer<StoriesTab> self(this);
        line->setStories(stories, [self](QJsonObject story) {
            if (!self) return;
            fireAndForget([self, story]() -> QCoro::Task<> {
                if (self) co_await self->deleteStory(story);
            });
        });
        return line;
    });
}

QCoro::Task<QJsonArray> StoriesTab::fetch() {
    co_return co_await admin::checkedIds(Api::adminStories());
}

QAbstractScrollArea* StoriesTab::makeEmptyView() {
    return adminEmptyView(bold(icons::circleDashed), QStringLiteral("Историй пока нет"));
}

void StoriesTab::fillList() {
    QList<LazyList::Item> items;
    QSet<QString> taken;
    for (int i = 0; i < rows().size(); i += kColumns) {
        // The key names the stories in the line, so a line rebinds when one of them goes.
        QStringList ids;
        for (int j = i; j < std::min<int>(i + kColumns, int(rows().size())); ++j)
            ids.append(admin::idOf(rows().at(j)));
        // Stories a to g give the lines a|b|c, d|e|f and g at the indexes 0, 3 and 6. Once b is
        // gone they are a|c|d and e|f|g: every line from the removed story on gets a new key.
        items.append({0, LazyList::kMeasured, uniqueKey(taken, ids.join(QLatin1Char('|')), i), i});
    }
    list()->setItems(items);
}

// The story is taken by value, because the tile that was tapped may be showing another one by the
// time the question is answered.
QCoro::Task<> StoriesTab::deleteStory(QJsonObject story) {
    QPointer<StoriesTab> self(this);
    const QString body =
        QStringLiteral("Автор: ") + authorOf(story) + QStringLiteral(". Она пропадёт у всех.");
    const bool sure =
        co_await confirmDanger(this, QStringLiteral("Удалить"), QStringLiteral("Удалить историю?"), body);
    if (!self || !sure) co_return;
    const QString id = admin::idOf(story);
    const auto deleted = co_await attempt(Api::adminDeleteStory(id));
    if (!self) co_return;
    if (!deleted) co_return toast(this, deleted.error(), true);
    QList<QJsonObject> left = rows();
    // Looked up after the waits, as the rows may have changed meanwhile. A story that has already
    // left them gives a negative index and nothing is removed, but the deletion is still reported.
    const int at = indexOfId(id);
    if (at >= 0) left.removeAt(at);
    setRows(left);
    toast(this, QStringLiteral("История удалена"), false, bold(icons::trash));
}
