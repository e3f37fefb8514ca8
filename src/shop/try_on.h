// The large picture at the top of an item's sheet: the item as it would look on the signed-in user.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QWidget>

class FramedAvatar;

namespace shop {

// A chat bubble of the made-up chat behind a wallpaper: the user's own on the accent at the right,
// someone else's on dark grey at the left.
class TryOnBubble : public QWidget {
    Q_OBJECT
public:
    TryOnBubble(const QString& text, bool mine, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    bool mine() const { return m_mine; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    bool m_mine;
};

class TryOn : public QWidget {
    Q_OBJECT
public:
    explicit TryOn(const QJsonObject& item, QWidget* parent = nullptr);

    // Width to height: 0.78 for a wallpaper, 1.25 for a frame, 1 otherwise.
    double ratio() const { return m_ratio; }
    QList<TryOnBubble*> bubbles() const;
    // The framed avatar: the item on a 120 avatar, or the worn frame on the 58 one of the header.
    FramedAvatar* framedAvatar() const { return m_framed; }
    QWidget* background() const { return m_background; }
    QWidget* effect() const { return m_effect; }
    // The space between the header's avatar and the name.
    int nameGap() const { return m_gap; }
    QString shownName() const { return m_name; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildWallpaper(const QJsonObject& item);
    void buildFrame(const QJsonObject& item);
    void buildHeader(const QJsonObject& item, const QString& kind);

    double m_ratio = 1;
    QWidget* m_background = nullptr;
    QWidget* m_effect = nullptr;
    QWidget* m_shade = nullptr;
    QWidget* m_bottom = nullptr;
    FramedAvatar* m_framed = nullptr;
    int m_gap = 0;
    QString m_name;
};

} // namespace shop
