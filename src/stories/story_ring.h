// The ring round an avatar that tells whether its owner has live stories and whether any is unseen:
// a coloured sweep that turns once per 6 s while unseen (and motion is allowed), a grey ring once seen.
#pragma once

#include <QWidget>

class QVariantAnimation;

class StoryRing : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTurnMs = 6000;

    StoryRing(QWidget* child, bool hasStories, bool unseen, double ringWidth, double gap,
              QWidget* parent = nullptr);

    // What the owner knows now; decides again whether the ring turns (as on every rebuild).
    void setState(bool hasStories, bool unseen);

    QWidget* child() const { return m_child; }
    QWidget* avatar() const { return m_child; }
    bool hasStories() const { return m_hasStories; }
    bool unseen() const { return m_unseen; }
    bool spinning() const;
    // The gradient's turn, 0..1 of a full circle.
    double turn() const { return m_turn; }
    // Child plus gap and ring on each side; the bare child without stories.
    double outerDiameter() const;
    // The sweep's colours in order; two equal stops once seen.
    QList<QColor> ringColors() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void syncSpin();
    void layoutChild();

    QWidget* m_child;
    bool m_hasStories;
    bool m_unseen;
    double m_width;
    double m_gap;
    double m_turn = 0;
    QVariantAnimation* m_spin = nullptr;
};
