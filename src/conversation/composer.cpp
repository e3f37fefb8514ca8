/*
 * Runs the bottom of a conversation, which is either the input column or one row standing in for
 * it. Controller and app list changes lead to refresh, which gathers facts about the chat and lets
 * showRow swap the widget only when the outcome differs. Typed text goes to the controller on each
 * edit, and Enter, the buttons and the sheet start sends as coroutines. Reply and edit share one
 * bar and exclude each other: starting one resets the other. Because the composer can be destroyed
 * while a coroutine waits, code that touches it after a wait tests a QPointer first.
 */
#include "conversation/composer.h"

#include "conversation/capsule_time.h"
#include "conversation/chat_menu.h"
#include "conversation/conversation_controller.h"
#include "conversation/emoji_panel.h"
#include "conversation/input_bar.h"
#include "conversation/message_list.h"
#include "conversation/special_send.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/logging.h"
#include "media/message_media.h"
#include "media/recording_bars.h"
#include "media/recording_controller.h"
#include "shop/premium_gate.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/haptics.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// Qt gives the main Return key and the keypad's Enter different codes, so both are tested.
bool isEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Starts a step from a click or a key. Nobody awaits it, so a fault in it is logged rather than lost.
void launch(std::function<QCoro::Task<>()> step) {
    // The callable is handed over whole, not as a started task: a coroutine lambda's captures live
    // in the lambda object, so that object has to outlast the run.
    fireAndForget(std::move(step), lcUi);
}

} // namespace

// ---------------------------------------------------------------- the reply/edit bar

ReplyEditBar::ReplyEditBar(std::function<void()> onTap, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("replyEditBar"));
    setFixedHeight(kHeight);
    m_close = new IconButton(bold(icons::x), std::move(onClose), 20, this);
    m_close->setObjectName(QStringLiteral("replyEditClose"));
    followLook(this);
}

// The strings are kept at full length and shortened while painting, so a change of width needs no
// new call here. The author is used only for a reply.
void ReplyEditBar::setMessage(const Message& message, bool editing, const QString& author) {
    m_editing = editing;
    m_title = editing ? QStringLiteral("Редактирование") : QStringLiteral("Ответ: ") + author;
    m_preview = previewOf(message);
    update();
}

// The area between the icon and accent strip on the left (58 px) and the room for the close button
// on the right (48 px). A bar 300 px wide leaves 194 px; below 106 px the width stays at zero
// instead of going negative. Painting and tap testing share it, so they agree.
QRect ReplyEditBar::textRect() const {
    return QRect(58, 6, qMax(0, width() - 58 - 48), height() - 12);
}

void ReplyEditBar::paintEvent(QPaintEvent*) {
    // The bar has no layout, so the button is placed from the current size: 8 px from the right
    // edge, centred vertically. It thereby follows the height while the bar slides.
    const QSize hint = m_close->sizeHint();
    m_close->setGeometry(width() - 8 - hint.width(), (height() - hint.height()) / 2, hint.width(),
                         hint.height());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), cardColor());
    const QColor accent = accentColor();
    paintGlyph(p, QRectF(14, 0, 24, height()),
               m_editing ? bold(icons::pencilSimple) : bold(icons::arrowBendUpLeft), accent, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawRoundedRect(QRectF(46, 9, 2.5, height() - 18), 1.25, 1.25);
    const QRect text = textRect();
    const QFont titleFont = uiFont(13.5, 700);
    QFont previewFont = uiFont(13.5);
    // The second family is a fallback: characters the interface font lacks, such as emoji, are
    // drawn from it.
    previewFont.setFamilies({previewFont.family(), QStringLiteral("Noto Color Emoji")});
    p.setFont(titleFont);
    p.setPen(accent);
    p.drawText(QRect(text.left(), text.top(), text.width(), text.height() / 2),
               Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(titleFont).elidedText(m_title, Qt::ElideRight, text.width()));
    p.setFont(previewFont);
    p.setPen(subtleText());
    // Works on a copy, leaving m_preview as it was. The line breaks become spaces so that a
    // message of several lines fits the single line given to it.
    const QString oneLine = QString(m_preview).replace(QLatin1Char('\n'), QLatin1Char(' '));
    p.drawText(QRect(text.left(), text.center().y(), text.width(), text.height() / 2),
               Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(previewFont).elidedText(oneLine, Qt::ElideRight, text.width()));
}

// Only a left press on the text counts. The close button is a child widget and receives its own
// clicks, so the two callbacks don't mix.
void ReplyEditBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && textRect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

// ---------------------------------------------------------------- build the view

Composer::Composer(ConversationController* controller, QWidget* overlayParent, QWidget* parent)
    : QWidget(parent)
    , m_overlayParent(overlayParent)
    , m_controller(controller) {
    setObjectName(QStringLiteral("composer"));
    buildView();
    // A draft is the starting text, not typing: no notice goes out for it.
    if (const std::optional<QString>& draft = controller->draft(); draft && !draft->isEmpty()) {
        // buildView has already connected textChanged, and setPlainText emits it at once. The flag
        // makes onTextChanged return early, so the controller doesn't take the draft for typing.
        m_loadingDraft = true;
        setText(*draft);
        m_loadingDraft = false;
        m_inputBar->setHasText(!draft->trimmed().isEmpty());
    }
    connect(controller, &ConversationController::changed, this, &Composer::refresh);
    // The mute state comes from AppState and not from the controller, so its changes need a
    // connection of their own.
    connect(&AppState::instance(), &AppState::listsChanged, this, &Composer::refresh);
    refresh();
}

void Composer::buildView() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Holds the reply bar, the input bar and the emoji slot, so showRow can hide them in one call.
    // The row that replaces them goes into the outer layout.
    m_composerColumn = new QWidget(this);
    auto* column = new QVBoxLayout(m_composerColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPointer<Composer> self(this);
    m_replyEditBar = new ReplyEditBar(
        [self] {
            if (!self) return;
            const std::optional<Message>& shown = self->m_editing ? self->m_editing : self->m_replyTo;
            if (shown) Q_EMIT self->jumpRequested(shown->id);
        },
        [self] {
            if (self) self->closeReplyEdit();
        },
        m_composerColumn);
    m_replyEditBar->hide();
    column->addWidget(m_replyEditBar);

    InputBar::Actions actions;
    actions.send = [self] {
        launch([self]() -> QCoro::Task<> {
            if (self) co_await self->_send();
        });
    };
    actions.specialSend = [self] {
        launch([self]() -> QCoro::Task<> {
            if (self) co_await self->_specialSend();
        });
    };
    actions.openAttach = [self] {
        if (self) Q_EMIT self->attachRequested();
    };
    actions.showCommands = [self] {
        if (self) Q_EMIT self->commandsRequested();
    };
    actions.toggleEmoji = [self] {
        if (self) self->_toggleEmoji();
    };
    actions.startRecording = [self] {
        if (self) self->m_controller->recorder().startRecording();
    };
    actions.voiceRelease = [self] {
        if (self) self->m_controller->recorder().voiceRelease();
    };
    actions.toggleRecordMode = [self] {
        if (!self) return;
        self->m_controller->recorder().toggleRecordMode();
        // The record mode that the input bar shows is read from AppState, so the sync runs right
        // after the switch without depending on a signal.
        self->onRecordingChanged();
    };
    actions.voiceDrag = [self](QPointF offset) {
        if (self) self->m_controller->recorder().voiceDrag(offset);
    };
    m_inputBar = new InputBar(actions, m_composerColumn);
    column->addWidget(m_inputBar);
    m_emojiSlot = new QVBoxLayout;
    m_emojiSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_emojiSlot);
    outer->addWidget(m_composerColumn);

    ComposerEdit* edit = m_inputBar->edit();
    // A true result means that the key was consumed here. With the composer gone the handler
    // answers false.
    edit->setKeyHandler([self](QKeyEvent* event) { return self && self->_onInputKey(event); });
    edit->setTapAction([self] {
        if (self) self->onFieldTap();
    });
    connect(edit, &QPlainTextEdit::textChanged, this, &Composer::onTextChanged);

    // The recording controller may be null; then there is no overlay and no change signal. The
    // overlay goes on the given parent, or on the composer itself when none was given.
    if (RecordingController* recording = m_controller->recording()) {
        QWidget* host = m_overlayParent ? m_overlayParent : this;
        m_recordingOverlay = new RecordingOverlay(recording, host, m_inputBar);
        connect(recording, &RecordingController::changed, this, &Composer::onRecordingChanged);
    }
    onRecordingChanged();
}

// Brings the input bar in line with the recorder. It also runs once after building and after a
// mode switch, so it has to bear repeated calls: the emoji part acts only while the panel is open.
void Composer::onRecordingChanged() {
    const bool recording = m_controller->recorder().recording();
    m_inputBar->setRecording(recording, AppState::instance().roundMode());
    // The emoji panel gives way to the recording.
    if (recording && m_emojiOpen) {
        m_emojiOpen = false;
        m_inputBar->setEmojiOpen(false);
        showEmojiPanel(false);
    }
}

// ---------------------------------------------------------------- which bottom

void Composer::refresh() {
    // Recomputes everything from current state instead of tracking what changed, so it can follow
    // any signal in any order. Frequent calls are cheap for the row, since showRow returns early
    // when nothing differs.
    const ConversationController& c = *m_controller;
    BottomFacts facts;
    facts.isMember = c.isMember();
    facts.isChannel = c.isChannel();
    facts.peerDeleted = c.peerDeleted();
    facts.isDirect = c.isDirect();
    facts.blockedByMe = c.blockedByMe();
    facts.isBot = c.isBot();
    facts.canSend = c.canSend();
    // Muting counts for channels only: a muted group still yields false here.
    facts.muted = facts.isChannel && AppState::instance().isMuted(c.chatId());
    showRow(bottomRowFor(facts), c.joining());

    m_inputBar->setHint(c.isChannel()   ? QStringLiteral("Публикация")
                        : c.isSupport() ? QStringLiteral("Ответ от имени Quorvane")
                                        : QStringLiteral("Сообщение"));
    m_inputBar->setCommandsOffered(c.isBot() && !c.botCommands().isEmpty());
    m_inputBar->setHasText(c.hasText());
}

void Composer::showRow(BottomRow row, bool busy) {
    // m_rowShown marks that a first call took place. Without it, a first row equal to the initial
    // m_row would be skipped and its widget never made.
    if (m_rowShown && row == m_row && busy == m_rowBusy) return;
    m_rowShown = true;
    m_row = row;
    m_rowBusy = busy;
    // Deletion is deferred because the call can come from the old row's own click: the mute action
    // calls refresh, which ends up here while that button's handler is still running.
    if (m_rowWidget) m_rowWidget->deleteLater();
    m_rowWidget = nullptr;
    // The column is hidden, not destroyed, so typed text and an open reply survive a spell with
    // another row.
    m_composerColumn->setVisible(row == BottomRow::Composer);
    if (row == BottomRow::Composer) return;

    const BottomRowLook look = bottomRowLook(row);
    QPointer<Composer> self(this);
    std::function<void()> action;
    switch (row) {
    case BottomRow::Subscribe:
    case BottomRow::JoinGroup:
        action = [self] {
            launch([self]() -> QCoro::Task<> {
                if (self) co_await self->m_controller->join();
            });
        };
        break;
    case BottomRow::RestartBot:
    case BottomRow::Unblock:
        // Both rows run the same block toggle and differ only in their look.
        action = [self] {
            launch([self]() -> QCoro::Task<> {
                if (self) co_await toggleBlock(self, self->m_controller);
            });
        };
        break;
    case BottomRow::Mute:
    case BottomRow::Unmute:
        action = [self] {
            if (!self) return;
            AppState::instance().toggleMute(self->m_controller->chatId());
            // Turns the row over at once, for example from Mute to Unmute. Should a signal cause
            // another refresh, showRow finds nothing to change.
            self->refresh();
        };
        break;
    default:
        break;
    }
    QWidget* widget = nullptr;
    // An info row takes no action, so the one prepared above is used by the button form only.
    if (look.form == BottomRowLook::Form::Info)
        widget = new BottomInfo(look.label, look.icon, this);
    else
        widget = new BottomAction(look.label, look.icon, action, busy, look.form == BottomRowLook::Form::Flat,
                                  this);
    layout()->addWidget(widget);
    // Made after the composer was shown: it shows only when told.
    widget->show();
    m_rowWidget = widget;
}

// ---------------------------------------------------------------- the text

QString Composer::text() const {
    return m_inputBar->edit()->toPlainText();
}

// setPlainText puts the cursor at the start, hence the move to the end. textCursor returns a copy,
// which takes effect only once it is set back. The change also reaches onTextChanged, and so the
// controller, unless a draft is loading.
void Composer::setText(const QString& text) {
    ComposerEdit* edit = m_inputBar->edit();
    edit->setPlainText(text);
    QTextCursor cursor = edit->textCursor();
    cursor.movePosition(QTextCursor::End);
    edit->setTextCursor(cursor);
}

// Clearing emits textChanged like typing does, so the controller learns that the field is empty.
void Composer::clearInput() {
    m_inputBar->edit()->clear();
}

void Composer::onTextChanged() {
    if (m_loadingDraft) return;
    // The controller has to take the text first, because the next line reads hasText back from it.
    m_controller->onComposerText(text());
    m_inputBar->setHasText(m_controller->hasText());
}

void Composer::onFieldTap() {
    // The field keeps its focus; only the panel goes.
    if (!m_emojiOpen) return;
    m_emojiOpen = false;
    m_inputBar->setEmojiOpen(false);
    showEmojiPanel(false);
}

// Handles the panel widget only. Callers set m_emojiOpen and the input bar's emoji state
// themselves, and the three must stay in step.
void Composer::showEmojiPanel(bool open) {
    if (m_emojiPanel) m_emojiPanel->deleteLater();
    m_emojiPanel = nullptr;
    if (!open) return;
    // Made afresh each time it opens, so it always starts on the emoji tab.
    QPointer<Composer> self(this);
    m_emojiPanel = new EmojiPanel(
        [self](const QString& emoji) {
            if (self) self->_insertEmoji(emoji);
        },
        [self](const QString& url) {
            // The url is copied into the step, since the reference passed to this callback may not
            // last as long as the sending.
            launch([self, url]() -> QCoro::Task<> {
                if (self) co_await self->m_controller->sendGif(url);
            });
        });
    m_emojiSlot->addWidget(m_emojiPanel);
    m_emojiPanel->show();
}

// ---------------------------------------------------------------- reply and edit

void Composer::startReply(const QString& messageId) {
    // Keeps a copy of the message, because the pointer from find belongs to the controller and its
    // list may change while the reply is open. An unknown id changes nothing.
    const Message* m = m_controller->find(messageId);
    if (!m) return;
    m_editing.reset();
    m_replyTo = *m;
    updateReplyEditBar();
    m_inputBar->edit()->setFocus();
}

void Composer::startEdit(const QString& messageId) {
    const Message* m = m_controller->find(messageId);
    if (!m) return;
    m_replyTo.reset();
    m_editing = *m;
    // Replaces whatever the field held with the message's text, leaving the cursor at its end.
    setText(m->text);
    updateReplyEditBar();
    m_inputBar->edit()->setFocus();
}

void Composer::closeReplyEdit() {
    // Read before the resets below. Text in the field belongs to the edit and goes with it, while
    // text typed for a reply stays and can be sent without one.
    const bool wasEditing = m_editing.has_value();
    m_replyTo.reset();
    m_editing.reset();
    if (wasEditing) clearInput();
    updateReplyEditBar();
}

// Fills the bar from the edit or the reply and slides it open or shut. With neither set, the old
// content is left in place so that it stays readable while the bar closes.
void Composer::updateReplyEditBar() {
    const std::optional<Message>& shown = m_editing ? m_editing : m_replyTo;
    if (shown)
        m_replyEditBar->setMessage(*shown, m_editing.has_value(),
                                   authorOf(*shown, m_controller->isChannel(), m_controller->title()));
    const bool open = shown.has_value();
    // Going from one reply to another, or from reply to edit, changes the content only; the slide
    // runs just when the bar opens or closes.
    if (open == m_barOpen) return;
    m_barOpen = open;
    if (m_barAnimation) m_barAnimation->stop();
    if (!motionEnabled()) {
        // A slide that was stopped midway may have left the bar at a partial height, so the full
        // height is restored here.
        m_replyEditBar->setFixedHeight(ReplyEditBar::kHeight);
        m_replyEditBar->setVisible(open);
        return;
    }
    if (!m_barAnimation) {
        m_barAnimation = new QVariantAnimation(this);
        m_barAnimation->setDuration(kBarMs);
        m_barAnimation->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_barAnimation, &QVariantAnimation::valueChanged, m_replyEditBar,
                [this](const QVariant& value) { m_replyEditBar->setFixedHeight(value.toInt()); });
        connect(m_barAnimation, &QVariantAnimation::finished, m_replyEditBar, [this] {
            // The animation object is reused for both directions, so the end of an opening slide
            // must not hide the bar.
            if (!m_barOpen) m_replyEditBar->hide();
        });
    }
    // Starts from the present height, so a reversed slide doesn't jump: a bar closing at 20 px
    // opens again from 20 px. The height is set before show, or a hidden bar would flash at its
    // former size.
    const int from = m_replyEditBar->isVisible() ? m_replyEditBar->height() : 0;
    m_replyEditBar->setFixedHeight(from);
    m_replyEditBar->show();
    m_barAnimation->setStartValue(from);
    m_barAnimation->setEndValue(open ? ReplyEditBar::kHeight : 0);
    m_barAnimation->start();
}

// ---------------------------------------------------------------- keys and emoji

bool Composer::_onInputKey(QKeyEvent* event) {
    // Enter sends, Shift+Enter falls through to the field as a line break, and Escape closes an
    // open reply or edit.
    if (event->type() != QEvent::KeyPress) return false;
    if (isEnter(event->key()) && !(event->modifiers() & Qt::ShiftModifier)) {
        // A held Enter sends once: its repeats neither send again nor break the line.
        if (!event->isAutoRepeat() && !text().trimmed().isEmpty()) {
            QPointer<Composer> self(this);
            launch([self]() -> QCoro::Task<> {
                if (self) co_await self->_send();
            });
        }
        // Consumed even when the text is blank, so Enter in an empty field adds no line.
        return true;
    }
    if (event->isAutoRepeat()) return false;
    if (event->key() == Qt::Key_Escape) {
        // With no reply or edit open, Escape is left unconsumed for others to use.
        if (!m_replyTo && !m_editing) return false;
        closeReplyEdit();
        return true;
    }
    return false;
}

void Composer::_toggleEmoji() {
    ComposerEdit* edit = m_inputBar->edit();
    if (m_emojiOpen) {
        m_emojiOpen = false;
        edit->setFocus();
    } else {
        // Opening the panel takes the focus from the field and closing gives it back. The field's
        // cursor outlasts the loss of focus, which _insertEmoji relies on.
        edit->clearFocus();
        m_emojiOpen = true;
    }
    m_inputBar->setEmojiOpen(m_emojiOpen);
    showEmojiPanel(m_emojiOpen);
}

void Composer::_insertEmoji(const QString& emoji) {
    ComposerEdit* edit = m_inputBar->edit();
    const int anchor = edit->textCursor().anchor();
    // A new cursor has no selection, so the insertion replaces nothing: with text selected, the
    // emoji goes in at the anchor and the selection is merely dropped. For an anchor at 5 and an
    // emoji of two units, the cursor ends at 7.
    QTextCursor cursor(edit->document());
    cursor.setPosition(anchor);
    cursor.insertText(emoji);
    // Positions are UTF-16 units, as the emoji's own length is.
    cursor.setPosition(anchor + int(emoji.size()));
    edit->setTextCursor(cursor);
}

// ---------------------------------------------------------------- sending

QCoro::Task<> Composer::_send() {
    QPointer<Composer> self(this);
    const QString typed = text().trimmed();
    if (typed.isEmpty()) co_return;
    if (!m_editing) {
        // Copied before the reset below, as the id is still needed for the options. Field and bar
        // are cleared before the wait, so the next message can be typed while this one is going
        // out.
        const std::optional<Message> reply = m_replyTo;
        clearInput();
        m_replyTo.reset();
        updateReplyEditBar();
        // Comes after clearInput, whose text change reaches the controller too.
        m_controller->stopTyping();
        ConversationController::TextSend options;
        if (reply) options.replyToId = reply->id;
        co_await m_controller->sendText(typed, options);
        co_return;
    }
    const Message edited = *m_editing;
    clearInput();
    m_editing.reset();
    updateReplyEditBar();
    // Unchanged text closes the edit without asking the controller to save. An edit emptied of
    // text never gets this far and stays open.
    if (edited.text == typed) co_return;
    const bool saved = co_await m_controller->saveEdit(edited.id, typed);
    // The composer may have gone during the wait, so self is tested before any member is used.
    if (!self || saved) co_return;
    // The edit failed: the edited text comes back with the edit open, unless the user moved on meanwhile.
    const Message* current = m_controller->find(edited.id);
    if (!current || m_editing || m_replyTo || !text().isEmpty()) co_return;
    // Takes the message as the controller holds it now, since it may have changed or vanished
    // during the wait, while the field gets back what the user typed.
    m_editing = *current;
    setText(typed);
    updateReplyEditBar();
}

QCoro::Task<> Composer::_specialSend() {
    QPointer<Composer> self(this);
    const QString typed = text().trimmed();
    // Special sending makes new messages only, so it does nothing during an edit.
    if (typed.isEmpty() || m_editing) co_return;
    Haptics::medium();
    m_inputBar->edit()->clearFocus();
    const std::optional<QString> choice = co_await showSpecialSendSheet(this, typed);
    if (!self || !choice) co_return;
    const std::optional<Message> reply = m_replyTo;
    ConversationController::TextSend options;
    if (reply) options.replyToId = reply->id;
    // Called only once a choice is final, so a cancelled time picker, an unknown effect or the
    // premium gate leaves the text and the reply in place. It captures the bare this, so each call
    // has to follow a test of self.
    const auto takeText = [this] {
        clearInput();
        m_replyTo.reset();
        updateReplyEditBar();
    };

    if (choice->startsWith(kSpecialEffectPrefix)) {
        // The choice is the prefix followed by the effect's id; mid cuts the prefix off. An id
        // that fxOf doesn't know sends nothing.
        const std::optional<media::Fx> fx = media::fxOf(choice->mid(kSpecialEffectPrefix.size()));
        if (!fx) co_return;
        if (fx->premium && !AppState::instance().isPremium()) {
            premiumGate(this, QStringLiteral("Эффект «") + fx->label + QStringLiteral("»"));
            co_return;
        }
        takeText();
        options.effect = fx->id;
        co_await m_controller->sendText(typed, options);
    } else if (*choice == kSpecialSilent) {
        takeText();
        options.silent = true;
        const bool sent = co_await m_controller->sendText(typed, options);
        if (self && sent) toast(this, QStringLiteral("Отправлено без звука"), false, bold(kSilentIcon));
    } else if (*choice == kSpecialCapsule) {
        const std::optional<QDateTime> openAt = co_await _pickCapsuleTime();
        // The picker is a second wait, so the earlier test of self no longer holds and is
        // repeated.
        if (!self || !openAt) co_return;
        takeText();
        options.openAt = openAt;
        const bool sent = co_await m_controller->sendText(typed, options);
        if (self && sent)
            toast(this, QStringLiteral("Капсула запечатана до ") + media::_capsuleDate(*openAt), false,
                  bold(kCapsuleIcon));
    }
}

QCoro::Task<std::optional<QDateTime>> Composer::_pickCapsuleTime() {
    QPointer<Composer> self(this);
    // The picker gets a function instead of a fixed time, so it can ask for the current time again
    // while it is open. Once the composer is gone, the system clock answers.
    const std::function<QDateTime()> clock = [self] {
        return self ? self->now() : QDateTime::currentDateTime();
    };
    co_return co_await pickCapsuleTime(this, clock);
}
