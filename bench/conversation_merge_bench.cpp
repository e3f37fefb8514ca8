// What one history merge costs on a long conversation: 10 000 held messages and a 10 000-record answer
// in which a tenth of the records changed and a tenth are new. The answer is read into records on a
// worker thread, then merged on the UI thread; the limit (a median under 5 ms) is the UI thread's part.
// Reports several runs of each.
#include "bench_report.h"
#include "conversation/conversation_controller.h"
#include "core/app_state.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>

#include <cstdio>
#include <vector>

namespace {

constexpr int kHeld = 10000;
constexpr int kRuns = 9;
constexpr double kLimitMs = 5.0;

QJsonObject record(int n, const QDateTime& base, const QString& text) {
    return QJsonObject{{"id", QStringLiteral("m%1").arg(n)},
                       {"chat_id", "c1"},
                       {"sender_id", n % 2 ? "u1" : "u2"},
                       {"sender_name", n % 2 ? "Алиса" : "Борис"},
                       {"kind", "text"},
                       {"text", text},
                       {"read", false},
                       {"reactions", QJsonArray{}},
                       {"created_at", base.addSecs(n).toString(Qt::ISODateWithMs)}};
}

} // namespace

int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-30);

    // The answer: the window moved on by a tenth; every tenth held record has a new text.
    QJsonArray answer;
    for (int n = kHeld / 10; n < kHeld + kHeld / 10; ++n)
        answer.append(record(n, base,
                             n % 10 == 0 ? QStringLiteral("изменено %1").arg(n)
                                         : QStringLiteral("сообщение %1").arg(n)));

    std::vector<double> times, readTimes;
    int held = 0, after = 0;
    for (int run = 0; run < kRuns; ++run) {
        ConversationController c(QJsonObject{{"id", "c1"}});
        for (int n = 0; n < kHeld; ++n)
            c.addFromMap(record(n, base, QStringLiteral("сообщение %1").arg(n)));
        const QSet<QString> ids = c.heldIds();
        held = int(c.messages().size());
        QElapsedTimer timer;
        timer.start();
        const ReadAnswer read = readAnswer(answer);
        readTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.start();
        c.merge(read, false, ids);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        after = int(c.messages().size());
    }
    std::printf("merge of %d records into %d held messages (%d after)\n", int(answer.size()), held, after);
    bench::Report report("conversation_merge_bench");
    report.samples("reading the answer (worker thread)", readTimes);
    report.samples("merge (UI thread)", times, bench::Goal::medianUnder(kLimitMs));
    return report.exitCode();
}
