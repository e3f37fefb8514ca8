/*
 * Builds three views for areas without ready content or with a row of choices. EmptyState nests a
 * column of picture, texts and action in an entrance animation, a centring page and a scroll area,
 * all set up in its constructor. ListSkeleton paints its rows from fixed block positions and a
 * pulse value that an animation updates. ChoiceStrip computes its card positions in one place,
 * used both for the height it reports and for the real layout, so the two agree; its scroll offset
 * is clamped whenever it is set or the width changes.
 */
#include "ui/states.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/buttons.h"
#include "ui/mascot.h"
#include "ui/motion.h"
#include "ui/text_label.h"
#include "ui/ui_common.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <cmath>

namespace {

// The 84 px circle in the accent at 12 % holding the icon.
class IconCircle : public QWidget {
public:
    explicit IconCircle(Glyph icon, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_icon(icon) {
        setFixedSize(84, 84);
        followLook(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = accentColor();
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(accent, 0.12));
        p.drawEllipse(QRectF(rect()));
        paintGlyph(p, QRectF(rect()), m_icon, accent, 38);
    }

private:
    Glyph m_icon;
};

} // namespace

// ------------------------------------------------------------------ EmptyState

EmptyState::EmptyState(Glyph icon, const QString& title, QWidget* parent)
    : EmptyState(icon, title, Options{}, parent) {}

// Works from the inside out: first the column, then the entrance around it, then the page, and
// last the scroll area that fills this widget.
EmptyState::EmptyState(Glyph icon, const QString& title, const Options& options, QWidget* parent)
    : QWidget(parent) {
    m_column = new QWidget;
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A mascot takes the place of the icon, which is then not used.
    if (!options.mascot.isEmpty())
        column->addWidget(new MascotArt(options.mascot, 176), 0, Qt::AlignHCenter);
    else
        column->addWidget(new IconCircle(icon), 0, Qt::AlignHCenter);
    column->addSpacing(18);
    m_title = new TextLabel(title, TextLook{.size = 17, .weight = 800, .align = Qt::AlignHCenter});
    column->addWidget(m_title);
    // Without a subtitle no label is made: m_subtitle stays null and subtitle() answers an empty
    // string.
    if (!options.subtitle.isEmpty()) {
        column->addSpacing(6);
        m_subtitle = new TextLabel(
            options.subtitle,
            TextLook{.size = 14, .role = TextRole::Subtle, .height = 1.4, .align = Qt::AlignHCenter});
        column->addWidget(m_subtitle);
    }
    if (options.action) {
        constexpr int kGap = 18;
        if (qobject_cast<PrimaryButton*>(options.action)) {
            // The main button's shadow reaches past it: it sits in a holder that leaves room for the
            // shadow beside and below it, and the gap above (where what is left of the shadow fades).
            auto* holder = new QWidget;
            auto* holderBox = new QVBoxLayout(holder);
            const QMargins room = PrimaryButton::shadowRoom();
            // The gap is the holder's top margin here, so no spacing is added to the column as in
            // the other branch.
            holderBox->setContentsMargins(room.left(), kGap, room.right(), room.bottom());
            holderBox->addWidget(options.action);
            column->addWidget(holder, 0, Qt::AlignHCenter);
        } else {
            column->addSpacing(kGap);
            column->addWidget(options.action, 0, Qt::AlignHCenter);
        }
    }

    m_entrance = new FadeSlideIn(m_column, 0, 12);
    auto* page = new QWidget;
    auto* pageBox = new QVBoxLayout(page);
    pageBox->setContentsMargins(32, 32, 32, 32);
    // The equal stretches above and below share the spare height and so centre the column; in a
    // low window they shrink to nothing and the page scrolls.
    pageBox->addStretch(1);
    pageBox->addWidget(m_entrance);
    pageBox->addStretch(1);

    m_scroll = new QScrollArea(this);
    // Lets the page grow to the viewport. At its own size it would have no spare height for the
    // stretches to share.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(page);
    page->setAutoFillBackground(false); // the scroll area turned it on; the page behind shows through
    styleScrollArea(m_scroll);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_scroll);
}

QString EmptyState::title() const {
    return m_title->text();
}

QString EmptyState::subtitle() const {
    return m_subtitle ? m_subtitle->text() : QString();
}

// ------------------------------------------------------------------ ListSkeleton

ListSkeleton::ListSkeleton(int rows, QWidget* parent)
    : QWidget(parent)
    , m_rows(std::max(0, rows)) {
    // The height stays at the hint, one kRowHeight per row, while the width takes what the layout
    // offers.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_animation = pulseWhileShown(this, Shimmer::kHalfPeriodMs, [this](double value) {
        m_value = value;
        update();
    });
    followLook(this);
}

// The bars start at x = 84 and lie around the square's middle at y = 36: the upper from 19 to 33,
// the lower from 41 to 53. Widths vary with the row to look like text: row 0 has 120 and 180, row
// 1 has 150 and 220, and the pattern repeats after six rows.
QList<QRectF> ListSkeleton::rowBlocks(int i) {
    const double x = 18 + 52 + 14;
    return {QRectF(18, 10, 52, 52), QRectF(x, 10 + 52 / 2.0 - 17, 120 + 30 * (i % 3), 14),
            QRectF(x, 10 + 52 / 2.0 + 5, i % 2 == 0 ? 180 : 220, 12)};
}

bool ListSkeleton::running() const {
    return m_animation->state() == QAbstractAnimation::Running;
}

QSize ListSkeleton::sizeHint() const {
    // Wide enough for the longest lower bar, 220, with 18 on both sides: 322 in all.
    return QSize(18 + 52 + 14 + 220 + 18, kRowHeight * m_rows);
}

void ListSkeleton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Bars are cut 18 short of the right edge. In a width of 200 they end at 182, and at 102 or
    // less nothing of them is left to paint.
    const double limit = width() - 18;
    for (int i = 0; i < m_rows; ++i) {
        const QList<QRectF> blocks = rowBlocks(i);
        // One radius for each block, in the order of rowBlocks; a further block there needs a
        // further entry here.
        const double radii[] = {18, 8, 8};
        for (int b = 0; b < blocks.size(); ++b) {
            QRectF r = blocks[b].translated(0, i * kRowHeight);
            r.setRight(std::min(r.right(), limit));
            if (r.width() > 0) Shimmer::paintBlock(p, r, radii[b], m_value);
        }
    }
}

// ------------------------------------------------------------------ ChoiceStrip

ChoiceStrip::ChoiceStrip(double height, int count, Builder builder, double spacing, QWidget* parent)
    : QWidget(parent)
    , m_height(height)
    , m_spacing(spacing) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (int i = 0; i < count; ++i) {
        // The builder may answer null for an index. That card is left out, so positions in m_items
        // can differ from the builder's indexes.
        QWidget* item = builder ? builder(i) : nullptr;
        if (!item) continue;
        item->setParent(this);
        m_items.append(item);
    }
}

double ChoiceStrip::itemWidth(QWidget* item) const {
    return std::max(item->sizeHint().width(), item->minimumSizeHint().width());
}

// Lays the cards out from the left and, from kWrapWidth on, breaks lines. With three cards of 200,
// a spacing of 10 and a width of 600, the third would end at 620 and so starts the second line.
// Below kWrapWidth they all stay on one line, even past the edge.
QList<QRectF> ChoiceStrip::placeItems(double width, double* height) const {
    QList<QRectF> rects;
    double x = 0, y = 0;
    const bool wrap = width >= kWrapWidth;
    for (QWidget* item : m_items) {
        const double w = itemWidth(item);
        // The test x > 0 keeps a card wider than the strip from leaving an empty line before it.
        if (wrap && x > 0 && x + w > width) {
            x = 0;
            y += m_height + m_spacing;
        }
        rects.append(QRectF(x, y, w, m_height));
        x += w + m_spacing;
    }
    if (height) *height = m_items.isEmpty() ? m_height : y + m_height;
    return rects;
}

double ChoiceStrip::maxScrollOffset() const {
    if (isWrapping() || m_items.isEmpty()) return 0;
    // Starting at minus one spacing cancels the one added after the last card: three cards of 200
    // with gaps of 10 make 620, so a strip of 400 can scroll by 220.
    double total = -m_spacing;
    for (QWidget* item : m_items)
        total += itemWidth(item) + m_spacing;
    return std::max(0.0, total - width());
}

void ChoiceStrip::setScrollOffset(double offset) {
    m_offset = std::clamp(offset, 0.0, maxScrollOffset());
    relayout();
}

QSize ChoiceStrip::sizeHint() const {
    double total = -m_spacing;
    for (QWidget* item : m_items)
        total += itemWidth(item) + m_spacing;
    // Rounded up, so that all cards fit on one line at this width; without cards the negative
    // start becomes 0.
    const int w = int(std::ceil(std::max(0.0, total)));
    return QSize(w, heightForWidth(w));
}

QSize ChoiceStrip::minimumSizeHint() const {
    // A width of 0 lets the strip become narrower than its cards, which is when it scrolls.
    return QSize(0, int(std::ceil(m_height)));
}

int ChoiceStrip::heightForWidth(int width) const {
    double height = 0;
    placeItems(width, &height);
    return int(std::ceil(height));
}

void ChoiceStrip::relayout() {
    double height = 0;
    const QList<QRectF> rects = placeItems(width(), &height);
    const double shift = isWrapping() ? 0 : m_offset;
    for (int i = 0; i < m_items.size(); ++i)
        m_items[i]->setGeometry(rects[i].translated(-shift, 0).toAlignedRect());
}

void ChoiceStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A strip that has grown wide enough to wrap has a maximum of 0, so its offset is reset and
    // does not come back when it narrows.
    m_offset = std::clamp(m_offset, 0.0, maxScrollOffset());
    relayout();
    updateGeometry();
}

void ChoiceStrip::wheelEvent(QWheelEvent* event) {
    // An ignored event goes on to the parent, so a page still scrolls with the pointer over a
    // strip that cannot.
    if (isWrapping() || maxScrollOffset() <= 0) {
        event->ignore();
        return;
    }
    // Either wheel direction moves the strip sideways.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 2 : event->pixelDelta();
    const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    const double before = m_offset;
    setScrollOffset(m_offset - step);
    // At either end the offset does not change, and the event is left to the parent.
    if (m_offset == before)
        event->ignore();
    else
        event->accept();
}
