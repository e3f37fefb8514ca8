/*
 * Builds the look settings page and keeps its choices in step with AppState. build() creates the
 * rows, strips and cards once and stores closures in m_refreshers; refresh() runs them at the end
 * of build() and whenever AppState reports a look or session change. A tap on an option does not
 * select it directly: it writes to AppState or leads to the premium gate, and the selection comes
 * back through the refreshers. Animated values in the cards, tiles and dots then carry the
 * painting to the new state. Coroutines check a guarded pointer after each wait, since the page
 * may have closed meanwhile.
 */
#include "settings/appearance_screen.h"

#include "core/app_state.h"
#include "core/async.h"
#include "settings/chat_settings_screen.h"
#include "settings/color_picker_sheet.h"
#include "settings/emoji_status_picker.h"
#include "settings/frame_editor_screen.h"
#include "settings/name_color_screen.h"
#include "settings/wallpaper_screen.h"
#include "shop/premium_gate.h"
#include "ui/avatar.h"
#include "ui/badges.h"
#include "ui/buttons.h"
#include "ui/chat_background.h"
#include "ui/dialogs.h"
#include "ui/effects.h"
#include "ui/fonts.h"
#include "ui/halo.h"
#include "ui/icon_tile.h"
#include "ui/icons.h"
#include "ui/motion.h"
#include "ui/navigator.h"
#include "ui/painted_layer.h"
#include "ui/states.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"

#include <QBoxLayout>
#include <QConicalGradient>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

namespace {

constexpr Glyph kPremiumMark = fill(icons::star);
constexpr Glyph kLock = bold(icons::lock);

// Blends each channel linearly, alpha included: t = 0 gives a, t = 1 gives b, and alpha going from
// 0 to 1 stands at 0.25 for t = 0.25. Nothing is clamped here, so t has to stay between 0 and 1;
// the callers pass animation values between those ends.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QColor gold() {
    return QColor::fromRgba(kPremiumMarkGold);
}

// The live wallpaper in effect: only premium accounts have one.
int liveWallpaperEff() {
    const AppState& app = AppState::instance();
    // The stored index is read but not corrected, so it can outlast premium. The result is -1,
    // meaning off, without premium or for an index outside the list: with five presets 4 is
    // accepted and 5 is not. liveStrip relies on -1 to select its first card.
    const int stored = app.liveWallpaper();
    return app.isPremium() && stored >= 0 && stored < liveWallpapers.size() ? stored : -1;
}

bool darkNow() {
    return Theme::current().isDark();
}

// ---- strip previews ----

QWidget* palettePreview(const QString& id) {
    // The closure keeps the id and looks the palette up at each paint, so a switch between light
    // and dark needs a repaint and no new widget.
    return new PaintedLayer([id](QPainter& p, const QRectF& r) {
        const Palette& palette = paletteOf(id);
        const bool dark = darkNow();
        const QColor bg = QColor::fromRgba(dark ? palette.darkBackground : palette.lightBackground);
        const QColor surface = QColor::fromRgba(dark ? palette.darkSurface : palette.lightSurface);
        paintBox(p, r, {.fill = {bg}, .corners = Corners::all(12)});
        const double pad = 8;
        const double w = r.width() - 2 * pad;
        paintBox(p, QRectF(r.left() + pad, r.top() + pad, w, 12),
                 {.fill = {surface}, .corners = Corners::all(5)});
        // The own bubble hangs from the right edge and the next one from the left. In an area 92
        // wide w is 76, so this one is 45.6 wide and starts 38.4 from the left, while the lower
        // one is 53.2 wide.
        const QRectF mine(r.right() - pad - w * 0.6, r.top() + pad + 20, w * 0.6, 14);
        p.setPen(Qt::NoPen);
        // The accent does not depend on the id, so each theme card shows its palette together with
        // the accent now in effect.
        p.setBrush(accentGradient(accentColor(), mine));
        p.drawPath(roundedPath(mine, Corners::all(7)));
        paintBox(p, QRectF(r.left() + pad, mine.bottom() + 8, w * 0.7, 14),
                 {.fill = {surface}, .corners = Corners::all(7)});
    });
}

QWidget* bubbleStylePreview(const QString& id) {
    return new PaintedLayer([id](QPainter& p, const QRectF& r) {
        paintBox(p, r, {.fill = {Theme::current().background}, .corners = Corners::all(12)});
        // Both bubbles take 62% of the width and so overlap sideways; opposite edges and the 10 px
        // gap between them tell them apart.
        const double radius = id == QLatin1String("round") ? 14 : 10;
        const double w = r.width() * 0.62;
        const QRectF other(r.left() + 6, r.top() + 12, w, 22);
        const QRectF mine(r.right() - 6 - w, other.bottom() + 10, w, 22);
        // The id is passed on explicitly, so the card shows its own style whatever the current
        // setting is. The live preview omits it to get the setting.
        paintBox(p, other, otherBubbleDecoration(Theme::current(), Corners::all(radius), false, id));
        paintBox(p, mine, myBubbleDecoration(Corners::all(radius), false, id));
    });
}

QWidget* fontPreview(const QString& family) {
    return new PaintedLayer([family](QPainter& p, const QRectF& r) {
        // A family the resources cannot give shows in the default font; the choice still works.
        QFont font = fontFamilyAvailable(family) ? QFont(family) : uiFont(24);
        setFontPixels(font, 24);
        font.setWeight(QFont::Bold);
        p.setFont(font);
        p.setPen(Theme::current().onSurface);
        p.drawText(r, Qt::AlignCenter, QStringLiteral("Аа Bb"));
    });
}

QWidget* iconStylePreview(const QString& style) {
    auto* box = new QWidget;
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addStretch();
    // The sample glyphs and colours are the same for each card, so the cards differ by styleId
    // alone.
    const QList<QPair<char32_t, QRgb>> samples{
        {icons::bell, 0xFF3B82F6}, {icons::palette, 0xFFEC4899}, {icons::lock, 0xFF10B981}};
    for (const auto& [code, colour] : samples)
        row->addWidget(new IconTile(
            {.icon = bold(code), .size = 26, .color = QColor::fromRgba(colour), .styleId = style}));
    row->addStretch();
    return box;
}

// The widget at its own size in the middle of the area it is given.
QWidget* centred(QWidget* widget) {
    auto* box = new QWidget;
    auto* layout = new QGridLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    // An aligned grid item keeps its size hint instead of stretching. The box can therefore be
    // resized to the whole preview area of a card while the widget inside stays at its natural
    // size.
    layout->addWidget(widget, 0, 0, Qt::AlignCenter);
    return box;
}

// The own avatar, refreshed with the rest of the page.
Avatar* ownAvatar(double size) {
    // The name and picture are read once, at creation. refreshAvatar sets the same two again
    // later, so anything else taken from the state here would have to be added there too.
    const AppState& app = AppState::instance();
    return new Avatar(app.nameOrUsername(), size, Avatar::Options{.picture = app.avatarUrl()});
}

void refreshAvatar(Avatar* avatar) {
    const AppState& app = AppState::instance();
    avatar->setName(app.nameOrUsername());
    avatar->setPicture(app.avatarUrl());
}

// Leaves its own pen and brush set on the painter, so whoever draws afterwards has to choose new
// ones.
void paintMarkDisc(QPainter& p, const QRectF& disc, Glyph glyph, const QColor& glyphColour,
                   const QColor& fill, double glyphSize) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(disc);
    paintGlyph(p, disc, glyph, glyphColour, glyphSize);
}

// A row of small items wrapped onto lines, `gap` apart both ways, `margin` in from every edge; the
// underlay paints beneath the items (their glows).
class WrapRow : public QWidget {
public:
    WrapRow(int gap, int margin)
        : m_gap(gap)
        , m_margin(margin) {
        // With height-for-width set, the layout asks for the height that belongs to the actual
        // width, and the row grows when a narrow window forces more lines.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // The row becomes the item's parent and so its owner, and the order of the calls is the order
    // on screen. Positions are assigned in resizeEvent, and setParent leaves a widget hidden until
    // it or its parent is shown, so the items belong in the row before it appears.
    void addItem(QWidget* item) {
        item->setParent(this);
        m_items.append(item);
        updateGeometry();
    }
    void setUnderlay(std::function<void(QPainter&)> underlay) { m_underlay = std::move(underlay); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    // The height here fits an assumed width of 320; the real one comes from heightForWidth.
    QSize sizeHint() const override { return {320, place(320, false)}; }
    // Room for one line of items 44 high: with a margin of 14 that makes 60 by 72.
    QSize minimumSizeHint() const override { return {60, 44 + 2 * m_margin}; }

protected:
    // Measuring and placing share one walk over the items, so the height promised to the layout
    // matches the lines that are laid out.
    void resizeEvent(QResizeEvent*) override { place(width(), true); }
    void paintEvent(QPaintEvent*) override {
        if (!m_underlay) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_underlay(p);
    }

private:
    // Fills lines from the left and returns the height needed; the items move only when apply is
    // set. For width 320, margin 14, gap 12 and items of 44 the inner width is 292. Five items
    // fit, the fifth ending at 268; the sixth would end at 324 and wraps. Seven items take two
    // lines, 44 + 12 + 44 + 28 = 128 high.
    int place(int width, bool apply) const {
        const int inner = width - 2 * m_margin;
        int x = 0, y = 0, line = 0;
        for (QWidget* item : m_items) {
            const QSize s = item->sizeHint();
            // The test for x > 0 lets an item wider than the whole row stay at the start of its
            // line; without it an empty line could come before the item.
            if (x > 0 && x + s.width() > inner) {
                x = 0;
                y += line + m_gap;
                line = 0;
            }
            if (apply) item->setGeometry(m_margin + x, m_margin + y, s.width(), s.height());
            x += s.width() + m_gap;
            line = std::max(line, s.height());
        }
        // y holds the finished lines with their gaps, and the current line is added here. Without
        // items the result is the two margins.
        return y + line + 2 * m_margin;
    }
    int m_gap;
    int m_margin;
    QList<QWidget*> m_items;
    std::function<void(QPainter&)> m_underlay;
};

// A card-coloured box with rounded corners around one widget.
class PaddedCard : public QWidget {
public:
    PaddedCard(QWidget* content, int padding) {
        // A widget with a layout takes over the layout's height-for-width, so the card grows
        // together with the wrapped row inside it.
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(padding, padding, padding, padding);
        box->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintBox(p, QRectF(rect()), {.fill = {cardColor()}, .corners = Corners::all(SectionCard::kRadius)});
    }
};

// ---- theme mode tiles ----

class ModeTile : public _Mark {
public:
    ModeTile(Glyph icon, const QString& label, std::function<void()> onTap)
        : m_icon(icon)
        , m_label(label) {
        setTapAction(std::move(onTap));
        setFixedHeight(74);
        setMinimumWidth(80);
        // Starts unselected; the refresh at the end of build() gives the tile its real state.
        m_shown = new AnimatedValue(this, 0, 220, QEasingCurve::OutCubic);
    }
    void setSelected(bool selected) override {
        m_selected = selected;
        m_shown->setTarget(selected ? 1 : 0);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double t = m_shown->value();
        const QColor accent = accentColor();
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        // Fill, border, glyph and label all follow the same t. Halfway, the border is 1 px wide at
        // half opacity and the fill lies midway between the card colour and the accent tint.
        paintBox(p, r,
                 {.fill = {mix(cardColor(), withAlpha(accent, 0.14), t)},
                  .borderColor = withAlpha(accent, t),
                  .borderWidth = 2 * t,
                  .corners = Corners::all(18)});
        paintGlyph(p, QRectF(r.left(), r.top() + 10, r.width(), 28), m_icon, mix(subtleText(), accent, t),
                   24);
        p.setFont(uiFont(12.5, 700));
        p.setPen(mix(Theme::current().onSurface, accent, t));
        p.drawText(QRectF(r.left(), r.top() + 42, r.width(), 22), Qt::AlignCenter, m_label);
    }

private:
    Glyph m_icon;
    QString m_label;
    AnimatedValue* m_shown;
};

// ---- accent dots ----

class AccentDot : public _Mark {
public:
    static constexpr double kSide = 44;

    // No colour: the custom dot.
    AccentDot(std::optional<QRgb> colour, std::function<void()> onTap)
        : m_colour(colour) {
        setTapAction(std::move(onTap));
        setFixedSize(int(kSide), int(kSide));
        m_shown = new AnimatedValue(this, 0, 200, QEasingCurve::OutCubic);
        // The row beneath paints the glow, which reaches past the dot.
        connect(m_shown, &AnimatedValue::changed, this, [this] {
            // Repainting the dot alone would leave old glow around it on the row. The margin of 24
            // is twice the glow's blur of 12 and makes the repainted square 92 px wide. The parent
            // is tested because the dot exists before addItem gives it one.
            if (parentWidget()) parentWidget()->update(geometry().adjusted(-24, -24, 24, 24));
        });
    }
    void setSelected(bool selected) override {
        m_selected = selected;
        m_shown->setTarget(selected ? 1 : 0);
    }
    QSize sizeHint() const override { return {int(kSide), int(kSide)}; }
    // The colour's glow while selected (the custom dot has none).
    std::optional<BoxShadow> glow() const {
        // Nothing is returned at t = 0, so the row paints a glow just for dots that are selected
        // or still fading. The opacity follows the animation and reaches one half.
        const double t = m_shown->value();
        if (t <= 0 || !m_colour) return std::nullopt;
        return BoxShadow{withAlpha(QColor::fromRgba(*m_colour), 0.5 * t), {}, 12, 0};
    }
    void setLocked(bool locked) override {
        m_locked = locked;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        p.setPen(Qt::NoPen);
        if (m_colour) {
            p.setBrush(accentGradient(QColor::fromRgba(*m_colour), r));
        } else {
            // The sweep starts at the top, and the first and last stops share a colour so that no
            // seam shows where it closes. The six stops lie at i / 5, that is 0, 0.2, 0.4, 0.6,
            // 0.8 and 1.
            QConicalGradient sweep(r.center(), 90);
            const QList<QRgb> stops{0xFFFF3B6B, 0xFFFFE53B, 0xFF3BFF8A, 0xFF3BC4FF, 0xFF8A3BFF, 0xFFFF3B6B};
            for (int i = 0; i < stops.size(); ++i)
                sweep.setColorAt(double(i) / (stops.size() - 1), QColor::fromRgba(stops[i]));
            p.setBrush(sweep);
        }
        p.drawEllipse(r);
        const double t = m_shown->value();
        if (t > 0) {
            // The ring thickens to 3 px while it fades in. Insetting by half the pen width keeps
            // the stroke's outer edge on the edge of the dot: at 3 px the path is inset by 1.5 and
            // is 41 across instead of 44.
            const double w = 3 * t;
            p.setPen(QPen(withAlpha(Theme::current().onSurface, t), w));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(r.adjusted(w / 2, w / 2, -w / 2, -w / 2));
        }
        // One glyph at most is drawn, by precedence. The custom dot shows its brush in any state,
        // and a lock takes the place of the check, so a premium colour still selected without
        // premium has the ring and the lock.
        if (!m_colour)
            paintGlyph(p, r, bold(icons::paintBrush), Qt::white, 20);
        else if (m_locked)
            paintGlyph(p, r, kLock, Qt::white, 16);
        else if (t > 0)
            paintGlyph(p, r, bold(icons::check), withAlpha(Qt::white, t), 20);
    }

private:
    std::optional<QRgb> m_colour;
    AnimatedValue* m_shown;
};

// ---- transition option rows ----

class OptionRow : public Pressable {
public:
    OptionRow(const Opt& option, std::function<void()> onTap)
        : m_option(option) {
        setTapAction(std::move(onTap));
        setFixedHeight(64);
        m_radio = new _Radio(false, this);
        m_lock = new PaintedLayer(
            [](QPainter& p, const QRectF& r) { paintGlyph(p, r, kLock, subtleText(), 18); }, this);
        // The same size as the radio, so resizeEvent can put both at one point; setState then
        // shows exactly one of them.
        m_lock->resize(_Radio::kSize, _Radio::kSize);
    }
    // The radio receives its selection even while hidden, so it is right at once when the lock
    // goes away.
    void setState(bool selected, bool locked) {
        m_selected = selected;
        m_radio->setSelected(selected);
        m_radio->setVisible(!locked);
        m_lock->setVisible(locked);
        update();
    }
    _Radio* radio() const { return m_radio; }

protected:
    void resizeEvent(QResizeEvent*) override {
        const QPoint at(width() - 16 - _Radio::kSize, (height() - _Radio::kSize) / 2);
        m_radio->move(at);
        m_lock->move(at);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isPressed() || isHovered()) p.fillRect(rect(), withAlpha(Theme::current().onSurface, 0.04));
        paintGlyph(p, QRectF(16, 0, 26, height()), m_option.icon, m_selected ? accentColor() : subtleText(),
                   22);
        const double left = 56;
        // The text column ends 12 px before the radio, which itself stands 16 px from the right
        // edge.
        const double right = width() - 16 - _Radio::kSize - 12;
        p.setFont(uiFont(15, 700));
        // The title gives up 22 px at the end of the column for the premium star: 4 of gap, 16 of
        // glyph and 2 to spare. The reserve applies to options without a star as well. The 2 px
        // added to the measured width leave some slack, so that a title that fits is not cut by
        // rounding.
        const double titleW =
            std::min(double(p.fontMetrics().horizontalAdvance(m_option.title)) + 2, right - left - 22);
        p.setPen(Theme::current().onSurface);
        p.drawText(QRectF(left, 11, titleW, 22), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(m_option.title, Qt::ElideRight, int(titleW)));
        if (m_option.premium) paintGlyph(p, QRectF(left + titleW + 4, 14, 16, 16), kPremiumMark, gold(), 16);
        p.setFont(uiFont(13));
        p.setPen(subtleText());
        p.drawText(QRectF(left, 33, right - left, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(m_option.subtitle, Qt::ElideRight, int(right - left)));
    }

private:
    Opt m_option;
    bool m_selected = false;
    _Radio* m_radio;
    QWidget* m_lock;
};

// A caption line: the section label, and for premium sections the mark and "Premium" at its end.
QWidget* captionLine(const QString& text, bool premium) {
    auto* label = new SectionLabel(text);
    if (!premium) return label;
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 4, 0);
    row->setSpacing(4);
    // The stretch factor gives the label the spare width and so pushes the mark and the word to
    // the right end.
    row->addWidget(label, 1);
    auto* mark =
        new PaintedLayer([](QPainter& p, const QRectF& r) { paintGlyph(p, r, kPremiumMark, gold(), 14); });
    mark->setFixedSize(16, 16);
    row->addWidget(mark, 0, Qt::AlignVCenter);
    auto* word = new TextLabel(QStringLiteral("Premium"), {.size = 12.5, .weight = 800, .color = gold()});
    word->setObjectName(QStringLiteral("premiumWord"));
    row->addWidget(word, 0, Qt::AlignVCenter);
    return line;
}

} // namespace

// ================================================================ _Choice

// Border, check and premium badge over the preview.
class _Choice::Marks : public QWidget {
public:
    // A child widget of its own, because a parent's painting lies beneath its children and the
    // card's paintEvent could not draw over the preview. Mouse events pass through it to the card.
    explicit Marks(_Choice* card)
        : QWidget(card)
        , m_card(card) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double t = m_card->m_shown->value();
        const QColor accent = accentColor();
        const QRectF card = m_card->cardRect();
        // The border grows from 1 to 2.5 px. Insetting the path by half the width and reducing the
        // radius by the same amount keeps the outer edge on the card's outline: at full selection
        // both change by 1.25.
        const double w = 1 + 1.5 * t;
        p.setPen(QPen(mix(hairline(), accent, t), w));
        p.setBrush(Qt::NoBrush);
        p.drawPath(roundedPath(card.adjusted(w / 2, w / 2, -w / 2, -w / 2), Corners::all(kRadius - w / 2)));
        if (t > 0) {
            // The disc ends 6 px from the right edge and 7 px from the bottom, over the label
            // line; _Choice::paintEvent narrows the label's area by the same end to make room.
            const QRectF disc(card.right() - 22, card.bottom() - 23, 16, 16);
            paintMarkDisc(p, disc, bold(icons::check), withAlpha(Qt::white, t), withAlpha(accent, t), 11);
        }
        if (m_card->m_locked) {
            const QRectF disc(card.right() - 26, card.top() + 6, 20, 20);
            paintMarkDisc(p, disc, kPremiumMark, gold(), QColor(0, 0, 0, 110), 13);
        }
    }

private:
    _Choice* m_card;
};

_Choice::_Choice(const QString& label, int width, QWidget* preview, std::function<void()> onTap,
                 QWidget* parent)
    : Pressable(parent)
    , m_label(label)
    , m_width(width)
    , m_preview(preview) {
    setTapAction(std::move(onTap));
    // The card becomes the parent and so the owner of the preview. The preview lets the mouse
    // through, so a click on it reaches the card's tap action.
    m_preview->setParent(this);
    m_preview->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_marks = new Marks(this);
    m_shown = new AnimatedValue(this, 0, kAnimMs, QEasingCurve::OutCubic);
    // The glow is described by a closure that reads the animated value, and an empty list stands
    // for no glow while the card is fully unselected.
    m_halo = new Halo(this, [this] {
        const double t = m_shown->value();
        if (t <= 0) return QList<ShadowShape>{};
        return QList<ShadowShape>{
            {cardRect(), Corners::all(kRadius), {BoxShadow{withAlpha(accentColor(), 0.3 * t), {}, 12, 0}}}};
    });
    // The marks and the halo read m_shown too but are separate from the card that owns it, so each
    // step of the animation is passed on to them.
    connect(m_shown, &AnimatedValue::changed, this, [this] {
        m_marks->update();
        m_halo->refresh();
    });
}

void _Choice::setSelected(bool selected) {
    // A refresh calls this on the cards at any change of the state, so an unchanged card stops
    // here without a new animation or repaint.
    if (selected == m_selected) return;
    m_selected = selected;
    m_shown->setTarget(selected ? 1 : 0);
    // The label's colour and weight depend on m_selected and switch at once, while the border,
    // check and glow fade with m_shown. This repaint is for the label.
    update();
}

void _Choice::setLocked(bool locked) {
    if (locked == m_locked) return;
    m_locked = locked;
    // The lock shows only in the badge that the marks draw, so the card itself needs no repaint.
    m_marks->update();
}

QSize _Choice::sizeHint() const {
    return {m_width, 120};
}

QRectF _Choice::cardRect() const {
    return QRectF(rect());
}

QRectF _Choice::previewRect() const {
    // Leaves 6 px at the left, top and right; below the area lies the label line of kLabelHeight.
    // A card 104 wide has a preview 92 wide.
    return QRectF(6, 6, width() - 12, height() - 6 - kLabelHeight);
}

void _Choice::resizeEvent(QResizeEvent* event) {
    Pressable::resizeEvent(event);
    const QRectF area = previewRect();
    // Fixed-size previews keep their size, centred; the others fill the area.
    QSize size = area.size().toSize();
    // Equal minimum and maximum sizes are what setFixedSize leaves behind, and that is how a fixed
    // preview is recognised.
    if (m_preview->minimumSize() == m_preview->maximumSize()) size = m_preview->size().boundedTo(size);
    m_preview->setGeometry(QRect(
        QPoint(int(area.center().x() - size.width() / 2.0), int(area.center().y() - size.height() / 2.0)),
        size));
    // The card's rounded look holds for previews that paint edge to edge (the live gradients).
    const QPolygon shape =
        roundedPath(QRectF(QPointF(0, 0), QSizeF(size)), Corners::all(12)).toFillPolygon().toPolygon();
    // A mask is given in the widget's own coordinates, hence the shape that starts at (0, 0). It
    // follows the preview's size and so has to be set again at each resize.
    m_preview->setMask(QRegion(shape));
    m_marks->setGeometry(rect());
    // Keeps the border and badge above the preview, whichever child was added or raised last.
    m_marks->raise();
}

void _Choice::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    paintBox(p, card, {.fill = {cardColor()}, .corners = Corners::all(kRadius)});
    const QColor accent = accentColor();
    const QFont font = uiFont(12.5, m_selected ? 800 : 600);
    p.setFont(font);
    p.setPen(m_selected ? accent : Theme::current().onSurface);
    // While selected the check takes the right end of the label line.
    const QRectF text(8, height() - kLabelHeight, width() - (m_selected ? 34 : 16), kLabelHeight - 4);
    // The label is cut to the space that is left: on a card 104 wide that is 88 px, or 70 while
    // selected, so a long name may be shortened only once it is chosen, when it is also set
    // bolder.
    p.drawText(text, Qt::AlignCenter, p.fontMetrics().elidedText(m_label, Qt::ElideRight, int(text.width())));
}

// ================================================================ _Radio

_Radio::_Radio(bool selected, QWidget* parent)
    : QWidget(parent)
    , m_selected(selected) {
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Begins at the end value for the initial state, so a radio created as selected does not
    // animate on appearing.
    m_shown = new AnimatedValue(this, selected ? 1 : 0, 180, QEasingCurve::OutCubic);
}

void _Radio::setSelected(bool selected) {
    m_selected = selected;
    m_shown->setTarget(selected ? 1 : 0);
}

void _Radio::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = m_shown->value();
    // One stroke draws both states: it grows from 2 to 7 px and changes colour on the way. The
    // path moves in by half the width, 1 px at first and 3.5 at the end, so the outer circle stays
    // put and the ring thickens inwards.
    const double w = 2 + 5 * t;
    p.setPen(QPen(mix(subtleText(), accentColor(), t), w));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2));
}

// ================================================================ _LivePreview

// A sample message in the effective bubble style, text size and radius; changes move over 250 ms.
class _LivePreview::Bubble : public QWidget {
public:
    static constexpr double kMaxWidth = 240;
    static constexpr int kChangeMs = 250;

    Bubble(const QString& text, bool mine)
        : m_text(text)
        , m_mine(mine)
        , m_radius(new AnimatedValue(this, bubbleRadiusEff(), kChangeMs, QEasingCurve::OutCubic))
        , m_textSize(new AnimatedValue(this, textSizeSet(), kChangeMs, QEasingCurve::OutCubic)) {
        // A new radius leaves the bubble's size alone, so a repaint is enough. The text size below
        // changes the size hint as well, and the layout has to be told at each step.
        connect(m_radius, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
        connect(m_textSize, &AnimatedValue::changed, this, [this] {
            updateGeometry();
            update();
        });
    }

    // Reads the settings again and moves towards them.
    void refresh() {
        m_radius->setTarget(bubbleRadiusEff());
        m_textSize->setTarget(textSizeSet());
        update();
    }

    QSize sizeHint() const override {
        // Adds 12 px of padding on the left and right and 8 above and below the text. The extra 6
        // are the 3 px kept free above and below the bubble, which paintEvent draws at y = 3.
        const TextBox box = layout();
        return QSize(int(std::ceil(box.naturalWidth() + 24)), int(std::ceil(box.height() + 16 + 6)));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TextBox box = layout();
        const QSizeF size(box.naturalWidth() + 24, box.height() + 16);
        // The widget can be wider than the bubble, so the own bubble is moved against the right
        // edge and the other one starts at 0.
        const QRectF r(m_mine ? width() - size.width() : 0, 3, size.width(), size.height());
        const bool round = AppState::instance().bubbleStyleEff() == QLatin1String("round");
        const double rad = m_radius->value();
        // The lower corner on the sender's side forms the tail. The "round" style keeps the
        // animated radius there as well; any other style uses a fixed 5.
        const double tail = round ? rad : 5;
        Corners corners = Corners::all(rad);
        (m_mine ? corners.bottomRight : corners.bottomLeft) = tail;
        paintBox(p, r,
                 m_mine ? myBubbleDecoration(corners) : otherBubbleDecoration(Theme::current(), corners));
        box.paint(p, r.topLeft() + QPointF(12, 8), m_mine ? QColor(Qt::white) : Theme::current().onSurface);
    }

private:
    // The base size is 15: a scale of 1.2 gives 18.
    static double textSizeSet() { return 15 * AppState::instance().textScale(); }
    TextBox layout() const {
        // Built anew on each call from the animated size, so the size hint and the painting
        // measure the same text at the same moment of a change.
        QFont font = uiFont(m_textSize->value());
        // Families are tried in order, so the second one supplies the emoji glyphs that the
        // interface font lacks.
        font.setFamilies({font.family(), QStringLiteral("Noto Color Emoji")});
        // The two paddings of 12 come off first: text wraps at 216, and the bubble stays within
        // 240.
        return TextBox(m_text, font, kMaxWidth - 24);
    }
    QString m_text;
    bool m_mine;
    AnimatedValue* m_radius;
    AnimatedValue* m_textSize;
};

_LivePreview::_LivePreview(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("livePreview"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    m_avatar = ownAvatar(34);
    head->addWidget(new AvatarRing(m_avatar, std::nullopt, 2.5), 0, Qt::AlignVCenter);
    // Created empty; the refresh() at the end of the constructor fills in the name, its colour and
    // the badges.
    m_name = new NameBadges(QString(), {});
    m_name->setObjectName(QStringLiteral("previewName"));
    head->addWidget(m_name, 0, Qt::AlignVCenter);
    head->addStretch(1);
    column->addLayout(head);
    m_bubbles = {
        new Bubble(QStringLiteral("Привет! Как тебе новое оформление? 🙂"),
                   false),
        new Bubble(QStringLiteral("Огонь, всё настроил под себя 🔥"), true)};
    for (Bubble* bubble : m_bubbles)
        column->addWidget(bubble, 0, bubble == m_bubbles.first() ? Qt::AlignLeft : Qt::AlignRight);
    m_background = new ChatBackground(content);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_background);
    m_frame = new PreviewEdge(kRadius, this);
    // Has to stay last: refresh() uses the avatar, name, background, bubbles and frame without
    // testing any of them for null.
    refresh();
}

void _LivePreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Theme::current().background);
}

void _LivePreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_frame->setGeometry(rect());
    // The edge covers the whole preview and has to lie above the chat background, which is its
    // sibling.
    m_frame->raise();
}

void _LivePreview::refresh() {
    const AppState& app = AppState::instance();
    refreshAvatar(m_avatar);
    // An empty display name is shown as "Ты". The avatar follows another rule and goes by
    // nameOrUsername(), so the two can differ.
    const QString name = app.displayName().isEmpty() ? QStringLiteral("Ты") : app.displayName();
    // An account without a colour of its own passes no colour on, instead of a made-up value.
    const OptionalColour nameColour = app.nameColor();
    NameBadges::Options options;
    options.premium = app.isPremium();
    options.emojiStatus = app.emojiStatus().value_or(QString());
    options.style =
        TextLook{.size = 16,
                 .weight = 800,
                 .color = nameColour ? std::optional<QColor>(QColor::fromRgba(*nameColour)) : std::nullopt};
    m_name->setName(name);
    m_name->setOptions(options);
    m_background->refresh();
    for (Bubble* bubble : m_bubbles)
        bubble->refresh();
    m_frame->update();
}

// ================================================================ _TransitionDemo

namespace {

const Opt& transitionInEffect() {
    return optOf(transitionOptions, AppState::instance().transitionEff());
}

} // namespace

_TransitionDemo::_TransitionDemo(QWidget* parent)
    : SectionPage(QStringLiteral("Анимация «") + transitionInEffect().title + QStringLiteral("»"), parent) {
    setObjectName(QStringLiteral("transitionDemo"));
    // The title, icon and text are taken from the setting at construction and do not follow later
    // changes; a new page reads them again.
    const Opt& option = transitionInEffect();
    column()->addStretch(1);
    auto* icon = new PaintedLayer(
        [glyph = option.icon](QPainter& p, const QRectF& r) { paintGlyph(p, r, glyph, accentColor(), 64); });
    icon->setFixedSize(72, 72);
    column()->addWidget(icon, 0, Qt::AlignHCenter);
    addSpace(14);
    add(new TextLabel(option.subtitle, {.size = 17, .weight = 700, .align = Qt::AlignCenter}));
    addSpace(24);
    // The local pointer has the same name as the method, so the call inside the closure needs the
    // explicit this->.
    auto* again = new PrimaryButton(QStringLiteral("Открыть ещё раз"), [this] { this->again(); });
    again->setObjectName(QStringLiteral("demoAgain"));
    add(again);
    column()->addStretch(2);
    setColumnMargins(24, 0, 24);
}

void _TransitionDemo::again() {
    // Puts a new demo in this page's place instead of stacking another on top, so repeated presses
    // do not build up pages to go back through. Without a navigator nothing is created.
    if (Navigator* nav = Navigator::of(this)) nav->replace(new _TransitionDemo());
}

// ================================================================ AppearanceScreen

AppearanceScreen::AppearanceScreen(QWidget* parent)
    : SectionPage(QStringLiteral("Оформление"), parent) {
    setObjectName(QStringLiteral("appearanceScreen"));
    QPointer<AppearanceScreen> self(this);
    auto* reset = new IconButton(
        bold(icons::arrowCounterClockwise),
        [self] {
            // The page is tested inside the coroutine, right before its method is called, because
            // the closure may run without it.
            fireAndForget([self]() -> QCoro::Task<> {
                if (self) co_await self->_reset();
            });
        },
        22, this);
    reset->setObjectName(QStringLiteral("resetLook"));
    reset->setToolTip(QStringLiteral("Сбросить"));
    reset->setAccessibleName(QStringLiteral("Сбросить"));
    addBarAction(reset);
    // Comes before the connections, so the refreshers and the widgets they use exist by the time a
    // signal can call refresh().
    build();
    // The look and the own profile (name, avatar, status, premium); list and unread changes do not concern
    // it.
    connect(&AppState::instance(), &AppState::lookChanged, this, &AppearanceScreen::refresh);
    connect(&AppState::instance(), &AppState::sessionChanged, this, &AppearanceScreen::refresh);
}

// Needs no page object, so refreshers and tap closures can call it without capturing the page. An
// option that is not premium is open to every account.
bool AppearanceScreen::_locked(const Opt& option) {
    return option.premium && !AppState::instance().isPremium();
}

// The action runs before this returns or not at all. Callers rely on that when they pass closures
// that capture their locals by reference. The lock is decided at the tap, so a change of the
// account's premium counts at once.
void AppearanceScreen::_pick(QWidget* context, const Opt& option, const std::function<void()>& action) {
    if (_locked(option)) {
        premiumGate(context, QStringLiteral("«") + option.title + QStringLiteral("»"));
        return;
    }
    action();
}

// ---------------------------------------------------------------- view

void AppearanceScreen::build() {
    setColumnMargins(16, 4, 40);
    m_preview = new _LivePreview;
    add(new FadeSlideIn(m_preview, 0, 12));
    // The closures are members of the page, which makes capturing this sound: they do not outlive
    // it as long as refresh() alone runs them.
    m_refreshers.append([this] { m_preview->refresh(); });

    caption(QStringLiteral("Режим"));
    add(modeRow());

    caption(QStringLiteral("Тема"));
    // What differs between the strips is passed in as closures: the id now in effect, the preview
    // for an option and what a tap writes.
    add(optionStrip(
        QStringLiteral("theme"), themeStyleOptions, 104, 120,
        [] { return AppState::instance().themeStyleEff(); },
        [](const Opt& o) { return palettePreview(o.id); },
        [](const Opt& o) { AppState::instance().setCustom({.theme = o.id}); }));

    caption(QStringLiteral("Цвет акцента"));
    add(accentCard());

    caption(QStringLiteral("Стиль сообщений"));
    add(optionStrip(
        QStringLiteral("bubble"), bubbleStyleOptions, 108, 110,
        [] { return AppState::instance().bubbleStyleEff(); },
        [](const Opt& o) { return bubbleStylePreview(o.id); },
        [](const Opt& o) { AppState::instance().setCustom({.bubble = o.id}); }));

    // The frame lists apply the lock rule inside pickFrameStyle, so their taps go straight there.
    caption(QStringLiteral("Рамки чатов в списке"));
    add(optionStrip(
        QStringLiteral("chatFrame"), chatFrameOptions, 120, 110,
        [] { return AppState::instance().chatFrameEff(); },
        [](const Opt& o) { return new ChatFramePreview(o.id); }, {}));
    caption(QStringLiteral("Обводка сообщений"));
    add(optionStrip(
        QStringLiteral("bubbleFrame"), bubbleFrameOptions, 150, 100,
        [] { return AppState::instance().bubbleFrameEff(); },
        [](const Opt& o) { return new BubbleFramePreview(o.id); }, {}));
    addSpace(12);
    add(customFrameCard());

    caption(QStringLiteral("Шрифт"));
    add(optionStrip(
        QStringLiteral("font"), fontOptions, 116, 96, [] { return AppState::instance().fontEff(); },
        [](const Opt& o) { return fontPreview(o.id); },
        [](const Opt& o) { AppState::instance().setCustom({.font = o.id}); }));

    caption(QStringLiteral("Анимация переходов"));
    add(transitionCard());
    m_note =
        new TextLabel(QStringLiteral("Анимации сейчас выключены (энергосбережение или настройки чатов)."),
                      {.size = 12.5, .color = QColor::fromRgba(kNoteAmber)});
    m_note->setObjectName(QStringLiteral("animationsNote"));
    column()->addSpacing(8);
    add(m_note);
    m_refreshers.append([this] {
        // Either reason is enough for the note: animations switched off, or energy saving on while
        // animations are still enabled.
        const AppState& app = AppState::instance();
        m_note->setVisible(!app.animations() || app.energySaving());
    });

    caption(QStringLiteral("Иконки"));
    add(optionStrip(
        QStringLiteral("icons"), iconStyleOptions, 120, 86,
        [] { return AppState::instance().iconStyleEff(); },
        [](const Opt& o) { return iconStylePreview(o.id); },
        [](const Opt& o) { AppState::instance().setCustom({.icons = o.id}); }));

    caption(QStringLiteral("Рамка аватара в профиле"));
    // The strip builds its cards at once, so the avatars are all here when the strip returns.
    QList<Avatar*> ringAvatars;
    // The preview closure adds to the local list through a reference, which works because it runs
    // before optionStrip returns.
    add(optionStrip(
        QStringLiteral("ring"), avatarRingOptions, 104, 100,
        [] { return AppState::instance().avatarRingEff(); },
        [&ringAvatars](const Opt& o) {
            Avatar* avatar = ownAvatar(40);
            ringAvatars.append(avatar);
            return centred(new AvatarRing(avatar, o.id, 3));
        },
        [](const Opt& o) { AppState::instance().setCustom({.ring = o.id}); }));
    // Copied by value, since the local list ends with build(). The copy has to be made after the
    // strip exists; taken earlier it would be empty and the avatars would keep their first name
    // and picture.
    m_refreshers.append([ringAvatars] {
        for (Avatar* avatar : ringAvatars)
            refreshAvatar(avatar);
    });

    caption(QStringLiteral("Живые обои чатов"), true);
    add(liveStrip());

    caption(QStringLiteral("Эмодзи-статус"), true);
    add(new EmojiStatusPicker);

    addSpace(18);
    add(linksCard());
    column()->addStretch(1);
    // The controls are created unselected and unlocked, and this first pass gives them their real
    // state. It belongs after the last section, so that all the refreshers are in the list.
    refresh();
}

void AppearanceScreen::caption(const QString& text, bool premium) {
    addSpace(18);
    add(captionLine(text, premium));
}

void AppearanceScreen::refresh() {
    // Runs in the order the sections were built. The page is updated and not rebuilt, so the
    // widget pointers held by the closures stay valid.
    for (const auto& refresher : m_refreshers)
        refresher();
    // Previews paint from the state and the theme as they are now.
    if (QWidget* body = scrollArea()->widget()) body->update();
}

QWidget* AppearanceScreen::modeRow() {
    auto* row = new QWidget;
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(10);
    struct Mode {
        ThemeMode mode;
        char32_t icon;
        const char* label;
        const char* name;
    };
    // The labels are UTF-8 bytes and need fromUtf8 below. The object names are plain ASCII, for
    // which QLatin1String is enough.
    static const Mode modes[] = {{ThemeMode::Light, icons::sun, "Светлый", "mode_light"},
                                 {ThemeMode::Dark, icons::moon, "Тёмный", "mode_dark"},
                                 {ThemeMode::System, icons::desktop, "Системный", "mode_system"}};
    for (const Mode& m : modes) {
        const ThemeMode mode = m.mode;
        auto* tile = new ModeTile(bold(m.icon), QString::fromUtf8(m.label),
                                  [mode] { AppState::instance().setThemeMode(mode); });
        tile->setObjectName(QLatin1String(m.name));
        box->addWidget(tile, 1);
        // The three modes are distinct, so at most one tile is selected after a refresh.
        m_refreshers.append([tile, mode] { tile->setSelected(AppState::instance().themeMode() == mode); });
    }
    return row;
}

QWidget* AppearanceScreen::accentCard() {
    auto* dots = new WrapRow(12, 14);
    // Free colours come first, then the premium ones, each with a flag that says whether it needs
    // premium. The position in this joint list also names the dots: with ten free colours the
    // first premium one would be accent_10.
    QList<QPair<QRgb, bool>> colours;
    for (QRgb c : accentColors)
        colours.append({c, false});
    for (QRgb c : premiumAccentColors)
        colours.append({c, true});
    QPointer<AppearanceScreen> self(this);
    for (int i = 0; i < colours.size(); ++i) {
        const auto [colour, premium] = colours[i];
        auto* dot = new AccentDot(colour, [self, colour, premium] {
            if (!self) return;
            // The same rule as _pick, written out because a colour is no Opt and the gate names it
            // in general words.
            if (premium && !AppState::instance().isPremium())
                premiumGate(self, QStringLiteral("Этот цвет"));
            else
                AppState::instance().setAccent(colour);
        });
        dot->setObjectName(QStringLiteral("accent_%1").arg(i));
        dots->addItem(dot);
        m_refreshers.append([dot, colour, premium] {
            // Lock and selection are independent: a premium colour may stay the accent of an
            // account that no longer has premium, and its dot then shows both.
            const AppState& app = AppState::instance();
            dot->setLocked(premium && !app.isPremium());
            dot->setSelected(app.accent() == colour);
        });
    }
    auto* custom = new AccentDot(std::nullopt, [self] {
        fireAndForget([self]() -> QCoro::Task<> {
            if (self) co_await self->_pickCustomAccent();
        });
    });
    custom->setObjectName(QStringLiteral("accent_custom"));
    dots->addItem(custom);
    m_refreshers.append([custom, colours] {
        const QRgb accent = AppState::instance().accent();
        // The custom dot stands for an accent found in neither list. A colour from the picker that
        // happens to equal a listed one therefore selects the listed dot and not this one.
        const bool listed = std::any_of(colours.begin(), colours.end(),
                                        [accent](const auto& c) { return c.first == accent; });
        custom->setSelected(!listed);
    });
    QList<AccentDot*> all;
    // Collected after the last addItem, so the custom dot is included. The cast holds because
    // nothing but AccentDot is added to this row.
    for (QWidget* item : dots->findChildren<AccentDot*>())
        all.append(static_cast<AccentDot*>(item));
    // The row paints before its children, so the glows lie under the dots, also under neighbouring
    // ones. The dots are children of the row that keeps this closure, so the plain pointers last
    // as long as it can paint.
    dots->setUnderlay([all](QPainter& p) {
        for (AccentDot* dot : all)
            if (const std::optional<BoxShadow> glow = dot->glow())
                paintShadow(p, QRectF(dot->geometry()), Corners::all(AccentDot::kSide / 2), *glow);
    });
    // Together with the row's own margin of 14 the dots stand 16 px from the card's edge. The
    // larger part belongs to the row because the glow is painted there and would be clipped at its
    // border.
    return new PaddedCard(dots, 2);
}

// Builds one card per option and registers one refresher for the strip. preview runs once per
// option, current at each refresh, and tap after the lock rule has let the option through. The
// name serves for lookups: "theme" gives themeStrip for the strip and theme_ plus the option's id
// for a card.
QWidget* AppearanceScreen::optionStrip(const QString& name, const OptList& options, int cardWidth,
                                       double height, std::function<QString()> current,
                                       std::function<QWidget*(const Opt&)> preview,
                                       std::function<void(const Opt&)> tap) {
    QPointer<AppearanceScreen> self(this);
    // Tells pickFrameStyle which of the two frame lists was tapped; for the other strips the value
    // is not used.
    const bool bubbles = name == QLatin1String("bubbleFrame");
    // A strip without a tap closure is a frame strip: its taps go to pickFrameStyle and not
    // through _pick.
    const bool frames = !tap;
    QList<_Choice*> cards;
    // This closure uses the locals by reference and fills cards, so it depends on ChoiceStrip
    // calling it during construction. Called later it would reach locals that are gone, and the
    // refresher below would have copied an empty list.
    auto* strip = new ChoiceStrip(height, int(options.size()), [&](int i) -> QWidget* {
        // A copy, because the tap closure keeps it long after this call.
        const Opt option = options[i];
        QWidget* shown = preview(option);
        // A preview that asks for more room widens its card: a hint of 100 turns 104 into 116, of
        // which the card's side margins take 12. A widget without a hint reports -1, which gives
        // 15, and cardWidth wins.
        const int width = std::max(cardWidth, shown->sizeHint().width() + 16);
        auto* card = new _Choice(option.title, width, shown, [self, option, tap, frames, bubbles] {
            if (!self) return;
            if (frames)
                pickFrameStyle(self, option, bubbles);
            else
                _pick(self, option, [&] { tap(option); });
        });
        card->setObjectName(name + QLatin1Char('_') + option.id);
        cards.append(card);
        return card;
    });
    strip->setObjectName(name + QStringLiteral("Strip"));
    m_refreshers.append([cards, options, current] {
        const QString selected = current();
        // Cards and options share their index, since the cards were appended in option order. An
        // id that is not in the list leaves every card unselected.
        for (int i = 0; i < cards.size(); ++i) {
            cards[i]->setSelected(options[i].id == selected);
            cards[i]->setLocked(_locked(options[i]));
        }
    });
    return strip;
}

QWidget* AppearanceScreen::liveStrip() {
    QPointer<AppearanceScreen> self(this);
    QList<_Choice*> cards;
    // Card 0 switches the wallpaper off, and card k stands for preset k - 1, hence one card more
    // than there are presets. Tapping card 3 stores 2, and the refresher compares with k - 1 in
    // the same way, so -1 falls on card 0.
    auto* strip = new ChoiceStrip(120, int(liveWallpapers.size()) + 1, [&](int k) -> QWidget* {
        _Choice* card = nullptr;
        if (k == 0) {
            auto* off = new PaintedLayer([](QPainter& p, const QRectF& r) {
                paintGlyph(p, r, bold(icons::prohibit), subtleText(), 30);
            });
            // Turning the wallpaper off needs no premium. The closure uses nothing of the page, so
            // it has no pointer to test.
            card = new _Choice(QStringLiteral("Выкл"), 104, off,
                               [] { AppState::instance().setCustom({.live = -1}); });
        } else {
            const LiveWallpaper& preset = liveWallpapers[k - 1];
            QList<QColor> colours;
            for (QRgb c : preset.colors)
                colours.append(QColor::fromRgba(c));
            auto* gradient = new LiveGradient(colours, 6000);
            card = new _Choice(preset.name, 104, gradient, [self, k] {
                if (!self) return;
                // Asked at the tap and not when the strip is built, so an account that gains
                // premium meanwhile can choose at once.
                if (!AppState::instance().isPremium())
                    premiumGate(self, QStringLiteral("Живые обои"));
                else
                    AppState::instance().setCustom({.live = k - 1});
            });
        }
        card->setObjectName(QStringLiteral("live_%1").arg(k));
        cards.append(card);
        return card;
    });
    strip->setObjectName(QStringLiteral("liveStrip"));
    m_refreshers.append([cards] {
        // The effective value is used here, not the stored one: without premium it is -1, and
        // "Выкл" is selected even if an index is still stored.
        const int live = liveWallpaperEff();
        const bool premium = AppState::instance().isPremium();
        for (int k = 0; k < cards.size(); ++k) {
            cards[k]->setSelected(live == k - 1);
            cards[k]->setLocked(k > 0 && !premium);
        }
    });
    return strip;
}

QWidget* AppearanceScreen::customFrameCard() {
    SettingsTile::Options options;
    QPointer<AppearanceScreen> self(this);
    // The editor gates saving itself, so it opens for every account.
    options.onTap = [self] {
        if (self) self->push(new FrameEditorScreen(false));
    };
    auto* tile = new SettingsTile(bold(icons::paintBrush), QStringLiteral("Своя рамка"), options);
    tile->setObjectName(QStringLiteral("customFrame"));
    // The premium mark stands where the chevron would, for an account without premium.
    m_refreshers.append([tile, shown = std::optional<bool>()]() mutable {
        const bool premium = AppState::instance().isPremium();
        // shown starts empty, and an empty optional equals neither true nor false, so the first
        // refresh sets the tile up. Later ones stop here unless premium has changed, which avoids
        // making a new mark each time. The value lives inside the stored closure, so it lasts from
        // one refresh to the next.
        if (shown == premium) return;
        shown = premium;
        tile->setSubtitle(premium ? QStringLiteral("Цвета, градиент, толщина, свечение и анимация")
                                  : QStringLiteral("Ручная настройка — в Premium"));
        QWidget* mark = nullptr;
        if (!premium) {
            mark = new PaintedLayer(
                [](QPainter& p, const QRectF& r) { paintGlyph(p, r, kPremiumMark, gold(), 20); });
            mark->setFixedSize(22, 22);
        }
        // With premium the mark stays null and the chevron is shown; without it the mark is set
        // and the chevron hidden, so the two do not stand side by side.
        tile->setTrailing(mark);
        tile->setChevron(premium);
    });
    return new SectionCard({tile});
}

QWidget* AppearanceScreen::transitionCard() {
    QList<QWidget*> rows;
    QPointer<AppearanceScreen> self(this);
    for (const Opt& option : transitionOptions) {
        auto* row = new OptionRow(option, [self, option] {
            if (!self) return;
            // _pick runs the inner closure before it returns, so capturing by reference is enough
            // here, while the outer closure keeps its own copy of the option.
            _pick(self, option, [&] { AppState::instance().setCustom({.trans = option.id}); });
        });
        row->setObjectName(QStringLiteral("trans_") + option.id);
        rows.append(row);
        m_refreshers.append([row, option] {
            // The row takes both values in one call because the lock decides whether its radio is
            // visible at all.
            row->setState(AppState::instance().transitionEff() == option.id, _locked(option));
        });
    }
    SettingsTile::Options demo;
    demo.onTap = [self] {
        // The demo reads the transition in effect when it is created, so making it at the tap
        // shows the latest choice.
        if (self) self->push(new _TransitionDemo());
    };
    auto* demoRow = new SettingsTile(bold(icons::playCircle), QStringLiteral("Посмотреть в деле"), demo);
    demoRow->setObjectName(QStringLiteral("transitionDemoRow"));
    rows.append(demoRow);
    return new SectionCard(rows);
}

QWidget* AppearanceScreen::linksCard() {
    QPointer<AppearanceScreen> self(this);
    // Turns a page factory into a tap handler. The page is made at the tap and not together with
    // the card, so each opening starts with a new page and rows that are not used create none.
    auto opening = [self](std::function<QWidget*()> make) {
        return [self, make] {
            if (self) self->push(make());
        };
    };
    SettingsTile::Options wallpapers{.subtitle = QStringLiteral("Градиентные фоны"),
                                     .onTap = opening([] { return new WallpaperScreen(); })};
    auto* wallpaperRow = new SettingsTile(bold(icons::image), QStringLiteral("Обои чатов"), wallpapers);
    wallpaperRow->setObjectName(QStringLiteral("wallpapersRow"));
    auto* nameRow = new SettingsTile(bold(icons::palette), QStringLiteral("Цвет имени"),
                                     {.onTap = opening([] { return new NameColorScreen(); })});
    nameRow->setObjectName(QStringLiteral("nameColorRow"));
    auto* chatRow = new SettingsTile(bold(icons::textAa), QStringLiteral("Размер текста и скругление"),
                                     {.onTap = opening([] { return new ChatSettingsScreen(); })});
    chatRow->setObjectName(QStringLiteral("chatSettingsRow"));
    return new SectionCard({wallpaperRow, nameRow, chatRow});
}

// Takes over the page in both cases: the navigator receives it, or it is deleted when there is
// none. The caller must not use the pointer afterwards.
void AppearanceScreen::push(QWidget* page) {
    if (Navigator* nav = Navigator::of(this))
        nav->push(page);
    else
        delete page;
}

// ---------------------------------------------------------------- act

QCoro::Task<> AppearanceScreen::_reset() {
    QPointer<AppearanceScreen> self(this);
    const bool sure =
        co_await confirm(this, QStringLiteral("Сбросить"), QStringLiteral("Сбросить оформление?"),
                         QStringLiteral("Тема, цвета, шрифт, стили и обои вернутся к стандартным."));
    // The dialog may stay open while the page goes away, so the pointer is tested along with the
    // answer. Declining leaves the settings as they are.
    if (!self || !sure) co_return;
    AppState::instance().resetCustom();
}

QCoro::Task<> AppearanceScreen::_pickCustomAccent() {
    // Tested before the picker opens, so an account without premium meets the gate first and does
    // not choose a colour in vain.
    if (!AppState::instance().isPremium()) {
        premiumGate(this, QStringLiteral("Свой цвет"));
        co_return;
    }
    QPointer<AppearanceScreen> self(this);
    // The picker starts from the accent now in use. An empty result means that no colour was
    // chosen, and the accent then stays unchanged.
    const std::optional<QRgb> colour =
        co_await pickColour(this, AppState::instance().accent(), QStringLiteral("Свой цвет"));
    if (!self || !colour) co_return;
    AppState::instance().setAccent(*colour);
}
