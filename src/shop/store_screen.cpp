/*
 * Draws the shop's home page: a top bar with the balance, then a scrolling column with search,
 * banners, filter chips, kind tiles and rows of cards. A load goes through the model, whose change
 * signal either repaints the cards in place or rebuilds the column from the reply. Each section
 * reads its own key of that reply, so an unreadable one shows a notice while its neighbours still
 * appear. The strips build their cards as these come near the view, and the banners take their
 * page turns from a carousel model. Taps open further pages as coroutines, which check that the
 * screen still exists after each wait.
 */
#include "shop/store_screen.h"

#include "core/app_state.h"
#include "core/async.h"
#include "core/errors.h"
#include "core/record_readers.h"
#include "shop/item_sheet.h"
#include "shop/recipient_picker.h"
#include "shop/shop_card.h"
#include "shop/shop_controls.h"
#include "shop/shop_push.h"
#include "shop/store_list_screen.h"
#include "ui/buttons.h"
#include "ui/desktop_pane.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/motion.h"
#include "ui/pull_to_refresh.h"
#include "ui/routes.h"
#include "ui/scroll_behavior.h"
#include "ui/states.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <cmath>

using records::textOf;

namespace shop {

namespace {

// The same 16 as the side margins of the headers and the tiles. A strip spans the full width so
// that its cards can slide to the window's edge, and this padding lines its first card up with the
// header above it.
constexpr int kStripPadding = 16;

// A section's list of the reply; nothing when that section cannot be read, which fails it alone.
std::optional<QList<QJsonObject>> homeSection(const QJsonObject& shop, const char* key) {
    return maps(shop.value(QLatin1String(key)));
}

// Where a section that could not be read stands: the format failure's text, not a connection's.
QWidget* sectionFailure(const char* key) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("sectionFailed-") + QLatin1String(key));
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(16, 4, 16, 8);
    line->addWidget(new InfoPill(bold(icons::warningCircle), userErrorText(FormatError())), 0, Qt::AlignLeft);
    return box;
}

// Either wheel direction that is mostly sideways, or the vertical wheel with Shift, in pixels.
std::optional<double> sidewaysWheel(QWheelEvent* event) {
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 2 : event->pixelDelta();
    if (std::abs(delta.x()) > std::abs(delta.y())) return delta.x();
    if (event->modifiers() & Qt::ShiftModifier) return delta.y();
    return std::nullopt;
}

} // namespace

// ---------------------------------------------------------------- lazy strip

LazyStrip::LazyStrip(int count, int itemWidth, int itemHeight, int spacing, Builder builder, QWidget* parent)
    : QWidget(parent)
    , m_count(qMax(0, count))
    , m_itemWidth(itemWidth)
    , m_itemHeight(itemHeight)
    , m_spacing(spacing)
    , m_builder(std::move(builder)) {
    // One empty slot per item. No card is made here, since neither the width nor the place on the
    // page is known before the strip is laid out.
    m_built.resize(m_count, nullptr);
    setFixedHeight(itemHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int LazyStrip::builtCount() const {
    return int(std::count_if(m_built.begin(), m_built.end(), [](QWidget* w) { return w != nullptr; }));
}

// The furthest the strip can scroll, or 0 when everything fits. Ten cards of 150 with gaps of 12
// take 32 + 1500 + 108 = 1640 pixels, so a strip 600 wide stops at 1040.
double LazyStrip::maxOffset() const {
    const double total = 2.0 * kStripPadding + m_count * m_itemWidth + qMax(0, m_count - 1) * m_spacing;
    return qMax(0.0, total - width());
}

// Takes out-of-range offsets too and stops at the nearer end. The call to fill() is what moves the
// cards, as well as building those that have come near.
void LazyStrip::setOffset(double offset) {
    m_offset = std::clamp(offset, 0.0, maxOffset());
    fill();
}

QSize LazyStrip::sizeHint() const {
    return QSize(2 * kStripPadding + m_count * (m_itemWidth + m_spacing), m_itemHeight);
}

void LazyStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A wider strip has a smaller largest offset. With 1640 pixels of content, growing from 600 to
    // 800 lowers it from 1040 to 840, and without the clamp a gap would stay open after the last
    // card.
    m_offset = std::clamp(m_offset, 0.0, maxOffset());
    fill();
}

void LazyStrip::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The enclosing scroll area is looked up on show and not in the constructor, because the strip
    // is put into the page's layout after it is made. The nearest area wins and is connected once;
    // while none is found, the next show looks again.
    if (!m_page) {
        for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(up)) {
                m_page = area;
                connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &LazyStrip::fill);
                break;
            }
        }
    }
    fill();
}

// The strip's rectangle in the coordinates of the page's viewport, found by mapping both to the
// window they share. It moves as the page scrolls, so it must be asked for afresh each time.
QRect LazyStrip::pageView() const {
    if (!m_page) return {};
    QWidget* viewport = m_page->viewport();
    const QPoint top = mapTo(window(), QPoint(0, 0)) - viewport->mapTo(window(), QPoint(0, 0));
    return QRect(top, size());
}

// Runs after every scroll, resize and show, and can be repeated freely: a filled slot is not built
// again. Leaving early also skips the placing of cards, which is made up for when the page scrolls
// the strip back into range.
void LazyStrip::fill() {
    if (m_page) {
        // Far below or above the page's view nothing is built yet.
        const QRect view = m_page->viewport()->rect().adjusted(0, -kAhead, 0, kAhead);
        if (!view.intersects(pageView())) return;
    }
    const double step = m_itemWidth + m_spacing;
    // Cards are built up to one strip width beyond either edge. At offset 0 and width 600 the
    // range is -600 to 1200, so cards of 150 with gaps of 12 are built from index 0 to 7: the
    // eighth starts at 1150, the ninth would start at 1312.
    const double from = m_offset - width();
    const double to = m_offset + 2.0 * width();
    for (int i = 0; i < m_count; ++i) {
        const double left = kStripPadding + i * step;
        const bool near = left + m_itemWidth >= from && left <= to;
        if (near && !m_built[i]) {
            QWidget* item = m_builder ? m_builder(i) : nullptr;
            // A builder that gives nothing leaves the slot empty, so the next fill() asks it
            // again.
            if (!item) continue;
            // The strip becomes the card's owner. Setting a parent hides a widget in Qt, which is
            // why show() has to follow below.
            item->setParent(this);
            item->installEventFilter(this);
            m_built[i] = item;
        }
        // Cards built earlier are moved even when they are now far outside the range; otherwise
        // they would stay at their old place, on top of the others.
        if (QWidget* item = m_built[i]) {
            item->setGeometry(int(std::round(left - m_offset)), 0, m_itemWidth, m_itemHeight);
            item->show();
        }
    }
}

void LazyStrip::wheelEvent(QWheelEvent* event) {
    const std::optional<double> step = sidewaysWheel(event);
    // An ignored event travels on to the parent, so the page scrolls when the wheel is vertical or
    // the strip has nowhere to go. A strip already at its end still takes a sideways wheel, and
    // the page stays still.
    if (!step || maxOffset() <= 0) {
        event->ignore();
        return;
    }
    // Qt reports a scroll to the right as a negative step, so subtracting it raises the offset.
    setOffset(m_offset - *step);
    event->accept();
}

bool LazyStrip::eventFilter(QObject* watched, QEvent* event) {
    // A card's wheel goes to the strip (sideways) or on to the page (up and down).
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // The same test as in wheelEvent(), so an event swallowed here is one the strip does
        // accept. Anything else reaches the card as usual.
        if (sidewaysWheel(wheel) && maxOffset() > 0) {
            wheelEvent(wheel);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- banners

HomeBanners::HomeBanners(QList<QJsonObject> banners, std::function<void(const QJsonObject&)> onTap,
                         QWidget* parent)
    : QWidget(parent)
    , m_banners(std::move(banners))
    , m_onTap(std::move(onTap))
    , m_model(new BannerCarouselModel(this))
    , m_slide(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("homeBanners"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    m_slide->setDuration(BannerCarouselModel::kTurnAnimationMs);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    // Each frame of the slide sets a fractional position, such as 1.4 on the way from page 1 to
    // page 2, and the pages are laid out again from it.
    connect(m_slide, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setPosition(value.toDouble()); });
    for (int i = 0; i < m_banners.size(); ++i) {
        // The tap action below keeps its own copy of the banner, so it does not depend on the list
        // or the loop.
        const QJsonObject banner = m_banners[i];
        auto* inset = new QWidget;
        auto* box = new QVBoxLayout(inset);
        box->setContentsMargins(4, 4, 4, 4);
        box->addWidget(new BannerCard(banner));
        auto* page = new Pressable(this);
        page->setObjectName(QStringLiteral("banner-%1").arg(i));
        page->setContent(inset);
        page->setPressScale(0.96);
        page->setCursor(Qt::PointingHandCursor);
        page->setTapAction([this, banner] {
            if (m_onTap) m_onTap(banner);
        });
        page->installEventFilter(this);
        m_pages.append(page);
        // The first dot starts at full strength because the first page is the one in place at the
        // start; a start from 0 would animate it for no reason.
        m_dots.append(new AnimatedValue(this, i == 0 ? 1.0 : 0.0, kDotsMs, QEasingCurve::OutCubic));
    }
    // Both connections, the pages and the dots must be in place before setCount() at the end, so
    // that whatever the model signals from there finds them ready.
    connect(m_model, &BannerCarouselModel::turnTo, this, &HomeBanners::slideTo);
    connect(m_model, &BannerCarouselModel::changed, this, [this] {
        for (int i = 0; i < m_dots.size(); ++i)
            m_dots[i]->setTarget(i == m_model->current() ? 1.0 : 0.0);
    });
    m_model->setCount(int(m_banners.size()));
    followLook(this);
}

int HomeBanners::current() const {
    return m_model->current();
}

// From 6 for a resting dot to 20 for the current one, through the widths between while the mark
// moves: at 0.5 it is 13. An index without a dot gives 6.
double HomeBanners::dotWidth(int index) const {
    const double active = m_dots.value(index) ? m_dots[index]->value() : 0.0;
    return 6 + 14 * active;
}

QSize HomeBanners::sizeHint() const {
    // The dots take 8 above, 6 and 12 below; a single banner keeps 10 under it.
    return QSize(360, kPageHeight + (showsDots() ? 8 + 6 + 12 : 10));
}

double HomeBanners::pageWidth() const {
    return width() * kViewportFraction;
}

// Page i sits (i - position) page widths from the centred place. At position 1, page 1 is centred
// with page 0 one width to its left and page 2 one to its right; at 1.5, pages 1 and 2 stand
// equally far from the centre.
void HomeBanners::place() {
    const double w = pageWidth();
    const double first = (width() - w) / 2;
    for (int i = 0; i < m_pages.size(); ++i) {
        const double left = first + (i - m_position) * w;
        QWidget* page = m_pages[i];
        // The pixel of slack on both sides covers the rounding outwards of toAlignedRect(), so a
        // page does not vanish while its edge still shows.
        const bool near = left + w > -1 && left < width() + 1;
        page->setVisible(near);
        if (near) page->setGeometry(QRectF(left, 0, w, kPageHeight).toAlignedRect());
    }
}

void HomeBanners::setPosition(double position) {
    m_position = position;
    place();
}

// Reached both from the model's own turns and from the wheel. A page outside the list is ignored,
// which also covers an empty list.
void HomeBanners::slideTo(int page) {
    if (page < 0 || page >= m_pages.size()) return;
    // The model hears of the new page before the slide begins, so it does not wait for the end of
    // the animation, which may be cut short or skipped.
    m_model->setCurrent(page);
    m_slide->stop();
    if (!motionEnabled() || !isVisible()) {
        setPosition(page);
        return;
    }
    // Starting from the present position lets a turn that interrupts another go on from where the
    // pages stand instead of jumping. The end is cast to double because QVariantAnimation needs
    // both ends to be of one type.
    m_slide->setStartValue(m_position);
    m_slide->setEndValue(double(page));
    m_slide->start();
}

void HomeBanners::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void HomeBanners::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_model->setShown(true);
}

void HomeBanners::hideEvent(QHideEvent* event) {
    m_model->setShown(false);
    // A slide cut off by hiding would leave the banners between two pages, so it is finished at
    // once on the model's current page.
    if (m_slide->state() == QAbstractAnimation::Running) {
        m_slide->stop();
        setPosition(m_model->current());
    }
    QWidget::hideEvent(event);
}

void HomeBanners::wheelEvent(QWheelEvent* event) {
    const std::optional<double> step = sidewaysWheel(event);
    // Up-and-down wheels, and any wheel over a single banner, are passed on to the page.
    if (!step || m_pages.size() < 2) {
        event->ignore();
        return;
    }
    // One notch (or a short swipe on a touchpad) turns one page.
    if (std::abs(*step) >= 20 && m_slide->state() != QAbstractAnimation::Running)
        slideTo(std::clamp(current() + (*step < 0 ? 1 : -1), 0, int(m_pages.size()) - 1));
    event->accept();
}

bool HomeBanners::eventFilter(QObject* watched, QEvent* event) {
    // A sideways wheel or touchpad swipe over a banner turns the page.
    if (event->type() == QEvent::Wheel && m_pages.contains(qobject_cast<QWidget*>(watched))) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        wheelEvent(wheel);
        // The answer follows what wheelEvent() decided: a refused event is left to the banner and
        // from there to the page.
        return wheel->isAccepted();
    }
    return QWidget::eventFilter(watched, event);
}

void HomeBanners::paintEvent(QPaintEvent*) {
    if (!showsDots()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = Theme::current();
    const QColor accent = QColor::fromRgba(appState().accent());
    const QColor rest =
        withAlpha(theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface, 0.28);
    // Each dot is counted with 7 of gap, half on either side, hence the 3.5 at the start. Three
    // dots at rest on a page take 20 + 6 + 6 + 21 = 53 pixels, centred as one block.
    double total = 0;
    for (int i = 0; i < m_dots.size(); ++i)
        total += dotWidth(i) + 7;
    double x = (width() - total) / 2 + 3.5;
    const double top = kPageHeight + 8;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < m_dots.size(); ++i) {
        const double active = m_dots[i]->value();
        const QRectF dot(x, top, dotWidth(i), 6);
        if (active > 0.01) {
            // The glow: the accent at 40 %, spread a few pixels and shifted down by one.
            for (int ring = 3; ring >= 1; --ring) {
                p.setBrush(withAlpha(accent, 0.4 * active / (ring + 1)));
                const QRectF glow = dot.adjusted(-ring, -ring, ring, ring).translated(0, 1);
                p.drawRoundedRect(glow, 3 + ring, 3 + ring);
            }
        }
        QColor colour;
        // A straight blend from the resting colour to the accent, opacity included: halfway
        // through, it is 0.28 + 0.72 / 2 = 0.64.
        colour.setRgbF(rest.redF() + (accent.redF() - rest.redF()) * active,
                       rest.greenF() + (accent.greenF() - rest.greenF()) * active,
                       rest.blueF() + (accent.blueF() - rest.blueF()) * active,
                       rest.alphaF() + (1.0 - rest.alphaF()) * active);
        p.setBrush(colour);
        p.drawRoundedRect(dot, 3, 3);
        x += dotWidth(i) + 7;
    }
}

} // namespace shop

// ---------------------------------------------------------------- the home

using namespace shop;

StoreScreen::StoreScreen(QWidget* parent)
    : Page(parent)
    , m_model(new StoreHomeModel(this)) {
    setObjectName(QStringLiteral("storeScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildTopBar());
    m_scroll = makePageScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("storeScroll"));
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("storeBody"));
    body->setAutoFillBackground(false);
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(0, 4, 0, 120);
    m_column->setSpacing(0);
    m_scroll->setWidget(body);
    outer->addWidget(m_scroll, 1);

    // The load can outlive the screen, so the pointer is checked before it and again before the
    // pull indicator is told to finish.
    m_pull = new PullToRefresh(m_scroll, [this] {
        fireAndForget([self = QPointer<StoreScreen>(this)]() -> QCoro::Task<> {
            if (!self) co_return;
            co_await self->_load();
            if (self) self->m_pull->finish();
        });
    });
    auto* refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    refreshKey->setContext(Qt::WindowShortcut); // only while this tab is the one shown
    connect(refreshKey, &QShortcut::activated, m_pull, &PullToRefresh::trigger);

    // Connected before the first load, whose result arrives through this signal. redraw() runs in
    // between so that the column is filled from the model's starting state while the load is under
    // way.
    connect(m_model, &StoreHomeModel::changed, this, &StoreScreen::onModelChanged);
    redraw();
    startLoad();
}

QWidget* StoreScreen::buildTopBar() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("storeBar"));
    bar->setFixedHeight(56);
    m_barRow = new QHBoxLayout(bar);
    m_barRow->setContentsMargins(16, 0, 12, 0);
    m_barRow->setSpacing(6);
    m_barRow->addWidget(new TextLabel(QStringLiteral("Магазин"), {.size = 22, .weight = 800}), 1,
                        Qt::AlignVCenter);
    QPointer<StoreScreen> self(this);
    auto* mine = new IconButton(
        bold(icons::shoppingBagOpen),
        [self] {
            // The screen is checked again when the task is made. nothing() gives the other branch
            // a task of the same type, as the conditional needs.
            if (self) fireAndForget([self] { return self ? self->openInventory() : nothing(); });
        },
        22);
    mine->setObjectName(QStringLiteral("storeInventory"));
    mine->setToolTip(QStringLiteral("Мои предметы"));
    m_barRow->addWidget(mine, 0, Qt::AlignVCenter);
    // Has to come after the bar's row is created: the first call adds the chip at the right end,
    // and later calls swap it in the same place.
    replaceBalanceChip();
    return bar;
}

// The chip reads the balance the app holds; the home writes it quietly, so a new chip shows a new one.
void StoreScreen::replaceBalanceChip() {
    QPointer<StoreScreen> self(this);
    auto* chip = new BalanceChip([self] {
        if (self) fireAndForget([self] { return self ? self->openWallet() : nothing(); });
    });
    if (m_balance) {
        // replaceWidget() hands back the layout item that held the old chip, and the caller must
        // delete it; the chip itself is not deleted with it. deleteLater() lets a tap handler of
        // that chip, if one is still running, return first.
        delete m_barRow->replaceWidget(m_balance, chip);
        m_balance->deleteLater();
    } else {
        m_barRow->addWidget(chip, 0, Qt::AlignVCenter);
    }
    m_balance = chip;
}

void StoreScreen::startLoad() {
    fireAndForget([self = QPointer<StoreScreen>(this)]() -> QCoro::Task<> {
        if (self) co_await self->_load();
    });
}

// Shared by the first load, the retry, the pull and the return from another page. What was loaded
// reaches the screen through the model's change signal and not through this task.
QCoro::Task<> StoreScreen::_load() {
    co_await m_model->load();
}

void StoreScreen::listLater(StoreListModel::Options options) {
    fireAndForget([self = QPointer<StoreScreen>(this), options]() -> QCoro::Task<> {
        if (self) co_await self->_list(options);
    });
}

// The options are taken by value, since a reference could dangle once the coroutine is suspended.
// The guard is made before the wait because the screen may be deleted during it; afterwards the
// home is loaded again, so it reflects what was done on the list page.
QCoro::Task<> StoreScreen::_list(StoreListModel::Options options) {
    QPointer<StoreScreen> self(this);
    co_await pushShopPage(this, new StoreListScreen(std::move(options)));
    if (self) co_await self->_load();
}

QCoro::Task<> StoreScreen::_open(QJsonObject item) {
    QPointer<StoreScreen> self(this);
    co_await showShopItem(this, std::move(item));
    if (self) co_await self->_load();
}

QCoro::Task<> StoreScreen::openInventory() {
    QPointer<StoreScreen> self(this);
    co_await pushShopPage(this, new InventoryScreen);
    if (self) co_await self->_load();
}

QCoro::Task<> StoreScreen::openWallet() {
    QPointer<StoreScreen> self(this);
    co_await openFullPage(this, routes::Screen::Wallet);
    // Unlike the item and list pages, the wallet is followed by no reload of the shop: a fresh
    // balance chip and a repaint are enough.
    if (self) self->repaintShown();
}

QCoro::Task<> StoreScreen::giftToFriend() {
    // The leading colons reach the function outside the class. Without them the name would mean
    // this method, which would then call itself.
    co_await ::giftToFriend(this);
}

void StoreScreen::onModelChanged() {
    // 0 is the skeleton, 1 the failure, 2 the content, and the skeleton wins over the failure.
    // redraw() works the state out in the same order, and the two must agree, or the comparison
    // below goes wrong.
    const int state = m_model->showsSkeleton() ? 0 : m_model->showsFailure() ? 1 : 2;
    // The minute tick and a failed reload change nothing shown but the time-left texts.
    if (state == m_builtState && (state != 2 || m_builtReply == m_model->reply()))
        repaintShown();
    else
        redraw();
}

void StoreScreen::repaintShown() {
    replaceBalanceChip();
    m_scroll->widget()->update();
    // The search is recursive, so it also finds cards nested in the strips and banners. Keeping
    // the widgets preserves how far each strip is scrolled, which a redraw would lose.
    for (QWidget* card : m_scroll->widget()->findChildren<QWidget*>()) {
        if (qobject_cast<ItemCard*>(card) || qobject_cast<BannerCard*>(card)) card->update();
    }
}

void StoreScreen::redraw() {
    ++m_builds;
    // State and reply are noted together before building, as onModelChanged() compares the next
    // change with what is on the page.
    m_builtState = m_model->showsSkeleton() ? 0 : m_model->showsFailure() ? 1 : 2;
    m_builtReply = m_model->reply();
    replaceBalanceChip();
    // takeAt() passes the layout item to the caller, while its widget still belongs to the body.
    // The widget is hidden at once so that old and new sections do not overlap, and deleted later
    // because the redraw may have been started from one of its own handlers. The stretch has no
    // widget.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    QPointer<StoreScreen> self(this);
    auto* search = new SearchField(
        nullptr, true, false,
        [self] {
            if (self) self->listLater({.title = QStringLiteral("Поиск"), .search = true});
        },
        {}, QStringLiteral("Поиск: обложки, рамки, обои…"));
    search->setObjectName(QStringLiteral("storeSearch"));
    auto* searchBox = new QWidget;
    auto* searchRow = new QVBoxLayout(searchBox);
    searchRow->setContentsMargins(16, 4, 16, 12);
    searchRow->addWidget(search);
    m_column->addWidget(searchBox);

    if (m_builtState == 0) {
        m_column->addWidget(new HomeSkeleton);
        m_column->addStretch(1);
        return;
    }
    if (m_builtState == 1) {
        EmptyState::Options options;
        // A reply that could not be read is no matter of the connection.
        options.subtitle = m_model->unreadable() ? m_model->error().value_or(QString())
                                                 : QStringLiteral("Проверь интернет и попробуй ещё раз");
        auto* again = new DialogAction(QStringLiteral("Повторить"), TextRole::Accent, [self] {
            if (self) self->startLoad();
        });
        again->setObjectName(QStringLiteral("storeRetry"));
        options.action = again;
        auto* failed =
            new EmptyState(bold(icons::wifiSlash), QStringLiteral("Магазин не загрузился"), options);
        failed->setObjectName(QStringLiteral("storeFailed"));
        failed->setMinimumHeight(320);
        m_column->addWidget(failed, 1);
        return;
    }
    // Needs a reply to be present: the model must show either the skeleton or the failure as long
    // as it has none.
    for (QWidget* section : _content(*m_builtReply))
        m_column->addWidget(section);
    m_column->addStretch(1);
}

// Returns the sections from top to bottom, not yet owned by a parent; redraw() adds them to the
// column, which takes them over. Their callbacks hold a guarded pointer to the screen and copies
// of the data, not the reply passed in here.
QList<QWidget*> StoreScreen::_content(const QJsonObject& shop) {
    QList<QWidget*> sections;
    QPointer<StoreScreen> self(this);
    const auto padded = [](QWidget* widget, int top, int bottom) {
        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(16, top, 16, bottom);
        layout->addWidget(widget);
        return box;
    };

    const std::optional<QList<QJsonObject>> banners = homeSection(shop, "banners");
    if (!banners) sections.append(sectionFailure("banners"));
    if (banners && !banners->isEmpty()) {
        sections.append(new HomeBanners(*banners, [self](const QJsonObject& banner) {
            if (self)
                self->listLater({.title = textOf(banner, "title", textbounds::kName),
                                 .collection = textOf(banner, "id")});
        }));
    }

    auto* chips = new ChoiceStrip(
        38, int(filters().size()),
        [self](int i) -> QWidget* {
            const Choice choice = filters().at(i);
            auto* chip = new Chip(choice.label, false, [self, choice] {
                if (self) self->listLater({.title = choice.label, .filter = choice.key});
            });
            chip->setObjectName(QStringLiteral("chip-") + choice.key);
            return chip;
        },
        8);
    chips->setObjectName(QStringLiteral("storeChips"));
    sections.append(padded(chips, 0, 14));

    // The tiles: the kinds with their counts, then gifts and the user's own items. Counts that cannot be
    // read are left out: the tiles work without them.
    QHash<QString, qint64> counts;
    for (const QJsonObject& kind : homeSection(shop, "kinds").value_or(QList<QJsonObject>()))
        counts.insert(textOf(kind, "id"), shopAmount(kind, "count").value.value_or(0));
    QList<QWidget*> tiles;
    // The app's own list of kinds decides the tiles and their order: a kind named only by the
    // reply gets no tile, and one missing from the reply gets the count 0.
    for (const ShopKind& kind : shopKinds()) {
        auto* tile = new KindTile(kind.label, kind.icon, counts.value(kind.key, 0), [self, kind] {
            if (self) self->listLater({.title = kind.label, .kind = kind.key});
        });
        tile->setObjectName(QStringLiteral("tile-") + kind.key);
        tiles.append(tile);
    }
    auto* gifts = new KindTile(QStringLiteral("Подарки"), bold(icons::gift), std::nullopt, [self] {
        if (self) fireAndForget([self] { return self ? self->giftToFriend() : nothing(); });
    });
    gifts->setObjectName(QStringLiteral("tile-gifts"));
    tiles.append(gifts);
    auto* mine = new KindTile(
        QStringLiteral("Мои"), bold(icons::shoppingBagOpen), shopAmount(shop, "owned_count").value, [self] {
            if (self) fireAndForget([self] { return self ? self->openInventory() : nothing(); });
        });
    mine->setObjectName(QStringLiteral("tile-mine"));
    tiles.append(mine);
    auto* grid = new QWidget;
    grid->setObjectName(QStringLiteral("storeTiles"));
    auto* gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(16, 0, 16, 8);
    gridLayout->setSpacing(10);
    for (int i = 0; i < tiles.size(); ++i) {
        // A long page squeezes what may shrink: the tiles keep their height.
        tiles[i]->setFixedHeight(tiles[i]->sizeHint().height());
        // Three to a row, filled from the left: the tile with index 4 goes to row 1, column 1.
        gridLayout->addWidget(tiles[i], i / 3, i % 3);
    }
    // Equal stretch keeps the three columns the same width, whatever the length of the labels.
    for (int column = 0; column < 3; ++column)
        gridLayout->setColumnStretch(column, 1);
    sections.append(grid);

    // A total without a readable value counts as 0 here. The rows below do not depend on it and
    // are still added when they have items.
    if (shopAmount(shop, "total").value.value_or(0) == 0) {
        EmptyState::Options options;
        options.subtitle =
            QStringLiteral("Обложки, рамки, анимации и обои появятся в ближайшем обновлении витрины");
        auto* soon =
            new EmptyState(bold(icons::storefront), QStringLiteral("Скоро здесь будет много всего"), options);
        soon->setObjectName(QStringLiteral("storeComingSoon"));
        soon->setMinimumHeight(260);
        sections.append(soon);
    }

    sections += _row(QStringLiteral("Хиты"), QString(), shop, "featured");
    sections += _row(QStringLiteral("Только сейчас"), QStringLiteral("лимитированные и сезонные"), shop,
                     "limited", QStringLiteral("limited"));
    sections += _row(QStringLiteral("Новинки"), QStringLiteral("появились недавно"), shop, "new",
                     QStringLiteral("new"));
    sections += _row(QStringLiteral("Скидки"), QStringLiteral("пока цена ниже"), shop, "sale",
                     QStringLiteral("sale"));
    sections += _row(QStringLiteral("Бесплатно"), QStringLiteral("забирай себе"), shop, "free",
                     QStringLiteral("free"));

    const std::optional<QList<QJsonObject>> readCollections = homeSection(shop, "collections");
    const QList<QJsonObject> collections = readCollections.value_or(QList<QJsonObject>());
    // The header stands over a failure notice as well as over a real choice. With none or one
    // collection read, neither header nor strip appears.
    if (!readCollections || collections.size() >= 2) {
        auto* header = new SectionHeader(QStringLiteral("Коллекции"), QString());
        header->setObjectName(QStringLiteral("header-collections"));
        sections.append(padded(header, 14, 8));
    }
    if (!readCollections) sections.append(sectionFailure("collections"));
    // A single collection is no choice: it shows only through its banner and its items.
    if (collections.size() >= 2) {
        // The strip calls the builder long after this method has returned, so the lambda keeps its
        // own list; Qt's lists share their data, which makes the copy cheap.
        auto* strip = new LazyStrip(int(collections.size()), 200, 120, 10, [self, collections](int i) {
            const QJsonObject collection = collections.at(i);
            return new CollectionCard(collection, [self, collection] {
                if (self)
                    self->listLater({.title = textOf(collection, "title", textbounds::kName),
                                     .collection = textOf(collection, "id")});
            });
        });
        strip->setObjectName(QStringLiteral("strip-collections"));
        sections.append(strip);
    }

    sections += _row(QStringLiteral("Популярное"), QStringLiteral("берут чаще всего"), shop, "popular");
    return sections;
}

// Three outcomes: no widgets for a list that is empty, header and failure notice for one that
// cannot be read, header and strip otherwise. Callers can therefore append the result without a
// check.
QList<QWidget*> StoreScreen::_row(const QString& title, const QString& subtitle, const QJsonObject& shop,
                                  const char* key, const QString& filter) {
    const std::optional<QList<QJsonObject>> read = homeSection(shop, key);
    const QList<QJsonObject> items = read.value_or(QList<QJsonObject>());
    if (read && items.isEmpty()) return {};
    QPointer<StoreScreen> self(this);
    // Stays empty for a row without a filter, such as the featured and popular ones, as there is
    // no list for it to open.
    std::function<void()> all;
    if (!filter.isEmpty()) {
        all = [self, title, filter] {
            if (self) self->listLater({.title = title, .filter = filter});
        };
    }
    auto* header = new SectionHeader(title, subtitle, all);
    header->setObjectName(QStringLiteral("header-") + title);
    auto* headerBox = new QWidget;
    auto* headerLayout = new QVBoxLayout(headerBox);
    headerLayout->setContentsMargins(16, 14, 16, 8);
    headerLayout->addWidget(header);
    if (!read) return {headerBox, sectionFailure(key)};
    auto* strip = new LazyStrip(int(items.size()), 150, 232, 12, [self, items](int i) {
        const QJsonObject item = items.at(i);
        return new ItemCard(item, [self, item] {
            if (self) fireAndForget([self, item] { return self ? self->_open(item) : nothing(); });
        });
    });
    strip->setObjectName(QStringLiteral("strip-") + title);
    return {headerBox, strip};
}

// The model is told after the page on show and before it on hide, so it counts the screen as shown
// only between the two.
void StoreScreen::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    m_model->setShown(true);
}

void StoreScreen::hideEvent(QHideEvent* event) {
    m_model->setShown(false);
    Page::hideEvent(event);
}

void StoreScreen::contextMenuEvent(QContextMenuEvent* event) {
    QPointer<StoreScreen> self(this);
    openAppSheet(this, [self](AppSheet* sheet) -> QWidget* {
        auto* item = new ::SheetItem(bold(icons::arrowsClockwise), QStringLiteral("Обновить"), [self, sheet] {
            sheet->dismiss();
            // The refresh goes through the pull indicator, like F5 and the pull itself, so the
            // three share one path and one sign of progress. The sheet is dismissed first, and the
            // screen is checked because the sheet may outlast it.
            if (self) self->m_pull->trigger();
        });
        item->setObjectName(QStringLiteral("storeRefresh"));
        return item;
    });
    event->accept();
}
