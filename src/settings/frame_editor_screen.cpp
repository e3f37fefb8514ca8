/*
 * Lets the user design a custom frame for the chat list or for message bubbles, with live
 * previews, and holds the small previews and the handler for choosing a frame style. The editor
 * keeps two working records, one per target, and m_bubbles says which of them is being edited.
 * Presets, swatches, switches and sliders report through change(), which writes an altered copy of
 * the current record and calls refresh() to push it back into the widgets. Edits stay on the page
 * until apply() hands the visible target's record to AppState. The widgets must be built before
 * the first refresh(), which uses them unchecked.
 */
#include "settings/frame_editor_screen.h"

#include "core/app_state.h"
#include "core/async.h"
#include "settings/color_picker_sheet.h"
#include "shop/premium_gate.h"
#include "ui/avatar.h"
#include "ui/badges.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/frames.h"
#include "ui/icons.h"
#include "ui/motion.h"
#include "ui/navigator.h"
#include "ui/states.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"
#include "ui/value_slider.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Also the corner radius of the shape that PreviewCard fills, so a cover laid over the card shows
// the same outline.
constexpr double kPreviewRadius = 26;
constexpr int kFadeMs = 220;
constexpr double kPresetSide = 44;
constexpr double kPresetRing = 2.5;
// Shared by SampleBubble's own painting and the FramedBox around it. The two must agree, or the
// outline would not follow the bubble's corners.
constexpr double kSampleBubbleRadius = 18;
constexpr double kMiniRowHeight = 22;

// The style id of the user's own frame. The editor previews and saves under it, and
// pickFrameStyle() compares an option's id with it to decide whether to open the editor.
const QString kCustom = QStringLiteral("custom");

// The fixed preset pairs after the accent's own.
constexpr QRgb kPresets[FrameEditorScreen::kPresetCount - 1][2] = {
    {0xFF7C6CFF, 0xFF22D3EE}, {0xFFFF3B8D, 0xFFFFB23B}, {0xFF00E5A0, 0xFF00B4FF}, {0xFFFFE08A, 0xFFB8860B},
    {0xFFFF4D4D, 0xFF8A2BE2}, {0xFFB9FBC0, 0xFF98F5E1}, {0xFFFFFFFF, 0xFF9CA3AF}, {0xFF39FF14, 0xFF00FFFF},
};

// The gradient runs from the top left corner of the box to the bottom right, so its direction
// follows the proportions of the box.
QLinearGradient pairGradient(QRgb c1, QRgb c2, const QRectF& box) {
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, QColor::fromRgba(c1));
    g.setColorAt(1, QColor::fromRgba(c2));
    return g;
}

// ---------------------------------------------------------------- pieces of the editor

// Two segments side by side; the chosen one is filled. No tick: the fill says it.
class TargetSegment : public Pressable {
public:
    // The flag left tells which outer end is rounded. The tap is just reported: the fill changes
    // when refresh() calls setChosen().
    TargetSegment(const QString& text, bool left, std::function<void()> onTap)
        : m_text(text)
        , m_left(left) {
        setTapAction(std::move(onTap));
        // A scale of 1 keeps the segment at full size while pressed, so the two halves stay joined
        // along their common edge.
        setPressScale(1.0);
        setFixedHeight(42);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        followLook(this);
    }
    // refresh() calls this after each edit, so an unchanged state returns early and costs no
    // repaint.
    void setChosen(bool chosen) {
        if (chosen == m_chosen) return;
        m_chosen = chosen;
        update();
    }
    bool isChosen() const { return m_chosen; }

protected:
    void paintEvent(QPaintEvent*) override {
        const Theme& theme = Theme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half pixel inset keeps the one pixel outline inside the widget instead of letting
        // its outer half be cut off.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double r = box.height() / 2;
        // The outer end is rounded and the inner edge is straight, so the two segments form one
        // pill. At a height of 42 the box is 41 high and r is 20.5, a full half circle.
        const Corners corners = m_left ? Corners{r, 0, 0, r} : Corners{0, r, r, 0};
        const QPainterPath path = roundedPath(box, corners);
        const QColor accent = accentColor();
        // The chosen fill wins over the hover fill, so pointing at the chosen segment does not
        // change its fill.
        if (m_chosen)
            p.fillPath(path, withAlpha(accent, theme.isDark() ? 0.28 : 0.18));
        else if (isHovered())
            p.fillPath(path, withAlpha(theme.onSurface, 0.05));
        p.setPen(QPen(theme.outline, 1));
        p.drawPath(path);
        p.setFont(uiFont(14, m_chosen ? 700 : 600));
        p.setPen(theme.onSurface);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    bool m_left;
    bool m_chosen = false;
};

// A sample chat-list tile: avatar, name, time, last message and the unread count.
class SampleChatTile : public QWidget {
public:
    // The badge is created just for a positive count. With zero m_badge stays null, and both the
    // geometry and the text width below allow for that.
    SampleChatTile(const QString& name, const QString& message, const QString& time, int unread)
        : m_name(name)
        , m_message(message)
        , m_time(time) {
        setFixedHeight(68);
        m_avatar = new Avatar(name, 44, this);
        if (unread > 0) m_badge = new CountBadge(unread, false, this);
        followLook(this);
    }

protected:
    // There is no layout here: the children are placed by hand to match the offsets in
    // paintEvent(). With a height of 68 the avatar of 44 starts at y = (68 - 44) / 2 = 12.
    void resizeEvent(QResizeEvent*) override {
        m_avatar->setGeometry(12, (height() - 44) / 2, 44, 44);
        if (m_badge) {
            const QSize s = m_badge->sizeHint();
            m_badge->setGeometry(width() - 12 - s.width(), messageTop() + 1, s.width(), s.height());
        }
    }
    void paintEvent(QPaintEvent*) override {
        const Theme& theme = Theme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Left margin, avatar and gap: the text starts at x = 68. It must change together with the
        // avatar's place in resizeEvent().
        const double left = 12 + 44 + 12;
        const QFont timeFont = uiFont(12);
        const double timeWidth = textWidth(m_time, timeFont);
        const double right = width() - 12;
        p.setFont(timeFont);
        p.setPen(subtleText(theme));
        p.drawText(QRectF(right - timeWidth, 14, timeWidth, 20), Qt::AlignRight | Qt::AlignVCenter, m_time);
        // The name gets what the time leaves, less a gap of 8. In a tile 300 wide with a time 30
        // wide that is 288 - 30 - 8 - 68 = 182. The floor of 10 keeps the width positive in a very
        // narrow tile.
        const TextBox name(m_name, uiFont(15, 700), std::max(10.0, right - timeWidth - 8 - left), 1);
        name.paint(p, QPointF(left, 13), theme.onSurface);
        // Without a badge the message runs to the right margin; with one it ends 8 pixels before
        // it.
        const double badge = m_badge ? m_badge->sizeHint().width() + 8 : 0;
        const TextBox message(m_message, uiFont(13.5), std::max(10.0, right - badge - left), 1);
        message.paint(p, QPointF(left, messageTop()), subtleText(theme));
    }

private:
    // Used for both the message text and the badge, so the two move together.
    double messageTop() const { return 37; }

    QString m_name, m_message, m_time;
    Avatar* m_avatar;
    CountBadge* m_badge = nullptr;
};

// A sample message bubble of the outline preview.
class SampleBubble : public QWidget {
public:
    SampleBubble(const QString& text, bool mine)
        : m_text(text)
        , m_mine(mine) {
        // Maximum makes the hint the greatest width, so a short message keeps a short bubble
        // instead of stretching across the row.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        followLook(this);
    }
    // The text is measured at a wrapping width of 220, then padded by 14 on each side and 10 above
    // and below. Rounding up leaves the text at least the width it was measured with, so it does
    // not wrap again when painted.
    QSize sizeHint() const override {
        const TextBox box(m_text, uiFont(15), 220);
        return QSize(int(std::ceil(box.naturalWidth() + 28)), int(std::ceil(box.height() + 20)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const Theme& theme = Theme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Corners corners = Corners::all(kSampleBubbleRadius);
        paintBox(p, QRectF(rect()),
                 m_mine ? myBubbleDecoration(corners) : otherBubbleDecoration(theme, corners));
        // The 28 taken off here is the same side padding that sizeHint() adds; changing one
        // without the other would alter the line breaks.
        const TextBox box(m_text, uiFont(15), width() - 28);
        box.paint(p, QPointF(14, 10), m_mine ? QColor(Qt::white) : theme.onSurface);
    }

private:
    QString m_text;
    bool m_mine;
};

// The card the previews stand on.
class PreviewCard : public QWidget {
public:
    PreviewCard() { followLook(this); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(roundedPath(QRectF(rect()), Corners::all(kPreviewRadius)), cardColor());
    }
};

// A picture of the old preview fading out over the new one.
class FadeCover : public QWidget {
public:
    // It lies over the card while fading, so it lets the mouse through, and it stays hidden until
    // start() gives it a picture.
    explicit FadeCover(QWidget* parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    // Shows the picture at full opacity and fades it to nothing, then hides the cover. The caller
    // must take the picture before changing what is underneath.
    void start(const QPixmap& picture) {
        m_picture = picture;
        // A fade still running is dropped with its connection, so a quick second switch starts
        // again from full opacity with the new picture. Before the first start the pointer is
        // null, which delete accepts.
        delete m_opacity;
        m_opacity = new AnimatedValue(this, 1, kFadeMs, QEasingCurve::InOutCubic);
        connect(m_opacity, &AnimatedValue::changed, this, [this] {
            // Hiding at zero takes the invisible cover out of the card's painting; the next
            // start() shows it again.
            if (m_opacity->value() <= 0) hide();
            update();
        });
        // A pixmap's size is in device pixels while geometry is in logical ones. A grab of 600 by
        // 400 at a ratio of 2 gives a cover of 300 by 200, exactly over the card.
        setGeometry(QRect(QPoint(), (QSizeF(picture.size()) / picture.devicePixelRatio()).toSize()));
        show();
        // The cover must be above the previews, which are its siblings in the card.
        raise();
        // The target is set last, when the picture, the geometry and the connection are ready for
        // the first change.
        m_opacity->setTarget(0);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // There is no animation before the first start(), so there is no opacity to read.
        if (!m_opacity) return;
        QPainter p(this);
        p.setOpacity(m_opacity->value());
        p.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    AnimatedValue* m_opacity = nullptr;
};

// A preset circle: the gradient of its pair, ringed when it is the current pair.
class PresetDot : public Pressable {
public:
    // The dot keeps an index and not the colours, so that the accent's own pair can change under
    // it.
    PresetDot(int index, std::function<void()> onTap)
        : m_index(index) {
        setFixedSize(int(kPresetSide), int(kPresetSide));
        setTapAction(std::move(onTap));
        setObjectName(QStringLiteral("preset%1").arg(index));
        followLook(this);
    }
    void setSelected(bool selected) {
        if (selected == m_selected) return;
        m_selected = selected;
        update();
    }
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return {int(kPresetSide), int(kPresetSide)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        // The pair is asked for on each paint. For index 0 it comes from the accent of the moment,
        // so a repaint is enough to follow a new accent.
        const auto [c1, c2] = FrameEditorScreen::presetPair(m_index);
        p.setPen(Qt::NoPen);
        p.setBrush(pairGradient(c1, c2, box));
        p.drawEllipse(box);
        // The sparkle tells the pair derived from the accent from the fixed ones.
        if (m_index == 0) paintGlyph(p, box, fill(icons::sparkle), Qt::white, 16);
        if (m_selected) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Theme::current().onSurface, kPresetRing));
            // The pen is centred on its path, so the circle is drawn in by half the ring, 1.25 on
            // each side. The ring then ends at the edge of the 44 pixel dot instead of being
            // clipped.
            p.drawEllipse(box.adjusted(kPresetRing / 2, kPresetRing / 2, -kPresetRing / 2, -kPresetRing / 2));
        }
    }

private:
    int m_index;
    bool m_selected = false;
};

// One colour of the record: a circle of it, its name and the picker icon.
class ColourSwatch : public Pressable {
public:
    // The tap opens the picker through the callback. The swatch does not change its own colour;
    // that comes back through refresh() and setColour().
    ColourSwatch(const QString& label, std::function<void()> onTap)
        : m_label(label) {
        setTapAction(std::move(onTap));
        setFixedHeight(58);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        followLook(this);
    }
    void setColour(QRgb colour) {
        if (colour == m_colour) return;
        m_colour = colour;
        update();
    }

protected:
    // The opacity in paintEvent() depends on the enabled state, so a change of it needs a repaint.
    // The event still goes on to the base class for its own handling.
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::EnabledChange) update();
        Pressable::changeEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        const Theme& theme = Theme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // While two-colour mode is off the second colour is only kept, not used.
        p.setOpacity(isEnabled() ? 1.0 : 0.4);
        const QRectF box(rect());
        p.fillPath(roundedPath(box, Corners::all(18)), cardColor(theme));
        const QRectF dot(14, (height() - 30) / 2.0, 30, 30);
        p.setPen(QPen(hairline(theme), 1));
        p.setBrush(QColor::fromRgba(m_colour));
        p.drawEllipse(dot);
        const QRectF icon(width() - 14 - 22, (height() - 22) / 2.0, 22, 22);
        paintGlyph(p, icon, bold(icons::eyedropper), subtleText(theme), 20);
        // The label runs from 12 after the dot to 8 before the icon. In a swatch 160 wide the icon
        // starts at 124 and the dot ends at 44, which leaves 124 - 8 - 56 = 60. The floor of 10
        // guards against a negative width.
        const TextBox text(m_label, uiFont(14.5, 700), std::max(10.0, icon.left() - 8 - (dot.right() + 12)),
                           1);
        text.paint(p, QPointF(dot.right() + 12, (height() - text.height()) / 2), theme.onSurface);
    }

private:
    QString m_label;
    QRgb m_colour = 0;
};

// A slider with its title in bold and its value on the right.
class SliderRow : public QWidget {
public:
    // The value label starts empty and is not connected to the slider: the owner has to call
    // refresh() after each change of the slider's value.
    SliderRow(const QString& title, ValueSlider* slider)
        : m_slider(slider) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(18, 12, 18, 6);
        column->setSpacing(0);
        auto* head = new QHBoxLayout;
        head->setContentsMargins(0, 0, 0, 0);
        head->addWidget(new TextLabel(title, TextLook{.size = 15, .weight = 700, .maxLines = 1}), 1);
        m_value = new TextLabel(QString(), TextLook{.size = 14, .weight = 700, .role = TextRole::Accent});
        head->addWidget(m_value);
        column->addLayout(head);
        column->addWidget(slider);
    }
    // The text comes from the slider's own label, so the unit and the rounding are decided where
    // the slider is made.
    void refresh() { m_value->setText(m_slider->label()); }

private:
    ValueSlider* m_slider;
    TextLabel* m_value;
};

// Keeps the decimal for whole numbers too: 2 is shown as 2.0, so the text keeps its form while the
// slider moves.
QString oneDecimal(double v) {
    return QString::number(v, 'f', 1);
}

// Takes a share from 0 to 1. Rounding matters because the product can fall just under a whole
// number: 0.29 * 100 is slightly less than 29 in floating point, and cutting it would show 28%.
QString percent(double v) {
    return QStringLiteral("%1%").arg(std::lround(v * 100));
}

// Rounds to the nearest whole number for display, so 17.6 reads 18; the record keeps the exact
// value.
QString whole(double v) {
    return QString::number(std::lround(v));
}

// A row of the miniature chat list of the style preview: a dot and two bars.
class MiniChatRow : public QWidget {
public:
    // barLength is the length of the upper bar; the lower one is 0.7 of it, so 44 gives 30.8.
    explicit MiniChatRow(double barLength)
        : m_bar(barLength) {
        setFixedHeight(int(kMiniRowHeight));
        followLook(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const Theme& theme = Theme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF dot(6, (height() - 16) / 2.0, 16, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(accentGradient(accentColor(), dot));
        p.drawEllipse(dot);
        // The bars start at 6 + 16 + 6 = 28. ChatFramePreview starts its divider at the same
        // offset, so the two numbers must change together.
        const double x = dot.right() + 6;
        const double top = height() / 2.0 - 5;
        p.setBrush(withAlpha(theme.onSurface, 0.55));
        p.drawRoundedRect(QRectF(x, top, m_bar, 4), 2, 2);
        p.setBrush(withAlpha(subtleText(theme), 0.5));
        p.drawRoundedRect(QRectF(x, top + 6, m_bar * 0.7, 3.5), 1.75, 1.75);
    }

private:
    double m_bar;
};

// A bar of the bubble style preview.
class MiniBubble : public QWidget {
public:
    // The corner radius of 9 used in painting is half the height of 18, which gives round ends.
    // BubbleFramePreview passes the same 9 to the frames around these bars.
    MiniBubble(double length, bool mine)
        : m_mine(mine) {
        setFixedSize(int(length), 18);
        followLook(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Corners corners = Corners::all(9);
        paintBox(p, QRectF(rect()),
                 m_mine ? myBubbleDecoration(corners) : otherBubbleDecoration(Theme::current(), corners));
    }

private:
    bool m_mine;
};

} // namespace

// ---------------------------------------------------------------- editor

FrameEditorScreen::FrameEditorScreen(bool bubbles, QWidget* parent)
    : SectionPage(QStringLiteral("Своя рамка"), parent)
    , m_bubbles(bubbles)
    , m_chat(AppState::instance().chatFrameCustom())
    , m_bubble(AppState::instance().bubbleFrameCustom())
    , m_picker([](QWidget* context, QRgb initial, QString title) {
        // The default picker. setColourPicker() can put another in its place, as long as it takes
        // the same arguments and yields an optional colour.
        return pickColour(context, initial, std::move(title));
    }) {
    setObjectName(QStringLiteral("frameEditor"));
    // The order matters: build() creates the widgets without the record's values, and refresh()
    // then fills them in. The signal is connected last, so it cannot reach refresh() before the
    // widgets exist.
    build();
    refresh();
    // The premium flag and the accent (the first preset) may change while the page is open.
    connect(&AppState::instance(), &AppState::lookChanged, this, &FrameEditorScreen::refresh);
}

// Index 0, or a negative one, gives the current accent and the same colour with its hue turned by
// 70. Higher indexes give the fixed pairs, shifted by one: index 1 reads kPresets[0]. An index
// past the end gives the last pair instead of reading outside the table.
QPair<QRgb, QRgb> FrameEditorScreen::presetPair(int index) {
    if (index <= 0) {
        const QColor accent = QColor::fromRgba(AppState::instance().accent());
        return {accent.rgba(), turnHue(accent, 70).rgba()};
    }
    const int i = std::min(index, kPresetCount - 1) - 1;
    return {kPresets[i][0], kPresets[i][1]};
}

// Affects the picks that start after it: pickColor() takes its own copy of the picker before
// waiting.
void FrameEditorScreen::setColourPicker(ColourPicker picker) {
    m_picker = std::move(picker);
}

void FrameEditorScreen::build() {
    setColumnMargins(16, 4, 40);

    auto* segments = new QWidget;
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    // The chat list comes first and the bubbles second. refresh() and targetSegment() rely on that
    // order, taking position 1 as the bubbles.
    for (const bool bubbles : {false, true}) {
        auto* segment =
            new TargetSegment(bubbles ? QStringLiteral("Сообщения") : QStringLiteral("Список чатов"),
                              !bubbles, [this, bubbles] { setTarget(bubbles); });
        segment->setObjectName(bubbles ? QStringLiteral("targetBubbles") : QStringLiteral("targetChats"));
        segmentRow->addWidget(segment, 1);
        m_segments.append(segment);
    }
    add(segments);

    addSpace(16);
    add(buildPreview());

    addSpace(22);
    add(new SectionLabel(QStringLiteral("Цвета")));
    auto* presets = new ChoiceStrip(kPresetSide, kPresetCount, [this](int i) -> QWidget* {
        auto* dot = new PresetDot(i, [this, i] {
            const auto [c1, c2] = presetPair(i);
            // A preset sets both colours but leaves the two-colour switch as it is, so in
            // one-colour mode the second colour is merely stored.
            change({.c1 = c1, .c2 = c2});
        });
        // A dot's position in m_presets must equal its preset index, because refresh() and
        // preset() look it up by position.
        m_presets.append(dot);
        return dot;
    });
    add(presets);

    addSpace(12);
    auto* swatches = new QWidget;
    auto* swatchRow = new QHBoxLayout(swatches);
    swatchRow->setContentsMargins(0, 0, 0, 0);
    swatchRow->setSpacing(10);
    QPointer<FrameEditorScreen> self(this);
    // Makes the tap handler of a swatch. The page is held by a guarded pointer and checked twice,
    // at the tap and again when the coroutine runs, so a page that has gone is not touched.
    auto opener = [self](bool second) {
        return [self, second] {
            if (self)
                fireAndForget([self, second]() -> QCoro::Task<> {
                    if (self) co_await self->pickColor(second);
                });
        };
    };
    m_first = new ColourSwatch(QStringLiteral("Основной"), opener(false));
    m_first->setObjectName(QStringLiteral("swatchFirst"));
    m_second = new ColourSwatch(QStringLiteral("Второй"), opener(true));
    m_second->setObjectName(QStringLiteral("swatchSecond"));
    swatchRow->addWidget(m_first, 1);
    swatchRow->addWidget(m_second, 1);
    add(swatches);

    addSpace(14);
    m_twoColors = new SwitchTile(bold(icons::gradient), QStringLiteral("Градиент из двух цветов"), QString(),
                                 true, [this](bool on) { change({.twoColors = on}); });
    m_twoColors->setObjectName(QStringLiteral("twoColors"));
    m_animated = new SwitchTile(bold(icons::sparkle), QStringLiteral("Анимация"), QString(), true,
                                [this](bool on) { change({.animated = on}); });
    m_animated->setObjectName(QStringLiteral("animated"));

    // Makes a slider from its range, its label format and a function that turns a value into a set
    // of changes. Each slider thus edits one field of the current record; moving the width to 2
    // changes nothing but the width.
    auto slider = [this](double low, double high, ValueSlider::Label label,
                         std::function<FrameCustom::Changes(double)> changes) {
        auto* s = new ValueSlider(low, high);
        s->setLabel(std::move(label));
        connect(s, &ValueSlider::moved, this, [this, changes](double v) { change(changes(v)); });
        return s;
    };
    m_width = slider(0.5, 4, oneDecimal, [](double v) { return FrameCustom::Changes{.width = v}; });
    m_width->setObjectName(QStringLiteral("widthSlider"));
    m_glow = slider(0, 1, percent, [](double v) { return FrameCustom::Changes{.glow = v}; });
    m_glow->setObjectName(QStringLiteral("glowSlider"));
    m_radius = slider(6, 32, whole, [](double v) { return FrameCustom::Changes{.radius = v}; });
    m_radius->setObjectName(QStringLiteral("radiusSlider"));
    m_fill = slider(0, 1, percent, [](double v) { return FrameCustom::Changes{.fill = v}; });
    m_fill->setObjectName(QStringLiteral("fillSlider"));
    auto* radiusRow = new SliderRow(QStringLiteral("Скругление"), m_radius);
    auto* fillRow = new SliderRow(QStringLiteral("Заливка плитки"), m_fill);
    // These two rows are in both lists: this one hides them for bubbles, while m_sliderRows renews
    // the value text of all four.
    m_chatOnlyRows = {radiusRow, fillRow};
    m_sliderRows = {new SliderRow(QStringLiteral("Толщина"), m_width),
                    new SliderRow(QStringLiteral("Свечение"), m_glow), radiusRow, fillRow};
    // Takes the first two rows from m_sliderRows, so that list has to be filled before the card is
    // made.
    add(new SectionCard({m_twoColors, m_animated, m_sliderRows[0], m_sliderRows[1], radiusRow, fillRow}));

    addSpace(10);
    // Takes the place of the hidden radius slider: refresh() shows it for bubbles, whose rounding
    // is set elsewhere.
    m_note = new QWidget;
    m_note->setObjectName(QStringLiteral("bubbleNote"));
    auto* noteRow = new QHBoxLayout(m_note);
    noteRow->setContentsMargins(14, 0, 14, 0);
    noteRow->addWidget(new TextLabel(QStringLiteral("Скругление пузырей — в «Размер текста и скругление»."),
                                     TextLook{.size = 12.5, .role = TextRole::Subtle}));
    add(m_note);

    addSpace(18);
    m_apply = new PrimaryButton(QStringLiteral("Применить"), [this] { apply(); });
    m_apply->setObjectName(QStringLiteral("applyFrame"));
    add(m_apply);

    addSpace(8);
    m_reset = new DialogAction(QStringLiteral("Сбросить настройки"), TextRole::Accent, [this] { reset(); });
    m_reset->setObjectName(QStringLiteral("resetFrame"));
    column()->addWidget(m_reset, 0, Qt::AlignHCenter);
    column()->addStretch(1);
}

// Both previews are built at once and stay in the same card; refresh() shows one of them. Their
// frames start without a look and get it from refresh() or from the look source.
QWidget* FrameEditorScreen::buildPreview() {
    auto* card = new PreviewCard;
    card->setObjectName(QStringLiteral("framePreview"));
    m_previewCard = card;
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(16, 18, 16, 18);
    stack->setSpacing(0);

    // The chat-list frame: two framed tiles.
    m_chatPreview = new QWidget;
    auto* tiles = new QVBoxLayout(m_chatPreview);
    tiles->setContentsMargins(0, 0, 0, 0);
    tiles->setSpacing(10);
    struct Sample {
        const char *name, *message, *time;
        int unread;
    };
    // One sample has unread messages and the other has none, so the frame is seen around a tile
    // with a badge and one without.
    for (const Sample& s : {Sample{"Алина", "Смотри, какая рамка 😍", "12:41", 2},
                            Sample{"Команда", "Макс: вечером в зал?", "11:05", 0}}) {
        auto* tile = new SampleChatTile(QString::fromUtf8(s.name), QString::fromUtf8(s.message),
                                        QString::fromUtf8(s.time), s.unread);
        auto* box = new FramedBox(std::nullopt, {}, tile, true);
        // Asked again on every change of the theme or the settings (the fill is the card colour).
        box->setLookSource([this] { return chatFrameLook(kCustom, m_chat); }, true);
        m_chatFrames.append(box);
        tiles->addWidget(box);
    }
    stack->addWidget(m_chatPreview);

    // The bubble outline: an incoming and an own bubble, outlined unclipped.
    m_bubblePreview = new QWidget;
    auto* bubbles = new QVBoxLayout(m_bubblePreview);
    bubbles->setContentsMargins(0, 4, 0, 4);
    bubbles->setSpacing(10);
    for (const bool mine : {false, true}) {
        auto* bubble = new SampleBubble(mine ? QStringLiteral("Огонь, сама настроила 🔥")
                                             : QStringLiteral("Привет! Как тебе обводка?"),
                                        mine);
        auto* box = new FramedBox(std::nullopt, Corners::all(kSampleBubbleRadius), bubble, false);
        // The source reads m_bubble through the page each time it is asked, so it sees the latest
        // edits and not a copy from build time.
        box->setLookSource([this, mine] { return bubbleFrameLook(mine, kCustom, m_bubble); });
        box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        m_bubbleFrames.append(box);
        auto* row = new QHBoxLayout;
        // The stretch goes before an own bubble and after an incoming one, which pushes them to
        // the right and left sides.
        if (mine) row->addStretch(1);
        row->addWidget(box);
        if (!mine) row->addStretch(1);
        bubbles->addLayout(row);
    }
    stack->addWidget(m_bubblePreview);

    // The cover is a child of the card but not part of its layout, so it can lie over the previews
    // without taking space from them.
    m_fade = new FadeCover(card);
    return card;
}

// Brings the whole page in line with the current record, the target, the premium flag and the
// accent. It reads the records without changing them, so it can run after any edit or signal and
// unsaved edits survive.
void FrameEditorScreen::refresh() {
    const FrameCustom& c = current();
    const bool premium = AppState::instance().isPremium();

    for (int i = 0; i < m_segments.size(); ++i)
        static_cast<TargetSegment*>(m_segments[i])->setChosen((i == 1) == m_bubbles);
    m_chatPreview->setVisible(!m_bubbles);
    m_bubblePreview->setVisible(m_bubbles);
    // The frames of both targets get their looks, the hidden ones too, so a switch of the target
    // shows them up to date.
    for (FramedBox* box : m_chatFrames)
        box->setLook(chatFrameLook(kCustom, m_chat));
    // The frames were added with the incoming bubble first, so position 1 is the own one.
    for (int i = 0; i < m_bubbleFrames.size(); ++i)
        m_bubbleFrames[i]->setLook(bubbleFrameLook(i == 1, kCustom, m_bubble));

    for (int i = 0; i < m_presets.size(); ++i) {
        static_cast<PresetDot*>(m_presets[i])->setSelected(presetSelected(i));
        m_presets[i]->update(); // the first pair follows the accent
    }
    static_cast<ColourSwatch*>(m_first)->setColour(c.c1);
    static_cast<ColourSwatch*>(m_second)->setColour(c.c2);
    // The swatch has its colour set even when disabled, so turning the two-colour mode on again
    // brings back the same second colour.
    m_second->setEnabled(c.twoColors);

    m_twoColors->setValue(c.twoColors);
    m_animated->setValue(c.animated);
    m_animated->setSubtitle(c.twoColors ? QStringLiteral("Цвета переливаются по кругу")
                                        : QStringLiteral("По рамке бежит блик"));
    // The sliders must have their new values before the rows are refreshed below, since each row
    // copies its text from its slider.
    m_width->setValue(c.width);
    m_glow->setValue(c.glow);
    m_radius->setValue(c.radius);
    m_fill->setValue(c.fill);
    for (QWidget* row : m_chatOnlyRows)
        row->setVisible(!m_bubbles);
    for (QWidget* row : m_sliderRows)
        static_cast<SliderRow*>(row)->refresh();
    m_note->setVisible(m_bubbles);

    // This changes just the look of the button, which stays pressable without premium; the check
    // itself is in apply().
    if (premium) {
        m_apply->setLabel(QStringLiteral("Применить"));
        m_apply->setIcon(bold(icons::check));
        m_apply->setGradient(std::nullopt);
    } else {
        m_apply->setLabel(QStringLiteral("Применить · Premium"));
        m_apply->setIcon(fill(icons::crown));
        m_apply->setGradient(premiumGradientColors());
    }
}

// Both colours must match exactly, alpha included, so changing either one takes the ring away. The
// two-colour switch plays no part. Each preset is tested by itself, so two are ringed if the
// accent's pair equals a fixed one.
bool FrameEditorScreen::presetSelected(int index) const {
    const auto [c1, c2] = presetPair(index);
    return current().c1 == c1 && current().c2 == c2;
}

// value() gives null for a position that does not exist, so the caller gets null and not a failed
// access.
QWidget* FrameEditorScreen::targetSegment(bool bubbles) const {
    return m_segments.value(bubbles ? 1 : 0);
}

// An index outside the list, a negative one included, gives null.
QWidget* FrameEditorScreen::preset(int index) const {
    return m_presets.value(index);
}

// Switches which record the controls edit and which preview is shown. Both records are kept, so
// switching back finds the earlier edits.
void FrameEditorScreen::setTarget(bool bubbles) {
    if (bubbles == m_bubbles) return;
    // The old preview fades out over the new one.
    const bool fade = motionEnabled() && m_previewCard->isVisible();
    // The picture has to be taken before m_bubbles changes and refresh() swaps the previews; later
    // it would show the new one. A cover still fading is part of the picture, so a quick switch
    // carries on from what is on screen.
    const QPixmap old = fade ? m_previewCard->grab() : QPixmap();
    m_bubbles = bubbles;
    refresh();
    if (fade) static_cast<FadeCover*>(m_fade)->start(old);
}

// The one place where a record is replaced after construction. Going through it keeps the widgets
// and the record in step; nothing is saved here.
void FrameEditorScreen::setCurrent(const FrameCustom& record) {
    (m_bubbles ? m_bubble : m_chat) = record;
    refresh();
}

// Starts from a copy of the current record, so fields not named in the changes keep their values.
void FrameEditorScreen::change(const FrameCustom::Changes& changes) {
    setCurrent(current().copyWith(changes));
}

// Opens the picker on the chosen colour and writes the answer through change(). No answer leaves
// the record as it was.
QCoro::Task<> FrameEditorScreen::pickColor(bool second) {
    QPointer<FrameEditorScreen> self(this);
    const QRgb initial = second ? current().c2 : current().c1;
    const QString title = second ? QStringLiteral("Второй цвет") : QStringLiteral("Основной цвет");
    // A copy kept in the coroutine, so the function lives on through the wait even if the page and
    // its m_picker are destroyed meanwhile.
    const ColourPicker picker = m_picker;
    const std::optional<QRgb> chosen = co_await picker(this, initial, title);
    // The page may have been closed during the wait, so the guarded pointer is tested before any
    // member is used.
    if (!self || !chosen) co_return;
    self->change(second ? FrameCustom::Changes{.c2 = *chosen} : FrameCustom::Changes{.c1 = *chosen});
}

// Editing is open to everyone; premium is asked for here, and without it the page and its edits
// stay as they are.
void FrameEditorScreen::apply() {
    AppState& s = AppState::instance();
    if (!s.isPremium()) {
        premiumGate(this, QStringLiteral("Своя рамка"));
        return;
    }
    // Only the target on screen: the other record's edits stay on this page.
    if (m_bubbles) {
        // The style id and the record go together, so that the custom style is chosen at the same
        // moment as its new settings are stored.
        s.setFrames({.bubble = kCustom, .bubbleCustom = m_bubble});
        toast(this, QStringLiteral("Обводка сообщений сохранена"));
    } else {
        s.setFrames({.chat = kCustom, .chatCustom = m_chat});
        toast(this, QStringLiteral("Рамка чатов сохранена"));
    }
}

// Puts the defaults in the record of the visible target. The other record is untouched, and the
// saved frame stays until apply().
void FrameEditorScreen::reset() {
    setCurrent(m_bubbles ? FrameCustom::bubbleDefault() : FrameCustom::chatDefault());
}

// ---------------------------------------------------------------- style previews

ChatFramePreview::ChatFramePreview(const QString& id, QWidget* parent)
    : QWidget(parent)
    , m_id(id) {
    // The size fits the content exactly: 5 + 22 + 2 + 22 + 5 = 56, with two rows of
    // kMiniRowHeight. A change of the margins, the spacing or the row height has to be carried
    // over here.
    setFixedSize(96, 56);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(5, 5, 5, 5);
    column->setSpacing(2);
    for (const double bar : {44.0, 34.0}) {
        auto* row = new MiniChatRow(bar);
        m_rows.append(row);
        auto* box = new FramedBox(std::nullopt, {}, row, true);
        m_frames.append(box);
        column->addWidget(box);
    }
    // The look can change with the settings as well as with the theme, so both signals lead to
    // reread(). The direct call at the end gives the first look, as the frames are created without
    // one.
    connect(&AppState::instance(), &AppState::lookChanged, this, &ChatFramePreview::reread);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &ChatFramePreview::reread);
    followLook(this);
    reread();
}

// A style may have no look; the frames are then cleared and keep their old corners. Otherwise the
// radius is scaled down for the small rows: 20 becomes 0.45 * 20 = 9.
void ChatFramePreview::reread() {
    const std::optional<FrameLook> look = chatFrameLook(m_id);
    for (FramedBox* box : m_frames) {
        box->setLook(look);
        if (look) box->setCorners(Corners::all(0.45 * look->radius));
    }
    update();
}

void ChatFramePreview::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(roundedPath(QRectF(rect()), Corners::all(12)), theme.background);
    // Both frames get the same look in reread(), so testing the first is enough.
    if (!m_frames.isEmpty() && !m_frames.first()->look()) {
        // Plain rows: a divider under the first, from where the bars start.
        const double y = (m_frames[0]->geometry().bottom() + m_frames[1]->geometry().top() + 1) / 2.0;
        // QRect::bottom() is one less than the real edge, hence the 1 added to y. With rows at 5
        // to 26 and 29 to 50, y is (26 + 29 + 1) / 2 = 28, the middle of the gap.
        p.fillRect(QRectF(m_frames[0]->x() + 28, y, m_frames[0]->width() - 28, 1), hairline(theme));
    }
}

BubbleFramePreview::BubbleFramePreview(const QString& id, QWidget* parent)
    : QWidget(parent)
    , m_id(id) {
    // Two bars of 18 and a gap of 8 make the height of 44. The width leaves room to set the
    // incoming bar to the left and the own one to the right.
    setFixedSize(132, 44);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_other = new FramedBox(std::nullopt, Corners::all(9), new MiniBubble(54, false), false);
    m_mine = new FramedBox(std::nullopt, Corners::all(9), new MiniBubble(62, true), false);
    column->addWidget(m_other, 0, Qt::AlignLeft);
    column->addWidget(m_mine, 0, Qt::AlignRight);
    connect(&AppState::instance(), &AppState::lookChanged, this, &BubbleFramePreview::reread);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &BubbleFramePreview::reread);
    reread();
}

// Each side is asked for separately, since the look of an outline may differ between incoming and
// own bubbles.
void BubbleFramePreview::reread() {
    m_other->setLook(bubbleFrameLook(false, m_id));
    m_mine->setLook(bubbleFrameLook(true, m_id));
}

// ---------------------------------------------------------------- choosing a style

void pickFrameStyle(QWidget* context, const Opt& option, bool bubbles) {
    AppState& s = AppState::instance();
    // The premium check comes before the others, so a premium option with the custom id meets the
    // gate and not the editor.
    if (option.premium && !s.isPremium()) {
        premiumGate(context, QStringLiteral("«") + option.title + QStringLiteral("»"));
        return;
    }
    if (option.id == kCustom) {
        // The style switches to "custom" only when the editor applies it.
        if (Navigator* nav = context ? Navigator::of(context) : nullptr)
            nav->push(new FrameEditorScreen(bubbles));
        return;
    }
    // An ordinary style takes effect at once, and just the id of the chosen target is passed on.
    if (bubbles)
        s.setFrames({.bubble = option.id});
    else
        s.setFrames({.chat = option.id});
}
