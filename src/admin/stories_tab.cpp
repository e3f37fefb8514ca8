#include "admin/stories_tab.h"

#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/errors.h"
#include "stories/story_thumb.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/glyph.h"
#include "ui/lazy_list.h"
#include "ui/media_url.h"
#include "ui/painting.h"
#include "ui/states.h"
#include "ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <cmath>

namespace {

constexpr double kTileRadius = 14;
constexpr QRgb kLive = 0xFF22C55E;

QString authorOf(const QJsonObject& story) {
    return story.value(QStringLiteral("user")).toObject().value(QStringLiteral("display_name")).toString();
}

// What is drawn over the thumbnail: the shadowed name, the delete mark and the live dot.
class TileMarks : public QWidget {
public:
    TileMarks(QString author, bool live, QWidget* parent)
        : QWidget(parent)
        , m_author(std::move(author))
        , m_live(live) {}

protected:
    // The marks change only with the size and the chosen font: drawn once into a picture, then copied.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        qreal ratio = devicePixelRatioF();
        if (QPaintEngine* engine = p.paintEngine(); engine && engine->paintDevice())
            ratio = std::max<qreal>(1.0, engine->paintDevice()->devicePixelRatioF());
        const QString family = AppState::instance().fontEff();
        if (m_layer.isNull() || m_layer.devicePixelRatio() != ratio || m_layerSize != size() ||
            m_fontFor != family || m_fontFor.isNull()) {
            m_font = appFont({.fontSize = 12, .fontWeight = 700}).font;
            m_fontFor = family;
            QPixmap layer(QSize(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio))));
            layer.setDevicePixelRatio(ratio);
            layer.fill(Qt::transparent);
            QPainter lp(&layer);
            paintMarks(lp);
            lp.end();
            m_layer = layer;
            m_layerSize = size();
        }
        p.drawPixmap(0, 0, m_layer);
    }

private:
    void paintMarks(QPainter& p) const {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        // A dark fade under the name keeps it readable on light pictures.
        QLinearGradient fade(r.bottomLeft() - QPointF(0, 46), r.bottomLeft());
        fade.setColorAt(0, QColor(0, 0, 0, 0));
        fade.setColorAt(1, QColor(0, 0, 0, 120));
        QPainterPath clip;
        clip.addRoundedRect(r, kTileRadius, kTileRadius);
        p.setClipPath(clip);
        p.fillRect(QRectF(r.left(), r.bottom() - 46, r.width(), 46), fade);
        p.setClipping(false);

        if (!m_author.isEmpty()) {
            p.setFont(m_font);
            const QRectF line(r.left() + 8, r.bottom() - 26, r.width() - 16, 20);
            const QString text = QFontMetrics(m_font).elidedText(m_author, Qt::ElideRight, int(line.width()));
            p.setPen(QColor(0, 0, 0, 160));
            p.drawText(line.translated(0, 1), Qt::AlignLeft | Qt::AlignVCenter, text);
            p.setPen(Qt::white);
            p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, text);
        }

        const QRectF mark(r.right() - 34, r.top() + 6, 28, 28);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 140));
        p.drawEllipse(mark);
        paintGlyph(p, mark, bold(0xE4A6), Qt::white, 15);

        if (m_live) {
            const QRectF dot(r.left() + 8, r.top() + 8, 12, 12);
            p.setBrush(QColor::fromRgba(kLive));
            p.setPen(QPen(Qt::white, 2));
            p.drawEllipse(dot);
        }
    }

    QString m_author;
    bool m_live;
    QFont m_font;
    QString m_fontFor; // the chosen font the picture was drawn with
    QPixmap m_layer;
    QSize m_layerSize;
};

// Three tiles side by side; the row is as tall as its tiles.
class StoriesRow : public QWidget {
public:
    explicit StoriesRow(QWidget* parent = nullptr)
        : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, StoriesTab::kGap);
        row->setSpacing(StoriesTab::kGap);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const double tile =
            (width - (StoriesTab::kColumns - 1) * StoriesTab::kGap) / double(StoriesTab::kColumns);
        return int(std::ceil(tile / StoriesTab::kTileAspect)) + StoriesTab::kGap;
    }
    QSize sizeHint() const override { return {360, heightForWidth(360)}; }

    void setTiles(const QList<QWidget*>& tiles) {
        auto* row = static_cast<QHBoxLayout*>(layout());
        while (QLayoutItem* item = row->takeAt(0)) {
            // Hidden at once: until it is deleted a dropped tile would still be drawn under the new one.
            if (QWidget* w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        for (QWidget* tile : tiles) {
            row->addWidget(tile, 1);
            tile->show();
        }
        // A short last row keeps its tiles at the width of a full one.
        for (int i = int(tiles.size()); i < StoriesTab::kColumns; ++i)
            row->addWidget(new QWidget, 1);
    }
};

} // namespace

AdminStoryTile::AdminStoryTile(const QJsonObject& story, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_author(authorOf(story))
    , m_live(admin::flag(story, "active"))
    , m_video(story.value(QStringLiteral("kind")).toString() == QLatin1String("video"))
    , m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("storyTile-") + story.value(QStringLiteral("id")).toString());
    m_thumb = new StoryThumb(mediaUrl(story.value(QStringLiteral("media_url")).toString()), m_video,
                             kTileRadius, this);
    m_marks = new TileMarks(m_author, m_live, this);
    // The tile takes the clicks, wherever they land on it.
    m_thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_marks->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
    setMinimumWidth(40);
}

void AdminStoryTile::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_thumb->setGeometry(rect());
    m_marks->setGeometry(rect());
}

void AdminStoryTile::mousePressEvent(QMouseEvent* event) {
    event->setAccepted(event->button() == Qt::LeftButton);
}

void AdminStoryTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

StoriesTab::StoriesTab(QWidget* parent)
    : AdminListTab(AdminForm::Result, parent) {
    setObjectName(QStringLiteral("storiesTab"));
    list()->setBinder([this](QWidget* row, const LazyList::Item& item) -> QWidget* {
        auto* line = row ? static_cast<StoriesRow*>(row) : new StoriesRow;
        QList<QWidget*> tiles;
        QPointer<StoriesTab> self(this);
        for (int i = item.index; i < std::min<int>(item.index + kColumns, int(rows().size())); ++i) {
            const QJsonObject story = rows().at(i);
            tiles.append(new AdminStoryTile(story, [self, story] {
                if (!self) return;
                fireAndForget([self, story]() -> QCoro::Task<> {
                    if (self) co_await self->deleteStory(story);
                });
            }));
        }
        line->setTiles(tiles);
        return line;
    });
}

QCoro::Task<QJsonArray> StoriesTab::fetch() {
    co_return co_await Api::adminStories();
}

QAbstractScrollArea* StoriesTab::makeEmptyView() {
    return adminEmptyView(bold(0xE602), QStringLiteral("Историй пока нет"));
}

void StoriesTab::fillList() {
    QList<LazyList::Item> items;
    QSet<QString> taken;
    for (int i = 0; i < rows().size(); i += kColumns) {
        // The key names the stories in the line, so a line rebinds when one of them goes.
        QStringList ids;
        for (int j = i; j < std::min<int>(i + kColumns, int(rows().size())); ++j)
            ids.append(rows().at(j).value(QStringLiteral("id")).toString());
        items.append({0, LazyList::kMeasured, uniqueKey(taken, ids.join(QLatin1Char('|')), i), i});
    }
    list()->setItems(items);
}

QCoro::Task<> StoriesTab::deleteStory(QJsonObject story) {
    QPointer<StoriesTab> self(this);
    const QString body =
        QStringLiteral("Автор: ") + authorOf(story) + QStringLiteral(". Она пропадёт у всех.");
    const bool sure =
        co_await confirmDanger(this, QStringLiteral("Удалить"), QStringLiteral("Удалить историю?"), body);
    if (!self || !sure) co_return;
    const QString id = story.value(QStringLiteral("id")).toString();
    try {
        co_await Api::adminDeleteStory(id);
    } catch (...) {
        if (self) toast(self, userErrorText(std::current_exception()), true);
        co_return;
    }
    if (!self) co_return;
    QList<QJsonObject> left = rows();
    const int at = indexOfId(id);
    if (at >= 0) left.removeAt(at);
    setRows(left);
}
