/*
 * Picks one wallpaper from the application state and shows it beneath a child widget. refresh()
 * settles the kind, removes the previous view and builds the next: bought and live wallpapers
 * become widgets in the layout, while gradients and pictures are drawn by paintEvent. A picture
 * goes through two stages, m_decoded for the window's width and m_scaled for this widget's size. A
 * resize that needs another decode only starts a timer, whose callback decodes and repaints.
 */
#include "ui/chat_background.h"

#include "core/app_state.h"
#include "ui/covers.h"
#include "ui/effects.h"
#include "ui/image_cache.h"

#include <QGridLayout>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kPictureDecodeLow = 360;
constexpr int kPictureDecodeHigh = 1080;

LiveWallpaper live(const char* name, std::initializer_list<QRgb> colors) {
    return {QString::fromUtf8(name), QList<QRgb>(colors)};
}

} // namespace

// The application state picks a gradient by its position here, so reordering or removing entries
// changes what a given number shows.
const QList<WallpaperGradient> wallpaperGradients = {
    {0xFF1A1B2F, 0xFF2D1B3D}, {0xFF0F2027, 0xFF203A43}, {0xFF232526, 0xFF414345}, {0xFF3A1C71, 0xFF6C5CE7},
    {0xFF134E5E, 0xFF71B280}, {0xFF42275A, 0xFF734B6D}, {0xFF0B486B, 0xFF3B8686}, {0xFF2C3E50, 0xFF4CA1AF},
    {0xFF200122, 0xFF6F0000}, {0xFF0F0C29, 0xFF302B63}, {0xFF1D4350, 0xFFA43931}, {0xFF3E5151, 0xFFDECBA4},
};

const QList<LiveWallpaper> liveWallpapers = {
    live("Северное сияние", {0xFF0B1E3A, 0xFF0E6B5C, 0xFF3A1C71, 0xFF0B1E3A}),
    live("Лава", {0xFF2B0A0A, 0xFF8E1B1B, 0xFFD9480F, 0xFF2B0A0A}),
    live("Космос", {0xFF05010F, 0xFF2A0E61, 0xFF0B3B8C, 0xFF05010F}),
    live("Неон", {0xFF0D0221, 0xFF7B2CBF, 0xFF00B4D8, 0xFF0D0221}),
    live("Рассвет", {0xFF2E1437, 0xFFB5487D, 0xFFF4A261, 0xFF2E1437}),
    live("Мята", {0xFF0A1F1A, 0xFF1B7F6B, 0xFF7ED6C1, 0xFF0A1F1A}),
};

ChatBackground::ChatBackground(QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_child(child) {
    // The wallpaper view and the child share the one cell; the wallpaper stays below.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) layout->addWidget(child, 0, 0);
    m_redecode = makeRedecodeTimer(this, [this] {
        decodePicture();
        update();
    });
    connect(&AppState::instance(), &AppState::lookChanged, this, &ChatBackground::refresh);
    refresh();
}

int ChatBackground::pictureDecodeWidth(double logicalWindowWidth, double devicePixelRatio) {
    return decodeWidthFor(logicalWindowWidth, devicePixelRatio, kPictureDecodeLow, kPictureDecodeHigh);
}

QPixmap ChatBackground::loadPicture(const ImageWallpaper& wallpaper, int width) {
    return cachedPicture(QStringLiteral(":/") + wallpaper.asset(), width);
}

void ChatBackground::refresh() {
    const AppState& s = AppState::instance();
    Kind kind = Kind::None;
    QString key;
    const ImageWallpaper* picture = nullptr;
    int gradient = -1;
    // The first match wins: a bought wallpaper, then a live one for premium users with a valid
    // number, then the chat wallpaper number, where a picture is tried before a gradient. A number
    // that fits neither leaves the kind None and the key empty.
    if (s.shopWallpaperUrl() && !s.shopWallpaperUrl()->isEmpty()) {
        kind = Kind::Bought;
        key = QStringLiteral("bought|%1|%2")
                  .arg(*s.shopWallpaperUrl(), s.shopWallpaperKind().value_or(QString()));
    } else if (s.isPremium() && s.liveWallpaper() >= 0 && s.liveWallpaper() < liveWallpapers.size()) {
        kind = Kind::Live;
        key = QStringLiteral("live|%1").arg(s.liveWallpaper());
    } else {
        const int number = s.chatWallpaperEff();
        if ((picture = imageWallpaperFor(number))) {
            kind = Kind::Picture;
            key = QStringLiteral("picture|") + picture->id;
        } else if (number >= 0 && number < wallpaperGradients.size()) {
            kind = Kind::Gradient;
            gradient = number;
            key = QStringLiteral("gradient|%1").arg(number);
        }
    }
    // lookChanged may fire with the same wallpaper still chosen; returning here keeps the current
    // view and decoded picture instead of rebuilding them.
    if (key == m_key && kind == m_kind) return;

    m_kind = kind;
    m_key = key;
    m_gradient = gradient;
    // Deleting the widget also clears the QPointer, so the later test of m_view holds only if a
    // new view was built here.
    delete m_view.data();
    if (picture != m_picture) {
        m_decoded = {};
        m_scaled = {};
        m_decodedWidth = 0;
    }
    m_picture = picture;

    if (kind == Kind::Bought) {
        m_view = new CoverView(*s.shopWallpaperUrl(), s.shopWallpaperKind().value_or(QString()), std::nullopt,
                               this);
    } else if (kind == Kind::Live) {
        QList<QColor> colours;
        for (QRgb c : liveWallpapers[s.liveWallpaper()].colors)
            colours.append(QColor::fromRgba(c));
        m_view = new LiveGradient(colours, kLiveWallpaperTurnMs, this);
    } else if (kind == Kind::Picture && isVisible()) {
        // Not on screen yet: the first paint decodes, at the width of the window it ends up in.
        decodePicture();
    }
    if (m_view) {
        // With an ignored size hint the wallpaper cannot widen or heighten the cell it shares with
        // the child.
        m_view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        static_cast<QGridLayout*>(layout())->addWidget(m_view, 0, 0);
        // The view is added after the child and would otherwise cover it.
        m_view->lower();
    }
    update();
}

void ChatBackground::decodePicture() {
    if (!m_picture) return;
    const int width = pictureDecodeWidth(window()->width(), devicePixelRatioF());
    // An equal width alone is not enough: with no picture held, another attempt is still made.
    if (width == m_decodedWidth && !m_decoded.isNull()) return;
    // The old picture stays when the new one cannot be had.
    const QPixmap decoded = loadPicture(*m_picture, width);
    if (decoded.isNull()) return;
    m_decoded = decoded;
    m_decodedWidth = width;
    // paintEvent compares only sizes, so without this a new decode would stay hidden behind the
    // old scaled copy.
    m_scaled = {};
}

// Starting a running timer begins its wait again, so a steady drag keeps postponing the decode.
void ChatBackground::resizeEvent(QResizeEvent*) {
    // While the window is being resized the old picture stays; the new size decodes a moment later.
    if (m_picture && !m_decoded.isNull() &&
        pictureDecodeWidth(window()->width(), devicePixelRatioF()) != m_decodedWidth)
        m_redecode->start();
}

void ChatBackground::paintEvent(QPaintEvent* event) {
    if (m_kind == Kind::Gradient) {
        const WallpaperGradient& g = wallpaperGradients[m_gradient];
        QLinearGradient fill(QPointF(width() / 2.0, 0), QPointF(width() / 2.0, height()));
        fill.setColorAt(0, QColor::fromRgba(g.top));
        fill.setColorAt(1, QColor::fromRgba(g.bottom));
        QPainter(this).fillRect(rect(), fill);
        return;
    }
    if (m_kind != Kind::Picture || rect().isEmpty()) return;
    if (m_decoded.isNull()) decodePicture();
    if (m_decoded.isNull()) return;
    // Scaled once per size, so scrolling the list above repaints by copying.
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (m_scaled.isNull() || m_scaled.size() != pixels) {
        const QRectF source = coverSource(QSizeF(m_decoded.size()), QSizeF(size()));
        // Ignoring the aspect ratio makes the result exactly `pixels` large; any other size would
        // fail the test above and rescale on every paint.
        m_scaled = m_decoded.copy(source.toAlignedRect())
                       .scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_scaled.setDevicePixelRatio(dpr);
    }
    QPainter painter(this);
    // The target is in logical units and the source in device pixels: at ratio 2 a dirty area of
    // 100 by 50 at (10, 20) copies 200 by 100 from (20, 40).
    painter.drawPixmap(event->rect(), m_scaled,
                       QRectF(QPointF(event->rect().topLeft()) * dpr, QSizeF(event->rect().size()) * dpr));
}
