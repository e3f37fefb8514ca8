// What a message of a hostile size costs its bubble: the text is bounded to textbounds::kMessage, laid out
// at a bubble's width and a window's height of it painted, as a row of the conversation does. Prints the
// runs for each shape of text; every run must fit in 8 ms, half a 60 Hz frame.
#include "bench_report.h"
#include "conversation/link_text.h"
#include "core/api.h"
#include "core/text_bounds.h"
#include "text_makers.h"
#include "ui/fonts.h"
#include "ui/ui_common.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>

#include <cstdio>
#include <vector>

using hostile::repeated;

namespace {

constexpr int kRuns = 7;
constexpr int kBubbleWidth = 320;
constexpr int kViewHeight = 820;
constexpr double kFrameMs = 8.0;

} // namespace

int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    loadAppFonts();
    Api::setBaseUrl(QStringLiteral("http://127.0.0.1:1"));
    const TextStyle style{uiFont(15.5), Qt::black, 1.3};
    const struct {
        const char* name;
        QString unit;
    } shapes[] = {{"one long word", QStringLiteral("ж")},
                  {"words", QStringLiteral("слово ")},
                  {"links", QStringLiteral("https://quorvane.link/a ")},
                  {"lines", QStringLiteral("строка\n")},
                  {"emoji", QStringLiteral("😀")}};
    bench::Report report("long_message_bench");
    for (const auto& shape : shapes) {
        const QString text = repeated(shape.unit, 5 * 1024 * 1024);
        std::vector<double> times;
        int height = 0;
        qsizetype laidOut = 0;
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer timer;
            timer.start();
            LinkText view(text, style, Qt::blue, [](const QString&) {}, {});
            laidOut = view.text().size();
            view.sizeHint();
            height = view.heightForWidth(kBubbleWidth);
            view.resize(kBubbleWidth, height);
            QImage image(kBubbleWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied);
            QPainter p(&image);
            view.render(&p, QPoint(), QRegion(0, height / 2, kBubbleWidth, kViewHeight));
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::printf("%-14s 5 MiB -> %lld units laid out, %5d px high\n", shape.name, qlonglong(laidOut),
                    height);
        report.samples(shape.name, times, bench::Goal::worstUnder(kFrameMs));
    }
    return report.exitCode();
}
