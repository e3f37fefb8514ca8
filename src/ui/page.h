// A full page of a navigator: painted in the theme's page colour and repainted when the theme changes.
#pragma once

#include <QWidget>

class Page : public QWidget {
    Q_OBJECT
public:
    explicit Page(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Called after the theme changed; pages that keep styled children restyle them here.
    virtual void themeChanged() {}
};
