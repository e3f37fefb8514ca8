// The sheet behind the story editor's "Стикеры" tool: pictures and drawn stickers, emoji, and the
// weather, time and music widgets. It closes its app sheet with a map whose `type` says what was chosen.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QWidget>
#include <functional>

class AppSheet;
class QStackedWidget;
class Pressable;

// {type "time", time "HH:MM", date "<day> <month in the genitive>", style "glass"} of a local time.
QJsonObject storyTimeMap(const QDateTime& local);

class StickerSheet : public QWidget {
    Q_OBJECT
public:
    static const QStringList& pictureStickers();
    static const QStringList& drawnStickers();
    static const QStringList& emoji();
    static const QStringList& tabLabels();

    // The local time the time widget reads; tests set a fixed one.
    static void setClockForTests(std::function<QDateTime()> clock);
    // The picture of an "st_" sticker (null when it cannot be loaded); tests take some away.
    static void setPictureLoaderForTests(std::function<QImage(const QString& id)> loader);

    explicit StickerSheet(AppSheet* sheet, QWidget* parent = nullptr);

    int tab() const { return _tab; }
    void setTab(int tab);
    Pressable* tabButton(int index) const { return m_tabs.value(index); }
    // Every tile of the open tab that answers something.
    QList<Pressable*> pictureTiles() const { return m_pictureTiles; }
    QList<Pressable*> drawnTiles() const { return m_drawnTiles; }
    QList<Pressable*> emojiTiles() const { return m_emojiTiles; }
    QList<QWidget*> widgetRows() const { return m_widgetRows; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildStickers();
    QWidget* buildEmoji();
    QWidget* buildWidgets();
    void answer(const QJsonObject& map);

    AppSheet* m_sheet;
    int _tab = 0;
    QDateTime m_drawnAt;
    QList<Pressable*> m_tabs;
    QStackedWidget* m_pages;
    QList<Pressable*> m_pictureTiles, m_drawnTiles, m_emojiTiles;
    QList<QWidget*> m_widgetRows;
};
