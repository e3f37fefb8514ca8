// What laying out a text costs the real controls, by the text's size and script: a title in a text box
// (two lines), a message in its bubble (measured, placed, and a window's height of it painted) and a name
// with its badges (measured and painted). Each case is made anew for every run, so the first, cold run
// counts; the table gives the median and the worst per case against 4 ms.
#include "bench_app.h"
#include "bench_report.h"
#include "conversation/message_bubble.h"
#include "core/app_state.h"
#include "text_makers.h"
#include "ui/badges.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>

#include <cstdio>
#include <functional>
#include <vector>

using hostile::manyEmoji;
using hostile::repeated;

namespace {

constexpr int kRuns = 9;
constexpr qsizetype kHuge = 5 * 1024 * 1024;
constexpr int kRowWidth = 520;
constexpr int kViewHeight = 820;
constexpr double kGoalMs = 4.0;

Message messageOf(const QString& body) {
    Message m;
    m.id = QStringLiteral("m1");
    m.kind = QStringLiteral("text");
    m.text = body;
    m.time = QStringLiteral("12:30");
    m.senderId = QStringLiteral("u2");
    m.senderName = QStringLiteral("Борис");
    m.dt = QDateTime::currentDateTime();
    return m;
}

double timed(const std::function<void()>& step) {
    QElapsedTimer timer;
    timer.start();
    step();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    bench::prepareProcess();
    QApplication app(argc, argv);
    bench::paintLikeTheClient(false);

    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"words, ordinary", QStringLiteral("Привет, как дела? Увидимся завтра у метро")},
        {"words, 5 MiB", repeated(QStringLiteral("слово "), kHuge)},
        {"one word, 100 000 letters", QString(100'000, QChar(u'ж'))},
        {"emoji, ordinary",
         QStringLiteral(
             "Привет 😀👍🏽❤️ как дела 🇷🇺 👨‍👩‍👧‍👦")},
        {"emoji, 5 MiB", manyEmoji(kHuge)},
        {"combining marks, 5 MiB", repeated(QStringLiteral("и\u0306a\u0301\u0308\u0323 "), kHuge)},
        {"Arabic, ordinary", QStringLiteral("مرحبا بالعالم، كيف حالك اليوم؟")},
        {"Arabic, 5 MiB", repeated(QStringLiteral("مرحبا بالعالم "), kHuge)},
        {"Hebrew, 5 MiB", repeated(QStringLiteral("שלום עולם "), kHuge)},
        {"mixed, 5 MiB", repeated(QStringLiteral("Привет مرحبا שלום 😀 hello "), kHuge)},
    };

    bench::Report report("text_layout_bench");
    QImage frame(kRowWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied);
    // Each run a font of its own size: nothing laid out or drawn by an earlier run is found kept.
    int run = 0;
    const auto freshSize = [&run](double base) { return base + 0.01 * (++run); };
    for (const auto& one : cases) {
        std::vector<double> title, bubble, badge;
        for (int i = 0; i < kRuns; ++i) {
            title.push_back(timed([&] {
                const TextBox box(one.text, uiFont(freshSize(17), 700), 300, 2);
                QPainter p(&frame);
                box.paint(p, QPointF(8, 8), Qt::white);
            }));
            badge.push_back(timed([&] {
                NameBadges name(one.text, {.verified = true,
                                           .premium = true,
                                           .style = TextLook{.size = freshSize(16), .weight = 700}});
                const QSize hint = name.sizeHint();
                name.resize(std::min(hint.width(), 240), hint.height());
                name.render(&frame);
            }));
            AppState::instance().setChatSettings({.animations = false, .textScale = freshSize(1.0)});
            bubble.push_back(timed([&] {
                QWidget window;
                auto* row =
                    new MessageBubble(BubbleInputs{.msg = messageOf(one.text)}, BubbleActions{}, &window);
                const int height = row->heightForWidth(kRowWidth);
                row->setGeometry(0, 0, kRowWidth, height);
                window.resize(kRowWidth, kViewHeight);
                row->render(&frame, QPoint(), QRegion(0, 0, kRowWidth, kViewHeight));
            }));
        }
        report.samples(std::string(one.name) + " / title", title, bench::Goal::worstUnder(kGoalMs));
        report.samples(std::string(one.name) + " / bubble", bubble, bench::Goal::worstUnder(kGoalMs));
        report.samples(std::string(one.name) + " / name badge", badge, bench::Goal::worstUnder(kGoalMs));
    }
    return report.exitCode();
}
