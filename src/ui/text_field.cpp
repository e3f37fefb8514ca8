/*
 * Wraps a Qt editor in a field that paints its own background, focus border, icon and prefix. One
 * editor exists at a time, a QLineEdit or a QPlainTextEdit, and buildEditor replaces it when
 * hiding the text requires the other kind. Edits run from the editor's signal to the onChange
 * callback and then to the field's own signal. The field's height is derived from the number of
 * wrapped lines, so a multi-line edit also places the editor again and may ask the parent layout
 * for a new height.
 */
#include "ui/text_field.h"
#include "core/app_state.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <cmath>

AppTextField::AppTextField(const QString& hint, QWidget* parent)
    : AppTextField(hint, Options{}, parent) {}

AppTextField::AppTextField(const QString& hint, const Options& options, QWidget* parent)
    : QWidget(parent)
    , m_hint(hint)
    , m_options(options) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::IBeamCursor);
    setAttribute(Qt::WA_Hover); // repaints on entering and leaving, for the hover tint
    if (m_options.suffix) {
        m_options.suffix->setParent(this);
        m_options.suffix->setCursor(Qt::PointingHandCursor);
    }
    buildEditor();
    // Fonts and colours are copied into the editor, so they have to be set again when the look
    // changes.
    connect(&LookNotifier::instance(), &LookNotifier::changed, this, [this] { applyLook(); });
}

// Leaves exactly one of m_line and m_multi set and carries the text over. The text goes in before
// the change signals are connected, so a rebuild is not reported as an edit.
void AppTextField::buildEditor() {
    const QString previous = m_line ? m_line->text() : m_multi ? m_multi->toPlainText() : QString();
    delete m_line;
    delete m_multi;
    m_line = nullptr;
    m_multi = nullptr;
    // Hidden text needs a line edit, as a plain text edit has no echo mode; obscure therefore wins
    // over maxLines.
    const bool oneLine = m_options.obscure || m_options.maxLines <= 1;
    QWidget* editor = nullptr;
    if (oneLine) {
        m_line = new QLineEdit(this);
        m_line->setFrame(false);
        m_line->setTextMargins(0, 0, 0, 0);
        m_line->setContextMenuPolicy(Qt::NoContextMenu);
        m_line->setEchoMode(m_options.obscure ? QLineEdit::Password : QLineEdit::Normal);
        // The limit comes first, because a line edit cuts text that is longer than its maximum.
        limitLineTo(previous);
        m_line->setText(previous);
        connect(m_line, &QLineEdit::textChanged, this, [this](const QString& text) {
            if (m_options.onChange) m_options.onChange(text);
            Q_EMIT textChanged(text);
        });
        connect(m_line, &QLineEdit::returnPressed, this, [this] {
            // Copied before the callback, which may change the field, so that the signal carries
            // the same text.
            const QString text = m_line->text();
            if (m_options.onSubmit) m_options.onSubmit(text);
            Q_EMIT submitted(text);
        });
        editor = m_line;
    } else {
        m_multi = new QPlainTextEdit(this);
        m_multi->setFrameShape(QFrame::NoFrame);
        m_multi->setContextMenuPolicy(Qt::NoContextMenu);
        m_multi->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_multi->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_multi->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        m_multi->setTabChangesFocus(true);
        // Without a margin the text wraps at the editor's full width, the width textLines measures
        // with.
        m_multi->document()->setDocumentMargin(0);
        m_multi->viewport()->setAutoFillBackground(false);
        styleScrollArea(m_multi);
        m_multi->setPlainText(previous);
        connect(m_multi, &QPlainTextEdit::textChanged, this, [this] {
            QString text = m_multi->toPlainText();
            if (m_options.maxLength && text.size() > *m_options.maxLength) {
                // Further input is refused: cut back to the limit, keeping the cursor where it was.
                QTextCursor cursor = m_multi->textCursor();
                // With a limit of 10, pasting 3 characters at position 4 into 9 makes 12. The text
                // is cut to 10 and the cursor stays at 7; had it been past the limit, it would go
                // to 10.
                const int position = std::min<int>(cursor.position(), *m_options.maxLength);
                // Keeps setPlainText from calling this handler again; the change is reported once,
                // below, with the shortened text.
                const QSignalBlocker block(m_multi);
                text.truncate(*m_options.maxLength);
                m_multi->setPlainText(text);
                cursor = m_multi->textCursor();
                cursor.setPosition(position);
                m_multi->setTextCursor(cursor);
            }
            // The layout is brought up to date before the callbacks run, so they meet a field that
            // matches its text.
            relayout();
            updateScrolling();
            if (m_options.onChange) m_options.onChange(text);
            Q_EMIT textChanged(text);
        });
        editor = m_multi;
    }
    // Focus goes to the editor, not to this widget, so its focus events are watched to repaint the
    // border.
    editor->installEventFilter(this);
    editor->setCursor(Qt::IBeamCursor);
    // A child made after its parent was shown stays hidden until it is shown itself.
    editor->show();
    applyHints();
    applyLook();
    relayout();
}

void AppTextField::applyHints() {
    Qt::InputMethodHints hints = Qt::ImhNone;
    switch (keyboardKind()) {
    case KeyboardKind::Email:
        hints = Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase;
        break;
    case KeyboardKind::Number:
        hints = Qt::ImhFormattedNumbersOnly;
        break;
    case KeyboardKind::Phone:
        hints = Qt::ImhDialableCharactersOnly;
        break;
    case KeyboardKind::Url:
        hints = Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase;
        break;
    case KeyboardKind::Multiline:
        hints = Qt::ImhMultiLine;
        break;
    case KeyboardKind::Text:
    case KeyboardKind::Name:
        break;
    }
    // Added to the hints of the keyboard kind, so a hidden number keeps its number keyboard.
    if (m_options.obscure) hints |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
    editor()->setInputMethodHints(hints);
}

KeyboardKind AppTextField::keyboardKind() const {
    if (m_options.keyboard) return *m_options.keyboard;
    return isMultiLine() ? KeyboardKind::Multiline : KeyboardKind::Text;
}

QFont AppTextField::textFont() const {
    return uiFont(16, 500);
}

void AppTextField::applyLook() {
    const Theme& theme = Theme::current();
    QWidget* edit = editor();
    edit->setFont(textFont());
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, theme.onSurface);
    // The style sheet below names no placeholder colour; it is given here alone.
    palette.setColor(QPalette::PlaceholderText, subtleText(theme));
    palette.setColor(QPalette::Highlight, theme.selection);
    palette.setColor(QPalette::HighlightedText, theme.onSurface);
    palette.setColor(QPalette::Base, Qt::transparent);
    edit->setPalette(palette);
    const QString common =
        QStringLiteral("background: transparent; border: none; padding: 0; color: %1;"
                       "selection-background-color: %2; selection-color: %3;")
            .arg(cssColor(theme.onSurface), cssColor(theme.selection), cssColor(theme.onSurface));
    if (m_line) {
        // "•" for hidden characters.
        m_line->setStyleSheet(
            QStringLiteral("QLineEdit { %1 lineedit-password-character: 8226; }").arg(common));
        m_line->setPlaceholderText(m_hint);
    } else {
        m_multi->setStyleSheet(QStringLiteral("QPlainTextEdit { %1 }").arg(common));
        m_multi->setPlaceholderText(m_hint);
    }
    relayout();
    // A new font or padding can change the size hint.
    updateGeometry();
    update();
}

QString AppTextField::text() const {
    return m_line ? m_line->text() : m_multi->toPlainText();
}

// A longer text from elsewhere (the server's) is kept whole, so saving it back loses nothing: the limit
// is for typing.
void AppTextField::limitLineTo(const QString& text) {
    // With a limit of 20, a text of 35 raises the maximum to 35; a later text of 5 set from code
    // brings it back to 20.
    if (m_options.maxLength) m_line->setMaxLength(std::max<int>(*m_options.maxLength, int(text.size())));
}

void AppTextField::setText(const QString& text) {
    if (m_line) {
        limitLineTo(text);
        m_line->setText(text);
    } else
        m_multi->setPlainText(text);
}

void AppTextField::setHint(const QString& hint) {
    m_hint = hint;
    // applyLook also hands the hint to the editor.
    applyLook();
}

void AppTextField::setObscure(bool obscure) {
    if (obscure == m_options.obscure) return;
    // Noted before a rebuild, since deleting the old editor loses the focus.
    const bool hadFocus = editorHasFocus();
    m_options.obscure = obscure;
    // A field that stays on one line just switches its echo mode and keeps its editor. With
    // maxLines of 3, hiding and showing the text each replace the editor.
    if (m_line && (obscure || m_options.maxLines <= 1)) {
        m_line->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
        applyHints();
    } else {
        buildEditor();
    }
    if (hadFocus) editor()->setFocus();
}

QWidget* AppTextField::editor() const {
    return m_line ? static_cast<QWidget*>(m_line) : static_cast<QWidget*>(m_multi);
}

bool AppTextField::editorHasFocus() const {
    return editor()->hasFocus();
}

double AppTextField::textLeft() const {
    // With an icon, 48 is its left edge at 14, its width of 20 and a gap of 14. A prefix text
    // moves the start further by its width, rounded up.
    double left = m_options.prefixIcon ? 48 : 16;
    if (!m_options.prefixText.isEmpty()) left += std::ceil(textWidth(m_options.prefixText, textFont()));
    return left;
}

int AppTextField::textLines() const {
    if (m_line) return 1;
    // Measured here rather than read from the editor, whose layout of the text lags behind.
    const double width = std::max(1.0, editorRight() - textLeft());
    QTextOption option;
    // The same rule a QPlainTextEdit wraps by unless told otherwise, so the count matches what it
    // shows.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    int lines = 0;
    for (const QString& paragraph : m_multi->toPlainText().split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, textFont());
        layout.setTextOption(option);
        layout.beginLayout();
        int count = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width decides how much text the line takes, so it must be set before the next
            // line is created.
            line.setLineWidth(width);
            ++count;
        }
        layout.endLayout();
        // An empty paragraph still takes up a line: two words with a blank line between them count
        // as 3.
        lines += std::max(1, count);
    }
    return lines;
}

void AppTextField::updateScrolling() {
    // The field grows up to its lines; only longer texts scroll.
    if (m_multi)
        m_multi->setVerticalScrollBarPolicy(textLines() > m_options.maxLines ? Qt::ScrollBarAsNeeded
                                                                             : Qt::ScrollBarAlwaysOff);
}

int AppTextField::visibleLines() const {
    // The inner max keeps the upper bound from falling below the lower one, which clamp requires,
    // when maxLines is 0 or less.
    return std::clamp(textLines(), 1, std::max(1, m_options.maxLines));
}

double AppTextField::editorHeight() const {
    const double lines = std::ceil(lineHeightOf(textFont()) * visibleLines());
    // A line edit keeps a pixel above and below the text.
    return m_line ? std::max<double>(lines, m_line->minimumSizeHint().height()) : lines + 2;
}

QSize AppTextField::sizeHint() const {
    const Theme& theme = Theme::current();
    double h = editorHeight() + theme.fieldPadding.top() + theme.fieldPadding.bottom();
    // Leaves at least 4 pixels above and below the suffix.
    if (m_options.suffix) h = std::max<double>(h, m_options.suffix->sizeHint().height() + 8);
    return QSize(280, int(std::ceil(h)));
}

QSize AppTextField::minimumSizeHint() const {
    return QSize(int(textLeft()) + 64, sizeHint().height());
}

double AppTextField::editorRight() const {
    // The suffix keeps 6 from the edge and 4 from the text: in a field of 300 with a suffix of 40,
    // the editor ends at 250.
    if (QWidget* suffix = m_options.suffix) return width() - 6 - suffix->sizeHint().width() - 4;
    return width() - Theme::current().fieldPadding.right();
}

void AppTextField::relayout() {
    if (QWidget* suffix = m_options.suffix) {
        const QSize s = suffix->sizeHint();
        suffix->setGeometry(width() - 6 - s.width(), (height() - s.height()) / 2, s.width(), s.height());
    }
    const double right = editorRight();
    const double left = textLeft();
    const double h = editorHeight();
    QWidget* edit = editor();
    if (!edit) return;
    // Centred in the height. In a very narrow field the right end can lie left of the text's
    // start, so the width is held at 0 or more.
    edit->setGeometry(QRectF(left, (height() - h) / 2, std::max(0.0, right - left), h).toAlignedRect());
    // Asks the parent layout for the height the text now needs. The resize that follows comes back
    // here, and once the heights agree no more is asked.
    if (m_multi && height() != sizeHint().height()) updateGeometry();
}

void AppTextField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
    // Another width wraps the text differently, so it may now need scrolling or no longer need it.
    updateScrolling();
}

void AppTextField::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box(rect());
    const double radius = theme.radii.field;
    p.fillPath(roundedPath(box, Corners::all(radius)),
               m_options.backgroundFill ? theme.background : cardColor(theme));
    if (editorHasFocus()) {
        const double w = theme.fieldFocusWidth;
        p.setPen(QPen(accentColor(), w));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the path moves in by half its width to keep the border
        // inside the field: for a width of 2, by 1, with the radius smaller by 1 too.
        p.drawPath(roundedPath(box.adjusted(w / 2, w / 2, -w / 2, -w / 2), Corners::all(radius - w / 2)));
    } else if (underMouse()) {
        p.fillPath(roundedPath(box, Corners::all(radius)), withAlpha(theme.onSurface, 0.03));
    }
    if (m_options.prefixIcon)
        paintGlyph(p, QRectF(14, (height() - 20) / 2.0, 20, 20), *m_options.prefixIcon, subtleText(theme),
                   20);
    if (!m_options.prefixText.isEmpty()) {
        const QFont font = textFont();
        const double x = m_options.prefixIcon ? 48 : 16;
        const double lh = lineHeightOf(font);
        // On the first line of the text, like the text itself.
        const double top = editor()->geometry().top();
        p.setFont(font);
        p.setPen(subtleText(theme));
        // The width is that of the prefix as textLeft reserved it, with one pixel to spare.
        p.drawText(QRectF(x, top, textLeft() - x + 1, lh), Qt::AlignLeft | Qt::AlignVCenter,
                   m_options.prefixText);
    }
}

void AppTextField::mousePressEvent(QMouseEvent* event) {
    // Clicks that reach the field itself, on the padding, icon or prefix, also start editing.
    editor()->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void AppTextField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Just the first appearance takes the focus; showing the field again later leaves it where it
    // is.
    if (m_options.autofocus && !m_focusedOnce) {
        m_focusedOnce = true;
        // Waits until the show event has been handled. The editor is looked up then, so one
        // rebuilt meanwhile is the one focused, and the call is dropped if the field is deleted
        // first.
        QTimer::singleShot(0, this, [this] { editor()->setFocus(Qt::OtherFocusReason); });
    }
}

bool AppTextField::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed and still reaches the editor.
    if (watched == editor() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}
