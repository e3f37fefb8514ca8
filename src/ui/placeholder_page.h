// A themed page with a centred title and a line under it; stands in for screens still to come.
#pragma once

#include "ui/page.h"

class QLabel;

class PlaceholderPage : public Page {
    Q_OBJECT
public:
    PlaceholderPage(const QString& title, const QString& subtitle, QWidget* parent = nullptr);

protected:
    void themeChanged() override;

private:
    QLabel* m_title;
    QLabel* m_subtitle;
};
