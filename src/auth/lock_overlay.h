// What covers the whole window while the passcode lock is closed.
#pragma once

#include <QWidget>

class LockOverlay : public QWidget {
    Q_OBJECT
public:
    explicit LockOverlay(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
};
