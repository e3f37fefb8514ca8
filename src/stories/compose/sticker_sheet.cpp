/*
 * Builds the sticker sheet: three tabs of stickers, emoji and widgets, where a tap on any entry
 * closes the sheet with a small JSON map describing the choice. The constructor builds all three
 * pages at once and setTab() switches between them, so tab labels and pages must keep the same
 * order. Every tile and widget row ends in answer(), whose map has a "type" and whatever else that
 * kind needs. The time widget depends on m_drawnAt, which the constructor and paintEvent() keep up
 * to date. The clock and the picture loader can be replaced for tests.
 */
#include "stories/compose/sticker_sheet.h"

#include "core/app_state.h"
#include "stories/story_sticker.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/motion.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"
#include "ui/ui_text.h"
#include "ui/wrap_row.h"

#include <QGridLayout>
#include <QImageReader>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Empty until a test sets it; the sheet then uses the system clock. It is handed out by reference
// so that the setter can assign to it.
std::function<QDateTime()>& sheetClock() {
    static std::function<QDateTime()> now;
    return now;
}

std::function<QImage(const QString&)>& pictureLoader() {
    static std::function<QImage(const QString&)> loader;
    return loader;
}

QImage loadPicture(const QString& id, int side) {
    // A replaced loader gets only the id and may return an image of any size, as the tile scales
    // whatever it paints.
    if (pictureLoader()) return pictureLoader()(id);
    const QString path = StickerArt::picturePath(id);
    // An id without a packaged file gives a null image, as does a file that cannot be read.
    // PictureTile accepts both.
    if (path.isEmpty()) return {};
    QImageReader reader(path);
    // Scales while decoding, so the full-size picture need not be kept. The target is a plain
    // square: a picture with other proportions would come out stretched.
    reader.setScaledSize(QSize(side, side));
    return reader.read();
}

QFont emojiTileFont(double px) {
    QFont font = uiFont(px);
    // The colour emoji family goes first so that it wins for characters both fonts have. The
    // interface font remains as the fallback.
    font.setFamilies({QStringLiteral("Noto Color Emoji"), font.family()});
    return font;
}

// One tab button: the accent at 15 % behind the accent label while open.
class TabButton : public Pressable {
public:
    TabButton(const QString& label, std::function<void()> onTap, QWidget* parent)
        : Pressable(parent)
        , m_label(label) {
        setTapAction(std::move(onTap));
        setPressScale(0.96);
        setFixedHeight(38);
    }
    void setOpen(bool open) {
        // Only the look is kept here. setTab() decides which button is open and tells all of them,
        // so that exactly one is.
        m_open = open;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Read on each paint, so a changed accent shows at the next repaint.
        const QColor accent = QColor::fromRgb(AppState::instance().accent());
        if (m_open) {
            QColor back = accent;
            back.setAlphaF(0.15);
            p.setPen(Qt::NoPen);
            p.setBrush(back);
            p.drawRoundedRect(QRectF(rect()), 12, 12);
        }
        p.setFont(uiFont(14, 800));
        p.setPen(m_open ? accent : subtleText());
        p.drawText(rect(), Qt::AlignCenter, m_label);
    }

private:
    QString m_label;
    bool m_open = false;
};

// A tile of a packaged picture: empty when the picture is missing, and still answers a tap.
class PictureTile : public Pressable {
public:
    PictureTile(QImage picture, std::function<void()> onTap, QWidget* parent)
        : Pressable(parent)
        , m_picture(std::move(picture)) {
        setTapAction(std::move(onTap));
        setPressScale(0.9);
        // Only the height has a lower bound; the width comes from the grid column.
        setMinimumHeight(96);
    }
    bool hasPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box = rect();
        // Moving the centre to the origin and back makes the scale work around the middle of the
        // tile. At 0.9 the left edge of a tile 100 wide moves from 0 to 5, the right edge from 100
        // to 95.
        p.translate(box.center());
        p.scale(visualScale(), visualScale());
        p.translate(-box.center());
        QColor tint = Theme::current().onSurface;
        tint.setAlphaF(0.05);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(box, 18, 18);
        // The tinted background is already drawn here, so a missing picture leaves a visible tile
        // that can be tapped.
        if (m_picture.isNull()) return;
        // The shorter side less 8 pixels at each edge: a tile of 120x96 gets a picture of 80x80 in
        // its middle.
        const double side = std::min(box.width(), box.height()) - 16;
        p.drawImage(QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), m_picture);
    }

private:
    QImage m_picture;
};

// A drawn sticker, still, at three quarters of its size on a dark tile.
class DrawnTile : public Pressable {
public:
    DrawnTile(const QString& id, std::function<void()> onTap, QWidget* parent)
        : Pressable(parent) {
        setTapAction(std::move(onTap));
        setPressScale(0.96);
        auto* sticker = new StorySticker(id, 0, 0.75, this);
        // The sticker covers much of the tile and would take the presses itself. With this
        // attribute they reach the tile below.
        sticker->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The tile hugs the drawing; the glow and shadow may spill into the padding.
        const QSize drawn = sticker->art().size().toSize();
        // Leaves 14 pixels left and right of the drawing and 12 above and below.
        setFixedSize(drawn + QSize(28, 24));
        const QSize whole = sticker->sizeHint();
        // The whole sticker may be larger than the tile, which makes the offset negative: 140 in a
        // tile of 128 starts at -6. It stays centred, and what passes the tile's edge is clipped.
        sticker->setGeometry(
            QRect(QPoint((width() - whole.width()) / 2, (height() - whole.height()) / 2), whole));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFF2A2F3A));
        p.drawRoundedRect(QRectF(rect()), 18, 18);
    }
};

// One cell of the emoji grid. It has a fixed height and no background, and on a press the
// character shrinks around the middle of the cell.
class EmojiTile : public Pressable {
public:
    EmojiTile(const QString& emoji, std::function<void()> onTap, QWidget* parent)
        : Pressable(parent)
        , m_emoji(emoji) {
        setTapAction(std::move(onTap));
        setPressScale(0.8);
        setFixedHeight(52);
    }
    QString emoji() const { return m_emoji; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRectF box = rect();
        p.translate(box.center());
        p.scale(visualScale(), visualScale());
        p.translate(-box.center());
        p.setFont(emojiTileFont(32));
        p.setPen(Theme::current().onSurface);
        p.drawText(box, Qt::AlignCenter, m_emoji);
    }

private:
    QString m_emoji;
};

// Wraps a page so that it scrolls vertically only. The area takes ownership of the content, and
// the resizable setting makes the page follow the width of the sheet.
QScrollArea* scrolling(QWidget* content) {
    auto* area = new QScrollArea;
    area->setWidget(content);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    styleScrollArea(area);
    area->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget(), which turns the background fill on for the widget it takes.
    content->setAutoFillBackground(false);
    return area;
}

} // namespace

// Builds the answer of the time widget as finished text, so the map holds no timestamp. The 5th of
// March gives "5 марта". The time must be valid: an invalid date has month 0 and would look up
// index -1.
QJsonObject storyTimeMap(const QDateTime& local) {
    static const QStringList months{
        QStringLiteral("января"),  QStringLiteral("февраля"), QStringLiteral("марта"),
        QStringLiteral("апреля"),  QStringLiteral("мая"),     QStringLiteral("июня"),
        QStringLiteral("июля"),    QStringLiteral("августа"), QStringLiteral("сентября"),
        QStringLiteral("октября"), QStringLiteral("ноября"),  QStringLiteral("декабря")};
    const QDate date = local.date();
    return QJsonObject{{"type", "time"},
                       {"time", dateText(local, DateForm::Clock)},
                       {"date", QStringLiteral("%1 %2").arg(date.day()).arg(months.at(date.month() - 1))},
                       {"style", "glass"}};
}

// Each id serves three ends: it finds the packaged picture, names the tile and goes into the
// answer. The order here is the order in the grid.
const QStringList& StickerSheet::pictureStickers() {
    static const QStringList ids{"st_cat", "st_heart", "st_fire", "st_pizza", "st_panda", "st_gamer"};
    return ids;
}

const QStringList& StickerSheet::drawnStickers() {
    static const QStringList ids{"quorvane", "hello", "cool"};
    return ids;
}

const QStringList& StickerSheet::emoji() {
    // The pieces are split at single spaces, so each piece but the last ends with exactly one. A
    // doubled space would add an empty entry, and with it a blank tile.
    static const QStringList list = QStringLiteral("🔥 ❤️ 😂 😍 🥳 😎 🤩 😭 👍 🙏 💯 ✨ 🎉 🎂 🌸 🌈 ☀️ 🌙 ⭐ ⚡ 💎 "
                                                   "👑 "
                                                   "🚀 🎮 "
                                                   "🏆 ⚽ 🏀 🏋️ 🏊 🎧 🎸 📸 🍕 🍔 ☕ 🍩 🐶 🐱 🦊 🐼 🦄 🐉 💪 "
                                                   "👀 "
                                                   "🤝 💬 📍 ✈️")
                                        .split(QLatin1Char(' '));
    return list;
}

// The position of a label is its tab number and must match the order in which the constructor adds
// the pages.
const QStringList& StickerSheet::tabLabels() {
    static const QStringList labels{QStringLiteral("Стикеры"), QStringLiteral("Эмодзи"),
                                    QStringLiteral("Виджеты")};
    return labels;
}

void StickerSheet::setClockForTests(std::function<QDateTime()> now) {
    sheetClock() = std::move(now);
}

// Has to be set before the sheet is constructed, because the pictures are loaded once, while the
// sticker page is built.
void StickerSheet::setPictureLoaderForTests(std::function<QImage(const QString&)> loader) {
    pictureLoader() = std::move(loader);
}

StickerSheet::StickerSheet(AppSheet* sheet, QWidget* parent)
    : QWidget(parent)
    , m_sheet(sheet)
    , m_pages(new QStackedWidget) {
    setObjectName(QStringLiteral("stickerSheet"));
    // Gives the time widget a valid time even before the first paint.
    m_drawnAt = sheetClock() ? sheetClock()() : QDateTime::currentDateTime();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* tabs = new QHBoxLayout;
    tabs->setContentsMargins(12, 4, 12, 8);
    tabs->setSpacing(6);
    for (int i = 0; i < tabLabels().size(); ++i) {
        auto* button = new TabButton(
            tabLabels().at(i), [this, i] { setTab(i); }, this);
        tabs->addWidget(button, 1);
        m_tabs.append(button);
    }
    column->addLayout(tabs);
    // The pages go in as stickers, emoji, widgets, the order of the tab labels.
    m_pages->addWidget(scrolling(buildStickers()));
    m_pages->addWidget(scrolling(buildEmoji()));
    m_pages->addWidget(scrolling(buildWidgets()));
    column->addWidget(m_pages, 1);
    // Needs the tab buttons and the pages above, so it comes last. It marks the first button as
    // open.
    setTab(0);
}

QSize StickerSheet::sizeHint() const {
    const QWidget* top = window();
    const int height = top ? int(top->height() * 0.6) : 480;
    // Asks for 60 % of the window, but never less than 240: a window of 800 gives 480, one of 300
    // would give 180 and gets 240.
    return QSize(400, std::max(240, height));
}

void StickerSheet::setTab(int tab) {
    // A number out of range goes to the nearest tab: with three tabs, 5 becomes 2 and -1 becomes
    // 0. The list of tabs must not be empty, as the upper bound would then lie below the lower.
    _tab = std::clamp(tab, 0, int(m_tabs.size()) - 1);
    for (int i = 0; i < m_tabs.size(); ++i)
        static_cast<TabButton*>(m_tabs.at(i))->setOpen(i == _tab);
    m_pages->setCurrentIndex(_tab);
}

QWidget* StickerSheet::buildStickers() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 4, 16, 16);
    column->setSpacing(0);
    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    for (int i = 0; i < pictureStickers().size(); ++i) {
        const QString id = pictureStickers().at(i);
        // The picture is decoded once at 170 and handed over. Painting only scales it to the size
        // the tile has by then.
        auto* tile = new PictureTile(
            loadPicture(id, 170),
            [this, id] {
                answer({{"type", "sticker"}, {"id", id}});
            },
            page);
        tile->setObjectName(id);
        // Three columns: index 4 lands in row 1, column 1, and the six pictures fill two rows.
        grid->addWidget(tile, i / 3, i % 3);
        m_pictureTiles.append(tile);
    }
    column->addLayout(grid);
    column->addSpacing(14);
    QList<QWidget*> drawn;
    for (const QString& id : drawnStickers()) {
        auto* tile = new DrawnTile(
            id,
            [this, id] {
                answer({{"type", "sticker"}, {"id", id}});
            },
            page);
        tile->setObjectName(id);
        drawn.append(tile);
        m_drawnTiles.append(tile);
    }
    column->addWidget(new WrapRow(drawn, 14, page));
    column->addSpacing(16);
    auto* note = new QWidget(page);
    note->setFixedHeight(22);
    column->addWidget(note);
    // The note is a bare widget whose text is painted by eventFilter(). That recognises it by the
    // object name set next, so both places have to use the same name.
    note->installEventFilter(this);
    note->setObjectName(QStringLiteral("stickerNote"));
    column->addStretch(1);
    return page;
}

QWidget* StickerSheet::buildEmoji() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(12, 4, 12, 16);
    grid->setSpacing(0);
    for (int i = 0; i < emoji().size(); ++i) {
        const QString e = emoji().at(i);
        auto* tile = new EmojiTile(
            e,
            [this, e] {
                answer({{"type", "emoji"}, {"emoji", e}});
            },
            page);
        // Six columns: index 13 lands in row 2, column 1.
        grid->addWidget(tile, i / 6, i % 6);
        m_emojiTiles.append(tile);
    }
    // The 48 entries fill rows 0 to 7, so the stretch goes to the empty row 8 and keeps the tiles
    // together at the top. With a count that six does not divide, it would fall on the last row of
    // tiles.
    grid->setRowStretch(int(emoji().size() / 6), 1);
    return page;
}

QWidget* StickerSheet::buildWidgets() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(8, 0, 8, 12);
    column->setSpacing(0);
    auto* weather = new SheetItem(
        bold(icons::sun), QStringLiteral("Погода"),
        [this] {
            // Only the type is returned. The temperature is not known here.
            answer({{"type", "weather"}});
        },
        false, QStringLiteral("Температура там, где ты сейчас"), page);
    auto* time = new SheetItem(
        bold(icons::clock), QStringLiteral("Время"), [this] { answer(storyTimeMap(m_drawnAt)); }, false,
        QStringLiteral("Часы и дата на истории"), page);
    auto* music = new SheetItem(
        bold(icons::headphones), QStringLiteral("Музыка"),
        [this] {
            answer({{"type", "music"}});
        },
        false, QStringLiteral("Трек с телефона — заиграет у всех, кто смотрит"), page);
    for (QWidget* row :
         {static_cast<QWidget*>(weather), static_cast<QWidget*>(time), static_cast<QWidget*>(music)}) {
        column->addWidget(row);
        m_widgetRows.append(row);
    }
    column->addStretch(1);
    return page;
}

// Paints nothing and uses the event only as a time stamp. If the sheet was last painted at 14:07
// and is tapped at 14:09, the widget gets 14:07.
void StickerSheet::paintEvent(QPaintEvent*) {
    // The time widget reads the time the sheet was last drawn at.
    m_drawnAt = sheetClock() ? sheetClock()() : QDateTime::currentDateTime();
}

bool StickerSheet::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("stickerNote")) {
        auto* note = static_cast<QWidget*>(watched);
        // Painting on another widget from here works only because that widget is handling its own
        // paint event at this moment.
        QPainter p(note);
        p.setFont(uiFont(13));
        p.setPen(subtleText());
        p.drawText(note->rect(), Qt::AlignCenter,
                   QStringLiteral("Скоро здесь появятся целые наборы стикеров ✨"));
        // Ends the event here, so the note's own paint handler does not run. Everything else goes
        // on to the default filter below.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The single way out for every tile and row. If the sheet is already gone the guarded pointer is
// null and the tap is dropped.
void StickerSheet::answer(const QJsonObject& map) {
    if (m_sheet) m_sheet->closeWith(QVariant::fromValue(map));
}
