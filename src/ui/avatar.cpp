#include "ui/avatar.h"
#include "core/async.h"
#include "ui/fonts.h"
#include "ui/image_cache.h"
#include "ui/media_url.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QEvent>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <cmath>

Avatar::Avatar(const QString& name, double size, QWidget* parent)
    : Avatar(name, size, Options{}, parent) {}

Avatar::Avatar(const QString& name, double size, const Options& options, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_size(size)
    , m_options(options) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    followLook(this);
    applySize();
    reload();
}

QString Avatar::initialOf(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("?");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = finder.toNextBoundary();
    return trimmed.left(end > 0 ? end : 1).toUpper();
}

QString Avatar::colourNameOf(const QString& name) {
    return name.isEmpty() ? QStringLiteral("?") : name;
}

int Avatar::decodeSide(double size, qreal devicePixelRatio) {
    return decodeWidthFor(size, devicePixelRatio, 48, 512);
}

QImage Avatar::decodeSquare(const QString& path, int side) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize original = reader.size();
    if (original.isValid() && original.width() > 0 && original.height() > 0) {
        // Cover: the shorter side reaches the square, the longer one is cut in the middle.
        const double scale = std::max(double(side) / original.width(), double(side) / original.height());
        const QSize scaled(std::max(side, int(std::ceil(original.width() * scale))),
                           std::max(side, int(std::ceil(original.height() * scale))));
        reader.setScaledSize(scaled);
        reader.setScaledClipRect(
            QRect((scaled.width() - side) / 2, (scaled.height() - side) / 2, side, side));
        return reader.read();
    }
    const QImage whole = reader.read();
    if (whole.isNull()) return {};
    const QImage cover = whole.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return cover.copy((cover.width() - side) / 2, (cover.height() - side) / 2, side, side);
}

void Avatar::setName(const QString& name) {
    m_name = name;
    update();
}

void Avatar::setPicture(const std::optional<QString>& picture) {
    if (picture == m_options.picture) return;
    m_options.picture = picture;
    reload();
}

void Avatar::setSize(double size) {
    if (size == m_size) return;
    m_size = size;
    applySize();
    reload();
}

void Avatar::setOptions(const Options& options) {
    const bool newPicture = options.picture != m_options.picture;
    m_options = options;
    applySize();
    if (newPicture) reload();
    update();
}

void Avatar::applySize() {
    // A rounded square's online dot stands one pixel outside its corner.
    const int extra = m_options.online && m_options.cornerRadius ? 1 : 0;
    const int side = int(std::ceil(m_size));
    setFixedSize(side + extra, side + extra);
}

QSize Avatar::sizeHint() const {
    return size();
}

QString Avatar::pictureUrl() const {
    const QString picture = m_options.picture.value_or(QString());
    return picture.isEmpty() ? QString() : mediaUrl(picture);
}

void Avatar::reload() {
    const QString url = pictureUrl();
    if (url.isEmpty()) {
        m_loadingKey.clear();
        m_loading = false;
        m_pixmap = QPixmap();
        m_decodedSide = 0;
        update();
        return;
    }
    const qreal dpr = devicePixelRatioF();
    const int side = decodeSide(m_size, dpr);
    const QString key = QStringLiteral("avatar:%1@%2").arg(url).arg(side);
    if (key == m_loadingKey) return;
    m_loadingKey = key;
    auto show = [this, side, dpr](const QPixmap& pixmap) {
        m_loading = false;
        m_pixmap = pixmap;
        m_pixmap.setDevicePixelRatio(dpr);
        m_decodedSide = pixmap.isNull() ? 0 : side;
        update();
    };
    if (const std::optional<QPixmap> cached = ImageCache::instance().find(key)) {
        show(*cached);
        return;
    }
    if (const auto file = peekMediaFile(url)) {
        const QImage image = decodeSquare(*file, side);
        if (!image.isNull()) {
            const QPixmap pixmap = QPixmap::fromImage(image);
            ImageCache::instance().insert(key, pixmap);
            show(pixmap);
            return;
        }
    }
    // While the new picture loads the old one stays; without one only the background shows.
    m_loading = true;
    update();
    QPointer<Avatar> self(this);
    fireAndForget([self, url, key, side, show]() -> QCoro::Task<> {
        const std::optional<QString> file = co_await fetchMediaFile(url);
        if (!self || self->m_loadingKey != key) co_return;
        const QImage image = file ? decodeSquare(*file, side) : QImage();
        if (image.isNull()) {
            show(QPixmap()); // a picture that fails shows the fallback
            co_return;
        }
        const QPixmap pixmap = QPixmap::fromImage(image);
        ImageCache::instance().insert(key, pixmap);
        show(pixmap);
    });
}

// Faces are shared through the pixmap cache: a list binding its rows to other chats mostly meets the
// same colours and initials again.
QString Avatar::_faceKey(double ratio) const {
    const QColor colour = m_options.accent ? accentColor() : avatarColor(colourNameOf(m_name));
    const bool showsMark = m_pixmap.isNull() && !waitsForPicture();
    QString mark;
    if (showsMark) {
        mark = m_options.icon
                   ? QStringLiteral("icon%1:%2").arg(int(m_options.icon->weight)).arg(m_options.icon->code)
                   : initialOf(m_name);
    }
    return QStringLiteral("avatar|%1|%2|%3|%4|%5|%6|%7")
        .arg(m_size)
        .arg(ratio)
        .arg(m_pixmap.isNull() ? 0 : m_pixmap.cacheKey())
        .arg(colour.rgba())
        .arg(m_options.accent)
        .arg(m_options.cornerRadius.value_or(-1))
        .arg(mark);
}

QPixmap Avatar::_paintFace(double ratio) const {
    QPixmap face(QSize(int(std::ceil(m_size * ratio)), int(std::ceil(m_size * ratio))));
    face.setDevicePixelRatio(ratio);
    face.fill(Qt::transparent);
    QPainter p(&face);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box(0, 0, m_size, m_size);
    QPainterPath shape;
    if (m_options.cornerRadius)
        shape = roundedPath(box, Corners::all(*m_options.cornerRadius));
    else
        shape.addEllipse(box);

    p.setClipPath(shape);
    if (m_options.accent) {
        p.fillPath(shape, accentGradient(accentColor(), box));
    } else {
        const QColor colour = avatarColor(colourNameOf(m_name));
        QLinearGradient gradient(box.topLeft(), box.bottomRight());
        gradient.setColorAt(0, colour);
        gradient.setColorAt(1, withLightness(colour, 0.66));
        p.fillPath(shape, gradient);
    }
    if (!m_pixmap.isNull()) {
        p.drawPixmap(box, m_pixmap, QRectF(m_pixmap.rect()));
    } else if (!waitsForPicture()) { // a picture on its way shows the background alone
        if (m_options.icon) {
            paintGlyph(p, box, *m_options.icon, Qt::white, 0.44 * m_size);
        } else {
            p.setFont(uiFont(0.4 * m_size, 800));
            p.setPen(Qt::white);
            p.drawText(box, Qt::AlignCenter, initialOf(m_name));
        }
    }
    return face;
}

void Avatar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reload(); // the window's pixel ratio is known now
}

// The face (shape, colour, picture or initial) is drawn once into a pixmap: clipped anti-aliased fills
// are costly in a long scrolling list, a pixmap copy is not.
void Avatar::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::current();
    QPainter p(this);
    const double ratio = devicePixelRatioF();
    const QString key = _faceKey(ratio);
    QPixmap face;
    if (!QPixmapCache::find(key, &face)) {
        face = _paintFace(ratio);
        QPixmapCache::insert(key, face);
    }
    p.drawPixmap(QPointF(0, 0), face);
    p.setRenderHint(QPainter::Antialiasing);

    if (m_options.online) {
        const double d = std::clamp(0.27 * m_size, 10.0, 16.0);
        const double out = m_options.cornerRadius ? 1 : 0;
        const QRectF dot(m_size - d + out, m_size - d + out, d, d);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.background);
        p.drawEllipse(dot);
        p.setBrush(QColor::fromRgba(kOnlineGreen));
        p.drawEllipse(dot.adjusted(2.5, 2.5, -2.5, -2.5));
    }
}
