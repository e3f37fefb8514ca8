// Text drawing for story overlays: wrapped and aligned text blocks, pictures of them with blurred
// shadows made once, and the seven text looks.
#pragma once

#include "stories/story_overlay.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>
#include <memory>

// A picture placed with its centre on (0, 0).
inline ArtPiece centredPiece(const QImage& picture, double opacity = 1) {
    const QSizeF size = picture.deviceIndependentSize();
    return {picture, QPointF(-size.width() / 2, -size.height() / 2), {}, opacity, {}};
}

// Lines of text wrapped at a width, each aligned in the block; line height a factor of the font's pixels
// (0: the font's own).
class TextBlock {
public:
    TextBlock(const QString& text, const QFont& font, double wrapWidth, Qt::Alignment align,
              double lineHeight);
    QSizeF size() const { return m_size; }
    void draw(QPainter& p, const QPointF& topLeft, const QColor& color) const;
    QPainterPath path(const QPointF& topLeft) const;

private:
    struct Line {
        QString text;
        QPointF position; // top-left of the line's text in the block
        double ascent;
    };
    QFont m_font;
    QList<Line> m_lines;
    QSizeF m_size;
};

struct TextShadow {
    QColor color;
    double blur = 0;
};

// A block painted once with its shadows into a picture at the given resolution.
class ShadowedText {
public:
    ShadowedText(TextBlock block, QList<TextShadow> shadows, double resolution, QColor color = Qt::white);
    QSizeF size() const { return m_block.size(); }
    double margin() const { return m_margin; }
    void paintCentred(QPainter& p) const;
    void paintAt(QPainter& p, const QPointF& topLeft) const;
    ArtPiece centredPiece() const { return ::centredPiece(m_picture); }
    ArtPiece pieceAt(const QPointF& topLeft) const {
        return {m_picture, topLeft - QPointF(m_margin, m_margin), {}, 1, {}};
    }

private:
    TextBlock m_block;
    double m_margin;
    QImage m_picture;
};

// A picture of size (logical) grown by margin on every side, drawn by `draw` with (0, 0) at the size's
// top-left corner.
QImage paintedPicture(const QSizeF& size, double margin, double resolution,
                      const std::function<void(QPainter&)>& draw);
// The blurred silhouette of a picture in one colour, the same size and place.
QImage shadowOf(const QImage& picture, double blur, const QColor& color);
// WCAG relative luminance of a colour, 0..1.
double relativeLuminance(const QColor& color);

// Draws a picture with its centre on (0, 0).
inline void drawCentred(QPainter& p, const QImage& picture) {
    const QSizeF size = picture.deviceIndependentSize();
    p.drawImage(QPointF(-size.width() / 2, -size.height() / 2), picture);
}
// How far the widest of the shadows reaches.
double reachOf(const QList<TextShadow>& shadows);
// A picture's shadows under it, then the picture.
QImage withShadows(const QImage& shape, const QList<TextShadow>& shadows);

// Every character bobs on its own phase; the index starts again on each line.
class WaveArt : public OverlayArt {
public:
    static constexpr double kLift = 6;

    WaveArt(const QString& text, const StoryTextStyle& base, double maxWidth, double resolution) {
        const QFontMetricsF metrics(base.font);
        const double step = base.lineHeight * base.font.pixelSize();
        double top = 0;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            const QStringList clusters = graphemeClusters(line);
            QList<Glyph> row;
            double x = 0;
            const auto flush = [&] {
                const double rowWidth = x;
                for (Glyph& g : row)
                    g.position.rx() += -rowWidth / 2;
                m_width = std::max(m_width, rowWidth);
                m_glyphs += row;
                row.clear();
                x = 0;
                top += step;
            };
            for (int i = 0; i < clusters.size(); ++i) {
                const double advance = metrics.horizontalAdvance(clusters[i]);
                if (x > 0 && x + advance > maxWidth) flush();
                row.append({i, QPointF(x, top), spriteFor(clusters[i], base, resolution)});
                x += advance;
            }
            flush();
        }
        m_height = top;
    }
    QSizeF size() const override { return {m_width, m_height}; }
    double margin() const override { return m_reach + kLift; }
    QList<ArtPiece> pieces(double v, bool) override {
        const QPointF origin(0, -m_height / 2);
        QList<ArtPiece> result;
        result.reserve(m_glyphs.size());
        for (const Glyph& g : m_glyphs) {
            const double dy = kLift * std::sin(4 * M_PI * v + 0.55 * g.index);
            result.append(g.sprite->pieceAt(origin + g.position + QPointF(0, dy)));
        }
        return result;
    }
    // The index each character was drawn with, line by line.
    QList<int> indices() const {
        QList<int> result;
        for (const Glyph& g : m_glyphs)
            result.append(g.index);
        return result;
    }

private:
    struct Glyph {
        int index;
        QPointF position; // row-centred: x from the block's centre line
        const ShadowedText* sprite;
    };
    const ShadowedText* spriteFor(const QString& cluster, const StoryTextStyle& base, double resolution) {
        auto it = m_sprites.find(cluster);
        if (it == m_sprites.end()) {
            auto sprite = std::make_shared<ShadowedText>(
                TextBlock(cluster, base.font, 1e6, Qt::AlignLeft, base.lineHeight),
                QList<TextShadow>{{QColor::fromRgba(0x88000000), 8}}, resolution, base.color);
            m_reach = std::max(m_reach, sprite->margin());
            it = m_sprites.insert(cluster, sprite);
        }
        return it->get();
    }

    QHash<QString, std::shared_ptr<ShadowedText>> m_sprites;
    QList<Glyph> m_glyphs;
    double m_width = 0;
    double m_height = 0;
    double m_reach = 0;
};

// Types the text out over 1.8 s of each cycle behind a blinking cursor.
class TypewriterArt : public OverlayArt {
public:
    TypewriterArt(const QString& text, const StoryTextStyle& base, double maxWidth, double resolution)
        : m_clusters(graphemeClusters(text))
        , m_color(base.color)
        , m_font(storyFont(QStringLiteral("JetBrains Mono"), base.color, 22, 700).font)
        , m_wrap(maxWidth - 24)
        , m_resolution(resolution) {
        m_full = boxSizeOf(m_clusters.join(QString()) + QStringLiteral("▍"));
    }
    QSizeF size() const override { return m_full; }
    double margin() const override { return 1; }
    QList<ArtPiece> pieces(double v, bool running) override {
        const QString shown = shownText(v, running);
        auto it = m_pictures.constFind(shown);
        if (it == m_pictures.cend()) {
            // A few kept: once typed, the cursor only blinks between two pictures.
            if (m_pictures.size() >= 4) m_pictures.clear();
            it = m_pictures.insert(shown, pictureOf(shown));
        }
        return {centredPiece(*it)};
    }
    // The typed-out text with and without its cursor, which most of a cycle shows.
    QList<ArtPiece> everyPiece() override { return pieces(0, false) + pieces(1.0 / 6, false); }
    QString shownText(double v, bool running) const {
        const int n = int(m_clusters.size());
        const double d = running ? std::min(v / 0.6, 1.0) : 1.0;
        const int count = std::min(n, int(std::ceil(n * d)));
        const QString cursor = int(std::floor(6 * v)) % 2 == 0 ? QStringLiteral("▍") : QStringLiteral(" ");
        return QStringList(m_clusters.mid(0, count)).join(QString()) + cursor;
    }

private:
    QImage pictureOf(const QString& shown) const {
        const TextBlock block(shown, m_font, m_wrap, Qt::AlignLeft, 0);
        const QSizeF box = block.size() + QSizeF(24, 12);
        return paintedPicture(box, 1, m_resolution, [&](QPainter& q) {
            q.setPen(Qt::NoPen);
            q.setBrush(QColor(0, 0, 0, int(0.45 * 255)));
            q.drawRoundedRect(QRectF(QPointF(0, 0), box), 10, 10);
            block.draw(q, QPointF(12, 6), m_color);
        });
    }
    QSizeF boxSizeOf(const QString& text) const {
        return TextBlock(text, m_font, m_wrap, Qt::AlignLeft, 0).size() + QSizeF(24, 12);
    }

    QStringList m_clusters;
    QColor m_color;
    QFont m_font;
    double m_wrap;
    double m_resolution;
    QSizeF m_full;
    QHash<QString, QImage> m_pictures;
};

std::unique_ptr<OverlayArt> makeTextArt(const StoryOverlayRecord& record, double maxWidth, double resolution);
