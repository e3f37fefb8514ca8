// The reveal's stage: what it reads of the gift (level, palette, pop moment), the particle sets made once
// per page, and the painter that draws charge, rays, halo, rings, motes and sparks from the clocks alone.
#pragma once

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <optional>

class QPainter;
class GiftRandom;

namespace reveal {

// One burst particle: launch velocity (px/s), size, spin (rad/s), life (s).
struct Spark {
    double vx = 0;
    double vy = 0;
    double size = 0;
    double spin = 0;
    double life = 0;
    QColor color;
    bool star = false;
};

// One small light. Ambient: x in −1..1, phase 0..1, sway phase; charge: start angle, delay, distance factor.
struct Mote {
    double x = 0;
    double phase = 0;
    double size = 0;
    double sway = 0;
    int speed = 1;
    QColor color;
};

struct LevelCounts {
    int sparks;
    int motes;
    int charge;
    int rays;
    int rings;
};
LevelCounts levelCounts(int level);

// Curves of the entrance.
double easeIn(double t);
double easeOut(double t);
double easeOutCubic(double t);
double easeOutBack(double t);
// (v − a)/(b − a) held in 0..1.
double seg(double v, double a, double b);

// The gift as the reveal sees it and its particles, fixed at the start.
class RevealState {
public:
    RevealState(const QJsonObject& record, GiftRandom& random);

    const QJsonObject& record() const { return m_record; }
    // The type: the record's `gift` map, else the record itself.
    const QJsonObject& gift() const { return m_gift; }
    const QString& rarity() const { return m_rarity; }
    const std::optional<QJsonObject>& unique() const { return m_unique; }
    int level() const { return m_level; }
    bool common() const { return m_common; }
    bool legend() const { return m_rarity == QLatin1String("legendary"); }
    // The intro fraction at which the gift pops.
    double popAt() const { return m_common ? 0.04 : 0.24; }
    const QList<QColor>& palette() const { return m_palette; }

    const QList<Spark>& burst() const { return m_burst; }
    const QList<Mote>& motes() const { return m_motes; }
    const QList<Mote>& charge() const { return m_charge; }

private:
    QJsonObject m_record;
    QJsonObject m_gift;
    QString m_rarity;
    std::optional<QJsonObject> m_unique;
    int m_level = 0;
    bool m_common = true;
    QList<QColor> m_palette;
    QList<Spark> m_burst;
    QList<Mote> m_motes;
    QList<Mote> m_charge;
};

// The level's four colours (accent first for common and unknown rarities).
QList<QColor> revealPalette(const QString& rarity, const std::optional<QJsonObject>& unique);

// Everything on the stage but the gift and the texts, for one frame. C is the centre, S the art size.
struct StagePainter {
    QPointF center;
    double artSize = 0;
    double loop = 0;
    double bloom = 0;
    double breath = 0;
    double t = 0;
    double popAt = 0;
    double since = 0;
    int level = 0;
    QList<QColor> palette;
    const QList<Spark>* burst = nullptr;
    const QList<Mote>* motes = nullptr;
    const QList<Mote>* charge = nullptr;

    void paint(QPainter& painter, const QSizeF& size) const;

private:
    void paintCharge(QPainter& p) const;
    void paintRays(QPainter& p, double reach) const;
    void paintHalo(QPainter& p) const;
    void paintRings(QPainter& p, double longest) const;
    void paintMotes(QPainter& p, const QSizeF& size) const;
    void paintBurst(QPainter& p) const;
};

} // namespace reveal
