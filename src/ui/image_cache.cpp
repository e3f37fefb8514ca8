/*
 * Keeps decoded pictures in memory and works out the width to decode them at. The cache is a list
 * from most to least recently used, with m_index pointing into it: find() and insert() put an
 * entry in front, trim() drops from the back. cachedPicture() decodes within the call, while
 * preparePicture() fills the same key ahead of time through runAside().
 */
#include "ui/image_cache.h"
#include "core/async.h"
#include "core/io/local_files_io.h"
#include "core/process_wide.h"

#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>

int decodeWidthFor(double logicalWidth, double devicePixelRatio, int low, int high) {
    return std::clamp(int(std::lround(logicalWidth * devicePixelRatio)), low, high);
}

QTimer* makeRedecodeTimer(QObject* owner, std::function<void()> redecode) {
    auto* timer = new QTimer(owner);
    // Each start() begins the wait anew, so a quick run of calls ends in one decode.
    timer->setSingleShot(true);
    timer->setInterval(kRedecodeDelayMs);
    QObject::connect(timer, &QTimer::timeout, owner, std::move(redecode));
    return timer;
}

int windowDecodeWidth(const QWidget* widget, int low, int high) {
    return decodeWidthFor(widget->window()->width(), widget->devicePixelRatioF(), low, high);
}

namespace {

QString pictureKey(const QString& path, int width) {
    return QStringLiteral("picture:%1@%2").arg(path).arg(width);
}

} // namespace

QPixmap cachedPicture(const QString& path, int width) {
    const QString key = pictureKey(path, width);
    if (auto cached = ImageCache::instance().find(key)) return *cached;
    const QImage image = localImage(path, width);
    // A failed decode is not stored, so the next call tries again.
    if (image.isNull()) return {};
    QPixmap pixmap = QPixmap::fromImage(image);
    ImageCache::instance().insert(key, pixmap);
    return pixmap;
}

QCoro::Task<> preparePicture(QString path, int width) {
    const QString key = pictureKey(path, width);
    if (ImageCache::instance().find(key)) co_return;
    auto decode = [path, width] { return localImage(path, width); };
    const QImage image = co_await runAside(std::move(decode));
    // The key is looked up again because another call may have stored the picture during the wait.
    if (image.isNull() || ImageCache::instance().find(key)) co_return;
    ImageCache::instance().insert(key, QPixmap::fromImage(image));
}

ImageCache& ImageCache::instance() {
    static const auto cache = processwide::keep(new ImageCache);
    return *cache;
}

void ImageCache::setLimits(qint64 maxBytes, int maxImages) {
    m_maxBytes = maxBytes;
    m_maxImages = maxImages;
    trim();
}

void ImageCache::insert(const QString& key, const QPixmap& pixmap) {
    if (auto it = m_index.find(key); it != m_index.end()) {
        m_bytes -= (*it)->bytes;
        m_items.erase(*it);
        m_index.erase(it);
    }
    // Widening the first factor keeps the product from overflowing an int; 100 by 50 at 32 bits
    // counts 20000 bytes.
    const qint64 size = qint64(pixmap.width()) * pixmap.height() * std::max(1, pixmap.depth() / 8);
    m_items.push_front(Item{key, pixmap, size});
    m_index.insert(key, m_items.begin());
    m_bytes += size;
    trim();
}

std::optional<QPixmap> ImageCache::find(const QString& key) {
    auto it = m_index.find(key);
    if (it == m_index.end()) return std::nullopt;
    // Splicing moves the entry without invalidating the iterators held in m_index.
    m_items.splice(m_items.begin(), m_items, *it);
    return m_items.front().pixmap;
}

void ImageCache::clear() {
    m_items.clear();
    m_index.clear();
    m_bytes = 0;
}

void ImageCache::trim() {
    // A picture larger than m_maxBytes on its own is dropped too, even right after insert() put it
    // in front.
    while (!m_items.empty() && (m_bytes > m_maxBytes || int(m_items.size()) > m_maxImages)) {
        m_bytes -= m_items.back().bytes;
        m_index.remove(m_items.back().key);
        m_items.pop_back();
    }
}
