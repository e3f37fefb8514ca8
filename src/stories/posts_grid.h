// One user's story posts in three columns, as tall as its content (it sits in a scrolling page); a tap
// opens the viewer on the whole list at that post and reloads the posts when it closes. Its rows are a
// list hosted by that page: only the tiles near the part of the page in view exist.
#pragma once

#include "stories/story_item.h"
#include "ui/motion.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class LazyList;
class StoryThumb;

// One post: its thumbnail, the own post's views and the live dot.
class PostTile : public Pressable {
    Q_OBJECT
public:
    PostTile(const StoryItem& story, std::function<void()> onTap, QWidget* parent = nullptr);
    StoryThumb* thumb() const { return m_thumb; }
    bool showsViews() const { return m_showsViews; }
    bool showsLiveDot() const { return m_live; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    StoryThumb* m_thumb;
    bool m_showsViews;
    bool m_live;
    QString m_views;
    friend class PostTileOverlay;
    QWidget* m_overlay;
};

class PostsGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 3;
    static constexpr int kSpacing = 4;
    static constexpr double kTileRatio = 0.72; // width to height

    PostsGrid(QList<StoryItem> stories, QString userId, QString name, std::optional<QString> avatarUrl,
              std::function<void()> onRefresh, QWidget* parent = nullptr);

    // The tiles that exist now, in the order of the posts.
    QList<PostTile*> tiles() const;
    // The tile of a post, or null while its row is out of reach.
    PostTile* tileAt(int index) const;
    LazyList* rowList() const { return m_list; }
    // The entrance delay of tile i in ms.
    static int entranceDelay(int index);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void layoutRows();
    QWidget* bindRow(QWidget* row, int index);
    void open(int index);

    QList<StoryItem> m_stories;
    QString m_userId;
    QString m_name;
    std::optional<QString> m_avatarUrl;
    std::function<void()> m_onRefresh;
    LazyList* m_list;
    int m_rowsWidth = -1;
    // Tiles made before the grid first shows come in with the entrance; later ones are simply there.
    bool m_entering = true;
};
