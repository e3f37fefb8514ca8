// Stand-ins for the story views the chat list places until the stories subsystem lands: a bar that
// shows nothing, a ring that draws no ring, and placeholder pages for the viewer and the composer.
#pragma once

#include <QCoroTask>
#include <QWidget>

class StoriesBar : public QWidget {
    Q_OBJECT
public:
    explicit StoriesBar(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {0, 0}; }
};

// The avatar with its story ring; without stories only the avatar.
class StoryRing : public QWidget {
    Q_OBJECT
public:
    StoryRing(QWidget* avatar, bool hasStories, bool unseen, double ringWidth, double gap,
              QWidget* parent = nullptr);
    QWidget* avatar() const { return m_avatar; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_avatar;
};

// Completes when the page closes.
QCoro::Task<> openStoriesOf(QWidget* context, QString userId);
QCoro::Task<> openStoryCreate(QWidget* context);
