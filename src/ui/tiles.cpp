/*
 * Draws and lays out the rows of settings pages and action sheets, the switch some of them carry,
 * and the card and caption that group them. One geometry function in the list row serves size
 * hints, child placement, halo and painting, so these agree for a given width; setters that change
 * a measurement go through a relayout. The concrete rows are that list row with preset values. A
 * tap never changes a switch by itself: the request goes out to the owner, who sets the new value.
 * The card tells its list rows which corners to round whenever its set of visible rows may have
 * changed.
 */
#include "ui/tiles.h"
#include "core/app_state.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/halo.h"
#include "ui/text_label.h"
#include "ui/ui_common.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr double kGap = 16;     // plate to text, text to trailing
constexpr double kInnerPad = 8; // above and below the texts, inside the row's own padding

// Blends each channel, alpha included, in a straight line: t = 0 gives a, t = 1 gives b, and a
// channel going from 100 to 200 at t = 0.25 gives 125. Keep t within 0..1, since nothing clamps
// the result to 0..255.
QColor mix(const QColor& a, const QColor& b, double t) {
    auto ch = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(ch(a.red(), b.red()), ch(a.green(), b.green()), ch(a.blue(), b.blue()),
                  ch(a.alpha(), b.alpha()));
}

} // namespace

// ------------------------------------------------------------------ ToggleSwitch

ToggleSwitch::ToggleSwitch(bool value, QWidget* parent)
    : Pressable(parent)
    , m_value(value)
    , m_position(new AnimatedValue(this, value ? 1 : 0, 150, QEasingCurve::OutCubic)) {
    // Larger than the 52 x 32 track so the hover disc of radius 20 fits: its centre moves from x =
    // 20 to x = 40 at y = 20, which touches the edges of 60 x 40 exactly.
    setFixedSize(60, 40);
    setPressScale(1.0);
    // m_value stays as it is here. If the owner does not answer with setValue, the switch keeps
    // showing the old value.
    setTapAction([this] { Q_EMIT flipped(!m_value); });
    followLook(this);
}

// Does not emit flipped, so an owner may call it from its flip handler without a loop. value()
// gives the new value at once, while the knob is still gliding there.
void ToggleSwitch::setValue(bool value) {
    if (value == m_value) return;
    m_value = value;
    m_position->setTarget(value ? 1 : 0);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track((width() - 52) / 2.0, (height() - 32) / 2.0, 52, 32);
    const QColor accent = accentColor();
    const QColor offTrack = withAlpha(theme.onSurface, theme.isDark() ? 0.12 : 0.08);
    const QColor offBorder = theme.outline;
    const double t = m_position->value();

    p.setPen(Qt::NoPen);
    p.setBrush(mix(offTrack, accent, t));
    p.drawRoundedRect(track, 16, 16);
    // The border fades out as the accent fills the track. The path is inset by 1 because the 2 px
    // pen is centred on it, which keeps the stroke inside the track.
    if (t < 1) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withAlphaScaled(offBorder, 1 - t), 2));
        p.drawRoundedRect(track.adjusted(1, 1, -1, -1), 15, 15);
    }
    // The knob grows with the position from 16 px (off) to 24 px (on); a press overrides both with
    // 28 px.
    const double diameter = isPressed() ? 28 : 16 + 8 * t;
    // The knob centre stays 16 px from the nearer end of the track: 16 when off, 36 of 52 when on.
    const QPointF centre(track.left() + 16 + 20 * t, track.center().y());
    if (isHovered() || isPressed()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(t > 0.5 ? accent : theme.onSurface, isPressed() ? 0.12 : 0.08));
        p.drawEllipse(centre, 20, 20);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(mix(theme.onSurfaceVariant, QColor(Qt::white), t));
    p.drawEllipse(centre, diameter / 2, diameter / 2);
}

// ------------------------------------------------------------------ ListRow

ListRow::ListRow(QWidget* parent)
    : Pressable(parent) {
    setPressScale(1.0); // rows answer with a tint, not by shrinking
    // Texts wrap, so a narrower row can be taller; the policy tells layouts that the height
    // follows the width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    followLook(this);
    // The callback works out the shapes from the current plate, width and theme when it is called,
    // so no copy can go stale. Without a plate there is nothing to cast a shadow.
    m_halo = new Halo(this, [this] {
        if (!m_plate) return QList<ShadowShape>{};
        const IconPlateLook look = iconPlateLook(*m_plate, Theme::current());
        return QList<ShadowShape>{{plateRect(), look.plate.corners, look.plate.shadows}};
    });
}

ListRow::~ListRow() = default;

void ListRow::setLeading(std::optional<IconPlate> plate) {
    m_plate = plate;
    relayout();
    m_halo->refresh();
}

void ListRow::setTitle(const QString& title) {
    m_title = title;
    relayout();
}

void ListRow::setTitleWidget(QWidget* widget) {
    replaceChild(m_titleWidget, widget);
}

void ListRow::setSubtitle(const QString& subtitle) {
    m_subtitle = subtitle;
    relayout();
}

void ListRow::setTrailing(QWidget* widget) {
    replaceChild(m_trailing, widget);
}

// The slot is a reference to the member itself, so the assignment updates m_titleWidget or
// m_trailing. Passing null empties it: the title text or the chevron can then show again. The row
// holds a plain pointer, so remove such a widget through its setter rather than deleting it
// elsewhere.
void ListRow::replaceChild(QWidget*& slot, QWidget* widget) {
    // Must come before the delete, or setting the same widget again would destroy it and keep a
    // dangling pointer.
    if (widget == slot) return;
    delete slot;
    slot = widget;
    if (widget) {
        widget->setParent(this);
        // Qt hides a widget when its parent changes, so it has to be shown again.
        widget->show();
    }
    relayout();
}

void ListRow::setChevron(bool chevron) {
    m_chevron = chevron;
    relayout();
}

// Affects the title colour alone, so a repaint is enough. The plate carries its own danger flag,
// which is why the tiles below pass the value to both.
void ListRow::setDanger(bool danger) {
    m_danger = danger;
    update();
}

void ListRow::setTitleFont(double size, int weight) {
    m_titleSize = size;
    m_titleWeight = weight;
    relayout();
}

void ListRow::setSubtitleFont(double size, int maxLines) {
    m_subtitleSize = size;
    m_subtitleLines = maxLines;
    relayout();
}

void ListRow::setPadding(int horizontal, int vertical) {
    m_hPad = horizontal;
    m_vPad = vertical;
    relayout();
}

// Repaints without a relayout on purpose: the section card calls this on each layout request, and
// a relayout would post the next request, without end.
void ListRow::setClipCorners(const Corners& corners) {
    m_clip = corners;
    update();
}

// A trailing widget takes the chevron's place, and a row that cannot be tapped shows none even
// when one was asked for.
bool ListRow::showsChevron() const {
    return !m_trailing && m_chevron && hasTapAction();
}

TextBox ListRow::titleBox(double width) const {
    return TextBox(m_title, uiFont(m_titleSize, m_titleWeight), width, 2);
}

TextBox ListRow::subtitleBox(double width) const {
    return TextBox(m_subtitle, uiFont(m_subtitleSize), width, m_subtitleLines);
}

// With the default padding and a 38 px plate the texts start at 14 + 38 + 16 = 68; without a plate
// they start at 14.
double ListRow::textLeft() const {
    return m_hPad + (m_plate ? m_plate->size + kGap : 0);
}

double ListRow::trailingWidth() const {
    if (m_trailing) return m_trailing->sizeHint().width();
    return showsChevron() ? 20 : 0;
}

// Depends on the width and the row's content, never on the actual height. Example: width 360,
// padding 14, plate 38 and a chevron give left = 68, right = 360 - 14 - 36 = 310 and 242 px for
// the texts. The text boxes are written only when that text is in use, so callers must test the
// same conditions before painting them.
ListRow::Layout ListRow::layoutFor(double width, TextBox* titleText, TextBox* subtitleText) const {
    Layout l;
    const double trailingW = trailingWidth();
    const double left = textLeft();
    const double right = width - m_hPad - (trailingW > 0 ? trailingW + kGap : 0);
    // A row narrower than its fixed parts gets a text width of 0 instead of a negative one.
    const double textW = std::max(0.0, right - left);

    double titleH = 0;
    if (m_titleWidget) {
        titleH = m_titleWidget->hasHeightForWidth() ? m_titleWidget->heightForWidth(int(textW))
                                                    : m_titleWidget->sizeHint().height();
    } else {
        const TextBox title = titleBox(textW);
        titleH = title.height();
        if (titleText) *titleText = title;
    }
    double subH = 0;
    if (!m_subtitle.isEmpty()) {
        const TextBox subtitle = subtitleBox(textW);
        subH = subtitle.height();
        if (subtitleText) *subtitleText = subtitle;
    }
    const double block = titleH + (subH > 0 ? 2 + subH : 0);

    // Example with the default padding: a 20 px title and a 17 px subtitle make a block of 39,
    // plus 20 is 59, so the minimum of 64 wins. A title of 40 px makes 59 + 20 = 79, and the row
    // grows.
    double height = std::max(subH > 0 ? 64.0 : 56.0, block + 2 * (m_vPad + kInnerPad));
    if (m_plate) height = std::max(height, m_plate->size + 2 * (m_vPad + 6));
    if (m_trailing) height = std::max(height, m_trailing->sizeHint().height() + 2.0 * m_vPad);
    // Rounded up before anything is centred, so the int cast in heightForWidth cuts nothing off.
    l.height = std::ceil(height);

    const double top = (l.height - block) / 2;
    l.title = QRectF(left, top, textW, titleH);
    l.subtitle = QRectF(left, top + titleH + 2, textW, subH);
    if (m_plate) {
        const double side = m_plate->size;
        l.plate = QRectF(m_hPad, (l.height - side) / 2, side, side);
    }
    if (trailingW > 0) {
        const double th = m_trailing ? m_trailing->sizeHint().height() : 20;
        l.trailing = QRectF(width - m_hPad - trailingW, (l.height - th) / 2, trailingW, th);
    }
    return l;
}

QRectF ListRow::plateRect() const {
    return layoutFor(width()).plate;
}

QRectF ListRow::titleRect() const {
    return layoutFor(width()).title;
}

QRectF ListRow::subtitleRect() const {
    return layoutFor(width()).subtitle;
}

bool ListRow::titleElided() const {
    return !m_titleWidget && titleBox(titleRect().width()).elided();
}

// Long texts count for at most 360 px, so one long title does not force a wide window; beyond that
// they wrap. The height is the one that belongs to this very width.
QSize ListRow::sizeHint() const {
    const double natural = m_titleWidget ? m_titleWidget->sizeHint().width()
                                         : textWidth(m_title, uiFont(m_titleSize, m_titleWeight));
    const double subtitle = textWidth(m_subtitle, uiFont(m_subtitleSize));
    const double trailingW = trailingWidth();
    const double w = textLeft() + std::min(360.0, std::max(natural, subtitle)) + 1 +
                     (trailingW > 0 ? trailingW + kGap : 0) + m_hPad;
    return QSize(int(std::ceil(w)), heightForWidth(int(std::ceil(w))));
}

// Leaves 48 px for the texts besides plate, trailing part and padding.
QSize ListRow::minimumSizeHint() const {
    const double trailingW = trailingWidth();
    const double w = textLeft() + 48 + (trailingW > 0 ? trailingW + kGap : 0) + m_hPad;
    // The height at the natural width; layouts ask heightForWidth for the width they give.
    return QSize(int(std::ceil(w)), heightForWidth(sizeHint().width()));
}

int ListRow::heightForWidth(int width) const {
    return int(layoutFor(width).height);
}

// Places the child widgets, then tells the parent layout that the size hint may have changed.
// Changing a member that layoutFor reads without calling this leaves children and halo at their
// old places.
void ListRow::relayout() {
    const Layout l = layoutFor(width());
    if (m_titleWidget) m_titleWidget->setGeometry(l.title.toAlignedRect());
    if (m_trailing) m_trailing->setGeometry(l.trailing.toAlignedRect());
    updateGeometry();
    update();
    // The constructor creates the halo last, so it can still be null here.
    if (m_halo) m_halo->refresh();
}

void ListRow::resizeEvent(QResizeEvent* event) {
    Pressable::resizeEvent(event);
    relayout();
}

void ListRow::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Painted first so that plate and texts lie on top of the tint.
    if (hasTapAction() && (isHovered() || isPressed())) {
        const double alpha = isPressed() ? 0.08 : 0.04;
        p.fillPath(roundedPath(QRectF(rect()), m_clip), withAlpha(theme.onSurface, alpha));
    }
    TextBox title, subtitle;
    const Layout l = layoutFor(width(), &title, &subtitle);
    if (m_plate) paintIconPlate(p, l.plate, m_plate->icon, iconPlateLook(*m_plate, theme));
    if (!m_titleWidget) {
        const QColor colour = m_danger ? QColor::fromRgba(kDangerRed) : theme.onSurface;
        title.paint(p, l.title.topLeft(), colour);
    }
    if (!m_subtitle.isEmpty()) subtitle.paint(p, l.subtitle.topLeft(), subtleText(theme));
    if (showsChevron()) paintGlyph(p, l.trailing, bold(icons::caretRight), subtleText(theme), 20);
}

// ------------------------------------------------------------------ rows

SettingsTile::SettingsTile(Glyph icon, const QString& title, QWidget* parent)
    : SettingsTile(icon, title, Options{}, parent) {}

// The chevron is on by default but appears only with a tap action and no trailing widget. The row
// takes ownership of options.trailing, so one Options value with a trailing widget must not build
// two rows.
SettingsTile::SettingsTile(Glyph icon, const QString& title, const Options& options, QWidget* parent)
    : ListRow(parent) {
    setLeading(IconPlate{.icon = icon, .size = 38, .color = options.plateColor, .danger = options.danger});
    setTitle(title);
    setTitleFont(15, 600);
    setSubtitle(options.subtitle);
    setSubtitleFont(13, 2);
    setDanger(options.danger);
    setChevron(options.chevron);
    setTapAction(options.onTap);
    setTrailing(options.trailing);
}

// The switch starts without a parent; setTrailing makes it a child of the row. Tapping the switch
// or the row leads to the same change action with the opposite of the shown value.
SwitchTile::SwitchTile(Glyph icon, const QString& title, const QString& subtitle, bool value,
                       std::function<void(bool)> onChange, QWidget* parent)
    : ListRow(parent)
    , m_switch(new ToggleSwitch(value))
    , m_onChange(std::move(onChange)) {
    setLeading(IconPlate{.icon = icon, .size = 38});
    setTitle(title);
    setTitleFont(15, 600);
    setSubtitle(subtitle);
    setSubtitleFont(13, 2);
    setChevron(true);
    setTrailing(m_switch);
    connect(m_switch, &ToggleSwitch::flipped, this, [this](bool requested) {
        if (m_onChange) m_onChange(requested);
    });
    setTapAction([this] {
        if (m_onChange) m_onChange(!m_switch->value());
    });
}

// Does not run the change action, so that action may call it to confirm a flip.
void SwitchTile::setValue(bool value) {
    m_switch->setValue(value);
}

bool SwitchTile::value() const {
    return m_switch->value();
}

InfoTile::InfoTile(Glyph icon, QWidget* value, const QString& caption, std::function<void()> onTap,
                   QWidget* trailing, QWidget* parent)
    : ListRow(parent) {
    setLeading(IconPlate{.icon = icon, .size = 38});
    // Set before the widget goes into the row, so the first layout already measures it in this
    // font.
    if (value) value->setFont(uiFont(15.5, 600));
    setTitleWidget(value);
    setSubtitle(caption);
    setSubtitleFont(12.5, 2);
    setTrailing(trailing);
    setTapAction(std::move(onTap));
}

InfoTile::InfoTile(Glyph icon, const QString& value, const QString& caption, std::function<void()> onTap,
                   QWidget* trailing, QWidget* parent)
    : InfoTile(icon, new TextLabel(value, TextLook{.size = 15.5, .weight = 600, .maxLines = 2}), caption,
               std::move(onTap), trailing, parent) {}

SheetItem::SheetItem(Glyph icon, const QString& title, std::function<void()> onTap, bool danger,
                     const QString& subtitle, QWidget* parent)
    : ListRow(parent) {
    setLeading(IconPlate{.icon = icon, .size = 34, .danger = danger});
    setTitle(title);
    setTitleFont(15.5, 600);
    setSubtitle(subtitle);
    setSubtitleFont(13, 2);
    setDanger(danger);
    // With the 34 px plate the texts start at 16 + 34 + 16 = 66.
    setPadding(16, 0);
    setTapAction(std::move(onTap));
}

// ------------------------------------------------------------------ SectionLabel

SectionLabel::SectionLabel(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Clicks and hover pass through to whatever lies beneath the caption.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    followLook(this);
}

QFont SectionLabel::labelFont() const {
    return uiFont(12, 700, 0.5);
}

// Measures the upper-cased text because that is what gets painted. The 28 px are the 14 px margins
// on both sides used in paintEvent, so change them together; the 8 px are space below the text.
QSize SectionLabel::sizeHint() const {
    const QFont f = labelFont();
    return QSize(int(std::ceil(textWidth(m_text.toUpper(), f) + 28)), int(std::ceil(lineHeightOf(f) + 8)));
}

QSize SectionLabel::minimumSizeHint() const {
    return QSize(40, sizeHint().height());
}

void SectionLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const TextBox box(m_text.toUpper(), labelFont(), width() - 28, 1);
    box.paint(p, QPointF(14, 0), subtleText());
}

// ------------------------------------------------------------------ SectionCard

SectionCard::SectionCard(const QList<QWidget*>& rows, QWidget* parent)
    : QWidget(parent) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(1); // the divider's own height
    followLook(this);
    for (QWidget* row : rows)
        addRow(row);
}

// The layout makes the row a child of the card. The clips are renewed because the row that was
// last until now must lose its rounded bottom corners.
void SectionCard::addRow(QWidget* row) {
    m_rows.append(row);
    layout()->addWidget(row);
    updateClips();
}

// Rows deleted elsewhere have become null in m_rows and are left out; hidden rows are still
// included.
QList<QWidget*> SectionCard::rows() const {
    QList<QWidget*> alive;
    for (const QPointer<QWidget>& row : m_rows)
        if (row) alive.append(row.data());
    return alive;
}

// A single visible row gets all four corners. Of three rows with the last one hidden, the second
// gets the bottom corners. isHidden is used because it is also right before the card itself is on
// screen, when isVisible would be false for all rows.
void SectionCard::updateClips() {
    QList<ListRow*> visible;
    for (const QPointer<QWidget>& row : std::as_const(m_rows))
        if (auto* listRow = qobject_cast<ListRow*>(row.data()); listRow && !row->isHidden())
            visible.append(listRow);
    for (int i = 0; i < visible.size(); ++i) {
        Corners c;
        if (i == 0) c.topLeft = c.topRight = kRadius;
        if (i == visible.size() - 1) c.bottomLeft = c.bottomRight = kRadius;
        visible[i]->setClipCorners(c);
    }
    update();
}

bool SectionCard::event(QEvent* event) {
    // Showing, hiding or resizing a row posts a layout request to the card, and deleting or moving
    // one away removes a child; each can change which row is first or last.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::ChildRemoved) updateClips();
    return QWidget::event(event);
}

// Each visible row but the first has its divider in the 1 px gap above it. With a first row 64 px
// high, the second starts at y = 65 and the line lies at y = 64. Hidden rows are skipped, so no
// line is doubled or left at the top.
QList<QRectF> SectionCard::dividerRects() const {
    QList<QRectF> rects;
    bool first = true;
    for (const QPointer<QWidget>& row : m_rows) {
        if (!row || row->isHidden()) continue;
        if (!first)
            rects.append(QRectF(kDividerInset, row->geometry().top() - 1, width() - kDividerInset, 1));
        first = false;
    }
    return rects;
}

void SectionCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(roundedPath(QRectF(rect()), Corners::all(kRadius)), cardColor());
    for (const QRectF& r : dividerRects())
        p.fillRect(r, hairline());
}
