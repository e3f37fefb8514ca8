// Small pieces the UI tests share: a plain coloured page and a fresh application state.
#pragma once

#include "core/app_state.h"
#include "test_support.h"
#include "ui/theme.h"

#include <QPainter>
#include <QWidget>

class ColourPage : public QWidget {
public:
    explicit ColourPage(QColor colour, QWidget* parent = nullptr)
        : QWidget(parent)
        , colour(colour) {}
    QColor colour;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour); }
};

// Turns the two settings every decoration's motion obeys.
inline void setMotion(bool animations, bool energySaving) {
    AppState& s = AppState::instance();
    s.setChatSettings({.animations = animations});
    s.setDeviceSettings({.energySaving = energySaving});
}

// A new installation's state with the motion settings given; the theme follows it.
inline AppState& freshAppState(bool animations = true, bool energySaving = false, bool premium = false) {
    testsupport::resetStores();
    AppState& s = AppState::resetForTests();
    s.setChatSettings({.animations = animations});
    s.setDeviceSettings({.energySaving = energySaving});
    testsupport::applyPremium(premium);
    Theme::setCurrent(buildTheme(s.accent(), Brightness::Dark));
    return s;
}
