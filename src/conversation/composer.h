// The bottom of a conversation: the join button, a notice, the unblock or notification button, or the
// composer (the reply/edit bar and the input bar), with the sends it starts: texts, edits and the
// special sends (effects, silent messages, time capsules).
#pragma once

#include "conversation/bottom_area.h"
#include "conversation/emoji_panel.h"
#include "conversation/message.h"
#include "ui/icons.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class ConversationController;
class QVBoxLayout;
class IconButton;
class InputBar;
class QKeyEvent;
class QVariantAnimation;
class RecordingOverlay;

// The bar above the input while replying or editing.
class ReplyEditBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 54;

    ReplyEditBar(std::function<void()> onTap, std::function<void()> onClose, QWidget* parent = nullptr);

    void setMessage(const Message& message, bool editing, const QString& author);
    QString title() const { return m_title; }
    QString preview() const { return m_preview; }
    bool editing() const { return m_editing; }
    IconButton* closeButton() const { return m_close; }
    QRect textRect() const;

    QSize sizeHint() const override { return {320, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
    IconButton* m_close;
    QString m_title, m_preview;
    bool m_editing = false;
};

class Composer : public QWidget {
    Q_OBJECT
public:
    static constexpr uint kSilentIcon = icons::bellSlash;
    static constexpr uint kCapsuleIcon = icons::lock;
    static constexpr int kBarMs = 200;

    // The recording views are laid over `overlayParent` (the composer itself without one).
    Composer(ConversationController* controller, QWidget* overlayParent, QWidget* parent = nullptr);

    // Tests fix the clock the capsule times are measured from.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    BottomRow row() const { return m_row; }
    // The join button, notice or flat button shown instead of the composer; null while composing.
    QWidget* rowWidget() const { return m_rowWidget; }
    InputBar* inputBar() const { return m_inputBar; }
    ReplyEditBar* replyEditBar() const { return m_replyEditBar; }
    QString text() const;
    void setText(const QString& text);
    const std::optional<Message>& replyTo() const { return m_replyTo; }
    const std::optional<Message>& editing() const { return m_editing; }
    bool emojiOpen() const { return m_emojiOpen; }
    EmojiPanel* emojiPanel() const { return m_emojiPanel; }
    // The recording views over the composer row; null when the conversation records nothing.
    RecordingOverlay* recordingOverlay() const { return m_recordingOverlay; }

    // From the message actions and the swipe on a bubble.
    void startReply(const QString& messageId);
    void startEdit(const QString& messageId);
    // Clears the reply and the edit; closing an edit also clears the text.
    void closeReplyEdit();

    QCoro::Task<> _send();
    QCoro::Task<> _specialSend();
    QCoro::Task<std::optional<QDateTime>> _pickCapsuleTime();
    // True: handled.
    bool _onInputKey(QKeyEvent* event);
    void _toggleEmoji();
    void _insertEmoji(const QString& emoji);

    void refresh();

Q_SIGNALS:
    // The reply or edit bar was tapped: the message it shows.
    void jumpRequested(const QString& messageId);
    void attachRequested();
    void commandsRequested();

private:
    void buildView();
    void showRow(BottomRow row, bool busy);
    void onTextChanged();
    void clearInput();
    void updateReplyEditBar();
    void onFieldTap();
    void showEmojiPanel(bool open);
    void onRecordingChanged();
    QDateTime now() const { return m_now ? m_now() : QDateTime::currentDateTime(); }

    QWidget* m_overlayParent;
    ConversationController* m_controller;
    std::function<QDateTime()> m_now;

    QWidget* m_composerColumn = nullptr;
    ReplyEditBar* m_replyEditBar = nullptr;
    InputBar* m_inputBar = nullptr;
    QPointer<QWidget> m_rowWidget;
    BottomRow m_row = BottomRow::Composer;
    bool m_rowBusy = false;
    bool m_rowShown = false;

    std::optional<Message> m_replyTo;
    std::optional<Message> m_editing;
    bool m_emojiOpen = false;
    QPointer<EmojiPanel> m_emojiPanel;
    QVBoxLayout* m_emojiSlot = nullptr;
    bool m_loadingDraft = false;
    bool m_barOpen = false;
    QVariantAnimation* m_barAnimation = nullptr;
    RecordingOverlay* m_recordingOverlay = nullptr;
};
