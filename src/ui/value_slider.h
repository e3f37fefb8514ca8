// A painted horizontal slider in the accent colour: a track, a round thumb and, while it is held, a
// bubble above the thumb with the value's label. It shows the value it is given, clamped to its range,
// and reports every move; the owner stores the value and gives it back.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class ValueSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;
    static constexpr double kThumb = 20;
    using Label = std::function<QString(double)>;

    // divisions: 0 for a continuous slider, else the number of equal steps between the ends.
    ValueSlider(double minimum, double maximum, int divisions = 0, QWidget* parent = nullptr);
    ~ValueSlider() override;

    // Shows the value (clamped to the range); reports nothing.
    void setValue(double value);
    double value() const { return m_value; }
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    int divisions() const { return m_divisions; }

    void setLabel(Label label);
    // The label of the value shown; empty without a label.
    QString label() const;
    // The bubble with the label, while the slider is held.
    QWidget* labelBubble() const { return m_bubble; }
    bool isHeld() const { return m_held; }

    // The value a press at x picks (clamped, and snapped to a division when there are divisions).
    double valueAt(double x) const;
    // Where the thumb of a value stands.
    double xOf(double value) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The user chose a new value (a press, a drag or a key).
    void moved(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double snapped(double value) const;
    double step() const;
    void pick(double value);
    void setHeld(bool held);
    void placeBubble();

    double m_min;
    double m_max;
    int m_divisions;
    double m_value;
    Label m_label;
    bool m_held = false;
    bool m_hovered = false;
    QPointer<QWidget> m_bubble;
};
