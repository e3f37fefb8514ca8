// The screen-source picker of the call screen: what to show the peer, the whole screen or a window, as
// a grid of thumbnails. It opens before anything is listed and fills in as the sources come.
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
    // A later look at the same source (its thumbnail came, its title changed).
    void setSource(const ScreenSource& source, const QString& label);
    QString label() const { return m_label; }
    bool hasThumbnail() const { return !m_thumbnail.isNull(); }
    static int heightFor(int width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_label;
    QByteArray m_thumbnailPng;
    QImage m_thumbnail;
    std::function<void()> m_onTap;
};

class SourcePicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxTileW = 200;
    static constexpr int kGap = 10;
    static constexpr int kMaxGridH = 300;

    explicit SourcePicker(std::function<void(const ScreenSource&)> onPick, QWidget* parent = nullptr);

    // The sources as listed so far; `listing` while more may come.
    void setSources(const QList<ScreenSource>& sources, bool listing);
    bool listing() const { return m_listing; }

    // A window's name; a screen's "Весь экран", numbered by its place when the list holds two or more.
    static QString labelOf(const QList<ScreenSource>& sources, int index);

    QList<SourceTile*> tiles() const { return m_tiles; }
    static QString heading() { return QStringLiteral("Что показать собеседнику?"); }
    static QString searchingText() { return QStringLiteral("Ищем окна…"); }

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
    void layoutTiles();
    bool searching() const { return m_listing && m_tiles.isEmpty(); }

    std::function<void(const ScreenSource&)> m_onPick;
    QScrollArea* m_scroll;
    QWidget* m_grid;
    QList<ScreenSource> m_sources;
    QList<SourceTile*> m_tiles;
    bool m_listing = true;
};
