// The wallet's balance card pieces: the turning crystal and the balance figure that counts to each new
// balance. Both run on the shared animation clock, so tests move their time by hand.
#pragma once

#include <QPixmap>
#include <QTransform>
#include <QWidget>

class AnimController;

// The crystal turning about its upright axis in perspective and bobbing a little. It turns only with
// motion allowed and while it is shown; otherwise it stands still, face on.
class WalletSpinningCoin : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 86;
    static constexpr int kPeriodMs = 3200;
    static constexpr double kPerspective = 0.002;
    static constexpr double kBob = 3;

    explicit WalletSpinningCoin(QWidget* parent = nullptr);

    bool turning() const;
    // The turn, 0..1 of a full revolution.
    double phase() const;
    // Where the drawing goes at turn `phase`: a perspective turn about the upright axis through the
    // centre of a square of `size`, then the bob.
    static QTransform turnAt(double phase, double size);

    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow();

    AnimController* m_c = nullptr; // made the first time the crystal is to turn
    QPixmap m_drawing;             // the crystal, painted once per size and pixel ratio
};

// The figure of the balance card: from 0 when first shown, then from the shown value to every new
// balance, over 900 ms easing out. With motion off it jumps.
class WalletBalanceCount : public QObject {
    Q_OBJECT
public:
    static constexpr int kMs = 900;

    explicit WalletBalanceCount(QObject* parent = nullptr);

    // The value shown now, taken to the nearest whole number.
    qint64 shown() const;
    double value() const { return m_value; }
    qint64 target() const { return m_to; }
    void setTarget(qint64 balance);

Q_SIGNALS:
    void changed();

private:
    void onFrame();

    AnimController* m_clock;
    double m_from = 0;
    qint64 m_to = 0;
    double m_value = 0;
    bool m_started = false;
};

// The balance figure in white, large and tight.
class WalletFigure : public QWidget {
    Q_OBJECT
public:
    explicit WalletFigure(QWidget* parent = nullptr);

    qint64 amount() const { return m_amount; }
    void setAmount(qint64 amount);
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont figureFont() const;
    qint64 m_amount = 0;
};
