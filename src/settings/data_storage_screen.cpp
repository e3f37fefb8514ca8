/*
 * Builds the storage page, measures what the client keeps on the device and empties it on request.
 * Switches and quality rows write to AppState, and its changed signal runs refresh, which copies
 * the stored values back into the widgets. Sizes take a second path: _measure fills the two
 * optional sizes and calls refresh, and _clear empties the caches and then awaits _measure, so the
 * numbers shown are read anew. build has to come before the first refresh, which uses the widgets
 * it makes. Both coroutines hold a QPointer to the screen and test it after waiting, before they
 * touch its members again.
 */
#include "settings/data_storage_screen.h"

#include "core/app_state.h"
#include "core/async.h"
#include "core/cache.h"
#include "core/errors.h"
#include "core/io/local_files_io.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/image_cache.h"
#include "ui/motion.h"
#include "ui/painting.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"

#include <QBoxLayout>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <cmath>
#include <optional>

namespace {

// Shared by the media part of the bar and the media dot in the legend, so the two match.
const QColor kStorageOrange = QColor::fromRgba(0xFFFFB020);

// Deletes everything inside the folder, keeping the folder: an entry that cannot go stays.
void emptyOwnFolder(const QString& folder) {
    QDir dir(folder);
    if (!dir.exists()) return;
    // Hidden and System are needed for a full sweep: without them dot files, and on Unix links
    // whose target is gone, would not be listed and would stay behind.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        // isDir() follows links, so a link to a folder also answers true. The second test sends it
        // to QFile::remove, which takes the link away and leaves the folder it points to alone.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

// A card-coloured rounded box around a column.
class StorageCardBox : public QWidget {
public:
    explicit StorageCardBox(QWidget* parent = nullptr)
        : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(cardColor());
        p.drawPath(roundedPath(QRectF(rect()), Corners::all(SectionCard::kRadius)));
    }
};

// A small dot in its colour; without one, in the accent as it is when painted, like the bar beside it.
class LegendDot : public QWidget {
public:
    LegendDot(std::optional<QColor> colour, QWidget* parent)
        : QWidget(parent)
        , m_colour(colour) {
        setFixedSize(10, 10);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour.value_or(accentColor()));
        p.drawEllipse(QRectF(rect()));
    }

private:
    std::optional<QColor> m_colour;
};

} // namespace

// ---------------------------------------------------------------- pieces

StorageBar::StorageBar(QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The weights are relative parts, not pixels or percentages: only their ratio matters, so their
// sum need not be exactly 1000.
void StorageBar::setWeights(int cache, int rest) {
    m_cache = cache;
    m_rest = rest;
    update();
}

void StorageBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all(rect());
    // The width is a double, so the product is not cut to whole pixels: 300 wide with weights 250
    // and 750 puts the seam at 75. The max keeps two zero weights from dividing by zero.
    const double split = all.width() * m_cache / std::max(1, m_cache + m_rest);
    QPainterPath track = roundedPath(all, Corners::all(all.height() / 2));
    // Both parts are plain rectangles. The clip gives the bar its round ends while the seam
    // between the colours stays straight, so it must be set before the fills.
    p.setClipPath(track);
    p.fillRect(QRectF(all.left(), all.top(), split, all.height()), accentColor());
    p.fillRect(QRectF(all.left() + split, all.top(), all.width() - split, all.height()), kStorageOrange);
}

// The mark starts at the end that matches `chosen`, so a row built as chosen shows the thick ring
// at once instead of growing it. The object name carries the key, which tells the rows apart.
QualityRow::QualityRow(const QString& key, const QString& title, const QString& subtitle, bool chosen,
                       std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_key(key)
    , m_title(title)
    , m_subtitle(subtitle)
    , m_chosen(chosen)
    , m_onTap(std::move(onTap))
    , m_mark(new AnimatedValue(this, chosen ? 1 : 0, 180, QEasingCurve::OutCubic)) {
    setObjectName(QStringLiteral("quality_") + key);
    setFixedHeight(64);
    setCursor(Qt::PointingHandCursor);
}

// m_chosen changes at once while the mark moves to its target over time, so chosen() is already
// right in the middle of the animation.
void QualityRow::setChosen(bool chosen) {
    m_chosen = chosen;
    m_mark->setTarget(chosen ? 1 : 0);
}

void QualityRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = Theme::current();
    // Left edge of the 22 px mark, which keeps 16 px to the row's edge. In a row 320 wide that is
    // 282; the texts start at 16, are 254 wide and end at 270, leaving 12 px before the mark.
    const double right = width() - 16 - 22;
    p.setPen(theme.onSurface);
    p.setFont(uiFont(15, 600));
    // The font must be set before this call, because fontMetrics() measures with the painter's
    // current font and the elided text would otherwise not match what is drawn.
    p.drawText(QRectF(16, 12, right - 28, 22), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(m_title, Qt::ElideRight, int(right - 28)));
    p.setPen(subtleText());
    p.setFont(uiFont(13));
    p.drawText(QRectF(16, 34, right - 28, 18), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(m_subtitle, Qt::ElideRight, int(right - 28)));
    // The outline thickens from 2 to 7 and turns from the subtle colour to the accent.
    const double t = m_mark->value();
    const double stroke = 2 + 5 * t;
    const QColor from = subtleText(), to = accentColor();
    const QColor colour = QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t,
                                           from.greenF() + (to.greenF() - from.greenF()) * t,
                                           from.blueF() + (to.blueF() - from.blueF()) * t);
    const QRectF circle(right, (height() - 22) / 2.0, 22, 22);
    p.setPen(QPen(colour, stroke));
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the circle shrinks by half the stroke on each side and the
    // outer edge stays at 22 px. The ring grows inwards: the hole is 18 px across at stroke 2 and
    // 8 px at stroke 7.
    p.drawEllipse(circle.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2));
}

// A release outside the row cancels the tap. The row does not mark itself here; that happens
// through setChosen when the screen refreshes.
void QualityRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    // The local copy keeps the callable alive for the whole call, even if the action leads to this
    // row being destroyed.
    const std::function<void()> action = m_onTap;
    if (action) action();
}

// ---------------------------------------------------------------- helpers

QString DataStorageScreen::_fmt(std::optional<qint64> bytes) {
    // No value means not measured yet, which is different from a measured zero, shown as "0 Б".
    if (!bytes) return QStringLiteral("…");
    const qint64 b = *bytes;
    constexpr qint64 kKiB = 1024, kMiB = 1048576, kGiB = 1073741824;
    // 'f' formatting ignores the locale: the decimals come with a point.
    if (b < kKiB) return QString::number(b) + QStringLiteral(" Б");
    // The units step by 1024, and the conversion to double keeps the fraction that integer
    // division would drop: 1536 bytes become "1.5 КБ".
    if (b < kMiB) return QString::number(double(b) / kKiB, 'f', 1) + QStringLiteral(" КБ");
    if (b < kGiB) return QString::number(double(b) / kMiB, 'f', 1) + QStringLiteral(" МБ");
    return QString::number(double(b) / kGiB, 'f', 2) + QStringLiteral(" ГБ");
}

// A share of 0.25 gives 250 and its counterpart 0.75 gives 750. At the ends 0 becomes 1 and 1
// becomes 999, so an empty part still gets a sliver of the bar.
int DataStorageScreen::_flex(double share) {
    // Converting NaN or infinity to an integer has no defined result, so such a share takes the
    // smallest weight before any rounding.
    if (!std::isfinite(share)) return 1;
    return int(std::clamp<long long>(std::llround(share * 1000), 1, 999));
}

qint64 DataStorageScreen::_dirSize(const QString& folder) {
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return 0;
    qint64 sum = 0;
    // Subdirectories enters nested folders, but without FollowSymlinks it does not go through
    // links, so a link cannot lead the walk out of the folder or round in a loop.
    QDirIterator walk(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        walk.next();
        const QFileInfo info = walk.fileInfo();
        // The Files filter also lets through links that point to files. They are dropped here so
        // that the size of a target is not counted as space used in this folder.
        if (info.isSymLink() || !info.isFile()) continue;
        const qint64 size = info.size();
        if (size > 0) sum += size;
    }
    return sum;
}

// An empty result means there is no folder to work on. Callers have to test for it before walking
// or deleting, because an empty path given to QDir stands for the current directory.
QString DataStorageScreen::ownTempFolder() {
    // Only the private folder is the client's: the shared temporary directory also holds other
    // programs' files, some of them named like ours.
    try {
        return privateTempDir();
    } catch (const QuorvaneError&) {
        // No usable private folder: nothing of ours to count or clear.
        return {};
    }
}

double DataStorageScreen::cacheShare() const {
    if (!m_cacheSize || !m_mediaSize) return 0;
    // Both optionals are known to hold a value here, as the line above returned otherwise. With
    // 100 MiB of cache and 300 MiB of media the share is 0.25.
    const qint64 total = *m_cacheSize + *m_mediaSize;
    return total > 0 ? double(*m_cacheSize) / double(total) : 0;
}

// ---------------------------------------------------------------- build the view

DataStorageScreen::DataStorageScreen(QWidget* parent)
    : SectionPage(QStringLiteral("Данные и память"), parent) {
    setObjectName(QStringLiteral("dataStorageScreen"));
    build();
    // Shows the stored settings and "…" for the sizes straight away; the measurement started below
    // fills in the numbers when it completes.
    refresh();
    connect(&AppState::instance(), &AppState::changed, this, &DataStorageScreen::refresh);
    fireAndForget([self = QPointer<DataStorageScreen>(this)]() -> QCoro::Task<> {
        if (self) co_await self->_measure();
    });
}

void DataStorageScreen::build() {
    setColumnMargins(16, 4, 40);

    auto* card = new StorageCardBox;
    card->setObjectName(QStringLiteral("storageCard"));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(18, 18, 18, 18);
    cardColumn->setSpacing(0);
    cardColumn->addWidget(new TextLabel(QStringLiteral("Занято на устройстве"),
                                        {.size = 13.5, .role = TextRole::Subtle}, card));
    cardColumn->addSpacing(4);
    m_total = new TextLabel(QString(), {.size = 30, .weight = 800, .maxLines = 1}, card);
    m_total->setObjectName(QStringLiteral("storageTotal"));
    cardColumn->addWidget(m_total);
    cardColumn->addSpacing(12);
    m_bar = new StorageBar(card);
    m_bar->setObjectName(QStringLiteral("storageBar"));
    cardColumn->addWidget(m_bar);
    cardColumn->addSpacing(14);
    // Adds one legend line to the card and returns its value label, which starts empty and is
    // filled by refresh. The card is passed as parent to the widgets, so it owns them.
    const auto legend = [card, cardColumn](std::optional<QColor> colour, const QString& label,
                                           const QString& name) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(new LegendDot(colour, card), 0, Qt::AlignVCenter);
        row->addWidget(new TextLabel(label, {.size = 14, .maxLines = 1}, card), 1);
        auto* value = new TextLabel(
            QString(), {.size = 14, .role = TextRole::Subtle, .maxLines = 1, .align = Qt::AlignRight}, card);
        value->setObjectName(name);
        value->setMinimumWidth(96); // room for "1023.9 КБ"; the label alone would shrink to an ellipsis
        row->addWidget(value, 0, Qt::AlignRight);
        cardColumn->addLayout(row);
        cardColumn->addSpacing(8);
        return value;
    };
    // No colour is given here, so the dot follows the accent as the cache part of the bar does.
    m_cacheValue = legend(std::nullopt, QStringLiteral("Сообщения и чаты"), QStringLiteral("cacheValue"));
    m_mediaValue =
        legend(kStorageOrange, QStringLiteral("Фото, видео и файлы"), QStringLiteral("mediaValue"));
    cardColumn->addSpacing(8);
    QPointer<DataStorageScreen> self(this);
    m_clearButton = new PrimaryButton(
        QStringLiteral("Очистить кэш"),
        [self] {
            if (self)
                fireAndForget([self]() -> QCoro::Task<> {
                    if (self) co_await self->_clear();
                });
        },
        card);
    m_clearButton->setObjectName(QStringLiteral("clearCache"));
    m_clearButton->setIcon(bold(icons::broom));
    cardColumn->addWidget(m_clearButton);
    add(new FadeSlideIn(card, 0, 12));

    addSpace(22);
    add(new SectionLabel(QStringLiteral("Автозагрузка")));
    AppState& state = AppState::instance();
    // The value passed in is just the starting position. Later changes, including those made on
    // another screen, arrive through refresh.
    m_autoDownload =
        new SwitchTile(bold(icons::image), QStringLiteral("Загружать фото автоматически"),
                       QStringLiteral("Иначе — по нажатию, экономит трафик"), state.autoDownloadPhotos(),
                       [](bool on) { AppState::instance().setDeviceSettings({.autoDownloadPhotos = on}); });
    m_autoDownload->setObjectName(QStringLiteral("autoDownloadPhotos"));
    m_autoplay =
        new SwitchTile(bold(icons::playCircle), QStringLiteral("Автовоспроизведение видео"),
                       QStringLiteral("Видео начинает играть сразу при открытии"), state.autoplayVideo(),
                       [](bool on) { AppState::instance().setDeviceSettings({.autoplayVideo = on}); });
    m_autoplay->setObjectName(QStringLiteral("autoplayVideo"));
    add(new SectionCard({m_autoDownload, m_autoplay}));

    addSpace(22);
    add(new SectionLabel(QStringLiteral("Качество отправляемых фото")));
    add(new SectionCard(
        {_quality(QStringLiteral("high"), QStringLiteral("Высокое"), QStringLiteral("Почти без сжатия")),
         _quality(QStringLiteral("auto"), QStringLiteral("Стандартное"),
                  QStringLiteral("Баланс качества и размера")),
         _quality(QStringLiteral("economy"), QStringLiteral("Экономия"),
                  QStringLiteral("Меньше трафика, до 1280 px"))}));
    column()->addStretch(1);
}

QualityRow* DataStorageScreen::_quality(const QString& key, const QString& title, const QString& subtitle) {
    // The key is captured by value because the tap comes long after this call, when the reference
    // parameter may no longer be valid.
    auto* row = new QualityRow(key, title, subtitle, AppState::instance().uploadQuality() == key,
                               [key] { AppState::instance().setDeviceSettings({.uploadQuality = key}); });
    // Kept so that refresh can move the mark. It compares each row's key with the stored quality,
    // so with distinct keys at most one row is chosen, and none if the stored value matches no
    // key.
    m_qualityRows << row;
    return row;
}

void DataStorageScreen::refresh() {
    // The total stays unknown until both sizes are in, so a partial sum is never shown as the
    // whole.
    const std::optional<qint64> total =
        m_cacheSize && m_mediaSize ? std::optional<qint64>(*m_cacheSize + *m_mediaSize) : std::nullopt;
    m_total->setText(_fmt(total));
    const double share = cacheShare();
    // Before the first measurement the share is 0, which gives weights 1 and 999, the same as a
    // new StorageBar has.
    m_bar->setWeights(_flex(share), _flex(1 - share));
    m_cacheValue->setText(_fmt(m_cacheSize));
    m_mediaValue->setText(_fmt(m_mediaSize));
    m_clearButton->setLoading(m_clearing);
    const AppState& state = AppState::instance();
    m_autoDownload->setValue(state.autoDownloadPhotos());
    m_autoplay->setValue(state.autoplayVideo());
    for (QualityRow* row : std::as_const(m_qualityRows))
        row->setChosen(row->key() == state.uploadQuality());
    update();
}

// ---------------------------------------------------------------- measure and clear

QCoro::Task<> DataStorageScreen::_measure() {
    QPointer<DataStorageScreen> self(this);
    const qint64 cache = co_await Cache::sizeBytes();
    // The screen may have been closed during the wait. Leaving here is what keeps the lines below
    // from using a destroyed object.
    if (!self) co_return;
    const QString folder = ownTempFolder();
    qint64 files = 0;
    // Named before the co_await: a callable made inside that expression can lose its captures twice.
    const auto walk = [folder] { return _dirSize(folder); };
    if (!folder.isEmpty()) files = co_await runAside(walk);
    if (!self) co_return;
    // Both sizes are stored together after the last wait, so refresh does not mix a new cache size
    // with an old media size.
    m_cacheSize = cache;
    m_mediaSize = ImageCache::instance().bytes() + files;
    refresh();
}

QCoro::Task<> DataStorageScreen::_clear() {
    if (m_clearing) co_return;
    QPointer<DataStorageScreen> self(this);
    const bool go = co_await confirm(
        this, QStringLiteral("Очистить"), QStringLiteral("Очистить кэш?"),
        QStringLiteral("Сохранённые копии чатов, фото и временные файлы удалятся с устройства. Сообщения "
                       "останутся на сервере и загрузятся снова."),
        true);
    // The flag is tested again because it is set only after the confirmation: two dialogs could be
    // open at once, and the second answer must not start another clearing.
    if (!self || !go || m_clearing) co_return;
    m_clearing = true;
    refresh();
    // From here to the next check of `self` only locals, static functions and shared caches are
    // used. The clearing therefore runs to its end even if the screen is closed meanwhile.
    co_await Cache::clearAll();
    ImageCache::instance().clear();
    QPixmapCache::clear();
    const QString folder = ownTempFolder();
    // Captures the path by value and nothing of the screen, so it does not depend on the screen's
    // lifetime.
    const auto empty = [folder] {
        emptyOwnFolder(folder);
        return true;
    };
    if (!folder.isEmpty()) co_await runAside(empty);
    if (!self) co_return;
    // Measured while m_clearing is still set, so the refresh inside _measure keeps the button in
    // its loading state until the new sizes are on show.
    co_await _measure();
    if (!self) co_return;
    m_clearing = false;
    refresh();
    toast(this, QStringLiteral("Кэш очищен"));
}
