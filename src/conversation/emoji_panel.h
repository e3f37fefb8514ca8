// The panel under the input bar: a fixed set of emoji to insert and, when GIFs can be sent, a GIF tab.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class GifGrid;
class QScrollArea;

class EmojiPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 300;
    static constexpr int kColumns = 8;

    // The 114 emoji of the panel, in order.
    static const QStringList& emoji();

    // Without a GIF action the panel has no tabs.
    EmojiPanel(std::function<void(const QString&)> onEmoji, std::function<void(const QString&)> onGif = {},
               QWidget* parent = nullptr);

    bool gifTab() const { return m_gifTab; }
    void setGifTab(bool gif);
    QWidget* tabs() const { return m_tabs; }
    QWidget* emojiGrid() const { return m_emojiGrid; }
    GifGrid* gifGrid() const { return m_gifGrid; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(const QString&)> m_onEmoji;
    std::function<void(const QString&)> m_onGif;
    bool m_gifTab = false;
    QWidget* m_tabs = nullptr;
    QWidget* m_emojiGrid = nullptr;
    GifGrid* m_gifGrid = nullptr;
    QWidget* m_body = nullptr;
};
