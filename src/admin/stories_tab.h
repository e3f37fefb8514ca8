// The console's stories: every story the server lists as a grid of thumbnails with their authors; a tap
// removes the story for everybody after asking.
#pragma once

#include "admin/admin_list_tab.h"

#include <QJsonObject>
#include <functional>

class StoriesTab : public AdminListTab {
    Q_OBJECT
public:
    static constexpr int kColumns = 3;
    static constexpr double kTileAspect = 0.62; // width to height
    static constexpr int kGap = 8;

    explicit StoriesTab(QWidget* parent = nullptr);

    // Asks, then deletes the story for everybody.
    QCoro::Task<> deleteStory(QJsonObject story);

protected:
    QCoro::Task<QJsonArray> fetch() override;
    QAbstractScrollArea* makeEmptyView() override;
    void fillList() override;
};

// One story of the grid: the thumbnail, the author along the bottom, the delete mark and the live dot.
class AdminStoryTile : public QWidget {
    Q_OBJECT
public:
    AdminStoryTile(const QJsonObject& story, std::function<void(QJsonObject)> onTap,
                   QWidget* parent = nullptr);

    // Shows another story (the tile is reused as the grid scrolls).
    void setStory(const QJsonObject& story);

    QString authorName() const { return m_author; }
    bool isLive() const { return m_live; }
    bool isVideo() const { return m_video; }
    class StoryThumb* thumb() const {
        return m_thumb;
    }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    StoryThumb* m_thumb;
    QWidget* m_marks;
    QString m_author;
    bool m_live = false;
    bool m_video = false;
    QJsonObject m_story;
    std::function<void(QJsonObject)> m_onTap;
};
