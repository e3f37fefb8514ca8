// What covers the whole window while the passcode lock is closed: the pad, and no way around it.
#pragma once

#include <QWidget>

class PinPad;

class LockOverlay : public QWidget {
    Q_OBJECT
public:
    explicit LockOverlay(QWidget* parent = nullptr);

    PinPad* pad() const { return m_pad; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    PinPad* m_pad;
};
