// The console's long lists: the People tab with 10 000 people, the Chats tab with 10 000 chats, the Stories
// tab with 2 000 stories, the Reports tab with 5 000 reports, the Gifts tab with 2 000 gift types (a third of
// them in styles of their own), the Shop tab with 5 000 items and a support conversation of 5 000 messages.
// Each list comes from the in-process test server, then is scrolled from the top to the end in wheel-sized
// steps and back, every step (rows placed, then the window painted) timed. It prints the slowest and median
// paint of each, and for People the time from the answer (the tab has taken the rows) to the first paint
// of the list that shows them. Run as
//   QT_QPA_PLATFORM=offscreen build-bench/bench/admin_console_bench [--only gifts]
// where --only names the one stage to run (people, chats, reports, shop, gifts, support, stories).
#include "admin/admin_screen.h"
#include "admin/admin_users.h"
#include "admin/chats_tab.h"
#include "admin/gifts_tab.h"
#include "admin/reports_tab.h"
#include "admin/shop_tab.h"
#include "admin/stories_tab.h"
#include "admin/support_chat.h"
#include "bench_app.h"
#include "bench_report.h"
#include "shop_demo.h"
#include "test_server.h"
#include "test_support.h"
#include "ui/fonts.h"
#include "ui/lazy_list.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kPeople = 10000;
constexpr int kChats = 10000;
constexpr int kStories = 2000;
constexpr int kReports = 5000;
constexpr int kSupportMessages = 5000;
constexpr int kShopItems = 5000;
constexpr int kGifts = 2000;
constexpr int kStepDownPx = 120;
constexpr int kStepUpPx = 240;

// Notes when the list's view is first painted after the rows arrived.
class FirstPaint : public QObject {
public:
    FirstPaint(AdminUsersTab* tab, QElapsedTimer& clock)
        : m_tab(tab)
        , m_clock(clock) {}
    qint64 answeredNs = -1;
    qint64 paintedNs = -1;

    // The moment the tab has taken the rows: the list's first layout that holds them.
    void poll() {
        if (answeredNs < 0 && !m_tab->loading() && m_tab->list()->rowCount() > 0)
            answeredNs = m_clock.nsecsElapsed();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && paintedNs < 0) {
            poll();
            if (answeredNs >= 0) paintedNs = m_clock.nsecsElapsed();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    AdminUsersTab* m_tab;
    QElapsedTimer& m_clock;
};

struct Scroll {
    std::vector<double> paints;
    std::vector<double> placing; // the part spent moving the list and binding rows
    int peakRows = 0;
    bool reachedEnd = false;
};

// From the top to the end in wheel steps and back to the top, every step placed and painted.
Scroll scrollEndToEnd(QWidget& window, LazyList* rows) {
    Scroll scroll;
    const auto step = [&](int value) {
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        rows->setOffset(value);
        const qint64 placed = timer.nsecsElapsed();
        window.repaint();
        const qint64 painted = timer.nsecsElapsed();
        scroll.placing.push_back(placed / 1e6);
        scroll.paints.push_back(painted / 1e6);
        scroll.peakRows = std::max(scroll.peakRows, rows->builtCount());
    };
    window.repaint(); // fonts and glyph caches load before the clock runs
    for (int v = kStepDownPx; v < rows->maxOffset(); v += kStepDownPx)
        step(v);
    step(rows->maxOffset());
    scroll.reachedEnd = rows->distanceToEnd() == 0;
    for (int v = rows->maxOffset() - kStepUpPx; v > 0; v -= kStepUpPx)
        step(v);
    step(0);
    return scroll;
}

// Gift types of every rarity and sale state; every third drawn in a style of its own, some limited, some with
// a sale window.
void addManyGifts(QList<QJsonObject>& catalogue, int count) {
    static const QStringList rarities{"common", "rare", "epic", "legendary"};
    static const QStringList emoji{"🎁", "🌹", "🎂", "🚀", "👑", "🍫", "🎈", "💎"};
    static const QStringList backdrops{"soft", "glow",   "gradient", "aurora",
                                       "rays", "starry", "gold",     "neon"};
    static const QStringList effects{"sparkles", "stars", "bubbles", "snow", "embers", "hearts", "confetti"};
    static const QStringList motions{"float", "bounce", "pulse", "swing", "wobble", "spin", "none"};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    catalogue.clear();
    for (int i = 0; i < count; ++i) {
        QJsonObject gift{{"id", QStringLiteral("bench_gift_%1").arg(i)},
                         {"title", QStringLiteral("Подарок номер %1").arg(i)},
                         {"emoji", emoji.at(i % emoji.size())},
                         {"rarity", rarities.at(i % rarities.size())},
                         {"price", 5 + i % 900},
                         {"active", i % 11 != 0}};
        if (i % 3 == 0) {
            gift["bg"] = backdrops.at(i % backdrops.size());
            gift["fx"] = effects.at(i % effects.size());
            gift["anim"] = motions.at(i % motions.size());
        }
        if (i % 4 == 1) {
            gift["supply"] = 100 + i;
            gift["left"] = i % 8 == 1 ? 0 : 50;
        }
        if (i % 5 == 2) gift["sale_from"] = now.addDays(1 + i % 20).toString(Qt::ISODateWithMs);
        if (i % 7 == 3) gift["sale_until"] = now.addDays(i % 2 ? 5 : -5).toString(Qt::ISODateWithMs);
        catalogue.append(gift);
    }
}

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double worstOf(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Prints and reports one list's scroll.
void reportScroll(bench::Report& report, const std::string& name, qsizetype count, LazyList* rows,
                  const Scroll& scroll) {
    std::printf("%s: %lld, list height: %d px, steps: %zu, slowest paint: %.2f ms, median paint: %.2f ms\n",
                name.c_str(), qlonglong(count), rows->contentHeight(), scroll.paints.size(),
                worstOf(scroll.paints), medianOf(scroll.paints));
    report.samples(name + " paint", scroll.paints, bench::Goal::frames(8, 4));
    report.samples(name + " rows placed and bound", scroll.placing);
    if (!scroll.reachedEnd) report.failed(name + " paint", "the list did not reach its end");
}

// A console tab of the list kind, loaded with all its rows, scrolled end to end.
bool benchTab(bench::Report& report, QWidget& window, AdminScreen* console, int index,
              const std::string& name, int expected) {
    console->selectTab(index);
    auto* tab = qobject_cast<AdminListTab*>(console->tab(index));
    if (!tab) {
        report.failed(name + " paint", "the tab was not built");
        return false;
    }
    if (!bench::waitFor([&] { return tab->loadsFinished() >= 1 && tab->rows().size() >= expected; },
                        120000)) {
        report.failed(name + " paint", "the rows did not load");
        return false;
    }
    for (int i = 0; i < 50; ++i)
        QApplication::processEvents();
    reportScroll(report, name, tab->rows().size(), tab->list(), scrollEndToEnd(window, tab->list()));
    return true;
}

// The Shop tab: its page scrolled end to end in wheel steps and back, then a search typed letter by letter,
// each letter's filter and the paint after it timed.
void benchShopTab(bench::Report& report, QWidget& window, AdminScreen* console) {
    console->selectTab(AdminScreen::kShopTab);
    auto* tab = qobject_cast<AdminShopTab*>(console->tab(AdminScreen::kShopTab));
    if (!tab ||
        !bench::waitFor(
            [&] { return tab->loadsFinished() >= 1 && tab->items() && tab->items()->size() >= kShopItems; },
            120000)) {
        report.failed("shop paint", "the shop items did not load");
        return;
    }
    for (int i = 0; i < 50; ++i)
        QApplication::processEvents();
    QScrollBar* bar = tab->page()->verticalScrollBar();
    Scroll scroll;
    const auto step = [&](int value) {
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        bar->setValue(value);
        tab->list()->relayout();
        scroll.placing.push_back(timer.nsecsElapsed() / 1e6);
        window.repaint();
        scroll.paints.push_back(timer.nsecsElapsed() / 1e6);
        scroll.peakRows = std::max(scroll.peakRows, tab->list()->builtCount());
    };
    window.repaint();
    for (int v = kStepDownPx; v < bar->maximum(); v += kStepDownPx)
        step(v);
    step(bar->maximum());
    scroll.reachedEnd = bar->value() == bar->maximum() && tab->list()->builtCount() > 0;
    for (int v = bar->maximum() - kStepUpPx; v > 0; v -= kStepUpPx)
        step(v);
    step(0);
    reportScroll(report, "shop", tab->items()->size(), tab->list(), scroll);
    report.value("shop rows alive at most", scroll.peakRows, 60, "rows");

    std::vector<double> filters;
    const QString typed = QStringLiteral("товар 49");
    for (int n = 1; n <= typed.size(); ++n) {
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        tab->setSearchText(typed.left(n));
        window.repaint();
        filters.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("shop filter: %zu letters, slowest: %.2f ms, median: %.2f ms, rows shown: %lld\n",
                filters.size(), worstOf(filters), medianOf(filters), qlonglong(tab->shownItems().size()));
    report.samples("shop filter and paint", filters, bench::Goal::frames(16, 8));
}

// The stage asked for by "--only <name>"; empty runs them all.
QString onlyStage(const QStringList& arguments) {
    const qsizetype at = arguments.indexOf(QStringLiteral("--only"));
    return at >= 0 ? arguments.value(at + 1) : QString();
}

} // namespace

int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir home;
    bench::useHome(home);
    QApplication app(argc, argv);
    loadAppFonts();
    bench::Report report("admin_console_bench");
    const QString only = onlyStage(QApplication::arguments());
    const auto runs = [&only](const char* stage) { return only.isEmpty() || only == QLatin1String(stage); };

    std::unique_ptr<TestServer> server = testsupport::freshInstall();
    DemoData& data = server->data();
    data.addManyPeople(kPeople - int(data.users.size()));
    data.addManyChats(kChats);
    data.addManyStories(kStories);
    data.addManyReports(kReports);
    data.addSupportMessages(QStringLiteral("c6"), kSupportMessages - int(data.messages.value("c6").size()));
    addGeneratedShopItems(data, kShopItems - int(data.shopItems.size()));
    addManyGifts(data.giftCatalogue, kGifts);
    testsupport::signIn(QStringLiteral("admin"));

    QWidget window;
    window.resize(440, 860);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* console = new AdminScreen;
    layout->addWidget(console);
    window.show();
    QElapsedTimer clock;
    clock.start();
    if (runs("people")) {
        console->selectTab(AdminScreen::kPeopleTab);
        auto* people = qobject_cast<AdminUsersTab*>(console->tab(AdminScreen::kPeopleTab));
        if (!people) {
            report.failed("paint", "the People tab was not built");
            return report.exitCode();
        }
        LazyList* rows = people->list();
        FirstPaint first(people, clock);
        rows->viewport()->installEventFilter(&first);
        QObject::connect(rows, &LazyList::laidOut, &first, [&first] { first.poll(); });
        if (!bench::waitFor([&] { return first.paintedNs >= 0 && people->rows().size() >= kPeople; },
                            60000)) {
            report.failed("answer to first paint", "the people did not load or show");
            return report.exitCode();
        }
        const double answerToPaint = (first.paintedNs - first.answeredNs) / 1e6;
        for (int i = 0; i < 50; ++i)
            QApplication::processEvents();

        const Scroll scroll = scrollEndToEnd(window, rows);
        std::printf("answer to first paint (people): %.2f ms\n", answerToPaint);
        reportScroll(report, "people", people->rows().size(), rows, scroll);
        const int peakRows = scroll.peakRows;
        report.value("answer to first paint", answerToPaint, 100);
        report.value("people rows alive at most", peakRows, 60, "rows");
    }
    if (runs("chats")) benchTab(report, window, console, AdminScreen::kChatsTab, "chats", kChats);
    if (runs("reports")) benchTab(report, window, console, AdminScreen::kReportsTab, "reports", kReports);
    if (runs("shop")) benchShopTab(report, window, console);
    if (runs("gifts")) benchTab(report, window, console, AdminScreen::kGiftsTab, "gifts", kGifts);

    if (runs("support")) {
        // The support conversation as its own page in a window of the same size.
        QWidget chatWindow;
        chatWindow.resize(440, 860);
        auto* chatLayout = new QVBoxLayout(&chatWindow);
        chatLayout->setContentsMargins(0, 0, 0, 0);
        auto* chat = new SupportChat(QStringLiteral("c6"), QStringLiteral("Алиса"));
        chatLayout->addWidget(chat);
        chatWindow.show();
        if (!bench::waitFor(
                [&] { return chat->loadsFinished() >= 1 && chat->messages().size() >= kSupportMessages; },
                120000)) {
            report.failed("support paint", "the conversation did not load");
            return report.exitCode();
        }
        for (int i = 0; i < 50; ++i)
            QApplication::processEvents();
        reportScroll(report, "support", chat->messages().size(), chat->list(),
                     scrollEndToEnd(chatWindow, chat->list()));
        chatWindow.hide();
    }

    if (runs("stories")) benchTab(report, window, console, AdminScreen::kStoriesTab, "stories", kStories);
    return report.exitCode();
}
