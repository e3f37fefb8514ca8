// Shop media: item pictures and videos, as a small tile or a large preview, loaded through the media
// cache; also the box shown wherever a shop picture cannot be shown.
#pragma once

#include <QCoroTask>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

// An address as the shop sends it, made full: empty stays empty, "http…" stays as it is, anything else
// gets the server's base address in front with nothing between them.
QString shopUrl(const QString& path);

enum class ShopFit { Cover, Contain };

// The width in device pixels a shop picture is decoded at: a tile 260 × ratio (128..720), a large
// preview 600 × ratio (200..1440).
int shopDecodeWidth(double devicePixelRatio, bool thumbnail);

// Paints a picture into a rectangle: covering it (cropped) or fitting inside it (centred).
void paintShopPicture(QPainter& painter, const QRectF& rect, const QPixmap& picture, ShopFit fit);

// The box shown wherever a shop picture cannot be: the accent, darkened, corner to corner.
class ShopPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit ShopPlaceholder(QWidget* parent = nullptr);
    static void paint(QPainter& painter, const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One shop picture by full address: the cached copy when there is one, else the download the media cache
// runs once for every view of that address. Decoded aside at the given width (0: full size); the old
// picture stays until a new one is ready. Not a widget, so painted views (cards) can hold several.
class ShopPicture : public QObject {
    Q_OBJECT
public:
    explicit ShopPicture(QObject* parent = nullptr);

    void setSource(const QString& url, int targetW);
    const QString& url() const { return m_url; }
    int targetWidth() const { return m_width; }
    const QPixmap& pixmap() const { return m_pixmap; }
    bool failed() const { return m_failed; }
    bool loading() const { return m_loading; }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> load(QString url, int width, int generation);

    QString m_url;
    int m_width = 0;
    QPixmap m_pixmap;
    bool m_failed = false;
    bool m_loading = false;
    int m_generation = 0;
};

struct ShopImageOptions {
    // The view shown while the picture loads and when it fails; none: ShopPlaceholder.
    std::function<QWidget*()> errorBuilder;
    int targetW = 0; // device pixels; 0: full size
};

// A widget that shows one ShopPicture with a fit.
class ShopImage : public QWidget {
    Q_OBJECT
public:
    ShopImage(ShopFit fit, const QString& url, const ShopImageOptions& options = {},
              QWidget* parent = nullptr);

    const QString& url() const { return m_picture->url(); }
    int targetWidth() const { return m_picture->targetWidth(); }
    ShopFit fit() const { return m_fit; }
    bool hasPicture() const { return !m_picture->pixmap().isNull(); }
    bool failed() const { return m_picture->failed(); }
    // The loading or error view, shown while there is no picture.
    QWidget* fallback() const { return m_fallback; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    ShopFit m_fit;
    ShopPicture* m_picture;
    QWidget* m_fallback = nullptr;
};

// A picture through the media cache; an empty address gives the placeholder.
QWidget* buildCachedShopImage(ShopFit fit, const QString& url, const ShopImageOptions& options = {},
                              QWidget* parent = nullptr);

// An item's media: a muted looping video when large, else a still picture (a video's preview), or the
// placeholder without one.
class ShopMedia : public QWidget {
    Q_OBJECT
public:
    ShopMedia(const std::optional<QString>& mediaUrl, const std::optional<QString>& mediaKind,
              const std::optional<QString>& previewUrl, bool thumbnail, ShopFit fit,
              QWidget* parent = nullptr);

    // The still picture's address as given: a video's preview; else the media, or the preview when the
    // media address is absent. Nothing, or empty, means none.
    static std::optional<QString> stillAddress(const std::optional<QString>& mediaUrl,
                                               const std::optional<QString>& mediaKind,
                                               const std::optional<QString>& previewUrl);

    // A CoverView, a ShopImage or a ShopPlaceholder.
    QWidget* content() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_content;
};
