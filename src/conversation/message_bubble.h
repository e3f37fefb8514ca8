// One ordinary message row: side, run corners, headers, content, reactions, meta row, background and
// frame, gestures (long press and right click, double click, swipe to reply) and the selection look.
#pragma once

#include "conversation/message.h"
#include "conversation/message_contents.h"
#include "ui/painting.h"

#include <QColor>
#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QTimer;
class QVariantAnimation;

struct BubbleInputs {
    Message msg;
    QString chatId;
    bool isChannel = false;
    bool isGroup = false;
    bool firstInRun = true;
    bool lastInRun = true;
    bool highlighted = false;
    std::optional<QString> replyAuthor;
    std::optional<QString> replyPreview;
    bool selecting = false;
    bool selected = false;
};

struct BubbleActions {
    std::function<void()> onActions;
    std::function<void()> onQuickReact;
    std::function<void()> onToggleSelect;
    std::function<void()> onReplyTap;
    std::function<void()> onSenderTap;
    std::function<void()> onRetry;
    std::function<void(const QString&)> onReact;
    std::function<void()> onSwipeReply; // null: no swipe
    std::function<void(const QString&)> onEffect;
    ContentActions content;
};

// ---- the rules, kept apart from the widget ----
Corners bubbleCorners(bool roundStyle, bool mine, bool firstInRun, bool lastInRun, double r);
// "59 с", "12 мин", "1 ч", "1 д"; whole units, a past expiry is "0 с".
QString ttlLeft(const QDateTime& expiry, const QDateTime& now = QDateTime::currentDateTime());

struct ChipLook {
    QColor fill;
    QColor border; // transparent: none
    QColor count;
};
ChipLook reactionChipLook(bool ownBubble, bool reactedByMe);

enum class DeliveryMark { None, Failed, Uploading, Read, Sent };
DeliveryMark deliveryMark(const Message& m, bool drawnMine);

// The texts of the meta row, left to right (effect emoji, ttl, "изменено", time).
struct MetaParts {
    QString effect;
    QString ttl;
    bool edited = false;
    QString time;
    DeliveryMark mark = DeliveryMark::None;
};

class BubbleBody;
class ReactionChips;

class MessageBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr double kSwipeArm = -60;
    static constexpr double kSwipeMax = -90;
    static constexpr int kAvatarColumn = 38;

    MessageBubble(BubbleInputs inputs, BubbleActions actions, QWidget* parent = nullptr);

    // New inputs for the same message id; the swipe state stays.
    void setInputs(BubbleInputs inputs, BubbleActions actions);
    const BubbleInputs& inputs() const { return m_in; }

    // Derived facts of the current inputs.
    bool mine() const;
    bool jumbo() const;
    bool bare() const;
    bool showsName() const;
    bool hasAvatarColumn() const;
    Corners corners() const;
    MetaParts metaParts() const;
    // Where the effect chip was last drawn, in the bubble's coordinates (empty without one).
    QRectF effectChipRect() const;
    QWidget* content() const { return m_content; }
    QWidget* body() const;
    // The press under way became a long press or a swipe: the content under it does not act on it.
    bool pressTaken() const { return m_pressTaken; }
    ReactionChips* chips() const { return m_chips; }
    // Where the bubble stands in row coordinates (before the swipe shift).
    QRect bubbleRect() const;

    // The swipe: the horizontal movement of a drag, then its end.
    void dragUpdate(double dx);
    void dragEnd();
    double swipeOffset() const { return m_dx; }
    bool swipeArmed() const { return m_armed; }

    // The appear animation (new arrivals only); instant with motion off.
    void playAppear();
    bool appearing() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // A content changed its size: measure again.
    void forgetSize() { m_sized.reset(); }

    // Chip colours and the meta row, for the body's painting.
    void paintMeta(QPainter& p, const QRectF& area, bool onMedia) const;
    QSizeF metaSize() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class BubbleBody;
    void rebuild();
    // The meta row as a kept picture (paintMeta straight onto the painter when it is not a plain move).
    void paintMetaPicture(QPainter& p, const QRectF& area) const;
    QSize bodySizeFor(int rowWidth) const;
    QSize measureBody(int maxWidth) const;
    int maxBubbleWidth(int rowWidth) const;
    void place();
    void setSwipe(double dx, bool animate);
    void onBodyPress(QMouseEvent* e);
    void onBodyMove(QMouseEvent* e);
    void onBodyRelease(QMouseEvent* e);

    BubbleInputs m_in;
    BubbleActions m_act;
    // Measuring shapes every text of the body: the last answer is kept until something changes.
    struct Sized {
        int rowWidth;
        int maxWidth;
        QSize body;
    };
    mutable std::optional<Sized> m_sized;
    QString m_signature;
    bool m_jumboText = false; // the text alone would be drawn as jumbo emoji
    BubbleBody* m_body = nullptr;
    QWidget* m_content = nullptr;
    ReactionChips* m_chips = nullptr;
    QWidget* m_avatar = nullptr;
    QWidget* m_shield = nullptr;

    double m_dx = 0;
    bool m_dragging = false;
    bool m_armed = false;
    QPointF m_pressAt;
    bool m_maybeSwipe = false;
    bool m_pressTaken = false;
    QTimer* m_longPress = nullptr;
    QVariantAnimation* m_spring = nullptr;
    QVariantAnimation* m_appear = nullptr;
};

// For the release on a content of a bubble (photo, video, file, round note): true when it is that
// content's click. The release goes on to the row, which ends its press so no long press follows; a
// press the row took (long press, swipe) is no click.
bool isContentClick(QWidget* content, QMouseEvent* event);

// The reaction chips of one bubble, wrapped over lines.
class ReactionChips : public QWidget {
    Q_OBJECT
public:
    ReactionChips(const QJsonArray& reactions, bool ownBubble, std::function<void(const QString&)> onReact,
                  QWidget* parent = nullptr);
    int count() const { return int(m_items.size()); }
    QString emojiAt(int i) const { return m_items.value(i).emoji; }
    QString countAt(int i) const { return m_items.value(i).count; }
    ChipLook lookAt(int i) const { return reactionChipLook(m_own, m_items.value(i).mine); }
    QRectF chipRect(int i, int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Item {
        QString emoji;
        QString count;
        bool mine = false;
        double width = 0; // shaping emoji is costly: measured once
    };
    QList<QRectF> layoutFor(int width, int* height = nullptr) const;
    QList<Item> m_items;
    bool m_own;
    std::function<void(const QString&)> m_onReact;
};
