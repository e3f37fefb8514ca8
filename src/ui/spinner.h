// The turning progress arc as a widget, centred in whatever room it is given. It ticks only while shown:
// a hidden spinner keeps no timer running, so an idle window costs no CPU.
#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QWidget>
#include <optional>

class QTimer;

class Spinner : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // The side of the arc's box.
        double size = 32;
        double lineWidth = 3;
        // The accent when unset.
        std::optional<QColor> colour;
        // Room on each side of the arc in the size the widget asks for.
        double padding = 0;
        // A card-coloured disc behind the arc, for a spinner that floats over content.
        bool disc = false;
    };

    explicit Spinner(QWidget* parent = nullptr);
    explicit Spinner(const Options& options, QWidget* parent = nullptr);

    void setColour(const QColor& colour);
    // True while the arc animates.
    bool isTurning() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Options m_options;
    QTimer* m_ticks;
    QElapsedTimer m_clock;
};
