/*
 * Draws the narrow column of tabs beside the content, and the page that fills an empty detail
 * pane. A tap on a tab only calls the given callback; the highlight moves when setIndex is called,
 * which retargets the tabs' animations and repaints them. The unread badge is a child of the rail
 * and not of a tab, so it is placed by hand whenever the count or the rail's size changes. The
 * empty pane is a card over the chat background, and its picture can be decoded ahead of time
 * through preparePicture.
 */
#include "shell/side_rail.h"

#include "core/app_state.h"
#include "ui/badges.h"
#include "ui/buttons.h"
#include "ui/chat_background.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/image_cache.h"
#include "ui/mascot.h"
#include "ui/motion.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Adds up to 74: space above, the icon box, a gap, the label and space below. box() and paintEvent
// repeat these numbers, so they have to change together.
constexpr int kItemHeight = 8 + 38 + 4 + 16 + 8;

struct RailTab {
    char32_t icon;
    const char* label;
};

// A tab's place in this table is the index given to the callback. The rail's constructor loops
// over four entries, so adding a tab means raising that bound too.
const RailTab kTabs[] = {
    {icons::chats, "Чаты"},
    {icons::shoppingBagOpen, "Магазин"},
    {icons::slidersHorizontal, "Настройки"},
    {icons::userCircle, "Профиль"},
};

// One tab of the rail: a rounded box with the icon that fills with the accent when selected, and
// the label under it.
class RailItem : public QWidget {
public:
    // selection is an output: the rail keeps the pointer to drive the fade, while this item owns
    // the object and reads it when painting.
    RailItem(int index, const SideRail* rail, AnimatedValue*& selection, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_index(index)
        , m_rail(rail) {
        // The first tab starts fully lit to match the rail's initial index of 0, so nothing
        // animates when the rail appears.
        selection = new AnimatedValue(this, index == 0 ? 1 : 0, 200, QEasingCurve::OutCubic);
        m_selection = selection;
        setFixedSize(SideRail::kWidth, kItemHeight);
        followLook(this);
    }

    // In a width of 72 the box runs from x = 11 to 61 and from y = 8 to 46. placeBadge also uses
    // it to find the corner for the badge.
    QRectF box() const { return QRectF((width() - 50) / 2.0, 8, 50, 38); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The colour and the label's weight switch at once with the index; only the fill behind
        // the icon fades with the animation.
        const bool selected = m_rail->index() == m_index;
        const QColor accent = accentColor();
        const double s = qBound(0.0, m_selection->value(), 1.0);
        // Halfway through the fade the fill has an alpha of 0.08, and 0.16 at its end.
        if (s > 0) p.fillPath(roundedPath(box(), Corners::all(14)), withAlpha(accent, 0.16 * s));
        const QColor colour = selected ? accent : subtleText();
        paintGlyph(p, box(), bold(kTabs[m_index].icon), colour, 24);
        p.setFont(uiFont(11.5, selected ? 700 : 500));
        p.setPen(colour);
        p.drawText(QRectF(0, box().bottom() + 4, width(), 16), Qt::AlignHCenter | Qt::AlignTop,
                   QString::fromUtf8(kTabs[m_index].label));
    }

private:
    int m_index;
    const SideRail* m_rail;
    AnimatedValue* m_selection;
};

// The card in the middle of the empty pane.
class PaneCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Not quite opaque, so the wallpaper shows faintly through the card.
        p.fillPath(roundedPath(rect(), Corners::all(26)), withAlpha(cardColor(), 0.88));
    }
};

bool themeIsDark() {
    return Theme::current().isDark();
}

} // namespace

SideRail::SideRail(std::function<void(int)> onTap, QWidget* parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("sideRail"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 14, 0, 12);
    column->setSpacing(0);
    column->addWidget(new AppLogo(40, std::nullopt, false, this), 0, Qt::AlignHCenter);
    column->addSpacing(18);
    for (int i = 0; i < 4; ++i) {
        // Filled in by the RailItem constructor. The pointers are stored in tab order, which
        // setIndex relies on.
        AnimatedValue* selection = nullptr;
        auto* content = new RailItem(i, this, selection);
        m_selection << selection;
        auto* item = new Pressable(
            content,
            [this, i] {
                if (m_onTap) m_onTap(i);
            },
            0.96, this);
        item->setFixedSize(content->size());
        item->setToolTip(QString::fromUtf8(kTabs[i].label));
        item->setObjectName(QStringLiteral("railItem%1").arg(i));
        m_items << item;
        column->addWidget(item, 0, Qt::AlignHCenter);
    }
    column->addStretch();
    // The icon given here is provisional, as syncToggle sets the right one below. The theme is
    // read at the tap rather than captured, so each tap flips the look in force at that moment.
    m_toggle = new IconButton(
        bold(icons::sun),
        [] { AppState::instance().setThemeMode(themeIsDark() ? ThemeMode::Light : ThemeMode::Dark); }, 20,
        this);
    m_toggle->setObjectName(QStringLiteral("themeToggle"));
    column->addWidget(m_toggle, 0, Qt::AlignHCenter);

    // The badge floats over the chats box, not clipped by the item.
    m_badge = new CountBadge(0, false, this);
    // Clicks on the badge pass through to the tab beneath it.
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_badge->hide();
    syncToggle();
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] {
        syncToggle();
        update();
    });
}

// The icon and tooltip show where a tap leads, not the present state: a sun while the look is
// dark, a moon while it is light.
void SideRail::syncToggle() {
    const bool dark = themeIsDark();
    m_toggle->setIcon(bold(dark ? icons::sun : icons::moon));
    m_toggle->setColor(subtleText());
    m_toggle->setToolTip(QString::fromUtf8(dark ? "Светлая тема" : "Тёмная тема"));
}

// An index outside the tabs leaves them all unlit, since none of them matches it.
void SideRail::setIndex(int index) {
    if (index == m_index) return;
    m_index = index;
    for (int i = 0; i < m_selection.size(); ++i)
        m_selection[i]->setTarget(i == index ? 1 : 0);
    // The items read the index while painting, so they need a repaint of their own besides the one
    // from the animation.
    for (Pressable* item : m_items)
        item->content()->update();
}

// The badge's size hint may change with the count, so it is placed again each time. A count of
// zero or less hides it.
void SideRail::setUnread(int count) {
    m_badge->setCount(count);
    m_badge->setVisible(count > 0);
    placeBadge();
}

void SideRail::placeBadge() {
    if (m_items.isEmpty()) return;
    Pressable* first = m_items.first();
    // The cast holds because the constructor gives each Pressable a RailItem as its content.
    const QRectF box = static_cast<RailItem*>(first->content())->box();
    const QSize size = m_badge->sizeHint();
    // Within the item this point is x = 61 + 2 = 63 and y = 8 - 4 = 4, then mapped to the rail.
    // The badge is centred on that x and hangs down from that y.
    const QPoint topRight = first->mapTo(this, QPointF(box.right() + 2, box.top() - 4).toPoint());
    m_badge->setGeometry(topRight.x() - size.width() / 2, topRight.y(), size.width(), size.height());
    m_badge->raise();
}

void SideRail::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The badge is in no layout, so nothing else would move it along with the tabs.
    placeBadge();
}

void SideRail::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), cardColor());
}

// ---------------------------------------------------------------- empty pane

namespace {

const QString kPictureName = QStringLiteral("empty_chat");
constexpr double kPictureSize = 150;

} // namespace

QCoro::Task<> EmptyPane::preparePicture(qreal devicePixelRatio) {
    // The leading :: picks the free function; without it the name would resolve to this method.
    // The name and size are the constants the constructor gives to MascotArt, so the picture
    // prepared is the one it shows.
    return ::preparePicture(MascotArt::assetPath(kPictureName),
                            MascotArt::decodeWidth(kPictureSize, devicePixelRatio));
}

EmptyPane::EmptyPane(QWidget* parent)
    : Page(parent) {
    setObjectName(QStringLiteral("emptyPane"));
    // Created without a parent, since it is handed to ChatBackground at the end of the
    // constructor.
    auto* holder = new QWidget;
    auto* centre = new QVBoxLayout(holder);
    centre->setContentsMargins(24, 24, 24, 24);
    auto* card = new PaneCard(holder);
    card->setObjectName(QStringLiteral("emptyCard"));
    card->setMaximumWidth(380);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(26, 22, 26, 22);
    column->setSpacing(0);
    column->addWidget(new MascotArt(kPictureName, kPictureSize, card), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto* title = new QLabel(QString::fromUtf8("Выбери чат, чтобы начать общение"), card);
    title->setObjectName(QStringLiteral("emptyTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    column->addSpacing(8);
    auto* hint =
        new QLabel(QString::fromUtf8("Enter — отправить, Shift+Enter — новая строка, Esc — закрыть чат.\n"
                                     "Файлы можно просто перетащить в окно чата."),
                   card);
    hint->setObjectName(QStringLiteral("emptyHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    column->addWidget(hint);
    centre->addWidget(card, 0, Qt::AlignCenter);

    // Runs once now and again on each change of look. It fetches the theme anew every time and
    // changes a single palette role, so the labels' other colours stay as they were.
    const auto restyle = [title, hint, card] {
        const Theme& t = Theme::current();
        QPalette tp = title->palette();
        tp.setColor(QPalette::WindowText, t.onSurface);
        title->setPalette(tp);
        title->setFont(uiFont(17, 700));
        QPalette hp = hint->palette();
        hp.setColor(QPalette::WindowText, subtleText(t));
        hint->setPalette(hp);
        hint->setFont(uiFont(13));
        // The card reads its colour while painting, so a repaint is enough.
        card->update();
    };
    restyle();
    connect(&LookNotifier::instance(), &LookNotifier::changed, this, restyle);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ChatBackground(holder, this));
}
