/*
 * Fills an admin page with one server report: counter cards, two bar charts and three action
 * buttons. The first show starts a load; its result goes into m_load, from where fillContent()
 * sets the cards and rebuilds the charts, and refreshView() picks between the content and an error
 * view. The spec tables at the top tie the report's field names and the broadcast targets to their
 * labels, icons and colours. The button actions are coroutines that hold a QPointer to the tab,
 * because the tab may be destroyed while they wait. The broadcast runs from form to confirmation
 * to sending, and keeps a draft when it stops at the confirmation or the send fails.
 */
#include "admin/stats_tab.h"

#include "admin/admin_flows.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/text_bounds.h"
#include "ui/anim_clock.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/pull_to_refresh.h"
#include "ui/scroll_behavior.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/ui_common.h"
#include "ui/ui_text.h"
#include "ui/wrap_row.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace {

constexpr double kStatsCardRadius = 20;
constexpr double kStatsChartPad = 16;
constexpr double kStatsChartHeader = 22;
constexpr double kStatsChartGap = 12;
constexpr double kStatsCaption = 16;
constexpr double kStatsBarGap = 4;
constexpr int kStatsCardGap = 10;
constexpr int kStatsMaxWidth = 720;
// Used both as the message field's maxLength and as the right-hand number of the typed-length
// counter, so the two agree.
constexpr int kStatsBroadcastLimit = 4000;
constexpr Glyph kStatsSendIcon = fill(icons::paperPlaneRight);

// The key is the report field a card reads. The label is UTF-8 in a plain char pointer, so it has
// to go through QString::fromUtf8.
struct StatsCounterSpec {
    const char* key;
    const char* label;
    Glyph icon;
    QRgb color;
};

const QList<StatsCounterSpec>& statsCounterSpecs() {
    // The order here is the order of the cards on screen, filled left to right in rows of two. A
    // new entry gets its card and its place in counterKeys() without further code.
    static const QList<StatsCounterSpec> specs{
        {"users", "Пользователи", bold(icons::users), 0xFF3B82F6},
        {"online", "Сейчас в сети", bold(icons::wifiHigh), 0xFF22C55E},
        {"premium", "Premium", fill(icons::star), 0xFFFFB020},
        {"banned", "Забанены", bold(icons::prohibit), 0xFFF43F5E},
        {"direct", "Личные чаты", bold(icons::chatCircle), 0xFF8B5CF6},
        {"groups", "Группы", bold(icons::users), 0xFF14B8A6},
        {"channels", "Каналы", bold(icons::megaphone), 0xFFF97316},
        {"bots", "Боты", bold(icons::robot), 0xFFEC4899},
        {"messages", "Сообщения", bold(icons::chats), 0xFF6366F1},
        {"sessions", "Сеансы", bold(icons::devices), 0xFF64748B},
        {"coins_total", "Коинов у людей", fill(icons::sparkle), 0xFFFFB020},
        {"gifts", "Подарков", bold(icons::gift), 0xFFEC4899},
        {"stories", "Историй", bold(icons::circleDashed), 0xFFA855F7},
        {"payments_rub", "Оплачено, ₽", bold(icons::creditCard), 0xFF22C55E},
    };
    return specs;
}

// The key travels to the server as the broadcast's target, ends the chip's object name, and is
// compared as a literal in the dialog and in audienceText(); renaming one means changing all of
// these.
struct StatsTargetSpec {
    const char* key;
    const char* label;
    Glyph icon;
    QRgb color;
};

const QList<StatsTargetSpec>& statsTargetSpecs() {
    static const QList<StatsTargetSpec> specs{
        {"all", "Всем", bold(icons::users), 0xFF3B82F6},
        {"premium", "Premium", fill(icons::star), 0xFFF59E0B},
        {"non_premium", "Без Premium", bold(icons::user), 0xFF8B5CF6},
        {"restricted", "Ограниченным", bold(icons::lock), 0xFFEF4444},
        {"specific", "Выбранным", bold(icons::addressBook), 0xFF10B981},
    };
    return specs;
}

// The colour's own alpha is replaced, not multiplied.
QColor statsAlpha(QColor color, double alpha) {
    color.setAlphaF(alpha);
    return color;
}

// The fourteen cards, two to a row, each 1.7 times as wide as high; they enter one after another.
class StatsCounterGrid : public QWidget {
public:
    explicit StatsCounterGrid(const QList<AdminCounterCard*>& cards, QWidget* parent = nullptr)
        : QWidget(parent) {
        // The delay argument grows by 30 per card, from 0 for the first to 390 for the fourteenth.
        for (int i = 0; i < cards.size(); ++i)
            m_boxes.append(new FadeSlideIn(cards[i], 30 * i, 12, this));
        // The layout gives it the height its width asks for; a fixed height would keep the hint's.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Rows round up, so an odd last card still gets one. With fourteen cards at width 360, a card
    // is 175 wide and 103 high, which gives 7 * 103 + 6 * 10 = 781. With no cards the max() keeps
    // the gap count from going negative and the height is 0.
    int heightForWidth(int width) const override {
        const int rows = int((m_boxes.size() + 1) / 2);
        return rows * cardHeight(width) + std::max(0, rows - 1) * kStatsCardGap;
    }
    QSize sizeHint() const override { return {360, heightForWidth(360)}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        // Heights come from the same cardHeight() as heightForWidth(), so the last row ends where
        // the reported height does. The index gives the place: i = 3 lands in column 1, row 1. An
        // odd remainder of the width is left as one free pixel on the right.
        const int w = (width() - kStatsCardGap) / 2;
        const int h = cardHeight(width());
        for (int i = 0; i < m_boxes.size(); ++i)
            m_boxes[i]->setGeometry((i % 2) * (w + kStatsCardGap), (i / 2) * (h + kStatsCardGap), w, h);
    }

private:
    static int cardHeight(int width) {
        return int(std::lround((width - kStatsCardGap) / 2.0 / AdminCounterCard::kAspect));
    }
    QList<FadeSlideIn*> m_boxes;
};

// A target of the broadcast: its icon and label; the chosen one is tinted with its colour.
class BroadcastChip : public Pressable {
public:
    BroadcastChip(const StatsTargetSpec& spec, std::function<void()> onTap, QWidget* parent = nullptr)
        : Pressable(parent)
        , m_spec(spec) {
        // askBroadcast() finds the chosen chip by the end of this name, so the key has to stay
        // last, after the hyphen.
        setObjectName(QStringLiteral("broadcastTarget-") + QLatin1String(spec.key));
        setTapAction(std::move(onTap));
        m_chosen = new AnimatedValue(this, 0, 180, QEasingCurve::OutCubic);
        // The wrapping row places its chips by their own sizes: made without a parent, a chip would
        // otherwise keep a window's default size until it is first shown.
        setFixedSize(sizeHint());
    }
    // Only moves the target of the animation; paintEvent() reads the value on its way between 0
    // and 1 and blends the colours by it.
    void setChosen(bool chosen) { m_chosen->setTarget(chosen ? 1 : 0); }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(uiFont(13.5, 700));
        // The 52 is the 36 before the text, 12 after it and 4 to spare. paintEvent() gives the
        // text width() - 48, so these numbers must change together or the label is cut.
        return QSize(int(std::ceil(metrics.horizontalAdvance(QString::fromUtf8(m_spec.label)))) + 52, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double t = m_chosen->value();
        const QColor color = QColor::fromRgba(m_spec.color);
        const QColor neutral = subtleText();
        // Blends all four channels, alpha included: halfway, a fill going from alpha 0.08 to 0.18
        // is drawn at 0.13.
        auto mix = [t](const QColor& a, const QColor& b) {
            return QColor::fromRgbF(
                a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
        };
        // Inset by half of the 1.5 wide pen, so the outline is not clipped at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        p.setBrush(mix(statsAlpha(neutral, 0.08), statsAlpha(color, 0.18)));
        p.setPen(QPen(mix(statsAlpha(neutral, 0.25), color), 1.5));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        const QColor ink = mix(roleColor(TextRole::Main), color);
        paintGlyph(p, QRectF(12, 0, 18, height()), m_spec.icon, ink, 16);
        p.setFont(uiFont(13.5, 700));
        p.setPen(ink);
        p.drawText(QRectF(36, 0, width() - 48, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::fromUtf8(m_spec.label));
    }

private:
    StatsTargetSpec m_spec;
    AnimatedValue* m_chosen;
};

// Made without a parent; the layout that receives it gives it one.
TextLabel* statsCaption(const QString& text) {
    return new TextLabel(text, {.size = 13, .weight = 700, .role = TextRole::Subtle});
}

} // namespace

// ---------------------------------------------------------------- chart

AdminBarChart::AdminBarChart(const QString& title, const QJsonArray& points, const QColor& color,
                             QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_color(color) {
    setObjectName(QStringLiteral("adminBarChart"));
    // Without tracking, Qt sends move events only while a button is held, and hovering would show
    // no tip.
    setMouseTracking(true);
    // A point that is not an object reads as an empty one and still adds a count and a date. The
    // two lists must keep equal lengths, because tipText() checks its index against m_counts
    // alone.
    for (const QJsonValue& value : points) {
        const QJsonObject point = value.toObject();
        const qint64 count = admin::whole(point, "count");
        m_counts.append(count);
        const QJsonValue date = point.value(QStringLiteral("date"));
        m_dates.append(admin::textOrNumber(date, textbounds::kName));
        m_total += count;
        m_scale = std::max(m_scale, count);
    }
    // Long enough for the last bar, which needs kGrowMs plus one kStaggerMs for each bar before
    // it. The max() keeps an empty series at plain kGrowMs.
    const int period = kGrowMs + kStaggerMs * std::max(0, int(m_counts.size()) - 1);
    m_grow = new AnimController(period, this);
    connect(m_grow, &AnimController::changed, this, qOverload<>(&QWidget::update));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The fixed parts add up to 90 beside kArea. The 8 is the space between bars and captions that
// paintEvent() uses again, so the captions fit exactly above the bottom padding.
QSize AdminBarChart::sizeHint() const {
    return QSize(320,
                 int(kStatsChartPad * 2 + kStatsChartHeader + kStatsChartGap + kArea + 8 + kStatsCaption));
}

QSize AdminBarChart::minimumSizeHint() const {
    return QSize(120, sizeHint().height());
}

bool AdminBarChart::isGrowing() const {
    return m_grow->isRunning();
}

// The bars grow once. A chart already at 1 does not replay when shown again, and with motion
// turned off it goes straight to its full height.
void AdminBarChart::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_grow->value() >= 1) return;
    if (motionEnabled())
        m_grow->forward();
    else
        m_grow->setValue(1);
}

void AdminBarChart::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hidden half-grown: it finishes at once, nothing ticks for an unseen chart.
    if (m_grow->isRunning()) {
        // Ending at 1 rather than where it stopped also keeps showEvent() from starting the growth
        // again.
        m_grow->stop();
        m_grow->setValue(1);
    }
}

// The one source of the bars' area, shared by drawing and by hit testing, so the tip matches what
// is seen.
QRectF AdminBarChart::areaRect() const {
    const double top = kStatsChartPad + kStatsChartHeader + kStatsChartGap;
    return QRectF(kStatsChartPad, top, width() - 2 * kStatsChartPad, kArea);
}

double AdminBarChart::fullHeight(int index) const {
    if (index < 0 || index >= m_counts.size()) return 0;
    // Maps a count linearly onto kStub to kArea. Zero and negative counts get the stub and stay
    // visible, a count of half of m_scale ends midway between the two, and the largest one fills
    // the area when it sets the scale.
    return kStub + (kArea - kStub) * double(std::max<qint64>(0, m_counts[index])) / double(m_scale);
}

double AdminBarChart::grownShare(int index) const {
    const double elapsed = m_grow->value() * m_grow->periodMs();
    // All bars start together, but later ones take longer: bar 0 is full after kGrowMs, bar 3
    // after kGrowMs + 3 * kStaggerMs. The clamp holds the bars that finished early at 1 while the
    // rest still grow.
    const double share = std::clamp(elapsed / double(kGrowMs + kStaggerMs * index), 0.0, 1.0);
    return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(share);
}

QRectF AdminBarChart::barRect(int index) const {
    if (index < 0 || index >= m_counts.size()) return {};
    const QRectF area = areaRect();
    const int n = int(m_counts.size());
    // The gap shrinks on narrow charts so that it never takes more than a third of a bar's share.
    // With 14 bars in an area 288 wide the gap is 4 and a bar about 16.9; at 88 wide they are
    // about 2.1 and 4.3. A single bar has no gap and takes the whole width.
    const double gap = n > 1 ? std::min(kStatsBarGap, area.width() / n / 3) : 0;
    const double w = (area.width() - gap * (n - 1)) / n;
    // Growth starts from the stub, not from zero, and the bottom edge stays fixed while the top
    // rises.
    const double h = kStub + (fullHeight(index) - kStub) * grownShare(index);
    return QRectF(area.left() + index * (w + gap), area.bottom() - h, w, h);
}

QColor AdminBarChart::barColor(int index) const {
    // The last point, drawn at the right end above the "сегодня" caption, has the full colour;
    // earlier ones are paler.
    return index == m_counts.size() - 1 ? m_color : statsAlpha(m_color, 0.45);
}

QString AdminBarChart::tipText(int index) const {
    if (index < 0 || index >= m_counts.size()) return {};
    return m_dates[index] + QStringLiteral(": ") + QString::number(m_counts[index]);
}

// Within the area only the horizontal position counts, so pointing above a short bar still finds
// it. The gaps between bars and everything outside the area give -1.
int AdminBarChart::barAt(const QPointF& point) const {
    const QRectF area = areaRect();
    if (!area.contains(point)) return -1;
    for (int i = 0; i < m_counts.size(); ++i) {
        const QRectF bar = barRect(i);
        if (point.x() >= bar.left() && point.x() <= bar.right()) return i;
    }
    return -1;
}

void AdminBarChart::showTip(int index, const QPoint& at) {
    const QString text = tipText(index);
    // The last text is remembered so that moving within one bar does not call the tooltip again
    // for each mouse event. Index -1 gives an empty text, which hides the tip.
    if (text == m_tip) return;
    m_tip = text;
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(mapToGlobal(at), text, this);
}

void AdminBarChart::mouseMoveEvent(QMouseEvent* event) {
    showTip(barAt(event->position()), event->position().toPoint());
}

void AdminBarChart::mousePressEvent(QMouseEvent* event) {
    showTip(barAt(event->position()), event->position().toPoint());
}

void AdminBarChart::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Also empties m_tip, so coming back to the same bar counts as a change and shows its tip
    // again.
    showTip(-1, {});
}

void AdminBarChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(cardColor());
    p.drawRoundedRect(QRectF(rect()), kStatsCardRadius, kStatsCardRadius);

    const QRectF header(kStatsChartPad, kStatsChartPad, width() - 2 * kStatsChartPad, kStatsChartHeader);
    const QString total = QString::number(m_total);
    const QFont totalFont = uiFont(16, 900);
    const double totalWidth = QFontMetricsF(totalFont).horizontalAdvance(total);
    p.setFont(uiFont(14.5, 800));
    p.setPen(roleColor(TextRole::Main));
    // The total is measured first and its width plus 8 is taken from the title's line, so a long
    // title is elided instead of running under the number.
    const QRectF titleRect = header.adjusted(0, 0, -totalWidth - 8, 0);
    p.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(p.font()).elidedText(m_title, Qt::ElideRight, titleRect.width()));
    p.setFont(totalFont);
    p.setPen(m_color);
    p.drawText(header, Qt::AlignVCenter | Qt::AlignRight, total);

    p.setPen(Qt::NoPen);
    for (int i = 0; i < m_counts.size(); ++i) {
        const QRectF bar = barRect(i);
        // Capped at half the bar's width, so narrow bars end in a clean half circle.
        const double r = std::min(4.0, bar.width() / 2);
        p.setBrush(barColor(i));
        p.drawRoundedRect(bar, r, r);
    }

    const QRectF captions(kStatsChartPad, areaRect().bottom() + 8, width() - 2 * kStatsChartPad,
                          kStatsCaption);
    p.setFont(uiFont(11.5, 600));
    p.setPen(subtleText());
    // Both captions are fixed texts, not read from the points. They hold for a series of fourteen
    // days given oldest first.
    p.drawText(captions, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("14 дней назад"));
    p.drawText(captions, Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("сегодня"));
}

// ---------------------------------------------------------------- counter card

AdminCounterCard::AdminCounterCard(Glyph icon, const QString& label, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_label(label)
    , m_color(color) {
    setObjectName(QStringLiteral("adminCounter"));
    m_shimmer = new Shimmer(70, 22, 6, this);
}

int AdminCounterCard::heightForWidth(int width) const {
    return int(std::lround(width / kAspect));
}

QSize AdminCounterCard::sizeHint() const {
    return QSize(170, heightForWidth(170));
}

bool AdminCounterCard::showsPlaceholder() const {
    // Asks about visibility relative to the card, so the answer is right even while the card
    // itself sits on a hidden page.
    return !m_value && m_shimmer->isVisibleTo(this);
}

// An empty optional means "not known yet" and brings the shimmer back; a known zero has to come as
// the text "0".
void AdminCounterCard::setValue(std::optional<QString> value) {
    m_value = std::move(value);
    m_shimmer->setVisible(!m_value);
    update();
}

void AdminCounterCard::resizeEvent(QResizeEvent*) {
    const double h = height();
    // Placed where paintEvent() draws the value: the shimmer's centre is 2 above the card's half
    // height and the value line's is 1 above, so the number appears in the placeholder's place.
    m_shimmer->setGeometry(14, int(h * 0.5 - 13), 70, 22);
}

void AdminCounterCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(cardColor());
    p.drawRoundedRect(QRectF(rect()), kStatsCardRadius, kStatsCardRadius);
    const double h = height();
    paintGlyph(p, QRectF(14, 10, 24, h * 0.3), m_icon, m_color, 20);
    if (m_value) {
        // The value's font follows the card's height: 24 at a height of 100, held between 16 and
        // 26 for very small and very large cards.
        QFont font = uiFont(std::clamp(h * 0.24, 16.0, 26.0), 900);
        p.setFont(font);
        p.setPen(roleColor(TextRole::Main));
        const QRectF line(14, h * 0.5 - 17, width() - 28, 32);
        p.drawText(line, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(font).elidedText(*m_value, Qt::ElideRight, line.width()));
    }
    p.setFont(uiFont(12.5, 600));
    p.setPen(subtleText());
    const QRectF labelLine(14, h - 30, width() - 28, 20);
    p.drawText(labelLine, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(p.font()).elidedText(m_label, Qt::ElideRight, labelLine.width()));
}

// ---------------------------------------------------------------- outlined button

AdminOutlineButton::AdminOutlineButton(Glyph icon, const QString& label, std::function<void()> onTap,
                                       QWidget* parent)
    : Pressable(parent)
    , m_icon(icon)
    , m_label(label)
    , m_action(std::move(onTap)) {
    // The action is also kept in m_action, because setBusy() takes it off the button and has to
    // put it back.
    setTapAction(m_action);
    m_spin = new AnimController(1000, this);
    connect(m_spin, &AnimController::changed, this, qOverload<>(&QWidget::update));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize AdminOutlineButton::sizeHint() const {
    return QSize(280, 52);
}

void AdminOutlineButton::setLabel(const QString& label) {
    m_label = label;
    update();
}

// A disabled button fades.
void AdminOutlineButton::changeEvent(QEvent* event) {
    Pressable::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) update();
}

void AdminOutlineButton::setBusy(bool busy) {
    if (busy == m_busy) return;
    m_busy = busy;
    // An empty action replaces the real one while busy. The button stays enabled, since disabling
    // it would fade it and dim the spinner too.
    setTapAction(busy ? std::function<void()>() : m_action);
    if (busy && motionEnabled())
        m_spin->repeat();
    else
        m_spin->stop();
    // Needed even though the animation repaints: with motion turned off nothing ticks, and the
    // icon would not change to the spinner or back.
    update();
}

void AdminOutlineButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.45);
    const QColor accent = accentColor();
    const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    p.setBrush(isPressed() || isHovered() ? statsAlpha(accent, 0.08) : QColor(Qt::transparent));
    p.setPen(QPen(statsAlpha(accent, 0.6), 1.5));
    p.drawRoundedRect(r, 16, 16);
    const QFont font = uiFont(15, 700);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(m_label);
    // Icon and text are centred as one block; 28 is the 20 wide icon box and 8 of space. In a
    // button 280 wide, a text of 172 puts the block's left edge at 40 and the text at 68.
    const double left = (width() - textWidth - 28) / 2;
    const QRectF iconBox(left, 0, 20, height());
    // m_spin runs from 0 to 1 over 1000 ms, so the factor turns its value back into the
    // milliseconds of one turn.
    if (m_busy)
        paintSpinner(p, QRectF(left + 1, height() / 2.0 - 9, 18, 18), accent, 2,
                     qint64(m_spin->value() * 1000));
    else
        paintGlyph(p, iconBox, m_icon, accent, 19);
    p.setFont(font);
    p.setPen(statsAlpha(accent, m_busy ? 0.6 : 1));
    p.drawText(QRectF(left + 28, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

// ---------------------------------------------------------------- tab

QStringList broadcastRecipients(const QString& typed) {
    // A run of separators counts as one, so "@alice, @bob;42" gives "@alice", "@bob" and "42". The
    // @ signs and repeated names are kept as typed.
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    QStringList pieces;
    for (const QString& piece : typed.split(separators, Qt::SkipEmptyParts)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty()) pieces.append(trimmed);
    }
    return pieces;
}

// Derived from the card table, so the list of keys cannot drift from the cards. The pointers refer
// to string literals and stay valid for the whole run.
const QList<const char*>& StatsTab::counterKeys() {
    static const QList<const char*> keys = [] {
        QList<const char*> list;
        for (const StatsCounterSpec& spec : statsCounterSpecs())
            list.append(spec.key);
        return list;
    }();
    return keys;
}

// A missing field, null, a boolean, an array or an object is shown as "0". The card therefore
// leaves its placeholder state whenever a report has arrived, even an incomplete one.
QString StatsTab::counterText(const QJsonValue& value) {
    if (!value.isString() && !value.isDouble()) return QStringLiteral("0");
    return admin::textOrNumber(value, textbounds::kName);
}

StatsTab::StatsTab(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("statsTab"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_content = makePageScrollArea(this);
    m_content->setObjectName(QStringLiteral("statsContent"));
    // Has to come before followPremium(), which writes to the button that buildContent() creates.
    m_content->setWidget(buildContent());
    m_content->setWidgetResizable(true);
    m_column->addWidget(m_content, 1);
    m_pull = new PullToRefresh(m_content, [this] { startLoad(); });
    // With the tab as context object, Qt drops the connection when the tab is destroyed.
    connect(&appState(), &AppState::sessionChanged, this, [this] { followPremium(); });
    followPremium();
}

QWidget* StatsTab::buildContent() {
    // A wide window keeps the overview a readable column in its middle.
    auto* outer = new QWidget;
    auto* centre = new QHBoxLayout(outer);
    centre->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    body->setMaximumWidth(kStatsMaxWidth);
    centre->addStretch(1);
    // The large stretch gives the column nearly all the width until it reaches kStatsMaxWidth;
    // what is left over is then shared equally by the two side stretches, which centres it.
    centre->addWidget(body, 1000);
    centre->addStretch(1);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(14);
    for (const StatsCounterSpec& spec : statsCounterSpecs()) {
        auto* card =
            new AdminCounterCard(spec.icon, QString::fromUtf8(spec.label), QColor::fromRgba(spec.color));
        // fillContent() reads this property to find the card's field in the report.
        card->setProperty("key", QLatin1String(spec.key));
        m_cards.append(card);
    }
    column->addWidget(new StatsCounterGrid(m_cards));
    // Stays empty until the first report; fillContent() puts the charts in and replaces them on
    // later loads.
    m_charts = new QVBoxLayout;
    m_charts->setSpacing(14);
    column->addLayout(m_charts);

    QPointer<StatsTab> self(this);
    // Turns a member coroutine into a plain tap callback. The tab is checked again when the
    // coroutine starts, so a callback that outlives the tab does nothing.
    auto run = [self](QCoro::Task<> (StatsTab::*step)()) {
        return [self, step] {
            fireAndForget([self, step]() -> QCoro::Task<> {
                if (self) co_await (self.data()->*step)();
            });
        };
    };
    m_premium = new PrimaryButton(QStringLiteral("Выдать себе Premium"), run(&StatsTab::grantSelf));
    m_premium->setObjectName(QStringLiteral("statsPremium"));
    m_premium->setIcon(fill(icons::star));
    m_premium->setGradient(QList<QColor>{QColor(0xFF8A00), QColor(0xFFC53D), QColor(0xB65CFF)});
    m_broadcast = new PrimaryButton(QStringLiteral("Рассылка всем пользователям"), run(&StatsTab::broadcast));
    m_broadcast->setObjectName(QStringLiteral("statsBroadcast"));
    m_broadcast->setIcon(bold(icons::megaphone));
    m_mail =
        new AdminOutlineButton(bold(icons::envelopeSimple), QStringLiteral("Проверить почту (коды входа)"),
                               run(&StatsTab::mailCheck));
    m_mail->setObjectName(QStringLiteral("statsMail"));
    for (QWidget* button : {static_cast<QWidget*>(m_premium), static_cast<QWidget*>(m_broadcast),
                            static_cast<QWidget*>(m_mail)})
        column->addWidget(button);
    column->addStretch();
    return outer;
}

QList<AdminBarChart*> StatsTab::charts() const {
    // Looked up in the widget tree rather than kept in a list, because fillContent() replaces the
    // charts with each new report.
    return m_content ? m_content->findChildren<AdminBarChart*>() : QList<AdminBarChart*>();
}

void StatsTab::followPremium() {
    m_premium->setLabel(appState().isPremium() ? QStringLiteral("Продлить себе Premium")
                                               : QStringLiteral("Выдать себе Premium"));
}

void StatsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show loads by itself; returning to the tab keeps what is there. Pulling to
    // refresh and the error view's retry call startLoad() directly and pass this check by.
    if (m_started) return;
    startLoad();
}

void StatsTab::startLoad() {
    m_started = true;
    fireAndForget([self = QPointer<StatsTab>(this)]() -> QCoro::Task<> {
        if (self) co_await self->load();
    });
}

QCoro::Task<> StatsTab::load() {
    // Set here as well, because grantSelf() awaits load() without going through startLoad().
    m_started = true;
    QPointer<StatsTab> self(this);
    const bool applied = co_await m_load.run(this, Api::adminStats());
    if (!self) co_return;
    // Comes before the check of applied, so the pull indicator also ends for a load whose result
    // was not taken.
    m_pull->finish();
    if (!applied) co_return;
    // After a failed load the cards and charts are left untouched, and refreshView() decides
    // whether they may stay on screen.
    if (!m_load.error()) fillContent();
    refreshView();
}

void StatsTab::fillContent() {
    for (AdminCounterCard* card : m_cards) {
        if (!m_load.report()) {
            card->setValue(std::nullopt);
            continue;
        }
        card->setValue(counterText(m_load.report()->value(card->property("key").toString())));
    }
    // takeAt() hands over the layout item but leaves its widget alive as a child, so both are
    // removed here. Otherwise the old charts would remain on the page beside the new ones.
    while (QLayoutItem* item = m_charts->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    if (!m_load.report()) return;
    // A missing or wrongly typed field becomes an empty array, which gives a chart with a total of
    // 0 and no bars.
    auto series = [this](const char* key) { return m_load.report()->value(QLatin1String(key)).toArray(); };
    m_charts->addWidget(
        new AdminBarChart(QStringLiteral("Регистрации за 14 дней"), series("daily_users"), QColor(0x3B82F6)));
    m_charts->addWidget(new AdminBarChart(QStringLiteral("Сообщения за 14 дней"), series("daily_messages"),
                                          QColor(0x8B5CF6)));
}

void StatsTab::refreshView() {
    // The error view takes over only when there is no report to show. If a refresh fails while an
    // earlier report is held, the content stays.
    const bool error = m_load.error() && !m_load.report();
    if (error) {
        // Built anew on each failure so that it carries the current error. The old one is removed
        // with deleteLater(), since its own retry callback may have started the load that led
        // here.
        if (m_errorView) m_errorView->deleteLater();
        m_errorView = adminErrorView(
            *m_load.error(), [this] { startLoad(); }, this);
        m_column->addWidget(m_errorView, 1);
        m_content->hide();
        m_errorView->show();
    } else {
        if (m_errorView) m_errorView->deleteLater();
        // Cleared at once, because deleteLater() frees the view only later and the next call must
        // not touch it.
        m_errorView = nullptr;
        m_content->show();
    }
    Q_EMIT viewChanged();
}

QCoro::Task<> StatsTab::grantSelf() {
    QPointer<StatsTab> self(this);
    const QString userId = appState().userId().value_or(QString());
    const std::optional<QJsonObject> result =
        co_await grantPremiumFlow(this, userId, appState().displayName(), appState().isPremium());
    // The tab may have been closed while the flow was open; nothing of it may be touched before
    // this check.
    if (!self) co_return;
    followPremium();
    // The report is fetched again only if the flow returned a result. The button's label is
    // refreshed in both cases.
    if (result) co_await load();
}

QCoro::Task<std::optional<BroadcastRequest>> StatsTab::askBroadcast() {
    // Opens with the draft of an unsent broadcast if there is one, otherwise with no text and the
    // target "all".
    const BroadcastRequest start = m_draft.value_or(BroadcastRequest{{}, QStringLiteral("all"), {}});
    auto* card = new DialogCard(QStringLiteral("Рассылка Quorvane"));
    card->setObjectName(QStringLiteral("broadcastDialog"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(statsCaption(QStringLiteral("Кому отправить:")));

    // Shared, because both the chip callbacks and the send action use the current choice and hold
    // their own copies of the pointer.
    auto target = std::make_shared<QString>(start.target);
    auto recipientsBox = new QWidget;
    auto* recipientsColumn = new QVBoxLayout(recipientsBox);
    recipientsColumn->setContentsMargins(0, 4, 0, 4);
    recipientsColumn->setSpacing(4);
    recipientsColumn->addWidget(statsCaption(QStringLiteral("Получатели (username, @тег или ID)")));
    auto* recipients =
        new AppTextField(QStringLiteral("@alice, @bob, id..."),
                         AppTextField::Options{.keyboard = KeyboardKind::Text, .backgroundFill = true});
    recipients->setObjectName(QStringLiteral("broadcastRecipients"));
    // Refilled from the text as typed, not from the draft's split list, so the user's own
    // separators come back.
    recipients->setText(m_draftRecipients);
    recipientsColumn->addWidget(recipients);

    // Marks one chip, unmarks the others and shows the recipients field for "specific" only. The
    // hyphen in the match matters: "-premium" does not match the chip named
    // "broadcastTarget-non_premium".
    auto choose = [target, recipientsBox](QList<QWidget*>* all, const QString& key) {
        *target = key;
        for (QWidget* chip : *all)
            static_cast<BroadcastChip*>(chip)->setChosen(chip->objectName().endsWith(QLatin1Char('-') + key));
        recipientsBox->setVisible(key == QLatin1String("specific"));
    };
    auto chipList = std::make_shared<QList<QWidget*>>();
    for (const StatsTargetSpec& spec : statsTargetSpecs()) {
        const QString key = QLatin1String(spec.key);
        // The callback holds the shared list, not a copy of it, so a chip made early still reaches
        // those appended after it.
        chipList->append(new BroadcastChip(spec, [choose, chipList, key] { choose(chipList.get(), key); }));
    }
    column->addWidget(new WrapRow(*chipList, 8, nullptr, WrapRow::Align::Start));
    column->addWidget(recipientsBox);
    // Runs once all chips exist, to show the starting choice. It also has to follow the adding of
    // recipientsBox to the layout: without a parent, setVisible(true) would open the box as a
    // window of its own.
    choose(chipList.get(), *target);

    column->addWidget(statsCaption(QStringLiteral("Текст сообщения:")));
    auto* counter =
        new TextLabel({}, {.size = 11.5, .weight = 600, .role = TextRole::Subtle, .align = Qt::AlignRight});
    counter->setObjectName(QStringLiteral("broadcastCounter"));
    auto countTyped = [counter](const QString& text) {
        // QString::size() counts UTF-16 units, so most emoji count as two. Spaces at the ends
        // count here too, though sending trims them.
        counter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(kStatsBroadcastLimit));
    };
    auto* message = new AppTextField(QStringLiteral("Текст придёт в чат «Quorvane» от имени системы..."),
                                     AppTextField::Options{.maxLines = 7,
                                                           .maxLength = kStatsBroadcastLimit,
                                                           .keyboard = KeyboardKind::Multiline,
                                                           .onChange = countTyped,
                                                           .backgroundFill = true});
    message->setObjectName(QStringLiteral("broadcastText"));
    message->setText(start.text);
    // Sets the starting count directly, for example "0/4000" without a draft, whether or not
    // setText() reports a change.
    countTyped(start.text);
    column->addWidget(message);
    column->addWidget(counter);
    card->setContent(content);

    // Carries the request out of the send callback. It is filled only there, so it stays empty
    // when the dialog ends in another way.
    auto chosen = std::make_shared<std::optional<BroadcastRequest>>();
    card->addAction(QStringLiteral("Отмена"), TextRole::Subtle, [card] {
        if (OverlayEntry* entry = OverlayEntry::of(card)) entry->close(false);
    });
    DialogAction* send = card->addAction(
        QStringLiteral("Отправить"), TextRole::Accent,
        [card, chosen, target, recipients, message] {
            const QString text = message->text().trimmed();
            // Blank text leaves the dialog open and sends nothing.
            if (text.isEmpty()) return;
            BroadcastRequest request{text, *target, {}};
            // Names are read only for this target. For the others the list stays empty, even if
            // something was typed before the choice changed.
            if (*target == QLatin1String("specific")) {
                request.userIds = broadcastRecipients(recipients->text());
                // Without names the server would be asked for no one in particular, which may mean everyone.
                if (request.userIds.isEmpty()) {
                    toast(card, QStringLiteral("Укажи получателей"), true);
                    return;
                }
            }
            *chosen = request;
            // The request is stored before closing, since closing with true is what tells the
            // waiting coroutine to read it.
            if (OverlayEntry* entry = OverlayEntry::of(card)) entry->close(true);
        },
        800);
    send->setObjectName(QStringLiteral("broadcastSend"));

    OverlayEntry* entry = openDialog(this, card);
    if (!entry) co_return std::nullopt;
    // The recipients are kept with the draft so a failed send can be tried again as typed.
    auto keepRecipients = std::make_shared<QString>();
    // The text is copied out while it is typed, because the field belongs to the dialog and cannot
    // be relied on once that has closed. The entry as context ends the connection with the dialog.
    connect(recipients, &AppTextField::textChanged, entry,
            [keepRecipients](const QString& text) { *keepRecipients = text; });
    *keepRecipients = recipients->text();
    const QVariant result = co_await OverlayEntry::waitClosed(entry);
    // Only a boolean true means "send". The cancel button's false and a close without a boolean
    // value both count as cancelled.
    if (result.typeId() != QMetaType::Bool || !result.toBool()) co_return std::nullopt;
    if (*chosen) m_draftRecipients = *keepRecipients;
    co_return *chosen;
}

QCoro::Task<> StatsTab::broadcast() {
    // One broadcast at a time: a second press while one runs sends nothing.
    if (m_broadcasting) co_return;
    // Set before the first wait, so a second press cannot slip in while the dialog is open. Each
    // later exit with the tab still alive must clear it, or the button would stay dead.
    m_broadcasting = true;
    QPointer<StatsTab> self(this);
    const std::optional<BroadcastRequest> request = co_await askBroadcast();
    if (!self) co_return;
    if (!request) {
        // Cancelling the form drops the draft and the typed recipients, so the next opening starts
        // empty.
        m_draft.reset();
        m_draftRecipients.clear();
        m_broadcasting = false;
        co_return;
    }
    const bool sure = co_await confirm(this, QStringLiteral("Отправить"),
                                       QStringLiteral("Отправить рассылку?"), audienceText(*request));
    if (!self) co_return;
    if (!sure) {
        // Kept for the next opening: a "no" here is usually a wrong audience, not a wrong text.
        m_draft = request;
        m_broadcasting = false;
        co_return;
    }
    m_broadcast->setLoading(true);
    auto sent = co_await attempt(Api::adminBroadcast(request->text, request->target, request->userIds));
    if (!self) co_return;
    m_broadcasting = false;
    m_broadcast->setLoading(false);
    if (!sent) {
        toast(this, sent.error(), true);
        // Kept for the next opening, so the text need not be typed again.
        m_draft = request;
        co_return;
    }
    m_draft.reset();
    m_draftRecipients.clear();
    // The noun stands in the dative here, which is why the second and third forms are the same,
    // unlike the nominative forms in audienceText().
    toast(this,
          QStringLiteral("Отправлено: ") + plural(*sent, QStringLiteral("пользователю"),
                                                  QStringLiteral("пользователям"),
                                                  QStringLiteral("пользователям")),
          false, kStatsSendIcon);
}

// Builds the sentence for the confirmation. Counts come from the last loaded report, so they are
// an estimate of the audience and not what the server will select.
QString StatsTab::audienceText(const BroadcastRequest& request) const {
    const auto people = [](qint64 count) {
        return plural(count, QStringLiteral("пользователь"), QStringLiteral("пользователя"),
                      QStringLiteral("пользователей"));
    };
    if (request.target == QLatin1String("specific")) {
        return QStringLiteral("Получат выбранные (%1): ").arg(request.userIds.size()) +
               request.userIds.join(QStringLiteral(", ")) + QStringLiteral(".");
    }
    const std::optional<QJsonObject>& stats = m_load.report();
    // Gives nothing when no report is loaded or the field has no usable number; the sentence then
    // names the audience without a count.
    const auto counter = [&stats](const char* key) {
        return stats ? admin::optionalWhole(*stats, key) : std::nullopt;
    };
    QString who;
    std::optional<qint64> count;
    if (request.target == QLatin1String("all")) {
        who = QStringLiteral("все пользователи");
        count = counter("users");
    } else if (request.target == QLatin1String("premium")) {
        who = QStringLiteral("пользователи с Premium");
        count = counter("premium");
    } else if (request.target == QLatin1String("non_premium")) {
        who = QStringLiteral("пользователи без Premium");
        const std::optional<qint64> users = counter("users"), premium = counter("premium");
        // There is no counter for this group, so it is a difference: 100 users with 30 premium
        // gives 70. Both numbers are needed, and the max() avoids a negative result if the two
        // counters disagree.
        if (users && premium) count = std::max<qint64>(0, *users - *premium);
    } else {
        // No counter of the overview is this audience: it is named, not counted.
        who = QStringLiteral("пользователи с ограничениями");
    }
    if (!count) return QStringLiteral("Получат ") + who + QStringLiteral(".");
    return QStringLiteral("Получат ") + who + QStringLiteral(" — по данным обзора, ") + people(*count) +
           QStringLiteral(".");
}

QCoro::Task<> StatsTab::mailCheck() {
    // A second call while one check is waiting returns at once and leaves the busy state to the
    // first.
    if (m_checking) co_return;
    m_checking = true;
    m_mail->setBusy(true);
    QPointer<StatsTab> self(this);
    auto reply = co_await attempt(Api::adminMailCheck());
    if (!self) co_return;
    m_checking = false;
    m_mail->setBusy(false);
    if (!reply) co_return toast(this, reply.error(), true);
    const QJsonValue status = reply->value(QStringLiteral("status"));
    QString text = admin::textOrNumber(status, textbounds::kPreview);
    text += QStringLiteral("\n\n");
    const QJsonValue sent = reply->value(QStringLiteral("sent"));
    // The line about the test letter is added only for a real boolean. If the field is missing or
    // of another type, the dialog shows the status alone.
    if (sent.isBool())
        text += sent.toBool() ? QStringLiteral("Тестовое письмо отправлено тебе — проверь почту и «Спам».")
                              : QStringLiteral("Тестовое письмо не ушло.");
    auto* card = new DialogCard(QStringLiteral("Почта"));
    card->setObjectName(QStringLiteral("mailDialog"));
    card->setBody(text);
    card->addAction(QStringLiteral("Ок"), TextRole::Accent, [card] {
        if (OverlayEntry* entry = OverlayEntry::of(card)) entry->close(true);
    });
    // Not awaited: the dialog only informs, and the value it closes with is not read.
    openDialog(this, card);
}
