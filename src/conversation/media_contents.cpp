/*
 * Draws the photo, video, file and upload contents of a message and acts on clicks on the first
 * three. The photo is the one with changing states: it starts from a look chosen in the
 * constructor, goes through startLoad() and load(), and ends in a picture or a failure, each
 * change passing through setLook(). A look with another height makes the enclosing list measure
 * its rows again. The video, file and upload tiles keep the data they were built with and lay it
 * out at fixed positions when painted.
 */
#include "conversation/media_contents.h"
#include "conversation/bubble_colours.h"
#include "conversation/message_bubble.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/io/local_files_io.h"
#include "media/image_viewer.h"
#include "media/video_screen.h"
#include "ui/buttons.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/image_cache.h"
#include "ui/lazy_list.h"
#include "ui/media_url.h"
#include "ui/motion.h"
#include "ui/open_link.h"
#include "ui/painting.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QVariantAnimation>

#include <algorithm>

namespace {

using bubblecolours::kFailedRed;
constexpr int kFadeMs = 250;

// The key the image cache keeps a photo's decode under, so a row built again paints at once.
QString pictureKey(const QString& source) {
    return QStringLiteral("picture:%1@%2").arg(source).arg(kPhotoDecodeWidth);
}

// The animated value itself is not read: each tick only asks for a repaint, and the paint takes
// the spinner's angle from wallClockMs(). The animation is a child of the widget and goes with it.
QVariantAnimation* spinWhileShown(QWidget* widget) {
    auto* spin = new QVariantAnimation(widget);
    spin->setStartValue(0.0);
    spin->setEndValue(1.0);
    spin->setDuration(1000);
    spin->setLoopCount(-1);
    QObject::connect(spin, &QVariantAnimation::valueChanged, widget, [widget] { widget->update(); });
    runWhileShown(widget, spin);
    return spin;
}

// Spinners are given this clock rather than a time of their own, so a row built again does not
// start its spinner from the beginning.
qint64 wallClockMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

// Rows keep their measured height: a content that changed size asks its list to measure again.
void remeasureRows(QWidget* from) {
    // Walks up to the nearest list and stops there. Bubbles on the way drop their kept size first,
    // so that the list does not measure them by the old one. With a null widget nothing happens.
    for (QWidget* w = from ? from->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* bubble = qobject_cast<MessageBubble*>(w)) bubble->forgetSize();
        if (auto* column = qobject_cast<LazyList*>(w)) {
            column->invalidateHeights();
            return;
        }
    }
}

double mediaCornerRadius() {
    // Slightly tighter than the bubble around it, within 4 to 30: a bubble radius of 18 gives 15,
    // 5 gives 4 and 40 gives 30.
    return std::clamp(appState().bubbleRadius() - 3, 4.0, 30.0);
}

// ---------------------------------------------------------------- photo

NetImage::NetImage(std::optional<QString> address, std::optional<QString> localPath, bool mine,
                   bool uploading, QWidget* parent)
    : QWidget(parent)
    , m_address(std::move(address))
    , m_localPath(std::move(localPath))
    , m_mine(mine)
    , m_uploading(uploading)
    , m_load(appState().autoDownloadPhotos() || mine) {
    setObjectName(QStringLiteral("netImage"));
    setCursor(Qt::PointingHandCursor);
    if (m_uploading) spinWhileShown(this);
    // An existing local file is shown whatever the download setting says. An address alone loads
    // at once only for own photos or with automatic download on; otherwise it waits for a tap, and
    // without an address the box stays empty.
    if (localFileExists() || (m_address && !m_address->isEmpty() && m_load))
        startLoad();
    else
        setLook(m_address && !m_address->isEmpty() ? Look::TapToLoad : Look::Empty);
}

bool NetImage::localFileExists() const {
    return m_localPath && !m_localPath->isEmpty() && localExists(*m_localPath);
}

bool NetImage::fading() const {
    return m_fade && m_fade->state() == QAbstractAnimation::Running;
}

// Callers see to it that there is an existing local file or a non-empty address: the address is
// dereferenced here without a check when the file is missing.
void NetImage::startLoad() {
    // A picture decoded before (the row was built again) shows in the first frame, without a fade.
    const QString source = localFileExists() ? *m_localPath : peekMediaFile(*m_address).value_or(QString());
    // An empty source means that no file is at hand yet, so there is no key to look up and the
    // fetch has to run.
    if (!source.isEmpty()) {
        if (auto cached = ImageCache::instance().find(pictureKey(source))) {
            showPicture(*cached, false);
            return;
        }
    }
    setLook(Look::Loading);
    fireAndForget(load());
}

QCoro::Task<> NetImage::load() {
    // The row can be destroyed while the fetch is awaited, so members are touched after it only if
    // this pointer still holds. The address is copied into the coroutine for the same reason.
    QPointer<NetImage> self(this);
    std::optional<QString> file;
    if (localFileExists()) {
        file = m_localPath;
    } else {
        const QString address = *m_address;
        file = co_await fetchMediaFile(address);
        if (!self) co_return;
    }
    // Decoded once here, at the fixed width; paints only draw the kept picture.
    const QPixmap picture = file ? cachedPicture(*file, kPhotoDecodeWidth) : QPixmap();
    // A null picture covers both a fetch that gave no file and a file that could not be decoded.
    if (picture.isNull()) {
        setLook(Look::Failed);
        co_return;
    }
    showPicture(picture, appState().animations());
}

void NetImage::showPicture(const QPixmap& picture, bool fade) {
    // The picture is stored before the look changes, because setLook() compares heights and the
    // new height is computed from m_picture.
    m_picture = picture;
    setLook(Look::Picture);
    // Fitted now, while the row is built, so its first paint is a blit as well.
    fittedPicture(QRectF(0, 0, kMediaWidth, pictureHeight()), mediaCornerRadius());
    if (fade) fadeIn(this, m_fade, m_opacity, kFadeMs);
}

void NetImage::setLook(Look look) {
    // Read before m_look changes, since sizeHint() depends on it. Going from loading to failed,
    // 180 becomes 120 and the rows are measured again; a picture that also comes out 180 high
    // leaves them alone.
    const int before = sizeHint().height();
    m_look = look;
    if (look == Look::Loading && !m_shimmer) {
        m_shimmer = new Shimmer(kMediaWidth, 180, mediaCornerRadius(), this);
        m_shimmer->setGeometry(0, 0, kMediaWidth, 180);
        // Clicks pass through the shimmer to the photo beneath, which handles them.
        m_shimmer->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_shimmer->show();
    } else if (look != Look::Loading && m_shimmer) {
        // Deleted at once rather than later, so that the shimmer cannot cover the next look's
        // first paint.
        delete m_shimmer;
        m_shimmer = nullptr;
    }
    updateGeometry();
    update();
    if (sizeHint().height() != before) remeasureRows(this);
}

int NetImage::pictureHeight() const {
    if (m_picture.isNull() || m_picture.width() <= 0) return 180;
    // The height that keeps the proportions at the fixed width: a picture twice as wide as tall
    // gets half of kMediaWidth. Very tall pictures stop at kMediaMaxHeight and are cropped by
    // fittedPicture(); a very flat strip keeps at least one pixel.
    const double h = double(kMediaWidth) * m_picture.height() / m_picture.width();
    return std::clamp(int(std::lround(h)), 1, kMediaMaxHeight);
}

QSize NetImage::sizeHint() const {
    switch (m_look) {
    case Look::Empty:
        return {kMediaWidth, 160};
    case Look::TapToLoad:
        return {kMediaWidth, 170};
    case Look::Loading:
        return {kMediaWidth, 180};
    case Look::Failed:
        return {kMediaWidth, 120};
    case Look::Picture:
        return {kMediaWidth, pictureHeight()};
    }
    return {kMediaWidth, 160};
}

void NetImage::tap() {
    // The first tap on a photo that was not downloaded only starts the load. As m_load stays set,
    // later taps go on to the viewer.
    if (m_look == Look::TapToLoad) {
        m_load = true;
        startLoad();
        return;
    }
    if (m_uploading || !(m_load || localFileExists())) return;
    // The local path is passed on only if the file exists at this moment; otherwise the viewer
    // gets the address alone.
    openImageViewer(this, m_address.value_or(QString()),
                    localFileExists() ? m_localPath : std::optional<QString>());
}

void NetImage::mouseReleaseEvent(QMouseEvent* event) {
    if (isContentClick(this, event)) tap();
}

// The picture fitted to cover the box with its corners rounded, made once per size and kept in the
// pixmap cache: a paint is then one plain blit. Scaling and clipping on every paint went through the
// raster engine's thread pool.
QPixmap NetImage::fittedPicture(const QRectF& box, double radius) const {
    const double dpr = devicePixelRatioF();
    const QSize pixels = (box.size() * dpr).toSize();
    // Everything that changes the result is in the key: the picture's identity, the size in device
    // pixels and the radius. A box of 200 by 100 at a ratio of 1.5 is kept as 300x150, so a screen
    // with another ratio gets its own copy.
    const QString key = QStringLiteral("netimage:%1:%2x%3:%4")
                            .arg(m_picture.cacheKey())
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(radius);
    QPixmap fitted;
    if (QPixmapCache::find(key, &fitted)) return fitted;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is opened, so that the drawing below uses the same logical
    // coordinates as the box while filling all device pixels.
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scaled to cover the box, then centred. A 400 by 800 picture in a 200 by 300 box becomes 200
    // by 400 and starts at y = -50, losing 50 at the top and 50 at the bottom.
    const QSizeF scaled = QSizeF(m_picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
    const QPainterPath corners = roundedPath(box, Corners::all(radius));
    paintInBands(p, box, [&] {
        // Intersecting keeps a clip already set on the painter; replacing it would let the drawing
        // spill outside that clip.
        p.setClipPath(corners, Qt::IntersectClip);
        p.drawPixmap(target, m_picture, QRectF(m_picture.rect()));
    });
    // The painter has to let go of the image before it is moved into the pixmap.
    p.end();
    fitted = QPixmap::fromImage(std::move(image));
    // The cache may drop the entry to make room; the next paint then builds it again from
    // m_picture.
    QPixmapCache::insert(key, fitted);
    return fitted;
}

void NetImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF box(0, 0, kMediaWidth, sizeHint().height());
    const double radius = mediaCornerRadius();
    // A finished photo needs no clip or smoothing here, because its corners are already
    // transparent in the fitted pixmap. Only the fade's opacity is applied.
    if (m_look == Look::Picture && !m_uploading) {
        p.setOpacity(m_opacity);
        p.drawPixmap(QPointF(0, 0), fittedPicture(box, radius));
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setClipPath(roundedPath(box, Corners::all(radius)));
    switch (m_look) {
    case Look::Empty:
        p.fillRect(box, withAlpha(Qt::black, 0.12));
        break;
    case Look::Loading:
        break; // the shimmer child stands here
    case Look::Failed:
        p.fillRect(box, withAlpha(Qt::black, 0.12));
        paintGlyph(p, box, bold(icons::imageBroken), subtleText(), 30);
        break;
    case Look::TapToLoad: {
        QLinearGradient g(box.topLeft(), box.topRight());
        g.setColorAt(0, withAlpha(accentColor(), 0.35));
        g.setColorAt(1, withAlpha(accentColor(), 0.15));
        p.fillRect(box, g);
        const QFont font = uiFont(12.5);
        const double textHeight = lineHeightOf(font);
        // Centres the icon (30), the gap (6) and the text as one block. In a box 170 high with
        // text 16 high, the block is 52 high and starts at 59, and the text at 95.
        const double top = box.center().y() - (30 + 6 + textHeight) / 2;
        paintGlyph(p, QRectF(0, top, box.width(), 30), bold(icons::downloadSimple), Qt::white, 30);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, top + 36, box.width(), textHeight), Qt::AlignCenter,
                   QStringLiteral("Фото · нажми, чтобы загрузить"));
        break;
    }
    // Reached only while uploading, as other pictures returned above. The pixmap is already
    // rounded and is drawn unclipped; the clip and full opacity are then restored for the dark
    // layer and spinner that follow.
    case Look::Picture:
        p.setClipping(false);
        p.setOpacity(m_opacity);
        p.drawPixmap(QPointF(0, 0), fittedPicture(box, radius));
        p.setOpacity(1);
        p.setClipPath(roundedPath(box, Corners::all(radius)));
        break;
    }
    if (m_uploading) {
        p.fillRect(box, withAlpha(Qt::black, 0.26));
        const QRectF ring(box.center() - QPointF(17, 17), QSizeF(34, 34));
        paintSpinner(p, ring, Qt::white, 3, wallClockMs());
    }
}

// ---------------------------------------------------------------- video

VideoTile::VideoTile(QString address, std::optional<QString> localPath, QString fileName, QWidget* parent)
    : QWidget(parent)
    , m_address(std::move(address))
    , m_localPath(std::move(localPath))
    , m_fileName(std::move(fileName)) {
    setObjectName(QStringLiteral("videoTile"));
    setCursor(Qt::PointingHandCursor);
}

QString VideoTile::label() const {
    return m_fileName.isEmpty() ? QStringLiteral("Видео") : m_fileName;
}

void VideoTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, kMediaWidth, 150);
    paintBox(p, box,
             BoxDecoration{.fill = {QColor::fromRgba(0xFF1F2937), QColor::fromRgba(0xFF111827)},
                           .corners = Corners::all(mediaCornerRadius())});
    const QRectF disc(box.center() - QPointF(28, 28), QSizeF(56, 56));
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(Qt::white, 0.18));
    p.drawEllipse(disc);
    paintGlyph(p, disc, fill(icons::play), Qt::white, 28);
    const QColor dim = withAlpha(Qt::white, 0.7);
    paintGlyph(p, QRectF(10, 10, 16, 16), bold(icons::videoCamera), dim, 16);
    const QFont font = uiFont(12);
    p.setFont(font);
    p.setPen(dim);
    // Cut to the same 180 as the rectangle below, so a long name ends in an ellipsis and not in
    // half a letter. The text starts at 32, which is 6 past the camera icon.
    const QString name = QFontMetrics(font).elidedText(label(), Qt::ElideRight, 180);
    p.drawText(QRectF(32, 10, 180, 16), Qt::AlignLeft | Qt::AlignVCenter, name);
}

void VideoTile::mouseReleaseEvent(QMouseEvent* event) {
    if (isContentClick(this, event)) openVideo(this, m_address, m_localPath);
}

// ---------------------------------------------------------------- file

QString fileTypeLabel(const QString& name) {
    // Only the part after the last dot counts: "a.tar.gz" gives "GZ". Names without a dot, and
    // extensions over five characters such as "torrent", give "FILE".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return QStringLiteral("FILE");
    const QString extension = name.mid(dot + 1).toUpper();
    return extension.size() > 5 ? QStringLiteral("FILE") : extension;
}

FileTile::FileTile(QString address, QString name, bool mine, QWidget* parent)
    : QWidget(parent)
    , m_address(std::move(address))
    , m_name(std::move(name))
    , m_mine(mine) {
    setObjectName(QStringLiteral("fileTile"));
    setCursor(Qt::PointingHandCursor);
}

QString FileTile::subtitle() const {
    return fileTypeLabel(m_name) + QStringLiteral(" · открыть");
}

void FileTile::open() const {
    // Strict parsing does not repair a malformed address; it yields an invalid URL instead.
    openExternally(QUrl(m_address, QUrl::StrictMode));
}

int FileTile::heightForWidth(int) const {
    // The offered width is ignored, since the text column is always 230 - 56 = 174 wide. Font,
    // width and line limit must match those in paintEvent(), or the painted text will not fit the
    // measured height. Texts of 18 and 15 still give 46, the icon's height; 36 and 15 give 51.
    const TextBox name(m_name, uiFont(15, 700), 230 - 56, 2);
    return qMax(46, int(std::ceil(name.height() + lineHeightOf(uiFont(12)))));
}

void FileTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, 46, 46);
    const QColor tint = m_mine ? withAlpha(Qt::white, 0.2) : withAlpha(accentColor(), 0.14);
    paintBox(p, square, BoxDecoration{.fill = {tint}, .corners = Corners::all(14)});
    paintGlyph(p, square, bold(icons::fileText), m_mine ? QColor(Qt::white) : accentColor(), 22);
    const TextBox name(m_name, uiFont(15, 700), 230 - 56, 2);
    const TextBox sub(subtitle(), uiFont(12), 230 - 56, 1);
    // Centres the two texts beside the icon: 18 and 14 in a height of 46 start at 7. Texts taller
    // than the tile start at its top edge.
    const double top = qMax(0.0, (height() - name.height() - sub.height()) / 2);
    name.paint(p, QPointF(56, top), m_mine ? QColor(Qt::white) : Theme::current().onSurface);
    sub.paint(p, QPointF(56, top + name.height()), m_mine ? withAlpha(Qt::white, 0.7) : subtleText());
}

void FileTile::mouseReleaseEvent(QMouseEvent* event) {
    if (isContentClick(this, event)) open();
}

// ---------------------------------------------------------------- upload

QString uploadLabel(const QString& kind, const std::optional<QString>& fileName) {
    if (kind == QLatin1String("image")) return QStringLiteral("Фото");
    if (kind == QLatin1String("video")) return QStringLiteral("Видео");
    if (kind == QLatin1String("voice")) return QStringLiteral("Голосовое");
    if (kind == QLatin1String("file"))
        return fileName && !fileName->isEmpty() ? *fileName : QStringLiteral("Файл");
    return QStringLiteral("Вложение");
}

UploadTile::UploadTile(const QString& kind, const std::optional<QString>& fileName, bool mine, bool failed,
                       QWidget* parent)
    : QWidget(parent)
    , m_label(uploadLabel(kind, fileName))
    , m_mine(mine)
    , m_failed(failed) {
    setObjectName(QStringLiteral("uploadTile"));
    // A failed upload shows a still icon, so it gets no animation and causes no repaints of its
    // own.
    if (!m_failed) m_spin = spinWhileShown(this);
}

QString UploadTile::status() const {
    return m_failed ? QStringLiteral("Не отправлено · нажми и удерживай") : QStringLiteral("Отправка…");
}

void UploadTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, 40, 40);
    if (m_failed)
        paintGlyph(p, square, fill(icons::warningCircle), QColor::fromRgba(kFailedRed), 26);
    else
        paintSpinner(p, square.adjusted(8, 8, -8, -8), m_mine ? QColor(Qt::white) : accentColor(), 2.6,
                     wallClockMs());
    const double textLeft = 50;
    const double textWidth = 210 - textLeft;
    const TextBox label(m_label, uiFont(15, 700), textWidth, 1);
    const TextBox line(status(), uiFont(12), textWidth, 1);
    const double top = (40 - label.height() - line.height()) / 2;
    label.paint(p, QPointF(textLeft, top), m_mine ? QColor(Qt::white) : Theme::current().onSurface);
    // Failure decides the colour before the sender does, so a failed status is red in own and in
    // other people's bubbles alike.
    const QColor statusColour =
        m_failed ? QColor::fromRgba(kFailedRed) : (m_mine ? withAlpha(Qt::white, 0.7) : subtleText());
    line.paint(p, QPointF(textLeft, top + label.height()), statusColour);
}
