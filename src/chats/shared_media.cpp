/*
 * Gathers a chat's attachments from its messages and shows them as a strip of tiles, four counted
 * rows and a page per category. SharedMediaCard asks the server on first show, sortMessages splits
 * the answer into lists, and build replaces the placeholder with the strip and the rows. Tapping a
 * row that has items pushes an AttachmentsScreen with its own copy of that list, so the page does
 * not request the messages again. MediaThumb tiles, used in both the strip and the grid, fetch
 * their pictures when first shown. The loading coroutines check a QPointer after waiting, since
 * their widget may be gone by then.
 */
#include "chats/shared_media.h"

#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/record_readers.h"
#include "media/image_viewer.h"
#include "media/video_screen.h"
#include "ui/effects.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/lazy_list.h"
#include "ui/media_url.h"
#include "ui/motion.h"
#include "ui/navigator.h"
#include "ui/open_link.h"
#include "ui/page_bar.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using records::textOf;

constexpr double kThumbRadius = 12;
constexpr int kGridGap = 6;

// A message without a kind counts as text, so it can still land among the links.
QString kindOf(const QJsonObject& m) {
    const QString kind = textOf(m, "kind");
    return kind.isEmpty() ? QStringLiteral("text") : kind;
}

const QRegularExpression& linkPattern() {
    static const QRegularExpression pattern(QStringLiteral("https?://\\S+"));
    return pattern;
}

} // namespace

// ---------------------------------------------------------------- sorting

namespace sharedmedia {

bool holdsLink(const QString& text) {
    return text.contains(QLatin1StringView("http://")) || text.contains(QLatin1StringView("https://"));
}

// Walks from the last message to the first, which turns the server's oldest-first order into
// newest first without a sort. Entries that are not objects are skipped, and so are texts without
// a link and kinds not tested here. Image A, a plain text, voice B and image C, in that order,
// give media [C, A] and voices [B].
Lists sortMessages(const QJsonArray& messages) {
    Lists out;
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        if (!messages.at(i).isObject()) continue;
        const QJsonObject m = messages.at(i).toObject();
        const QString kind = kindOf(m);
        if (kind == QLatin1StringView("image") || kind == QLatin1StringView("video"))
            out.media.append(m);
        else if (kind == QLatin1StringView("voice"))
            out.voices.append(m);
        else if (kind == QLatin1StringView("file"))
            out.files.append(m);
        else if (kind == QLatin1StringView("text") && holdsLink(textOf(m, "text")))
            out.links.append(m);
    }
    return out;
}

QString rowTitle(const QJsonObject& message) {
    const QString kind = kindOf(message);
    if (kind == QLatin1StringView("text")) {
        const QString text = textOf(message, "text");
        // For a link message the title is also what openRow opens, so decorating or shortening it
        // here would break the tap.
        const QRegularExpressionMatch match = linkPattern().match(text);
        return match.hasMatch() ? match.captured(0) : text;
    }
    const QString name = textOf(message, "file_name");
    if (!name.isEmpty()) return name;
    return kind == QLatin1StringView("voice") ? QStringLiteral("Голосовое сообщение")
                                              : QStringLiteral("Файл");
}

QString dayText(const QDateTime& time) {
    // The day is the viewer's local one: a message sent at 23:30 UTC shows the next day's date in
    // a zone three hours ahead.
    return time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
}

QString rowSubtitle(const QJsonObject& message) {
    QStringList parts;
    const QString sender = textOf(message, "sender_name");
    // Missing parts are left out before joining, so a row with only one of them gets no stray
    // separator, and with neither the subtitle is empty.
    if (!sender.isEmpty()) parts << sender;
    if (const std::optional<QDateTime> at = parseServerTime(message.value(QLatin1StringView("created_at"))))
        parts << dayText(*at);
    return parts.join(QStringLiteral(" · "));
}

} // namespace sharedmedia

// ---------------------------------------------------------------- tile

MediaThumb::MediaThumb(const QJsonObject& message, QWidget* parent)
    : QWidget(parent)
    , m_address(mediaUrl(textOf(message, "media_url")))
    , m_video(kindOf(message) != QLatin1StringView("image")) {
    setObjectName(QStringLiteral("mediaThumb"));
    setCursor(Qt::PointingHandCursor);
}

// Loading waits for the first show, so a tile that is not displayed costs no download. m_started
// keeps later shows from fetching again, also after a failure, and videos skip it because their
// tile is drawn without a picture.
void MediaThumb::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started || m_video) return;
    m_started = true;
    fireAndForget(load());
}

QCoro::Task<> MediaThumb::load() {
    QPointer<MediaThumb> self(this);
    const std::optional<QString> path = co_await fetchMediaFile(m_address);
    if (!self) co_return;
    QImage picture;
    if (path) {
        QImageReader reader(*path);
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        // Scaling in the reader spares the memory of a full-size pixmap. A stored 1200 x 900
        // picture is decoded as 300 x 225, and one 300 wide or less keeps its size. For a very
        // flat one, 4000 x 10, the height would divide down to 0, so 1 is the floor.
        if (size.isValid() && size.width() > kDecodeWidth)
            reader.setScaledSize(QSize(kDecodeWidth, qMax(1, size.height() * kDecodeWidth / size.width())));
        picture = reader.read();
    }
    // A missing file and an unreadable one end alike, as a null picture, which paintEvent shows
    // with the broken-image glyph.
    m_failed = picture.isNull();
    if (!m_failed) m_picture = QPixmap::fromImage(picture);
    update();
}

void MediaThumb::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    QPainterPath clip;
    clip.addRoundedRect(box, kThumbRadius, kThumbRadius);
    p.setClipPath(clip);
    if (m_video) {
        p.fillRect(box, accentGradient(accentColor(), box));
        paintGlyph(p, box, fill(icons::play), Qt::white, 30);
        return;
    }
    if (!m_picture.isNull()) {
        paintCover(p, box, m_picture);
        return;
    }
    // Reached while loading and after a failure; the glyph is added only for the latter, so a tile
    // still waiting is plain grey.
    p.fillRect(box, QColor(0, 0, 0, 31));
    if (m_failed) paintGlyph(p, box, bold(icons::imageBroken), subtleText(), 24);
}

void MediaThumb::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the tile is ignored, so the user can back out of a tap by dragging away.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (m_video)
        openVideo(this, m_address);
    else
        openImageViewer(this, m_address);
}

// ---------------------------------------------------------------- card

SharedMediaCard::SharedMediaCard(QString chatId, QWidget* parent)
    : QWidget(parent)
    , m_chatId(std::move(chatId)) {
    setObjectName(QStringLiteral("sharedMediaCard"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    auto* placeholder = new SectionCard({}, this);
    auto* bar = new QWidget;
    auto* barBox = new QVBoxLayout(bar);
    barBox->setContentsMargins(16, 16, 16, 16);
    barBox->addWidget(new Shimmer(-1, 16, 8));
    placeholder->addRow(bar);
    m_column->addWidget(placeholder);
}

// One request per card: hiding and showing the page again keeps the lists from the first load,
// even if that load failed.
void SharedMediaCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started) return;
    m_started = true;
    fireAndForget(load());
}

QCoro::Task<> SharedMediaCard::load() {
    QPointer<SharedMediaCard> self(this);
    QJsonArray messages;
    try {
        messages = co_await Api::messages(m_chatId, kLimit);
    } catch (const QuorvaneError&) {
        // Nothing is reported: the rows read "нет".
    }
    if (!self) co_return;
    m_lists = sharedmedia::sortMessages(messages);
    // Set after a failed request too, so loaded() means that the rows are final, not that the
    // server answered.
    m_loaded = true;
    build();
}

void SharedMediaCard::build() {
    clearLayout(m_column);
    if (!m_lists.media.isEmpty()) {
        m_column->addWidget(buildStrip());
        m_column->addSpacing(10);
    }
    auto* card = new SectionCard({}, this);
    card->setObjectName(QStringLiteral("sharedMediaRows"));
    card->addRow(categoryRow(bold(icons::images), QStringLiteral("Фото и видео"), m_lists.media, true));
    card->addRow(categoryRow(bold(icons::microphone), QStringLiteral("Голосовые"), m_lists.voices, false));
    card->addRow(categoryRow(bold(icons::file), QStringLiteral("Файлы"), m_lists.files, false));
    card->addRow(categoryRow(bold(icons::link), QStringLiteral("Ссылки"), m_lists.links, false));
    m_column->addWidget(card);
}

QWidget* SharedMediaCard::buildStrip() {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("mediaStrip"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(kTile);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (qsizetype i = 0; i < m_lists.media.size() && i < kStripCount; ++i) {
        auto* tile = new MediaThumb(m_lists.media.at(i), strip);
        tile->setFixedSize(kTile, kTile);
        row->addWidget(tile);
    }
    row->addStretch();
    // The strip gets its layout and tiles first, because QScrollArea takes the size of a
    // non-resizable widget from its size hint at this call.
    scroll->setWidget(strip);
    // setWidget turns autoFillBackground on, so it has to be switched off after that call, not
    // before; otherwise the strip would fill its own background.
    strip->setAutoFillBackground(false);
    return scroll;
}

QList<MediaThumb*> SharedMediaCard::stripTiles() const {
    QList<MediaThumb*> out;
    // Found by the object name given in buildStrip, so the two must change together. Before
    // loading, or when the chat has no media, there is no strip and the list stays empty.
    if (auto* strip = findChild<QScrollArea*>(QStringLiteral("mediaStrip")))
        out = strip->widget()->findChildren<MediaThumb*>();
    return out;
}

QWidget* SharedMediaCard::categoryRow(Glyph icon, const QString& title, const QList<QJsonObject>& items,
                                      bool grid) {
    SettingsTile::Options options;
    options.trailing = new TextLabel(items.isEmpty() ? QStringLiteral("нет") : QString::number(items.size()),
                                     {.size = 14, .role = TextRole::Subtle});
    options.trailing->setObjectName(QStringLiteral("count"));
    // An empty category gets no tap action. The closure copies the title and the items, so the
    // page it opens does not depend on m_lists, and the QPointer covers a card deleted before the
    // tap.
    if (!items.isEmpty()) {
        QPointer<SharedMediaCard> self(this);
        options.onTap = [self, title, items, grid] {
            if (!self) return;
            if (Navigator* nav = Navigator::of(self)) nav->push(new AttachmentsScreen(title, items, grid));
        };
    }
    auto* row = new SettingsTile(icon, title, options);
    row->setObjectName(QStringLiteral("category-") + title);
    return row;
}

// ---------------------------------------------------------------- page

namespace {

// Three square tiles side by side: one line of the grid.
class GridLine : public QWidget {
public:
    GridLine(const QList<QJsonObject>& messages, QWidget* parent)
        : QWidget(parent) {
        for (const QJsonObject& m : messages)
            m_tiles << new MediaThumb(m, this);
    }
    bool hasHeightForWidth() const override { return true; }
    // The extra gap lies below the tiles, which sit at y 0, and separates this line from the next.
    // At width 320 each side is (320 - 12) / 3 = 102 and the line is 108 high.
    int heightForWidth(int width) const override { return side(width) + kGridGap; }
    QSize sizeHint() const override { return {300, 106}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int s = side(width());
        for (int i = 0; i < m_tiles.size(); ++i)
            m_tiles[i]->setGeometry(i * (s + kGridGap), 0, s, s);
    }

private:
    static int side(int width) { return qMax(1, (width - 2 * kGridGap) / 3); }
    QList<MediaThumb*> m_tiles;
};

// One attachment of the list form: the category square, the title and the sender with the day.
class AttachmentRow : public ListRow {
public:
    AttachmentRow(const QJsonObject& message, std::function<void()> onTap, QWidget* parent)
        : ListRow(parent) {
        const QString kind = kindOf(message);
        const Glyph icon = kind == QLatin1StringView("voice")  ? bold(icons::microphone)
                           : kind == QLatin1StringView("text") ? bold(icons::link)
                                                               : bold(icons::fileText);
        QColor plate = accentColor();
        plate.setAlphaF(0.14);
        setLeading(IconPlate{.icon = icon, .size = 44, .color = plate});
        setTitle(sharedmedia::rowTitle(message));
        setSubtitle(sharedmedia::rowSubtitle(message));
        setSubtitleFont(13, 1);
        setPadding(16, 6);
        setTapAction(std::move(onTap));
    }
};

} // namespace

AttachmentsScreen::AttachmentsScreen(QString title, QList<QJsonObject> messages, bool grid, QWidget* parent)
    : Page(parent)
    , m_messages(std::move(messages))
    , m_grid(grid) {
    setObjectName(QStringLiteral("attachments"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(makePageBar(this, title));
    m_list = new LazyList(LazyList::column(), this);
    m_list->setBinder([this](QWidget* row, const LazyList::Item& item) {
        return bindRow(item.index, row, m_list->viewport());
    });
    outer->addWidget(m_list, 1);
    QStringList keys;
    // Rounds up so that a partly filled last line is counted: 7 pictures give (7 + 2) / 3 = 3
    // lines, and none give 0.
    const int lines = m_grid ? int((m_messages.size() + 2) / 3) : int(m_messages.size());
    for (int i = 0; i < lines; ++i)
        keys << QString::number(i);
    m_list->setRows(keys);
}

QWidget* AttachmentsScreen::bindRow(int row, QWidget* existing, QWidget* parent) {
    if (existing) return existing;
    if (m_grid) return new GridLine(m_messages.mid(qsizetype(row) * 3, 3), parent);
    const QJsonObject message = m_messages.value(row);
    return new AttachmentRow(
        message, [this, message] { openRow(message); }, parent);
}

void AttachmentsScreen::openRow(const QJsonObject& message) {
    if (kindOf(message) == QLatin1StringView("text")) {
        openLink(sharedmedia::rowTitle(message));
        return;
    }
    // Only web addresses go to the system: a message could carry any scheme.
    const QUrl address(mediaUrl(textOf(message, "media_url")));
    if (isWebAddress(address)) openExternally(address);
}
