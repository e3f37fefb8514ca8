// The process-wide cache of decoded pictures, limited in bytes and in count; the least recently used
// picture goes first.
#pragma once

#include <QCoroTask>
#include <QHash>
#include <QPixmap>
#include <QString>
#include <functional>
#include <list>
#include <optional>

class QObject;
class QTimer;
class QWidget;

// The pixel width to decode a picture shown `logicalWidth` wide at: its pixel width, clamped.
int decodeWidthFor(double logicalWidth, double devicePixelRatio, int low, int high);
// The decode width of a picture shown across the window: its pixel width, clamped.
int windowDecodeWidth(const QWidget* widget, int low, int high);
// A picture file (or resource) decoded at most `width` pixels wide, kept in the shared image cache.
QPixmap cachedPicture(const QString& path, int width);
// Decodes such a picture aside and keeps it for cachedPicture(), so that the page showing it first
// does not decode it on the UI thread.
QCoro::Task<> preparePicture(QString path, int width);

// While a window is being resized a picture keeps its old decode; the new width decodes this long after
// the last change.
constexpr int kRedecodeDelayMs = 150;
// A single-shot timer of the owner that runs `redecode` kRedecodeDelayMs after it was last started.
QTimer* makeRedecodeTimer(QObject* owner, std::function<void()> redecode);

class ImageCache {
public:
    static ImageCache& instance();

    void setLimits(qint64 maxBytes, int maxImages);
    qint64 maxBytes() const { return m_maxBytes; }
    int maxImages() const { return m_maxImages; }

    void insert(const QString& key, const QPixmap& pixmap);
    std::optional<QPixmap> find(const QString& key);
    void clear();

    qint64 bytes() const { return m_bytes; }
    int count() const { return int(m_index.size()); }

private:
    struct Item {
        QString key;
        QPixmap pixmap;
        qint64 bytes;
    };
    void trim();

    std::list<Item> m_items; // most recent first
    QHash<QString, std::list<Item>::iterator> m_index;
    qint64 m_bytes = 0;
    qint64 m_maxBytes = 100 * 1024 * 1024;
    int m_maxImages = 1000;
};
