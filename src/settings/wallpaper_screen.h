// The built-in chat wallpapers: "none", the packaged pictures and the gradients, each a tile that
// stores its wallpaper number, or, when it needs premium the account lacks, leads to the premium page.
#pragma once

#include "ui/motion.h"
#include "ui/section_page.h"

#include <QList>
#include <QPixmap>

class AnimatedValue;
struct ImageWallpaper;

// One wallpaper of the page: "none" (-1), a gradient (0..11) or a picture (100 and on).
class WallpaperTile : public Pressable {
    Q_OBJECT
public:
    static constexpr double kRadius = 18;
    // Width to height.
    static constexpr double kAspect = 0.58;

    WallpaperTile(int number, QWidget* parent = nullptr);

    int number() const { return m_number; }
    bool isSelected() const { return m_selected; }
    bool isLocked() const { return m_locked; }
    bool isPremiumOnly() const { return m_premiumOnly; }
    QString title() const;
    // The decoded thumbnail of a picture tile (null until it has been decoded, and for other tiles).
    const QPixmap& thumbnail() const { return m_thumb; }

    void setMarks(bool selected, bool locked);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void decodeThumb();
    void paintFace(QPainter& p, const QRectF& box);
    void paintBadge(QPainter& p, const QRectF& box);

    int m_number;
    const ImageWallpaper* m_picture;
    bool m_premiumOnly;
    bool m_selected = false;
    bool m_locked = false;
    QPixmap m_thumb;
    int m_thumbWidth = 0;
    int m_pendingWidth = 0;
    AnimatedValue* m_selection; // 0 plain .. 1 selected
};

class WallpaperScreen : public SectionPage {
    Q_OBJECT
public:
    explicit WallpaperScreen(QWidget* parent = nullptr);

    // The tile of a wallpaper number, or null.
    WallpaperTile* tile(int number) const;
    const QList<WallpaperTile*>& tiles() const { return m_tiles; }

private:
    void build();
    void refresh();
    void pick(int number, bool locked);

    QList<WallpaperTile*> m_tiles;
};
