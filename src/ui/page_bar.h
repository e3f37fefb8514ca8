// The app bar of the chat-making pages: a back arrow, the title and an optional action at the end.
#pragma once

#include <QColor>
#include <QString>
#include <QVariant>
#include <optional>

class QMargins;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// A 56 px bar; the back arrow pops the page from its navigator.
QWidget* makePageBar(QWidget* page, const QString& title, QWidget* trailing = nullptr);
// The scrolling column under a page bar: the scroll area joins `outer` with all the stretch, and the
// column inside it (no spacing, the given margins) is returned.
QVBoxLayout* addScrollColumn(QVBoxLayout* outer, const QMargins& margins, QScrollArea** area = nullptr);
// Closes the page on its navigator with a result (a chat map, a list of users) or without one.
void closePage(QWidget* page, const QVariant& result);

#include <QWidget>

// A turning ring in the accent colour (or the given colour) while something runs.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(double size = 32, QWidget* parent = nullptr);
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_size;
    std::optional<QColor> m_color;
    qint64 m_start;
};
