// One row of the chat list: the avatar, the name with its badges, the time, the delivery mark, the
// preview or activity line, the unread counter or pin mark and the selection mark, over the row's
// swipe actions.
#pragma once

#include "chats/swipe_row.h"
#include "core/chat_record.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>

class Avatar;
class FramedBox;
class StoryRing;

// What a row shows, worked out from the record and the local state.
struct ChatTileLook {
    QString title;
    QString time;
    QString senderLabel; // with ": " already appended, or empty
    QString preview;     // line breaks as spaces
    bool previewItalic = false;
    QString activity;
    bool groupGlyph = false;
    bool channelGlyph = false;
    bool support = false;
    bool muted = false;
    bool pinned = false;
    bool pinGlyph = false; // pinned without unread messages
    int unread = 0;
    bool greyCounter = false;
    bool accentTime = false;
    bool boldTitle = false;
    enum class Ticks { None, One, Two } ticks = Ticks::None;
    bool verified = false;
    bool premium = false;
    bool botBadge = false;
    QString emojiStatus;
    bool selecting = false;
    bool selected = false;
    bool active = false;
    // The peer has live stories: the avatar sits smaller inside a story ring.
    bool storyRing = false;
    bool storyUnseen = false;
};

struct ChatTileState {
    QString activity;
    QString time;
    bool muted = false;
    bool pinned = false;
    bool selecting = false;
    bool selected = false;
    bool active = false;
    bool hasStories = false;
    bool storiesUnseen = false;
};

ChatTileLook chatTileLook(const ChatRecord& chat, const ChatTileState& state);

// The chat's avatar: a circle for direct chats, a rounded square for groups and channels, with the
// group, channel, system or bot glyph as placeholder.
Avatar* avatarOf(const ChatRecord& chat, double size, QWidget* parent = nullptr);
void applyAvatarOf(Avatar* avatar, const ChatRecord& chat, double size);

// The painted face of a row (what slides over the swipe actions).
class ChatTileFace : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 76;
    static constexpr double kRingWidth = 2.2;
    static constexpr double kRingGap = 2;
    explicit ChatTileFace(QWidget* parent = nullptr);
    // avatarSize is the room the avatar takes; with a story ring the ring fills it.
    void setChat(const ChatRecord& chat, const ChatTileLook& look, double avatarSize = 50);
    const ChatTileLook& look() const { return m_look; }
    const ChatRecord& chat() const { return m_chat; }
    Avatar* avatar() const { return m_avatar; }
    StoryRing* ring() const { return m_ring; }
    // Where the story ring is, in the face's coordinates; empty without one.
    QRect ringRect() const;
    // Inside a frame look: no divider, and a see-through background unless tinted.
    void setFramed(bool framed);
    bool framed() const { return m_framed; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintFace(QPainter& p);

    ChatRecord m_chat;
    ChatTileLook m_look;
    Avatar* m_avatar;
    StoryRing* m_ring;
    double m_avatarSize = 50;
    bool m_framed = false;
    QPixmap m_face;
    QString m_faceKey;
};

// One line of a chat row's menu.
struct ChatRowMenuEntry {
    Glyph icon;
    QString title;
    std::function<void()> run;
    bool danger = false;
};

// The menu a secondary click on a chat row opens, at `globalPos` over `from`'s window; an entry closes
// the menu and then runs. The chat list and the archive open the same one.
void showChatMenu(QWidget* from, const QPoint& globalPos, const QList<ChatRowMenuEntry>& entries);

class ChatTile : public SwipeRow {
    Q_OBJECT
public:
    explicit ChatTile(SwipeGroup* group, QWidget* parent = nullptr);
    ChatTileFace* face() const { return m_face; }
    FramedBox* frame() const { return m_frame; }
    QString chatId() const { return m_face->chat().id(); }

    // A tap on the story ring runs this instead of onTap (when set and the ring shows).
    std::function<void()> onRingTap;

private:
    void followFrame();

    QWidget* m_holder;
    FramedBox* m_frame;
    ChatTileFace* m_face;
};
