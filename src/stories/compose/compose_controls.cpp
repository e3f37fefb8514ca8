/*
 * Paints the story composer's controls and lays out its two bars. State setters store the new
 * value and ask for a repaint; chips and the delete target also move a shown value toward it
 * through animateTo, which jumps straight to the end when motion is off. A caption edit is first
 * cut to the limit, then reported through heightChanged, which the bottom panel passes on as
 * heightWanted before placing its children again. Sizes are computed in sizeHint from the same
 * paddings that paintEvent uses, so the two have to be changed together.
 */
#include "stories/compose/compose_controls.h"

#include "core/app_state.h"
#include "stories/story_page.h"
#include "ui/buttons.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/painting.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QVariantAnimation>
#include <cmath>

namespace {

constexpr QRgb kLockGold = 0xFFFFB020;
constexpr QRgb kTrashRed = 0xFFF43F5E;

// Energy saving turns motion off even when animations are enabled.
bool motionOn() {
    const AppState& app = AppState::instance();
    return app.animations() && !app.energySaving();
}

// The owner is both parent and connection context, so the callback, which usually captures the
// owner, cannot run after it is destroyed. Start and end values are left to animateTo.
QVariantAnimation* valueAnimation(QWidget* owner, int ms, std::function<void(double)> onValue) {
    auto* animation = new QVariantAnimation(owner);
    animation->setDuration(ms);
    QObject::connect(animation, &QVariantAnimation::valueChanged, owner,
                     [onValue = std::move(onValue)](const QVariant& v) { onValue(v.toDouble()); });
    return animation;
}

// Callers pass the value now shown as the start, so a change of mind halfway turns back from there
// without a jump.
void animateTo(QVariantAnimation* animation, double from, double to, const std::function<void(double)>& set) {
    // Stopped even when motion is off, or a run already under way would overwrite the value set
    // directly.
    animation->stop();
    if (!motionOn()) {
        set(to);
        return;
    }
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->start();
}

// Shifts the centre to the origin, scales, and shifts back, so the centre stays put. For a box
// from 0 to 100 and a scale of 0.9, the left edge lands at 5. The transform stays on the painter
// for everything drawn after it.
void scaleAboutCentre(QPainter& p, const QRectF& box, double scale) {
    p.translate(box.center());
    p.scale(scale, scale);
    p.translate(-box.center());
}

// Blends each channel, alpha included: 0 gives the first colour, 1 the second. Alpha 36 toward 255
// at 0.5 gives about 146. The factor should stay between 0 and 1, as colour channels must.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t,
                            a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

} // namespace

// ------------------------------------------------------------------ tool

ComposeTool::ComposeTool(Glyph icon, const QString& label, std::function<void()> onTap, QWidget* parent)
    : Pressable(parent)
    , m_icon(icon)
    , m_label(label) {
    setTapAction(std::move(onTap));
    setPressScale(0.88);
    // Circle, a gap of 3 and a label line of 16; paintEvent places the label by the same numbers.
    setFixedSize(kWidth, kCircle + 3 + 16);
}

void ComposeTool::setActive(bool active) {
    if (m_active == active) return;
    m_active = active;
    update();
}

void ComposeTool::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    scaleAboutCentre(p, rect(), visualScale());
    const QRectF circle((width() - kCircle) / 2.0, 0, kCircle, kCircle);
    p.setPen(QPen(QColor(255, 255, 255, 89), 1));
    p.setBrush(m_active ? QColor(Qt::white) : QColor(0, 0, 0, 89));
    // Inset by half the pen width, so the outline is not cut at the widget's edge.
    p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    paintGlyph(p, circle, m_icon, m_active ? QColor(Qt::black) : QColor(Qt::white), 23);
    const QRectF labelBox(0, kCircle + 3, width(), 16);
    p.setFont(uiFont(10.5, 700));
    // A dark copy one pixel lower goes first as a shadow, so the white label stays readable on a
    // bright picture.
    p.setPen(QColor(0, 0, 0, 120));
    p.drawText(labelBox.translated(0, 1), Qt::AlignHCenter | Qt::AlignTop, m_label);
    p.setPen(Qt::white);
    p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop, m_label);
}

// ------------------------------------------------------------------ chip

ComposeChip::ComposeChip(const QString& label, bool selected, std::function<void()> onTap,
                         std::optional<Glyph> icon, bool locked, QWidget* parent)
    : Pressable(parent)
    , m_label(label)
    , m_selected(selected)
    , m_icon(icon)
    , m_locked(locked)
    , m_look(selected ? 1 : 0) {
    setTapAction(std::move(onTap));
    setPressScale(0.96);
    // m_look is the shown mix between unselected (0) and selected (1). It starts at its final
    // value, so a new chip appears without a fade.
    m_fade = valueAnimation(this, 200, [this](double v) {
        m_look = v;
        update();
    });
    // Needs the label, icon and lock to be set already, since all three count toward the width.
    setFixedSize(sizeHint());
}

void ComposeChip::setSelected(bool selected) {
    if (m_selected == selected) return;
    // The logical state flips at once; only the look takes time to follow.
    m_selected = selected;
    animateTo(m_fade, m_look, selected ? 1 : 0, [this](double v) {
        m_look = v;
        update();
    });
}

void ComposeChip::setLabel(const QString& label, std::optional<Glyph> icon) {
    m_label = label;
    m_icon = icon;
    // A new text or icon changes the width, so an owner that places the chip by hand has to move
    // it again, as ComposeTopBar does.
    setFixedSize(sizeHint());
    update();
}

QSize ComposeChip::sizeHint() const {
    // The icon adds 16 and a gap of 5, the lock a gap of 4 and 14. A label 40 wide with both gives
    // 12 + 40 + 12 + 21 + 18 = 103.
    double width = 12 + textWidth(m_label, uiFont(13, 700)) + 12;
    if (m_icon) width += 16 + 5;
    if (m_locked) width += 4 + 14;
    return QSize(int(std::ceil(width)), 34);
}

void ComposeChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    scaleAboutCentre(p, rect(), visualScale());
    const QColor fillColour = mix(QColor(255, 255, 255, 36), QColor(Qt::white), m_look);
    // The ink runs from white to black while the fill runs to white, so the text contrasts at both
    // ends of the fade.
    const QColor ink = mix(QColor(Qt::white), QColor(Qt::black), m_look);
    p.setPen(Qt::NoPen);
    p.setBrush(fillColour);
    p.drawRoundedRect(QRectF(rect()), 17, 17);
    double x = 12;
    if (m_icon) {
        paintGlyph(p, QRectF(x, 0, 16, height()), *m_icon, ink, 16);
        x += 16 + 5;
    }
    p.setFont(uiFont(13, 700));
    p.setPen(ink);
    const double labelWidth = textWidth(m_label, p.font());
    // The extra pixel leaves room for rounding, so the last letter is not clipped.
    p.drawText(QRectF(x, 0, labelWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    x += labelWidth;
    if (m_locked) paintGlyph(p, QRectF(x + 4, 0, 14, height()), kLockMark, QColor::fromRgba(kLockGold), 14);
}

// ------------------------------------------------------------------ music chip

MusicChip::MusicChip(QWidget* parent)
    : Pressable(parent) {
    setPressScale(0.96);
}

void MusicChip::setTitle(const QString& title) {
    m_title = title;
    // The chip takes its size from the title, so it has no fixed size until one is set.
    setFixedSize(sizeHint());
    update();
}

QSize MusicChip::sizeHint() const {
    const double width = 10 + 18 + 6 + textWidth(m_title, uiFont(13, 700)) + 6 + 16 + 10;
    // A long title stops growing the chip at kMaxWidth; paintEvent then shortens it with an
    // ellipsis.
    return QSize(int(std::min<double>(kMaxWidth, std::ceil(width))), kHeight);
}

void MusicChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    scaleAboutCentre(p, rect(), visualScale());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 102));
    p.drawRoundedRect(QRectF(rect()), 16, 16);
    QFont note = uiFont(15);
    // The emoji font comes second, as a fallback for the note when the interface font has no glyph
    // for it.
    note.setFamilies({note.family(), QStringLiteral("Noto Color Emoji")});
    p.setFont(note);
    p.setPen(Qt::white);
    p.drawText(QRectF(10, 0, 18, height()), Qt::AlignCenter, QStringLiteral("🎵"));
    // The title ends 6 before the cross, which keeps its place at the right however long the title
    // is.
    const double right = width() - 10 - 16 - 6;
    const QRectF titleBox(10 + 18 + 6, 0, right - (10 + 18 + 6), height());
    p.setFont(uiFont(13, 700));
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(m_title, Qt::ElideRight, int(titleBox.width())));
    paintGlyph(p, QRectF(width() - 10 - 16, 0, 16, height()), bold(icons::x), QColor(255, 255, 255, 179), 16);
}

// ------------------------------------------------------------------ caption

CaptionField::CaptionField(int maxLength, QWidget* parent)
    : QWidget(parent)
    , m_maxLength(maxLength)
    , m_edit(new QTextEdit(this)) {
    // Pasted text loses its formatting, so the field's one font and colour hold throughout.
    m_edit->setAcceptRichText(false);
    m_edit->setFrameShape(QFrame::NoFrame);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setPlaceholderText(QStringLiteral("Добавить подпись…"));
    m_edit->setFont(uiFont(15));
    m_edit->setCursorWidth(2);
    QPalette palette = m_edit->palette();
    // The editor has to be see-through, because the rounded background is painted by this widget
    // beneath it.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 179));
    palette.setColor(QPalette::Highlight, QColor(255, 255, 255, 90));
    m_edit->setPalette(palette);
    m_edit->viewport()->setAutoFillBackground(false);
    // sizeHint counts only text lines and its own padding, so a document margin would make the
    // text taller than the field.
    m_edit->document()->setDocumentMargin(0);
    // The limit comes first, so the height reported belongs to the text that remains.
    connect(m_edit, &QTextEdit::textChanged, this, [this] {
        enforceLimit();
        updateGeometry();
        Q_EMIT heightChanged();
    });
}

QString CaptionField::text() const {
    return m_edit->toPlainText();
}

void CaptionField::setText(const QString& text) {
    // Fires textChanged when the text changes, so text set from code is cut to the limit as well.
    m_edit->setPlainText(text);
}

void CaptionField::enforceLimit() {
    const QString text = m_edit->toPlainText();
    // Length is counted in UTF-16 units, so many emoji take two or more.
    if (text.size() <= m_maxLength) return;
    // Replacing the text would otherwise emit textChanged again and re-enter this method.
    const QSignalBlocker block(m_edit);
    // The end is cut, wherever the typing took place: with a limit of 5, "abcdefg" becomes
    // "abcde". Setting plain text also resets the undo history.
    m_edit->setPlainText(text.left(m_maxLength));
    // Replacing the text puts the cursor at the start; it is moved to the end so typing can go on.
    QTextCursor cursor = m_edit->textCursor();
    cursor.movePosition(QTextCursor::End);
    m_edit->setTextCursor(cursor);
}

int CaptionField::lineCount() const {
    // Counts wrapped lines, not just paragraphs; a block without a layout yet counts as one. A
    // paragraph of one line and one of three give 4, and six lines also give 4, so the field stops
    // growing there.
    int lines = 0;
    for (QTextBlock block = m_edit->document()->begin(); block.isValid(); block = block.next())
        lines += block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineCount() : 1;
    return std::clamp(lines, 1, 4);
}

QSize CaptionField::sizeHint() const {
    const double line = QFontMetricsF(m_edit->font()).lineSpacing();
    // The height adds 28 while resizeEvent insets the editor by 26 in all, which leaves the text 2
    // pixels to spare. The width is only a hint; the panel sets the real one.
    return QSize(200, int(std::ceil(line * lineCount())) + 2 * 14);
}

void CaptionField::resizeEvent(QResizeEvent*) {
    m_edit->setGeometry(rect().adjusted(16, 13, -16, -13));
}

void CaptionField::changeEvent(QEvent* event) {
    // The fill is fainter while disabled, so this change needs a repaint.
    if (event->type() == QEvent::EnabledChange) update();
    QWidget::changeEvent(event);
}

void CaptionField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, isEnabled() ? 36 : 20));
    p.drawRoundedRect(QRectF(rect()), 24, 24);
}

// ------------------------------------------------------------------ publish button

const QString PublishButton::kLabel = QStringLiteral("Опубликовать");

PublishButton::PublishButton(std::function<void()> onTap, QWidget* parent)
    : Pressable(parent)
    , m_spin(new QTimer(this)) {
    setTapAction(std::move(onTap));
    setPressScale(0.96);
    m_spin->setInterval(16);
    // The timer only asks for repaints; the spinner's angle comes from the current time in
    // paintEvent.
    connect(m_spin, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    setFixedHeight(kHeight + kShadowPad.top() + kShadowPad.bottom());
}

void PublishButton::setBusy(bool busy, const QString& status) {
    m_busy = busy;
    m_status = status;
    // Blocks a second tap while publishing runs.
    setEnabled(!busy);
    // With motion off the spinner is still drawn, but no timer keeps repainting it.
    if (busy && motionOn())
        m_spin->start();
    else
        m_spin->stop();
    updateGeometry();
    update();
}

QString PublishButton::text() const {
    return m_busy ? m_status : kLabel;
}

QSize PublishButton::sizeHint() const {
    // Measured from the normal label even while busy, so the pill keeps its width as status texts
    // change; a longer status is shortened when painted.
    const double width = 20 + 20 + 8 + textWidth(kLabel, uiFont(15, 800)) + 20;
    return QSize(int(std::ceil(width)) + kShadowPad.left() + kShadowPad.right(),
                 kHeight + kShadowPad.top() + kShadowPad.bottom());
}

void PublishButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    scaleAboutCentre(p, rect(), visualScale());
    // Read at each paint, so a new accent shows with the next repaint.
    const QColor accent = QColor::fromRgb(AppState::instance().accent());
    // The widget stands out past the pill so the shadow is not cut at its edges.
    const QRectF pill = QRectF(rect().marginsRemoved(kShadowPad));
    BoxDecoration box;
    box.corners = Corners::all(25);
    box.shadows = {{QColor(accent.red(), accent.green(), accent.blue(), 128), QPointF(0, 6), 16, 0}};
    paintShadow(p, pill, box.corners, box.shadows.first());
    p.setPen(Qt::NoPen);
    p.setBrush(accentGradient(accent, pill));
    p.drawRoundedRect(pill, 25, 25);
    const QString label = text();
    const QFont font = uiFont(15, 800);
    // Reserves 64 for paddings, icon and gap, while sizeHint adds 68, so the normal label fits
    // with 4 to spare.
    const double labelWidth = std::min(textWidth(label, font), pill.width() - 20 - 20 - 8 - 16);
    const double contentWidth = 20 + 8 + labelWidth;
    // Icon and text are centred as one group: a label 100 wide makes a pill of 168 and content of
    // 128, which starts 20 from the left.
    double x = pill.center().x() - contentWidth / 2;
    if (m_busy)
        paintSpinner(p, QRectF(x + 1, pill.center().y() - 9, 18, 18), Qt::white, 2.2,
                     QDateTime::currentMSecsSinceEpoch());
    else
        paintGlyph(p, QRectF(x, pill.top(), 20, pill.height()), fill(icons::paperPlaneRight), Qt::white, 20);
    x += 20 + 8;
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(x, pill.top(), labelWidth + 1, pill.height()), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(label, Qt::ElideRight, int(labelWidth + 1)));
}

// ------------------------------------------------------------------ delete target

DeleteTarget::DeleteTarget(QWidget* parent)
    : QWidget(parent) {
    // Mouse events pass through to what lies beneath, so the target never interrupts a drag;
    // setOver has to be told about it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Sized for the grown circle from the start, so growing needs no new layout and is not cut
    // off.
    const int side = int(std::ceil(kCircle * kGrownScale)) + 2;
    setFixedSize(side, side);
    m_grow = valueAnimation(this, 150, [this](double v) {
        m_scale = v;
        update();
    });
}

void DeleteTarget::setOver(bool over) {
    if (m_over == over) return;
    m_over = over;
    // Only the size is animated; the fill turns red at once, which is why a separate repaint
    // follows.
    animateTo(m_grow, m_scale, over ? kGrownScale : 1.0, [this](double v) {
        m_scale = v;
        update();
    });
    update();
}

void DeleteTarget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const double radius = kCircle / 2.0 * m_scale;
    p.setPen(QPen(QColor(255, 255, 255, 153), 2));
    p.setBrush(m_over ? QColor::fromRgba(kTrashRed) : QColor(0, 0, 0, 115));
    // The pen is 2 wide, so taking 1 off the radius puts its outer edge exactly on the circle's
    // size.
    p.drawEllipse(centre, radius - 1, radius - 1);
    paintGlyph(p, QRectF(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)),
               bold(icons::trash), Qt::white, 26 * m_scale);
}

// ------------------------------------------------------------------ top bar

ComposeTopBar::ComposeTopBar(std::function<void()> onClose, std::function<void()> onAudience, QWidget* parent)
    : QWidget(parent) {
    m_close = new StoryRoundBtn(bold(icons::x), std::move(onClose), false, false, this);
    m_close->setObjectName(QStringLiteral("composeClose"));
    m_audience =
        new ComposeChip(QStringLiteral("Все"), true, std::move(onAudience), bold(icons::globe), false, this);
    setFixedHeight(kHeight);
}

void ComposeTopBar::setAudience(const QString& audience) {
    // Any value other than "contacts" shows the label for everyone.
    if (audience == QLatin1String("contacts"))
        m_audience->setLabel(QStringLiteral("Контакты"), bold(icons::users));
    else
        m_audience->setLabel(QStringLiteral("Все"), bold(icons::globe));
    // The chip's width has just changed, so its right edge must be set again. The handler ignores
    // its event, which is why null works here.
    resizeEvent(nullptr);
}

void ComposeTopBar::resizeEvent(QResizeEvent*) {
    m_close->move(8, 12);
    // Anchored to the right: in a bar 400 wide, a chip of 90 starts at 298.
    m_audience->move(width() - 12 - m_audience->width(), 15);
}

void ComposeTopBar::mousePressEvent(QMouseEvent* event) {
    // Accepted so that a press on the bar does not travel on to the parent widget.
    event->accept();
}

void ComposeTopBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, QColor(0, 0, 0, 153));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(rect(), shade);
}

// ------------------------------------------------------------------ bottom panel

ComposeBottomPanel::ComposeBottomPanel(CaptionField* caption, PublishButton* publish, QWidget* parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea(this))
    , m_row(new QWidget)
    , m_rowLayout(new QHBoxLayout(m_row))
    , m_caption(caption)
    , m_publish(publish) {
    m_rowLayout->setContentsMargins(12, 0, 12, 0);
    m_rowLayout->setSpacing(8);
    // This stretch stays the last item and pushes the chips to the left.
    m_rowLayout->addStretch(1);
    m_row->setAttribute(Qt::WA_TranslucentBackground);
    m_scroll->setWidget(m_row);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport has to be transparent, or it would hide the panel's gradient behind the chips.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    // Both widgets are created elsewhere; from here on the panel is their parent and deletes them.
    caption->setParent(this);
    publish->setParent(this);
    // The button's shadow margin lies under the caption, not over it.
    publish->stackUnder(caption);
    // The signal goes first, so a listener can resize the panel before the children are placed.
    // The layout still runs here because an unchanged panel size brings no resizeEvent.
    connect(caption, &CaptionField::heightChanged, this, [this] {
        Q_EMIT heightWanted();
        relayout();
    });
}

void ComposeBottomPanel::addChip(ComposeChip* chip) {
    // The last index belongs to the stretch: with two chips the count is 3, and the new one goes
    // in at 2, after them.
    m_rowLayout->insertWidget(m_rowLayout->count() - 1, chip);
    m_chips.append(chip);
}

int ComposeBottomPanel::preferredHeight() const {
    // Top fade, chip row, gap, the taller of caption and button, and bottom margin. A caption of
    // 100, if taller than the button, gives 200. These numbers have to match relayout.
    return 40 + 34 + 12 + std::max(m_caption->sizeHint().height(), PublishButton::kHeight) + 14;
}

void ComposeBottomPanel::relayout() {
    const int rowTop = 40;
    m_scroll->setGeometry(0, rowTop, width(), 34);
    const int fieldHeight = m_caption->sizeHint().height();
    const int lineHeight = std::max(fieldHeight, PublishButton::kHeight);
    // Caption and button hang from the bottom edge, so a growing caption extends upward.
    const int bottom = height() - 14;
    const QSize publish = m_publish->sizeHint();
    const QMargins pad = PublishButton::kShadowPad;
    const int pillWidth = publish.width() - pad.left() - pad.right();
    // Shifted by the shadow margin, so the visible pill and not its shadow ends 12 from the right
    // edge.
    m_publish->setGeometry(width() - 12 - pillWidth - pad.left(), bottom - PublishButton::kHeight - pad.top(),
                           publish.width(), publish.height());
    // With a width of 400 and a pill of 150 the caption gets 216: it ends at 228, and the pill
    // starts 10 further on at 238.
    m_caption->setGeometry(12, bottom - fieldHeight, width() - 12 - pillWidth - 10 - 12, fieldHeight);
    Q_UNUSED(lineHeight);
}

void ComposeBottomPanel::resizeEvent(QResizeEvent*) {
    relayout();
}

void ComposeBottomPanel::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void ComposeBottomPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Runs from the bottom up, darkest behind the caption and button and clear at the top edge, so
    // the panel has no visible border.
    QLinearGradient shade(0, height(), 0, 0);
    shade.setColorAt(0, QColor(0, 0, 0, 204));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(rect(), shade);
}
