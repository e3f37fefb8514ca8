/*
 * Turns a source tree into lists of include lines and checks them against an ordered list of
 * folder layers. readTree gathers the includes of each file, and problems compares the folder of
 * the includer with that of the included file, both taken from folderOf. Includes that are neither
 * listed as debts nor skipped become edges between folders, and circles then searches these edges
 * for loops. The result is plain text, one line per fault, so the checks can run on made-up files
 * as well as on a real tree.
 */
#include "include_graph.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QRegularExpression>

namespace includegraph {

QList<SourceFile> readTree(const QString& srcDir) {
    // The first group holds the opening mark, which tells angled from quoted, and the second the
    // path between the marks: # include "ui/ui.h" gives a quote and ui/ui.h.
    static const QRegularExpression includeLine(QStringLiteral(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])"));
    QList<SourceFile> files;
    QDirIterator it(srcDir, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
        SourceFile source;
        source.path = QDir(srcDir).relativeFilePath(path);
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine());
            const auto match = includeLine.match(line);
            if (!match.hasMatch()) continue;
            (match.captured(1) == QLatin1String("<") ? source.angled : source.quoted) << match.captured(2);
        }
        files << source;
    }
    // The directory iterator promises no order, so sorting by path keeps the faults in the same
    // order on each run.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return files;
}

QString folderOf(const QString& path) {
    // Only the first slash counts: core/io/secret_store.h belongs to core, so nested folders share
    // the layer of their top folder.
    const int slash = path.indexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

namespace {

// Folder edges with one example include each.
using Edges = QMap<QString, QMap<QString, QString>>;

QStringList circles(const Edges& edges) {
    // Depth-first search; a back edge closes a circle, reported once per circle start.
    QStringList found;
    QHash<QString, int> state; // 0 new, 1 on the path, 2 done
    QStringList path;
    std::function<void(const QString&)> visit = [&](const QString& folder) {
        state[folder] = 1;
        path << folder;
        for (const auto& next : edges.value(folder).keys()) {
            if (state.value(next) == 1) {
                // With the path a, chats, conversation and a next folder chats, the loop is cut
                // from chats on and reads chats > conversation > chats; the lead-in a is dropped.
                const QStringList loop = path.mid(path.indexOf(next)) << next;
                found << QStringLiteral("circle between folders: %1").arg(loop.join(QStringLiteral(" > ")));
            } else if (state.value(next) == 0) {
                visit(next);
            }
        }
        // The path must hold just the chain being walked, so the folder leaves it once its edges
        // are done. State 2 then keeps later visits from walking it again.
        path.removeLast();
        state[folder] = 2;
    };
    for (const auto& folder : edges.keys())
        if (state.value(folder) == 0) visit(folder);
    return found;
}

} // namespace

QStringList problems(const QList<SourceFile>& files, const Rules& rules) {
    QStringList faults;
    Edges edges;
    const QSet<QString> known(rules.layers.begin(), rules.layers.end());
    for (const auto& file : files) {
        const QString from = folderOf(file.path);
        // The callback is optional, and calling an empty std::function would throw.
        if (from == QLatin1String("core") && rules.isWidgetsHeader) {
            for (const auto& header : file.angled)
                if (rules.isWidgetsHeader(header))
                    faults << QStringLiteral("%1 includes the widgets header <%2>").arg(file.path, header);
        }
        for (const auto& include : file.quoted) {
            const QString to = folderOf(include);
            // An include without a folder is taken as a neighbour, and a prefix outside the
            // layers, such as gst/, as a library.
            if (to.isEmpty() || to == from || !known.contains(to)) continue;
            const QString edge = from + QLatin1Char('>') + to;
            // Files at the top belong to no layer, so they add no edges and take no part in
            // circles.
            if (from.isEmpty()) {
                if (file.path != QLatin1String("main.cpp") && to == QLatin1String("app"))
                    faults << QStringLiteral("%1 includes %2: only main.cpp and app/ may")
                                  .arg(file.path, include);
                continue;
            }
            // Skipping here, before the edge is stored, keeps a listed debt out of the circles
            // too.
            if (rules.allowed.contains(edge)) continue;
            // Downward includes are stored as well, because a circle needs at least one of them to
            // lead back.
            edges[from].insert(to, file.path + QStringLiteral(" -> ") + include);
            // The first matching reason wins, so one include gives one line. The last test asks
            // for a known folder first: an unknown one has position -1, and each layer would seem
            // to sit above it.
            const QString where = QStringLiteral("%1 includes %2").arg(file.path, include);
            if (to == QLatin1String("app"))
                faults << where + QStringLiteral(": only main.cpp and app/ may include app/");
            else if (from == QLatin1String("core"))
                faults << where + QStringLiteral(": core includes no other folder");
            else if (from == QLatin1String("ui") && to != QLatin1String("core"))
                faults << where + QStringLiteral(": the UI kit includes no screen folder");
            else if (known.contains(from) && rules.layers.indexOf(to) > rules.layers.indexOf(from))
                faults << where + QStringLiteral(": %1 sits above %2").arg(to, from);
        }
    }
    faults << circles(edges);
    return faults;
}

} // namespace includegraph
