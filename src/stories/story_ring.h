// The ring round an avatar that tells whether its owner has live stories and whether any is unseen:
// a coloured sweep that turns once per 6 s while unseen (and motion is allowed), a grey ring once seen.
// The sweep turns in steps drawn once into shared pictures, and only while its window is seen, so a
// list of unseen rings costs next to nothing at rest.
#pragma once

#include <QWidget>

class LoopGate;

class StoryRing : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTurnMs = 6000;
    // Positions of the sweep in one turn: a step of 9° every 150 ms. The colours lie 90° apart, so a
    // step moves them a tenth of the way to the next and the soft sweep still reads as smooth motion.
    static constexpr int kSteps = 40;

    StoryRing(QWidget* child, bool hasStories, bool unseen, double ringWidth, double gap,
              QWidget* parent = nullptr);

    // What the owner knows now; decides again whether the ring turns (as on every rebuild).
    void setState(bool hasStories, bool unseen);

    ~StoryRing() override;

    QWidget* child() const { return m_child; }
    QWidget* avatar() const { return m_child; }
    bool hasStories() const { return m_hasStories; }
    bool unseen() const { return m_unseen; }
    // Meant to turn (news and motion); it moves while its window is seen.
    bool spinning() const { return m_spinWanted; }
    // The gradient's turn, 0..1 of a full circle.
    double turn() const { return double(m_step) / kSteps; }
    // Child plus gap and ring on each side; the bare child without stories.
    double outerDiameter() const;
    // The sweep's colours in order; two equal stops once seen.
    QList<QColor> ringColors() const;

    QSize sizeHint() const override;
    // One step of the sweep; every turning ring takes it on the same tick, so they repaint together.
    void advance();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void syncSpin();
    void layoutChild();
    QPixmap picture() const;

    QWidget* m_child;
    bool m_hasStories;
    bool m_unseen;
    double m_width;
    double m_gap;
    int m_step = 0;
    bool m_spinWanted = false;
    LoopGate* m_gate = nullptr;
};
