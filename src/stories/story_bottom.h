// The viewer's bottom bar (views, pin and delete on own stories; reactions and the reply field on
// others') and the viewers sheet.
#pragma once

#include "stories/story_item.h"
#include "stories/story_pixels.h"
#include "ui/motion.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QPointer>
#include <QWidget>
#include <optional>

class GroupPlayer;
class QLineEdit;
class StoryRoundBtn;
class MusicBadge;
class AppSheet;
class QVBoxLayout;
class TextLabel;

// The order here is the order of the buttons in the strip. The strings are UTF-8 and are converted
// with QString::fromUtf8().
constexpr const char* kReactionEmoji[] = {"❤️", "🔥", "😂", "😮", "😢", "👍", "🎉", "😍"};

// One emoji that reacts to presses.
class EmojiButton : public Pressable {
    Q_OBJECT
public:
    EmojiButton(const QString& emoji, double size, std::function<void()> onTap, QWidget* parent = nullptr);
    QString emoji() const { return m_emoji; }
    // Repaints but does not resize: sizeHint() depends on m_size alone. An empty string brings
    // back the heart glyph.
    void setEmoji(const QString& emoji) {
        m_emoji = emoji;
        update();
    }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_emoji;
    double m_size;
};

// Holds the controls for own and for others' stories at once and shows one set through refresh().
// It decides nothing about the story itself; taps are passed on to the player.
class StoryBottomBar : public QWidget {
    Q_OBJECT
public:
    explicit StoryBottomBar(GroupPlayer* player);
    void refresh();
    // Depends on the width, through the wrapped caption, and on which children refresh() has made
    // visible, so ask again after either changes.
    int preferredHeight() const;

    QLineEdit* replyField() const { return m_reply; }
    QWidget* reactionStrip() const { return m_strip; }
    QList<EmojiButton*> reactions() const { return m_reactions; }
    StoryRoundBtn* sendButton() const { return m_send; }
    Pressable* heartButton() const { return m_heart; }
    Pressable* viewsPill() const { return m_views; }
    StoryRoundBtn* pinButton() const { return m_pin; }
    StoryRoundBtn* deleteButton() const { return m_delete; }
    MusicBadge* musicBadge() const { return m_badge; }
    QString caption() const;
    QString viewsText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    QRectF captionRect() const;

    // Also the parent widget, so it outlives the bar's ordinary calls; callbacks and queued calls
    // use a QPointer instead.
    GroupPlayer* m_player;
    MusicBadge* m_badge;
    // Own stories.
    Pressable* m_views;
    StoryRoundBtn* m_pin;
    StoryRoundBtn* m_delete;
    // Others' stories.
    QWidget* m_strip;
    QList<EmojiButton*> m_reactions;
    QLineEdit* m_reply;
    StoryRoundBtn* m_send;
    EmojiButton* m_heart;
    // Runs between fully clear and black at 179 of 255, about 70 %, to set the white controls off
    // from the picture.
    ShadePicture m_shade{QColor(0, 0, 0, 0), QColor(0, 0, 0, 179)};
};

// Who viewed an own story, with their reactions; the failure shows inside the sheet.
class ViewersSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowDelayMs = 25;
    static constexpr int kMaxDelayIndex = 12;

    using OpenUser = std::function<void(const QString& userId, const QString& name)>;
    ViewersSheet(StoryItem story, AppSheet* sheet, OpenUser openUser, QWidget* parent = nullptr);
    QString headerText() const;
    // True until the first answer, good or bad, since load() then sets one of the two.
    bool loading() const { return !m_viewers && !m_error; }
    std::optional<QString> errorText() const { return m_error; }
    QString emptyText() const;
    int rowCount() const { return m_rows.size(); }
    // Gives nullptr for an index out of range, as QList::value() does.
    QWidget* row(int i) const { return m_rows.value(i); }
    static int rowDelayMs(int index);

private:
    QCoro::Task<> load();
    void rebuild();

    StoryItem m_story;
    // May become null while the widget still exists, so it is tested before each use.
    QPointer<AppSheet> m_sheet;
    OpenUser m_openUser;
    // Unset means no list yet or a failure; an empty array means that nobody has viewed the story.
    std::optional<QJsonArray> m_viewers;
    std::optional<QString> m_error;
    QVBoxLayout* m_column;
    TextLabel* m_header;
    QWidget* m_body = nullptr;
    QList<QWidget*> m_rows;
};
