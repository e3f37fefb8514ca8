// The chat wallpaper behind a child (the message list, or the empty detail pane): a wallpaper bought
// in the shop, a live wallpaper, a packaged picture, a gradient, or nothing, read afresh from the
// application state on every change.
#pragma once

#include "ui/image_wallpapers.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

// The built-in gradient wallpapers 0 to 11, each from its top colour to its bottom one.
struct WallpaperGradient {
    QRgb top;
    QRgb bottom;
};
extern const QList<WallpaperGradient> wallpaperGradients;

// The live wallpapers 0 to 5: a name and four colours, the first repeated last so the turn closes.
struct LiveWallpaper {
    QString name;
    QList<QRgb> colors;
};
extern const QList<LiveWallpaper> liveWallpapers;
constexpr int kLiveWallpaperTurnMs = 14000;

class QTimer;

class ChatBackground : public QWidget {
    Q_OBJECT
public:
    enum class Kind { None, Bought, Live, Picture, Gradient };

    explicit ChatBackground(QWidget* child = nullptr, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    QWidget* child() const { return m_child; }
    // The cover of a bought wallpaper or the live gradient; null for the other kinds.
    QWidget* wallpaperView() const { return m_view; }
    // The picture wallpaper shown, or null.
    const ImageWallpaper* picture() const { return m_picture; }
    // The decoded picture (kept while a new size decodes).
    const QPixmap& decodedPicture() const { return m_decoded; }
    int gradientNumber() const { return m_gradient; }

    // Pictures decode at the window's pixel width, clamped to 360..1080.
    static int pictureDecodeWidth(double logicalWindowWidth, double devicePixelRatio);
    // Decodes a packaged picture at the given width (cached).
    static QPixmap loadPicture(const ImageWallpaper& wallpaper, int width);

    // Reads the application state again.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void decodePicture();

    QWidget* m_child;
    Kind m_kind = Kind::None;
    QString m_key;
    QPointer<QWidget> m_view;
    const ImageWallpaper* m_picture = nullptr;
    QPixmap m_decoded;
    int m_decodedWidth = 0;
    QPixmap m_scaled; // the decoded picture fitted to the current size
    int m_gradient = -1;
    QTimer* m_redecode;
};
