/*
 * Edits one text overlay on a dark layer above the composer and hands the result back as a JSON
 * record. The state is the style, font and colour strings plus the text in the input field; a
 * change to any of them goes through refreshPreview, which rebuilds the preview and ends in
 * relayout. A caller awaits TextEditor::run, which sleeps until the finished signal. Done, cancel
 * and the destructor all lead to that signal, and m_finished keeps it to one emission, so the
 * waiting coroutine is resumed exactly once.
 */
#include "stories/compose/text_editor.h"

#include "core/app_state.h"
#include "core/record_readers.h"
#include "stories/story_overlay.h"
#include "ui/haptics.h"
#include "ui/motion.h"
#include "ui/ui_common.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTextEdit>
#include <QVariantAnimation>
#include <cmath>

namespace {

using records::textOr;

// A text button of the editor's toolbar: white text on white at 18 %.
class EditorButton : public Pressable {
public:
    EditorButton(std::function<void()> onTap, QWidget* parent)
        : Pressable(parent) {
        setTapAction(std::move(onTap));
        setPressScale(0.96);
    }
    // The button takes its width from the label: a text 71.2 px wide gives 72 + 28 = 100. Whoever
    // changes a label must lay out the toolbar again, because the font button is placed from the
    // right edge of the style button.
    void setLabel(const QString& label, const QFont& font) {
        m_label = label;
        m_font = font;
        setFixedSize(int(std::ceil(textWidth(label, font))) + 28, 34);
        update();
    }
    QString label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 46));
        p.drawRoundedRect(QRectF(rect()), 16, 16);
        p.setFont(m_font);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, m_label);
    }

private:
    QString m_label;
    QFont m_font;
};

class DoneButton : public Pressable {
public:
    DoneButton(std::function<void()> onTap, QWidget* parent)
        : Pressable(parent) {
        setTapAction(std::move(onTap));
        // Measured with the same font that paintEvent sets; if only one of them changes, the word
        // no longer fits the widget.
        setFixedSize(int(std::ceil(textWidth(QStringLiteral("Готово"), uiFont(16, 800)))) + 16, 34);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(uiFont(16, 800));
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Готово"));
    }
};

// A colour of the strip: a 34 px circle with a thick white border while it is the current one.
class ColourCircle : public Pressable {
public:
    ColourCircle(QColor colour, std::function<void()> onTap, QWidget* parent)
        : Pressable(parent)
        , m_colour(colour) {
        setTapAction(std::move(onTap));
        // The widget is larger than the 34 px circle it draws, which gives a wider area to tap.
        // The strip places neighbours by this full width, so it also sets the gap between circles.
        setFixedSize(44, 44);
        m_border = new QVariantAnimation(this);
        m_border->setDuration(150);
        connect(m_border, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_look = v.toDouble();
            update();
        });
    }
    void setCurrent(bool current) {
        // refreshPreview calls this for every circle on each keystroke. Without the early return a
        // running border animation would be started anew each time.
        if (current == m_current) return;
        m_current = current;
        const AppState& app = AppState::instance();
        m_border->stop();
        if (!app.animations() || app.energySaving()) {
            m_look = current ? 1 : 0;
            update();
            return;
        }
        // Starts from the present look instead of 0 or 1, so a circle deselected halfway through
        // its animation shrinks from where it is without a jump.
        m_border->setStartValue(m_look);
        m_border->setEndValue(current ? 1.0 : 0.0);
        m_border->start();
    }
    bool current() const { return m_current; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        // The look from 0 to 1 takes the border from 1.5 to 3 px and its opacity from 0.38 to 1.
        // Half the border lies outside the ellipse's radius, so subtracting it keeps the outer
        // edge at 17 px: 16.25 + 0.75 or 15.5 + 1.5.
        const double width = 1.5 + 1.5 * m_look;
        QColor border = Qt::white;
        border.setAlphaF(0.38 + 0.62 * m_look);
        p.setPen(QPen(border, width));
        p.setBrush(m_colour);
        p.drawEllipse(centre, 17 - width / 2, 17 - width / 2);
    }

private:
    QColor m_colour;
    bool m_current = false;
    double m_look = 0;
    QVariantAnimation* m_border;
};

} // namespace

// The labels in styleLabels are matched to these ids by position, so both lists must keep the same
// order and length. The ids are also what the overlay record stores.
const QStringList& TextEditor::styleIds() {
    static const QStringList ids{"plain", "box", "neon", "outline", "gradient", "wave", "typewriter"};
    return ids;
}

const QStringList& TextEditor::styleLabels() {
    static const QStringList labels{QStringLiteral("Обычный"), QStringLiteral("Плашка"),
                                    QStringLiteral("Неон"),    QStringLiteral("Контур"),
                                    QStringLiteral("Радуга"),  QStringLiteral("Волна"),
                                    QStringLiteral("Печать")};
    return labels;
}

const QStringList& TextEditor::fonts() {
    static const QStringList list{"Manrope", "Unbounded", "Caveat", "Montserrat", "JetBrains Mono"};
    return list;
}

const QList<QRgb>& TextEditor::colours() {
    static const QList<QRgb> list{0xFFFFFFFF, 0xFF111111, 0xFFFF4D6D, 0xFFFF9F1C, 0xFFFFE14D,
                                  0xFF2EE59D, 0xFF3ABEFF, 0xFF7B61FF, 0xFFFF6EC7};
    return list;
}

QString TextEditor::styleLabel(const QString& style) {
    const qsizetype at = styleIds().indexOf(style);
    return styleLabels().at(at < 0 ? 0 : at);
}

QString TextEditor::nextStyle(const QString& style) {
    const qsizetype at = styleIds().indexOf(style);
    // The remainder closes the cycle: "typewriter" is at 6 of 7, and (6 + 1) % 7 gives 0, which is
    // "plain" again.
    return at < 0 ? styleIds().first() : styleIds().at((at + 1) % styleIds().size());
}

QString TextEditor::nextFont(const QString& font) {
    const qsizetype at = fonts().indexOf(font);
    return at < 0 ? fonts().first() : fonts().at((at + 1) % fonts().size());
}

TextEditor::TextEditor(const QJsonObject& initial, QWidget* parent)
    : QWidget(parent)
    , _style(textOr(initial, "style", QStringLiteral("plain")))
    , _font(textOr(initial, "font", QStringLiteral("Manrope")))
    , _color(textOr(initial, "color", QStringLiteral("#FFFFFF"))) {
    setObjectName(QStringLiteral("storyTextEditor"));
    // Must come before the text is set, because it creates the input field and connects its change
    // handler. That handler also cuts an initial text that is over the limit.
    buildView();
    _c->setPlainText(textOr(initial, "text", QString()));
    _c->moveCursor(QTextCursor::End);
    // Called explicitly so that the labels, circles and layout are set up without relying on a
    // change signal from the input, for instance when the initial text is empty.
    refreshPreview();
}

namespace {

// Resumes the waiting step inside the editor's answer itself, so the answer lands before anything else
// can happen to the composer.
struct AnswerAwaiter {
    TextEditor* editor;
    std::optional<QJsonObject> answer;
    bool await_ready() const noexcept { return false; }
    // The awaiter lives in the suspended coroutine's frame, so the captured pointer to it stays
    // valid until the resume.
    void await_suspend(std::coroutine_handle<> waiting) {
        QObject::connect(
            editor, &TextEditor::finished, editor,
            [this, waiting](std::optional<QJsonObject> given) {
                answer = std::move(given);
                // Has to be the last statement: the coroutine runs on inside this call, and the
                // awaiter is destroyed as it does so.
                waiting.resume();
            },
            Qt::SingleShotConnection);
    }
    std::optional<QJsonObject> await_resume() { return std::move(answer); }
};

} // namespace

QCoro::Task<std::optional<QJsonObject>> TextEditor::run(QWidget* over, QJsonObject initial) {
    QPointer<TextEditor> editor = new TextEditor(initial, over);
    editor->setGeometry(over->rect());
    editor->show();
    editor->raise();
    editor->_c->setFocus();
    QPointer<QWidget> host(over);
    const std::optional<QJsonObject> answer = co_await AnswerAwaiter{editor.data(), std::nullopt};
    // This runs inside the editor's own signal, so the editor is deleted later and not on the
    // spot. When the signal came from the destructor, the QPointer is still set, and m_dying is
    // what prevents a second deletion.
    if (editor && !editor->m_dying) editor->deleteLater();
    // If the widget below is gone there is nothing left to apply an answer to, so even a completed
    // one is dropped.
    if (!host) co_return std::nullopt;
    co_return answer;
}

void TextEditor::buildView() {
    m_styleButton = new EditorButton(
        [this] {
            _style = nextStyle(_style);
            Haptics::selection();
            refreshPreview();
        },
        this);
    m_fontButton = new EditorButton(
        [this] {
            _font = nextFont(_font);
            Haptics::selection();
            // The input field follows the font but not the style; a style shows only in the
            // preview, which is why the style button skips this step.
            applyInputFont();
            refreshPreview();
        },
        this);
    m_done = new DoneButton([this] { _done(); }, this);

    m_centre = new QWidget(this);
    _c = new QTextEdit(m_centre);
    _c->setObjectName(QStringLiteral("storyTextInput"));
    _c->setAcceptRichText(false);
    _c->setFrameShape(QFrame::NoFrame);
    _c->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _c->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _c->setPlaceholderText(QStringLiteral("Напиши что-нибудь…"));
    _c->setCursorWidth(2);
    QPalette palette = _c->palette();
    // The transparent base lets the dark veil show through the field.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, QColor(255, 255, 255, 217));
    palette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 138));
    _c->setPalette(palette);
    _c->viewport()->setAutoFillBackground(false);
    QTextOption centred = _c->document()->defaultTextOption();
    centred.setAlignment(Qt::AlignHCenter);
    _c->document()->setDefaultTextOption(centred);
    applyInputFont();
    connect(_c, &QTextEdit::textChanged, this, [this] {
        const QString text = _c->toPlainText();
        if (text.size() > kMaxLength) {
            // Without the blocker, setPlainText would emit textChanged and enter this handler
            // again. A text of 205 units is cut to its first 200, the cursor goes to the end, and
            // the refresh below still runs once. The size counts UTF-16 units, so a character
            // outside the basic plane uses two.
            const QSignalBlocker block(_c);
            _c->setPlainText(text.left(kMaxLength));
            _c->moveCursor(QTextCursor::End);
        }
        refreshPreview();
    });

    m_strip = new QWidget(this);
    // The circles are appended in the order of colours(), and refreshPreview, colourCircle and
    // selectedColour all rely on equal indices in the two lists.
    for (int i = 0; i < colours().size(); ++i) {
        const QColor colour = QColor::fromRgba(colours().at(i));
        auto* circle = new ColourCircle(
            colour,
            [this, colour] {
                _color = colorHex(colour);
                refreshPreview();
            },
            m_strip);
        m_circles.append(circle);
    }

    m_fadeIn = new QVariantAnimation(this);
    m_fadeIn->setDuration(200);
    m_fadeIn->setStartValue(0.0);
    m_fadeIn->setEndValue(1.0);
    connect(m_fadeIn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_barrier = v.toDouble();
        update();
    });
    const AppState& app = AppState::instance();
    // m_barrier starts at 1, so with animations off or energy saving on the layer has its full
    // darkness from the first paint.
    if (app.animations() && !app.energySaving()) {
        m_barrier = 0;
        m_fadeIn->start();
    }
}

void TextEditor::applyInputFont() {
    QFont font = storyFont(_font, Qt::white, 22, 800).font;
    // The emoji family goes last, as a fallback for characters the chosen font does not have.
    font.setFamilies(font.families() + QStringList{QStringLiteral("Noto Color Emoji")});
    _c->setFont(font);
    _c->document()->setDefaultFont(font);
}

QString TextEditor::text() const {
    return _c->toPlainText();
}

QWidget* TextEditor::colourCircle(int index) const {
    // QList::value gives null for an index outside the strip, where at() would assert.
    return m_circles.value(index);
}

int TextEditor::selectedColour() const {
    for (int i = 0; i < m_circles.size(); ++i)
        if (static_cast<ColourCircle*>(m_circles.at(i))->current()) return i;
    // Reached when the edited overlay has a colour that is not in the strip; such a colour is kept
    // until a circle is tapped.
    return -1;
}

// Brings the whole view in line with the style, font, colour and text. The layout comes last
// because the labels set the button widths and the preview sets the height of the centred block.
void TextEditor::refreshPreview() {
    static_cast<EditorButton*>(m_styleButton)
        ->setLabel(QStringLiteral("Стиль: ") + styleLabel(_style), uiFont(14, 700));
    static_cast<EditorButton*>(m_fontButton)
        ->setLabel(QStringLiteral("Аа"), storyFont(_font, Qt::white, 16).font);
    // Only the stored colour is put in capitals, so a record with a lower-case colour still finds
    // its circle as long as colorHex gives capitals.
    for (int i = 0; i < m_circles.size(); ++i)
        static_cast<ColourCircle*>(m_circles.at(i))
            ->setCurrent(colorHex(QColor::fromRgba(colours().at(i))) == _color.toUpper());
    // Deleted at once, not later, so the old preview cannot be painted beside the new one. The
    // pointer is cleared because blank text creates no new preview, and relayout tests it.
    delete m_preview;
    m_preview = nullptr;
    const QString typed = _c->toPlainText();
    if (!typed.trimmed().isEmpty()) {
        // The preview takes the text as typed, with its outer spaces and line breaks, whereas
        // _done trims it.
        const QJsonObject record{
            {"type", "text"}, {"text", typed}, {"style", _style}, {"font", _font}, {"color", _color}};
        m_preview = new StoryOverlayView(record, std::max(40, width() - 48), m_centre);
        m_preview->setObjectName(QStringLiteral("storyTextPreview"));
        m_preview->show();
    }
    relayout();
}

void TextEditor::relayout() {
    const int top = 6;
    const int barTop = top + 8;
    m_styleButton->move(8, barTop);
    // QRect::right() is the last pixel inside the rectangle, so 1 is added to reach the edge
    // before the 8 px gap.
    m_fontButton->move(m_styleButton->geometry().right() + 1 + 8, barTop);
    m_done->move(width() - 8 - m_done->width(), barTop);
    const int stripHeight = 54;
    const int stripTop = height() - 6 - stripHeight;
    m_strip->setGeometry(0, stripTop, width(), stripHeight);
    int x = 12;
    for (QWidget* circle : m_circles) {
        circle->move(x, (stripHeight - circle->height()) / 2);
        x += circle->width();
    }
    // The bar starts at 14 and is 34 high, which puts the centre at 56. In a layer 800 high the
    // strip starts at 740, leaving 684 for the preview and the input.
    const int centreTop = barTop + 34 + 8;
    m_centre->setGeometry(0, centreTop, width(), std::max(0, stripTop - centreTop));
    // The input grows with its lines; the preview stands 18 px above it, both centred.
    _c->document()->setTextWidth(std::max(40, width() - 48));
    // The document's height depends on where its lines wrap, so the text width above has to be set
    // first. The result is capped at the centre's height.
    const int inputHeight = std::min(m_centre->height(), int(std::ceil(_c->document()->size().height())) + 8);
    int blockHeight = inputHeight;
    if (m_preview) blockHeight += m_preview->height() + 18;
    // With 684 available, an input of 48 and a preview of 100, the block is 48 + 100 + 18 = 166
    // high. It starts at 259 and the input follows at 377. A block taller than the centre starts
    // at 0.
    int y = std::max(0, (m_centre->height() - blockHeight) / 2);
    if (m_preview) {
        m_preview->move((width() - m_preview->width()) / 2, y);
        y += m_preview->height() + 18;
    }
    _c->setGeometry(24, y, std::max(40, width() - 48), inputHeight);
}

void TextEditor::resizeEvent(QResizeEvent*) {
    relayout();
}

void TextEditor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The barrier under the page fades in; the page itself is a steady dark veil.
    p.fillRect(rect(), QColor(0, 0, 0, int(255 * 0.54 * m_barrier)));
    p.fillRect(rect(), QColor(0, 0, 0, int(255 * 0.55)));
}

void TextEditor::keyPressEvent(QKeyEvent* event) {
    // A key gets here when the focused child leaves it unhandled or the editor itself has the
    // focus. Leaving this way gives no answer, unlike Done with an empty text.
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TextEditor::mousePressEvent(QMouseEvent* event) {
    // An accepted press stops here; otherwise Qt would pass it on to the composer underneath.
    event->accept();
}

TextEditor::~TextEditor() {
    // Closed with the composer: whoever waits gets "left".
    m_dying = true;
    // m_dying is set before this because the emission resumes run() immediately, and run() reads
    // the flag. After an ordinary finish m_finished is already true and nothing is sent.
    if (!m_finished) {
        m_finished = true;
        Q_EMIT finished(std::nullopt);
    }
}

void TextEditor::_done() {
    // An empty field still gives a record, with "text" empty, so the caller can tell it from a
    // cancelled edit.
    finish(QJsonObject{
        {"text", _c->toPlainText().trimmed()}, {"style", _style}, {"font", _font}, {"color", _color}});
}

void TextEditor::cancel() {
    finish(std::nullopt);
}

void TextEditor::finish(std::optional<QJsonObject> answer) {
    if (m_finished) return;
    // Set before the signal, since the waiting code runs inside it and may end in another call
    // here or in the destructor. Hiding first makes the layer vanish at once, although it is
    // deleted only when control returns to the event loop.
    m_finished = true;
    hide();
    Q_EMIT finished(answer);
}
