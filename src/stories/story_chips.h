// The weather and time chips of a story: glass, solid or minimal backgrounds with a temperature and a
// place or condition, or a time and a date.
#pragma once

#include "stories/story_overlay.h"

#include <QImage>
#include <QWidget>
#include <optional>

struct ChipDeco {
    std::optional<QColor> fill;
    std::optional<QColor> border;
    double radius = 18;
    QColor foreground;
    bool shadows = false; // "minimal": no background, so the texts carry shadows
};
ChipDeco _chipDeco(const QString& look);

class WeatherArt : public OverlayArt {
public:
    WeatherArt(const StoryOverlayRecord& record, double resolution);
    QString temperatureText() const { return m_temperature; }
    // The place, else the condition text, else empty (no second line).
    QString secondLine() const { return m_second; }
    const ChipDeco& deco() const { return m_deco; }
    QSizeF size() const override { return m_size; }
    double margin() const override { return m_margin; }
    QList<ArtPiece> pieces(double, bool) override;

private:
    QString m_temperature;
    QString m_second;
    ChipDeco m_deco;
    QSizeF m_size;
    double m_margin = 1;
    QImage m_picture;
};

class TimeArt : public OverlayArt {
public:
    TimeArt(const StoryOverlayRecord& record, double resolution);
    const ChipDeco& deco() const { return m_deco; }
    QSizeF size() const override { return m_size; }
    double margin() const override { return m_margin; }
    QList<ArtPiece> pieces(double, bool) override;

private:
    ChipDeco m_deco;
    QSizeF m_size;
    double m_margin = 1;
    QImage m_picture;
};

// The chips on their own (previews and tests).
class WeatherChip : public QWidget {
    Q_OBJECT
public:
    explicit WeatherChip(const QJsonObject& data, QWidget* parent = nullptr);
    const WeatherArt& art() const { return m_art; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WeatherArt m_art;
};

class TimeChip : public QWidget {
    Q_OBJECT
public:
    explicit TimeChip(const QJsonObject& data, QWidget* parent = nullptr);
    const TimeArt& art() const { return m_art; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TimeArt m_art;
};
