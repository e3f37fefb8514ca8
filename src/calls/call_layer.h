// The call overlay above every page and above the lock. Shows nothing while no call exists.
#pragma once

#include <QWidget>

class CallLayer : public QWidget {
    Q_OBJECT
public:
    explicit CallLayer(QWidget* parent = nullptr);
};
