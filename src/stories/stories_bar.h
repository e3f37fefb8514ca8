// The row of story bubbles above the chat list: the signed-in user's own bubble first, then one bubble
// per other author with live stories, in feed order. Follows the stories store.
#pragma once

#include "ui/motion.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;
class QScrollArea;
class StoryRing;

// One bubble: the avatar in its ring, the own bubble's plus badge, and the first word of the label.
class Bubble : public Pressable {
    Q_OBJECT
public:
    static constexpr int kWidth = 76;
    static constexpr double kRingWidth = 2.6;
    static constexpr double kRingGap = 2.4;

    struct Data {
        int index = 0;
        QString userId; // the group's author; the own bubble is keyed "me"
        QString label;
        std::optional<QString> avatarUrl;
        QString name;
        bool hasStories = false;
        bool unseen = false;
        bool isMe = false;
        std::function<void()> onTap;
        std::function<void()> onLongPress;
    };

    explicit Bubble(Data data, QWidget* parent = nullptr);

    // The first word of the trimmed label, "…" when there is none.
    static QString shownLabel(const QString& label);

    // Same author, newer news: the ring re-decides its look and spin.
    void setData(Data data);

    QString key() const;
    QString label() const { return shownLabel(m_data.label); }
    const Data& data() const { return m_data; }
    StoryRing* ring() const { return m_ring; }
    double avatarDiameter() const;
    bool hasBadge() const { return m_badge != nullptr; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Data m_data;
    StoryRing* m_ring = nullptr;
    QWidget* m_badge = nullptr;
};

class StoriesBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 104;

    explicit StoriesBar(QWidget* parent = nullptr);

    // The bubbles in order, the own one first.
    QList<Bubble*> bubbles() const;
    Bubble* bubble(const QString& key) const;

    QSize sizeHint() const override { return {Bubble::kWidth * 4, kHeight}; }

private:
    void rebuild();
    QList<Bubble::Data> bubbleData();
    void openAt(const QString& userId);

    QScrollArea* m_scroll = nullptr;
    QWidget* m_row = nullptr;
    QHBoxLayout* m_layout = nullptr;
};
