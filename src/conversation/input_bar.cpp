/*
 * The bar for writing a message: a text field that grows with its lines, buttons beside it and a
 * microphone button. The field limits its length twice: a paste or drop is cut before it is
 * inserted, and anything else is cut after the document reports the change. Its height is measured
 * again when the text, the width or the look changes. The bar hands the caller's actions to its
 * buttons and gets its state through setters, which lead to one place that decides what is
 * visible.
 */
#include "conversation/input_bar.h"

#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/painting.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

namespace {

constexpr double kTextPx = 16;
constexpr int kFieldPad = 10;

void applyEditLook(QPlainTextEdit* edit) {
    QPalette palette = edit->palette();
    // The field has no background of its own, so the rounded card painted by the bar shows
    // through.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Theme::current().onSurface);
    palette.setColor(QPalette::PlaceholderText, subtleText());
    palette.setColor(QPalette::Highlight, withAlpha(accentColor(), 0.35));
    palette.setColor(QPalette::HighlightedText, Theme::current().onSurface);
    edit->setPalette(palette);
    QFont font = uiFont(kTextPx);
    // The second family serves characters the first one lacks, such as emoji.
    font.setFamilies({font.family(), QStringLiteral("Noto Color Emoji")});
    edit->setFont(font);
}

} // namespace

// ---------------------------------------------------------------- the text field

ComposerEdit::ComposerEdit(QWidget* parent)
    : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("composerInput"));
    setFrameStyle(QFrame::NoFrame);
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The vertical size is fixed because the field sets its own height; the layout only stretches
    // it sideways.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(2);
    styleScrollArea(this);
    applyEditLook(this);
    // Palette and font are copied into the field, so they have to be applied again on a change of
    // look. The height follows, since it is built from the font's line spacing.
    connect(&LookNotifier::instance(), &LookNotifier::changed, this, [this] {
        applyEditLook(this);
        updateHeight();
    });
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
        // Pure deletions cannot exceed the limit and are skipped. The flag keeps the removal done
        // while trimming from starting another trim.
        if (added > 0 && !m_trimming) enforceLength(position, added);
    });
    connect(this, &QPlainTextEdit::blockCountChanged, this, &ComposerEdit::updateHeight);
    connect(this, &QPlainTextEdit::textChanged, this, &ComposerEdit::updateHeight);
    updateHeight();
}

// Whatever went in past the limit is taken out again, from the end of what was just added.
void ComposerEdit::enforceLength(int position, int added) {
    const int excess = int(toPlainText().size()) - kMaxLength;
    if (excess <= 0) return;
    // Only what was just added may be cut, hence the minimum. With 5 characters added at position
    // 10 and 3 over the limit, the cut runs from 12 to 15 and the first two stay.
    int from = position + added - qMin(excess, added);
    const QString text = toPlainText();
    // Never keep half of a surrogate pair.
    if (from > 0 && from < text.size() && text.at(from).isLowSurrogate()) --from;
    m_trimming = true;
    QTextCursor cursor(document());
    cursor.setPosition(from);
    cursor.setPosition(position + added, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_trimming = false;
}

int ComposerEdit::lineHeight() const {
    return qCeil(QFontMetricsF(font()).lineSpacing());
}

void ComposerEdit::updateHeight() {
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += qMax(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = qBound(1, lines, kMaxLines);
    // Twice the document margin covers top and bottom. Four lines of 20 px give 4 * 20 + 2 * 2 + 2
    // = 86. Lines are counted as wrapped, and a block not yet laid out counts as one; past the
    // maximum the field scrolls instead of growing.
    const int height = lines * lineHeight() + 2 * int(document()->documentMargin()) + 2;
    m_visibleLines = lines;
    // Setting the height causes a resize, which schedules this method again. The comparison ends
    // that circle once the height is right.
    if (this->height() != height) {
        setFixedHeight(height);
        updateGeometry();
    }
}

QSize ComposerEdit::sizeHint() const {
    // The same sum as in updateHeight, using the line count it stored; change both together.
    return {200, m_visibleLines * lineHeight() + 2 * int(document()->documentMargin()) + 2};
}

void ComposerEdit::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    // Wrapping depends on the width; measure once the new layout is done.
    QTimer::singleShot(0, this, &ComposerEdit::updateHeight);
}

void ComposerEdit::keyPressEvent(QKeyEvent* event) {
    // The handler set from outside goes first, and a true result keeps the key from the text
    // entirely.
    if (m_keyHandler && m_keyHandler(event)) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Not ours: the screen and the shell get it.
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// A paste or a drop goes in as far as there is room, before the document sees it: a text of megabytes
// is never laid out whole, and the person hears that the rest was left out.
void ComposerEdit::insertFromMimeData(const QMimeData* source) {
    const QString text = source && source->hasText() ? source->text() : QString();
    // A selection is about to be replaced, so it does not count: 8 characters with 3 selected keep
    // 5, and the room is the limit less 5.
    const qsizetype kept = toPlainText().size() - textCursor().selectedText().size();
    qsizetype room = qMax<qsizetype>(0, kMaxLength - kept);
    if (text.size() <= room) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // If the cut would fall between the halves of a surrogate pair, the whole character is left
    // out. The index is valid because the text is longer than the room here.
    if (room > 0 && text.at(room - 1).isHighSurrogate()) --room;
    QMimeData fitting;
    fitting.setText(text.left(room));
    QPlainTextEdit::insertFromMimeData(&fitting);
    toast(this,
          QStringLiteral("В сообщение помещается до %1 символов — остальное не вставлено").arg(kMaxLength),
          true);
}

void ComposerEdit::mousePressEvent(QMouseEvent* event) {
    // The callback runs before the base class moves the cursor to the tapped place.
    if (m_onTap) m_onTap();
    QPlainTextEdit::mousePressEvent(event);
}

// ---------------------------------------------------------------- the bar

InputBar::InputBar(Actions actions, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("inputBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 10);
    row->setSpacing(8);

    m_box = new QWidget(this);
    auto* inBox = new QHBoxLayout(m_box);
    inBox->setContentsMargins(4, 4, 4, 4);
    inBox->setSpacing(0);
    m_emoji = new IconButton(bold(icons::smiley), actions.toggleEmoji, 22, m_box);
    m_emoji->setObjectName(QStringLiteral("emojiButton"));
    m_edit = new ComposerEdit(m_box);
    m_commands = new IconButton(bold(icons::terminalWindow), actions.showCommands, 22, m_box);
    m_commands->setObjectName(QStringLiteral("commandsButton"));
    m_attach = new IconButton(bold(icons::paperclip), actions.openAttach, 22, m_box);
    m_attach->setObjectName(QStringLiteral("attachButton"));
    m_gap = new QWidget(m_box);
    m_gap->setFixedWidth(6);
    // The buttons are aligned to the bottom, so they stay beside the last line while the field
    // grows upwards.
    inBox->addWidget(m_emoji, 0, Qt::AlignBottom);
    inBox->addWidget(m_edit, 1, Qt::AlignVCenter);
    inBox->addWidget(m_commands, 0, Qt::AlignBottom);
    inBox->addWidget(m_attach, 0, Qt::AlignBottom);
    inBox->addWidget(m_gap);
    row->addWidget(m_box, 1, Qt::AlignBottom);

    m_mic = new MicButton(this);
    m_mic->setActions(MicButton::Actions{.send = actions.send,
                                         .start = actions.startRecording,
                                         .release = actions.voiceRelease,
                                         .specialSend = actions.specialSend,
                                         .toggleMode = actions.toggleRecordMode,
                                         .drag = actions.voiceDrag});
    row->addWidget(m_mic, 0, Qt::AlignBottom);
    // Brings the buttons in line with the initial flags; the setters return early when nothing
    // changes and would not do it.
    updateButtons();
    followLook(this);
}

void InputBar::setHint(const QString& hint) {
    if (m_edit->placeholderText() != hint) m_edit->setPlaceholderText(hint);
}

void InputBar::setHasText(bool hasText) {
    if (m_hasText == hasText) return;
    m_hasText = hasText;
    updateButtons();
}

void InputBar::setEmojiOpen(bool open) {
    m_emoji->setIcon(open ? bold(icons::keyboard) : bold(icons::smiley));
}

void InputBar::setCommandsOffered(bool offered) {
    if (m_commandsOffered == offered) return;
    m_commandsOffered = offered;
    updateButtons();
}

void InputBar::setRecording(bool recording, bool roundMode) {
    m_mic->setRecording(recording);
    m_mic->setRoundMode(roundMode);
}

void InputBar::updateButtons() {
    // Typing hides the commands and attachment buttons to give the field their width. The 6 px gap
    // appears exactly when the attachment button goes, so the text keeps its distance from the
    // box's right edge.
    m_commands->setVisible(m_commandsOffered && !m_hasText);
    m_attach->setVisible(!m_hasText);
    m_gap->setVisible(m_hasText);
    m_mic->setHasText(m_hasText);
}

void InputBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The card is drawn from the current geometry of the inner box, so it takes the height of the
    // grown field.
    paintBox(p, QRectF(m_box->geometry()), BoxDecoration{.fill = {cardColor()}, .corners = Corners::all(24)});
}
