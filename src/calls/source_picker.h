// The screen-source picker of the call screen: what to show the peer, the whole screen or a window, as
// a grid of thumbnails.
#pragma once

#include "calls/screen_sources.h"

#include <QImage>
#include <QList>
#include <QWidget>
#include <functional>

class QScrollArea;

class SourceTile : public QWidget {
    Q_OBJECT
public:
    SourceTile(const ScreenSource& source, const QString& label, std::function<void()> onTap,
               QWidget* parent = nullptr);
    QString label() const { return m_label; }
    bool hasThumbnail() const { return !m_thumbnail.isNull(); }
    static int heightFor(int width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_label;
    QImage m_thumbnail;
    std::function<void()> m_onTap;
};

class SourcePicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxTileW = 200;
    static constexpr int kGap = 10;
    static constexpr int kMaxGridH = 300;

    SourcePicker(QList<ScreenSource> sources, std::function<void(const ScreenSource&)> onPick,
                 QWidget* parent = nullptr);

    // A window's name; a screen's "Весь экран", numbered by its place when the list holds two or more.
    static QString labelOf(const QList<ScreenSource>& sources, int index);

    QList<SourceTile*> tiles() const { return m_tiles; }
    static QString heading() { return QStringLiteral("Что показать собеседнику?"); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    // A tap on the panel itself is not a tap on the background.
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static int columnsFor(int width);
    static int tileWidth(int width);
    int gridHeight(int width) const;
    int headingHeight() const;

    QScrollArea* m_scroll;
    QWidget* m_grid;
    QList<SourceTile*> m_tiles;
};
