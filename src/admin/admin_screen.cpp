/*
 * Joins a hand-painted tab bar to a pager whose slots start empty and are filled on demand. A tap
 * on the bar or a page change in the pager leads to the same two steps, building the tab and
 * marking its label, and the bar holds the current index for both. The label order, the slot order
 * and the tab constants must agree, because one index runs through all of them. Session changes
 * are compared with the account noted at construction, and a mismatch closes the console for good:
 * the closed flag then stops further building and selecting.
 */
#include "admin/admin_screen.h"

#include "admin/admin_pages.h"
#include "admin/admin_users.h"
#include "admin/chats_tab.h"
#include "admin/economy_tab.h"
#include "admin/gifts_tab.h"
#include "admin/promo_tab.h"
#include "admin/release_tab.h"
#include "admin/reports_tab.h"
#include "admin/shop_tab.h"
#include "admin/stats_tab.h"
#include "admin/stories_tab.h"
#include "admin/support_tab.h"
#include "core/app_state.h"
#include "ui/desktop_pane.h"
#include "ui/fonts.h"
#include "ui/glyph.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/page_bar.h"
#include "ui/pager.h"
#include "ui/pull_to_refresh.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

namespace {

constexpr double kLabelSize = 14;
constexpr int kLabelWeight = 800;
constexpr double kLabelPadding = 16;
// Space before the first label and after the last, and also the gap left when a label is scrolled
// into view.
constexpr double kEdge = 8;
constexpr double kIndicator = 3;
// The fade over a bar edge that hides more labels, with a caret that scrolls that way.
constexpr double kFade = 40;
constexpr double kCaretSide = 24;

// Measuring and painting share this font, so the stored widths fit the drawn text.
QFont labelFont() {
    return uiFont(kLabelSize, kLabelWeight);
}

} // namespace

// ---------------------------------------------------------------- tab bar

AdminTabBar::AdminTabBar(const QStringList& labels, QWidget* parent)
    : QWidget(parent)
    , m_labels(labels) {
    setObjectName(QStringLiteral("adminTabBar"));
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    measure();
}

// Lays the labels end to end in unscrolled coordinates. A text 50.3 wide becomes 51 + 32 = 83, so
// the first label spans 8 to 91 and the next starts at 91.
void AdminTabBar::measure() {
    const QFontMetricsF metrics(labelFont());
    m_lefts.clear();
    m_widths.clear();
    double x = kEdge;
    for (const QString& label : m_labels) {
        const double w = std::ceil(metrics.horizontalAdvance(label)) + 2 * kLabelPadding;
        m_lefts.append(x);
        m_widths.append(w);
        x += w;
    }
    m_total = x + kEdge;
}

QSize AdminTabBar::sizeHint() const {
    return QSize(int(m_total), kHeight);
}

// Zero when the labels fit; labels 1200 wide in a bar of 400 can scroll by 800.
double AdminTabBar::maxScrollOffset() const {
    return std::max(0.0, m_total - width());
}

QRectF AdminTabBar::labelRect(int index) const {
    if (index < 0 || index >= m_labels.size()) return {};
    return QRectF(m_lefts[index] - m_offset, 0, m_widths[index], kHeight);
}

// The offset changes only here, so it stays between 0 and the maximum whatever the callers ask
// for.
void AdminTabBar::setOffset(double offset) {
    offset = std::clamp(offset, 0.0, maxScrollOffset());
    if (offset == m_offset) return;
    m_offset = offset;
    update();
}

// Scrolls just far enough. In a bar 400 wide at offset 0, a label spanning 380 to 480 asks for 480
// - 400 + 8 = 88 and then ends at 392, clear of the edge by 8.
void AdminTabBar::ensureVisible(int index) {
    const QRectF rect = labelRect(index);
    if (rect.left() < 0)
        setOffset(m_offset + rect.left() - kEdge);
    else if (rect.right() > width())
        setOffset(m_offset + rect.right() - width() + kEdge);
}

// Emits nothing, so the pager's change signal can call it without starting a loop.
void AdminTabBar::setCurrentIndex(int index) {
    if (index < 0 || index >= m_labels.size()) return;
    m_current = index;
    ensureVisible(index);
    update();
}

void AdminTabBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(labelFont());
    const QColor accent = accentColor();
    for (int i = 0; i < m_labels.size(); ++i) {
        const QRectF rect = labelRect(i);
        if (rect.right() < 0 || rect.left() > width()) continue;
        painter.setPen(i == m_current ? accent : subtleText());
        painter.drawText(rect, Qt::AlignCenter, m_labels[i]);
        if (i == m_current) {
            // The line is inset by half the padding on both sides: under a label 83 wide it is 67
            // wide.
            const QRectF line(rect.left() + kLabelPadding / 2, kHeight - kIndicator,
                              rect.width() - kLabelPadding, kIndicator);
            painter.setPen(Qt::NoPen);
            painter.setBrush(accent);
            painter.drawRoundedRect(line, kIndicator / 2, kIndicator / 2);
        }
    }
    // Drawn after the labels, because the fades have to cover them.
    paintMoreCue(painter, false);
    paintMoreCue(painter, true);
    painter.fillRect(QRectF(0, kHeight - 0.5, width(), 0.5), hairline());
}

bool AdminTabBar::showsMore(bool right) const {
    // The half-pixel margin keeps a rounding remainder from showing a cue with nothing left to
    // scroll to.
    return right ? m_offset < maxScrollOffset() - 0.5 : m_offset > 0.5;
}

void AdminTabBar::paintMoreCue(QPainter& painter, bool right) {
    if (!showsMore(right)) return;
    const QColor page = Theme::current().background;
    // The page colour at zero alpha, not Qt's transparent black, so the fade does not darken
    // midway.
    QColor clear = page;
    clear.setAlpha(0);
    const QRectF band =
        right ? QRectF(width() - kFade, 0, kFade, kHeight - 0.5) : QRectF(0, 0, kFade, kHeight - 0.5);
    QLinearGradient fade(band.topLeft(), band.topRight());
    // The stops mirror each other: on both sides the outer 18 of the 40 pixels are solid page
    // colour, and the rest fades towards the middle of the bar.
    fade.setColorAt(right ? 0.0 : 1.0, clear);
    fade.setColorAt(right ? 0.55 : 0.45, page);
    fade.setColorAt(right ? 1.0 : 0.0, page);
    painter.fillRect(band, fade);
    const QRectF caret =
        right ? QRectF(width() - kCaretSide, 0, kCaretSide, kHeight) : QRectF(0, 0, kCaretSide, kHeight);
    paintGlyph(painter, caret, bold(right ? icons::caretRight : icons::caretLeft), subtleText(), 14);
}

void AdminTabBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // A caret moves the labels most of a bar's width that way.
    const double x = event->position().x();
    // Carets are tested before labels because they lie on top of them; where no cue shows, the
    // same spot belongs to the label. In a bar 400 wide one click moves 240.
    for (const bool right : {false, true}) {
        if (showsMore(right) && (right ? x >= width() - kCaretSide : x <= kCaretSide)) {
            setOffset(m_offset + (right ? 1 : -1) * width() * 0.6);
            return;
        }
    }
    for (int i = 0; i < m_labels.size(); ++i) {
        if (labelRect(i).contains(event->position())) {
            Q_EMIT tapped(i);
            return;
        }
    }
}

void AdminTabBar::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    // The stronger axis wins, so a plain vertical wheel also scrolls the bar. A usual notch of 120
    // moves it by 60, towards the first label when positive.
    const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    if (maxScrollOffset() <= 0 || step == 0) return event->ignore();
    setOffset(m_offset - step / 2.0);
    event->accept();
}

void AdminTabBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Not a no-op: a wider bar lowers the maximum, and the old offset must be clamped to it before
    // the current label is brought into view.
    setOffset(m_offset);
    ensureVisible(m_current);
}

// ---------------------------------------------------------------- console

const QStringList& AdminScreen::tabLabels() {
    // The order must match the tab constants in the header: position 9, for example, is both the
    // shop label and kShopTab.
    static const QStringList labels{
        QStringLiteral("Обзор"),     QStringLiteral("Люди"),       QStringLiteral("Premium"),
        QStringLiteral("Чаты"),      QStringLiteral("Поддержка"),  QStringLiteral("Жалобы"),
        QStringLiteral("Промокоды"), QStringLiteral("Экономика"),  QStringLiteral("Подарки"),
        QStringLiteral("Магазин"),   QStringLiteral("Обновления"), QStringLiteral("Истории")};
    return labels;
}

AdminScreen::AdminScreen(QWidget* parent)
    : Page(parent)
    , m_userId(appState().userId()) {
    setObjectName(QStringLiteral("adminScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makePageBar(this, QStringLiteral("Админ-панель")));
    m_bar = new AdminTabBar(tabLabels(), this);
    column->addWidget(m_bar);
    m_pager = new Pager(this);
    m_pager->setObjectName(QStringLiteral("adminPager"));
    // One empty slot per label keeps pager positions equal to tab indexes before any tab exists.
    for (int i = 0; i < tabLabels().size(); ++i) {
        auto* slot = new QWidget;
        slot->setObjectName(QStringLiteral("adminSlot%1").arg(i));
        auto* layout = new QVBoxLayout(slot);
        layout->setContentsMargins(0, 0, 0, 0);
        m_slots.append(layout);
        m_tabs.append(nullptr);
        m_pager->addPage(slot);
    }
    column->addWidget(m_pager, 1);

    connect(m_bar, &AdminTabBar::tapped, this, [this](int index) { selectTab(index); });
    // Covers page changes that did not start at the bar. After selectTab it repeats work already
    // done, which is harmless since ensureBuilt returns early for a built tab.
    connect(m_pager, &Pager::currentChanged, this, [this](int index) {
        ensureBuilt(index);
        m_bar->setCurrentIndex(index);
    });
    connect(&appState(), &AppState::sessionChanged, this, [this] { followAccount(); });
    auto* refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    refreshKey->setContext(Qt::WindowShortcut); // only while the console is shown
    connect(refreshKey, &QShortcut::activated, this, &AdminScreen::refreshShownTab);
    // The first tab is built directly, as the bar starts at index 0 without a tap.
    ensureBuilt(0);
}

void AdminScreen::refreshShownTab() {
    QWidget* shown = tab(currentIndex());
    if (!shown) return;
    // The tab's list that is on screen refreshes as if pulled down; the loading and error views have none.
    for (PullToRefresh* pull : shown->findChildren<PullToRefresh*>()) {
        // A tab can hold several pull controls, such as one on a hidden list and one on its empty
        // view; the visibility of the parent area picks the right one.
        const auto* area = qobject_cast<QWidget*>(pull->parent());
        if (area && area->isVisible()) {
            pull->trigger();
            return;
        }
    }
}

int AdminScreen::currentIndex() const {
    return m_bar->currentIndex();
}

void AdminScreen::selectTab(int index) {
    if (index < 0 || index >= m_slots.size() || m_closed) return;
    // Built before the pager moves, so the page it turns to is not an empty slot.
    ensureBuilt(index);
    m_bar->setCurrentIndex(index);
    m_pager->setCurrentIndex(index, true);
}

QWidget* AdminScreen::tab(int index) const {
    return index >= 0 && index < m_tabs.size() ? m_tabs[index].data() : nullptr;
}

void AdminScreen::ensureBuilt(int index) {
    // The tab pointer is the built mark: a tab is made only while its entry is null, and never
    // after closing.
    if (m_closed || index < 0 || index >= m_slots.size() || m_tabs[index]) return;
    QWidget* tab = makeTab(index);
    m_tabs[index] = tab;
    // The tab is made without a parent; adding it to the slot's layout gives it one, and with it
    // an owner.
    m_slots[index]->addWidget(tab);
}

QWidget* AdminScreen::makeTab(int index) {
    switch (index) {
    case kOverviewTab:
        return new StatsTab;
    case kPeopleTab:
        return new AdminUsersTab;
    case kChatsTab:
        return new ChatsTab;
    case kSupportTab:
        return new SupportTab;
    case kReportsTab:
        return new ReportsTab;
    case kPromoTab:
        return new PromoTab;
    case kEconomyTab:
        return new EconomyTab;
    case kGiftsTab:
        return new AdminGiftsTab;
    case kStoriesTab:
        return new StoriesTab;
    case kReleaseTab:
        return new AdminReleaseTab;
    case kShopTab:
        return new AdminShopTab;
    case kPremiumTab:
        return makeAdminPremiumTab();
    }
    // Every index ensureBuilt lets through has its tab above.
    Q_UNREACHABLE();
    return nullptr;
}

void AdminScreen::followAccount() {
    const AppState& state = appState();
    if (m_closed) return;
    // The first test is needed on its own: if the console was opened with no user id, two empty
    // ids would compare equal.
    if (!state.userId() || state.userId() != m_userId || !state.isAdmin()) closeConsole();
}

void AdminScreen::closeConsole() {
    if (m_closed) return;
    // Set before anything is torn down, so a nested call returns at once and no tab is built
    // again.
    m_closed = true;
    // The tabs go now: a load still running finds its tab gone and applies nothing.
    for (QPointer<QWidget>& tab : m_tabs) {
        if (!tab) continue;
        // Deletion waits for the event loop, so the tab is hidden now and its entry cleared for
        // tab() to return null straight away.
        tab->hide();
        tab->deleteLater();
        tab = nullptr;
    }
    Navigator* nav = Navigator::of(this);
    if (!nav) return;
    // In the desktop pane the whole pane closes, so the page stack is not searched.
    if (nav == DesktopPane::navigator()) {
        DesktopPane::close();
        return;
    }
    // Pages opened over the console must go with it. With home, console and detail stacked, `at`
    // is 1 and popping runs down to home; at 0 there is no page below to stop at, so the console
    // is removed directly.
    const QList<QWidget*> pages = nav->pages();
    const qsizetype at = pages.indexOf(this);
    if (at > 0) {
        QWidget* below = pages.at(at - 1);
        nav->popUntil([below](QWidget* page) { return page == below; });
    } else if (at == 0) {
        nav->remove(this);
    }
}
