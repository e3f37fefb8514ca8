// The composer's input bar: the emoji button, the text field, the commands and attach buttons, and the
// round send and record button.
#pragma once

#include "conversation/mic_button.h"
#include "ui/glyph.h"

#include <QPlainTextEdit>
#include <QWidget>
#include <functional>

class IconButton;
class QMimeData;
class QTimer;

// The composer's text field: grows from one to six lines and then scrolls; entry stops at 4000
// characters, and a paste cut there says so. Keys go to the owner's handler first.
class ComposerEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 4000;
    static constexpr int kMaxLines = 6;

    explicit ComposerEdit(QWidget* parent = nullptr);

    // True: the key was handled and goes no further.
    void setKeyHandler(std::function<bool(QKeyEvent*)> handler) { m_keyHandler = std::move(handler); }
    void setTapAction(std::function<void()> action) { m_onTap = std::move(action); }
    int visibleLines() const { return m_visibleLines; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void enforceLength(int position, int added);
    void updateHeight();
    int lineHeight() const;

    std::function<bool(QKeyEvent*)> m_keyHandler;
    std::function<void()> m_onTap;
    int m_visibleLines = 1;
    bool m_trimming = false;
};

class InputBar : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> send, specialSend, openAttach, toggleEmoji, showCommands;
        // The record button's gestures.
        std::function<void()> startRecording, voiceRelease, toggleRecordMode;
        std::function<void(QPointF)> voiceDrag;
    };

    explicit InputBar(Actions actions, QWidget* parent = nullptr);

    ComposerEdit* edit() const { return m_edit; }
    MicButton* micButton() const { return m_mic; }
    IconButton* emojiButton() const { return m_emoji; }
    IconButton* commandsButton() const { return m_commands; }
    IconButton* attachButton() const { return m_attach; }

    void setHint(const QString& hint);
    void setHasText(bool hasText);
    void setEmojiOpen(bool open);
    void setCommandsOffered(bool offered);
    void setRecording(bool recording, bool roundMode);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateButtons();

    ComposerEdit* m_edit;
    IconButton* m_emoji;
    IconButton* m_commands;
    IconButton* m_attach;
    QWidget* m_gap;
    MicButton* m_mic;
    QWidget* m_box;
    bool m_hasText = false;
    bool m_commandsOffered = false;
};
