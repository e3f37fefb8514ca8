// Story overlays: the record (texts, stickers, emoji, weather and time chips placed as fractions of the
// media), the view that draws one by type with its looping 3 s clock, and the layer that places a
// story's overlays over its fitted media rectangle.
#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QLinearGradient>
#include <QList>
#include <QRectF>
#include <QTransform>
#include <QWidget>
#include <memory>
#include <optional>

class QVariantAnimation;

// One overlay map as sent by another user: every field is type-checked (wrong type → default) and held
// to sane bounds, so a hostile record draws as something ordinary instead of breaking the story.
class StoryOverlayRecord {
public:
    static constexpr int kMaxTextClusters = 200;
    static constexpr double kMinScale = 0.35;
    static constexpr double kMaxScale = 4;

    explicit StoryOverlayRecord(QJsonObject map = {});

    QString type() const;
    double x() const;
    double y() const;
    double scale() const;
    double rot() const;
    QString text() const; // trimmed, at most kMaxTextClusters clusters
    QString style() const;
    QString font() const;
    QColor color() const;
    QString stickerId() const;
    QString emoji(const QString& fallback) const;
    QString temp() const; // the number as its own text
    QString city() const;
    QString chipStyle() const;
    QString time() const;
    QString date() const;
    bool needsAnimation() const;

    const QJsonObject& json() const { return m_map; }

private:
    QString textOf(const char* key) const;
    double numberOf(const char* key, double fallback) const;

    QJsonObject m_map;
};

// "#RRGGBB", "RRGGBB" or "#AARRGGBB"; white for anything else.
QColor _hex(const QString& text);
// "#RRGGBB" in upper case, alpha dropped.
QString colorHex(const QColor& color);

struct StoryTextStyle {
    QFont font;
    QColor color = Qt::white;
    double lineHeight = 1.15;
};
// The family from the built-in fonts at that size and weight; the default font when it is not there.
StoryTextStyle storyFont(const QString& family = QStringLiteral("Manrope"), QColor color = Qt::white,
                         double size = 30, int weight = 800);

// Grapheme clusters (user-perceived characters) of a text.
QStringList graphemeClusters(const QString& text);
// The text cut to its first `max` clusters.
QString firstClusters(const QString& text, int max);

// One picture of an overlay's frame: drawn with its top-left at `topLeft`, then turned by `turn`
// about the overlay's point, faded by `opacity`; with `tint`, only the picture's shape is kept and
// filled with that gradient (given in the same coordinates as `topLeft`).
struct ArtPiece {
    QImage picture;
    QPointF topLeft;
    QTransform turn;
    double opacity = 1;
    std::optional<QLinearGradient> tint;
};

// The drawing of one overlay by type, at its natural size before the record's scale and rotation.
// A frame is a few pictures moved, faded and turned, so the view can turn and scale each picture once
// for the screen and then only blend it.
class OverlayArt {
public:
    virtual ~OverlayArt() = default;
    // The drawn box, centred on the overlay's point.
    virtual QSizeF size() const = 0;
    // How far shadows and sway may reach past the box.
    virtual double margin() const { return 0; }
    // The frame at animation value v (0..1), centred on (0, 0); `running` tells whether the clock runs.
    virtual QList<ArtPiece> pieces(double v, bool running) = 0;
    // The pieces of every frame of a cycle when there are few of them, so they can all be made before
    // the first frame; empty when the frames are made as they come.
    virtual QList<ArtPiece> everyPiece() { return {}; }
    // Draws the frame through the painter's transform (previews and one-off pictures).
    void paint(QPainter& p, double v, bool running);
};

// Pictures of one overlay already turned and scaled for the screen, so a frame only blends them at a
// whole-pixel offset. Qt's raster engine would otherwise resample every picture on every frame.
class TurnedPictures {
public:
    struct Turned {
        QImage image;   // device pixels, at the device's pixel ratio
        QPointF corner; // the image's top-left, from the mapped piece corner, in device pixels
        quint64 lastUse = 0;
    };

    // The transform from art to device pixels, without translation, and the pixel ratio the pictures are
    // drawn at; a change drops everything.
    void setPlacing(const QTransform& placing, double dpr);
    const Turned& turned(const ArtPiece& piece);
    // Forgets pictures no frame has asked for in a while (the typewriter makes new ones all along).
    void endFrame();
    int count() const { return int(m_turned.size()); }

private:
    struct Key {
        qint64 picture;
        qint32 m11, m12, m21, m22;
        friend bool operator==(const Key&, const Key&) = default;
        friend size_t qHash(const Key& key, size_t seed = 0) {
            return qHashMulti(seed, key.picture, key.m11, key.m12, key.m21, key.m22);
        }
    };

    QTransform m_placing;
    double m_dpr = 1;
    QHash<Key, Turned> m_turned;
    quint64 m_frame = 0;
};

// The media's rectangle inside a box: the media size fitted whole (contain), centred.
QRectF fittedRect(const QSizeF& media, const QRectF& box);

class StoryOverlayView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCycleMs = 3000;

    StoryOverlayView(const QJsonObject& data, double maxWidth, QWidget* parent = nullptr);
    ~StoryOverlayView() override;

    const StoryOverlayRecord& record() const { return m_record; }
    double maxWidth() const { return m_maxWidth; }
    // The clock's value, 0 until it first runs.
    double value() const { return m_value; }
    void setValue(double v);
    bool running() const;
    // Starts or stops the clock from the motion settings, as when the parent rebuilds the view.
    void sync();
    // The drawing (nothing for an unknown type).
    OverlayArt* art() const { return m_art.get(); }
    // The overlay's point in this widget's coordinates (its centre).
    QPointF anchor() const { return QRectF(rect()).center(); }
    // The widget size that holds the drawing scaled and rotated by the record.
    QSize placedSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StoryOverlayRecord m_record;
    double m_maxWidth;
    double m_value = 0;
    // Draws the pieces turned once and blended untransformed; false when the painter is itself turned
    // or scaled, and the pieces are drawn through it instead.
    bool paintTurned(QPainter& p, const QList<ArtPiece>& pieces);
    // Art to device pixels at a pixel ratio, without the translation.
    QTransform placingFor(double dpr) const;

    std::unique_ptr<OverlayArt> m_art;
    QVariantAnimation* m_clock = nullptr;
    TurnedPictures m_turned;
    QImage m_tinted; // scratch for tinted pieces
};

// Puts the view's centre on the record's point of the media rectangle; nothing is clipped to the media.
void placeOverlay(const StoryOverlayRecord& record, const QRectF& media, StoryOverlayView* view);

class StoryOverlayLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxWidthShare = 0.86;

    StoryOverlayLayer(const QList<QJsonObject>& overlays, QWidget* parent = nullptr);

    // The fitted media rectangle in this layer's coordinates; the whole layer until one is given.
    void setMediaRect(const QRectF& media);
    QRectF mediaRect() const;
    QList<StoryOverlayView*> views() const { return m_views; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    QList<QJsonObject> m_overlays;
    std::optional<QRectF> m_media;
    QList<StoryOverlayView*> m_views;
    double m_builtWidth = -1;
};
