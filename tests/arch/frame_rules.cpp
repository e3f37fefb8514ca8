/*
 * Checks source text against layout rules and returns findings as readable strings; an empty list
 * means nothing was found. readSources loads the tree once, and the checks then work on that list
 * alone, without touching the disk. Paths relative to the source root tie the parts together:
 * includes are resolved to the same form, so they can be compared with file paths, folders and
 * modules. The include checks share includesOf, while the text checks run their own patterns and
 * turn match offsets into line numbers.
 */
#include "frame_rules.h"
#include "include_graph.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace framerules {

namespace {

// MultilineOption lets ^ match at every line start, not just at the start of the file. Only quoted
// includes are captured; those in angle brackets are left out.
const QRegularExpression& includeLine() {
    static const QRegularExpression pattern(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+)")re"),
                                            QRegularExpression::MultilineOption);
    return pattern;
}

using includegraph::folderOf;

// The include as a path under src/: a short include names a file of the includer's own folder.
QString resolved(const QString& includer, const QString& include) {
    // With a slash the include is taken as it stands. Without one, "row.h" included from
    // "admin/stats_tab.cpp" becomes "admin/row.h"; an includer at the root has no slash, so its
    // folder is empty and the name stays unchanged.
    if (include.contains(QLatin1Char('/'))) return include;
    const QString folder = includer.left(includer.lastIndexOf(QLatin1Char('/')) + 1);
    return folder + include;
}

QStringList includesOf(const Source& source) {
    QStringList found;
    auto it = includeLine().globalMatch(source.text);
    while (it.hasNext())
        found << resolved(source.path, it.next().captured(1));
    return found;
}

int lineOf(const QString& text, qsizetype offset) {
    return int(QStringView(text).left(offset).count(QLatin1Char('\n'))) + 1;
}

// Cuts the extension, so "ui/lazy_list.h" and "ui/lazy_list.cpp" both become "ui/lazy_list".
QString moduleOf(const QString& path) {
    return path.left(path.lastIndexOf(QLatin1Char('.')));
}

} // namespace

QList<Source> readSources(const QString& srcDir) {
    QList<Source> sources;
    QDirIterator it(srcDir, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A file that cannot be opened is left out of the list without an error.
        if (!file.open(QIODevice::ReadOnly)) continue;
        sources << Source{QDir(srcDir).relativeFilePath(path), QString::fromUtf8(file.readAll())};
    }
    // The directory iterator promises no order; sorting keeps the findings in the same order on
    // every machine.
    std::sort(sources.begin(), sources.end(),
              [](const Source& a, const Source& b) { return a.path < b.path; });
    return sources;
}

QStringList rawGlyphs(const QList<Source>& sources) {
    // 0xE000 written as a number or an escape, or the character itself.
    static const QRegularExpression written(QStringLiteral(
        R"(\b0[xX][eEfF][0-8a-fA-F][0-9a-fA-F]{2}\b|\\[uU](0000)?[eEfF][0-8a-fA-F][0-9a-fA-F]{2}\b|[\x{E000}-\x{F8FF}])"));
    QStringList found;
    for (const Source& source : sources) {
        if (source.path == QLatin1String("ui/icons.h")) continue;
        auto it = written.globalMatch(source.text);
        while (it.hasNext()) {
            const auto match = it.next();
            const QString code = match.captured(0);
            // A number written as a hex constant is only a glyph inside the private use area.
            bool ok = false;
            const uint value =
                code.startsWith(QLatin1Char('\\'))
                    ? code.right(4).toUInt(&ok, 16)
                    : (code.size() == 1 ? (ok = true, code.at(0).unicode()) : code.toUInt(&ok, 16));
            // The pattern is wider than the area: 0xFEFF matches it but lies above 0xF8FF and is
            // dropped here.
            if (!ok || value < 0xE000 || value > 0xF8FF) continue;
            found << QStringLiteral("%1:%2: raw glyph %3: use its icons:: name")
                         .arg(source.path)
                         .arg(lineOf(source.text, match.capturedStart()))
                         .arg(QStringLiteral("U+%1").arg(value, 4, 16, QLatin1Char('0')).toUpper());
        }
    }
    return found;
}

QStringList lazyContainers(const QList<Source>& sources) {
    // The text between the name and the first colon or brace may not hold a semicolon, so the
    // forward declaration "class LazyRow;" is passed over while "class LazyRow : public QWidget"
    // is caught.
    static const QRegularExpression declared(QStringLiteral(R"(\b(class|struct)\s+(Lazy\w*)\b[^;]*?[:{])"));
    // Compared as whole relative paths; a lazy_list.h in another folder is still searched.
    static const QSet<QString> kit{QStringLiteral("ui/lazy_list.h"), QStringLiteral("ui/lazy_grid.h")};
    QStringList found;
    for (const Source& source : sources) {
        if (kit.contains(source.path)) continue;
        auto it = declared.globalMatch(source.text);
        while (it.hasNext()) {
            const auto match = it.next();
            found << QStringLiteral("%1:%2: %3 is a second lazy container: use the kit's lazy list")
                         .arg(source.path)
                         .arg(lineOf(source.text, match.capturedStart()))
                         .arg(match.captured(2));
        }
    }
    return found;
}

QStringList privateHeaderIncludes(const QList<Source>& sources, const QStringList& screenFolders) {
    // Collected in a pass of its own, since an includer such as "admin/stats_tab.cpp" sorts before
    // a header in "ui/" and would otherwise be checked too early.
    QSet<QString> privateHeaders;
    for (const Source& source : sources)
        if (source.path.endsWith(QLatin1String(".h")) &&
            source.text.section(QLatin1Char('\n'), 0, 0).contains(QLatin1String("not for screens")))
            privateHeaders << source.path;
    QStringList found;
    for (const Source& source : sources) {
        // Only includers in the listed folders are checked, so other folders may use a private
        // header freely.
        if (!screenFolders.contains(folderOf(source.path))) continue;
        for (const QString& include : includesOf(source))
            if (privateHeaders.contains(include))
                found
                    << QStringLiteral("%1: includes %2, which is not for screens").arg(source.path, include);
    }
    return found;
}

QStringList sharedScreenHeaders(const QList<Source>& sources, const QStringList& screenFolders) {
    // Maps a header to the set of foreign screen folders that include it. Two files of one folder
    // count as one taker, and the map's key order fixes the order of the findings.
    QMap<QString, QSet<QString>> takers;
    for (const Source& source : sources) {
        const QString from = folderOf(source.path);
        if (!screenFolders.contains(from)) continue;
        for (const QString& include : includesOf(source)) {
            const QString to = folderOf(include);
            // A folder's use of its own header does not count as sharing.
            if (to != from && screenFolders.contains(to)) takers[include] << from;
        }
    }
    QStringList found;
    for (auto it = takers.cbegin(); it != takers.cend(); ++it) {
        if (it.value().size() < 2) continue;
        QStringList folders(it.value().begin(), it.value().end());
        // A QSet has no fixed order, so the names are sorted to keep the message stable.
        folders.sort();
        found << QStringLiteral("%1 is shared by %2: move it to ui/ or core/, or keep it in its folder")
                     .arg(it.key(), folders.join(QStringLiteral(", ")));
    }
    return found;
}

QStringList fileCircles(const QList<Source>& sources) {
    QSet<QString> modules;
    for (const Source& source : sources)
        modules << moduleOf(source.path);
    QMap<QString, QSet<QString>> edges;
    for (const Source& source : sources) {
        const QString from = moduleOf(source.path);
        for (const QString& include : includesOf(source)) {
            const QString to = moduleOf(include);
            // Leaves out a source including its own header, which would be a circle of one, and
            // includes that name no file in the list.
            if (to != from && modules.contains(to)) edges[from] << to;
        }
    }
    // Depth-first search; a back edge closes a circle, reported once by its smallest member.
    QStringList found;
    QSet<QString> reported;
    QHash<QString, int> state; // 0 new, 1 on the path, 2 done
    QStringList path;
    // Held in a std::function so that the lambda can call itself by name. path is the chain from
    // the start module to the current one, and state 1 marks exactly its members, so both must be
    // updated together on entry and exit.
    std::function<void(const QString&)> visit = [&](const QString& module) {
        state[module] = 1;
        path << module;
        QStringList next(edges.value(module).begin(), edges.value(module).end());
        next.sort();
        for (const QString& to : next) {
            if (state.value(to) == 1) {
                // With path a, b, c and an include from c to b, the loop is b, c and prints as "b
                // > c > b".
                QStringList loop = path.mid(path.indexOf(to));
                QStringList key = loop;
                // The sorted copy identifies a circle by its members, so the same files met from
                // another starting point are not reported again.
                key.sort();
                if (!reported.contains(key.join(QLatin1Char(',')))) {
                    reported << key.join(QLatin1Char(','));
                    found << QStringLiteral("circle of files: %1")
                                 .arg((loop << to).join(QStringLiteral(" > ")));
                }
            } else if (state.value(to) == 0) {
                visit(to);
            }
        }
        path.removeLast();
        // A finished module is not entered again, so each one is expanded once even when many
        // files include it.
        state[module] = 2;
    };
    QStringList all(modules.begin(), modules.end());
    // Starting in sorted order makes the choice of each circle's first file repeatable.
    all.sort();
    for (const QString& module : all)
        if (state.value(module) == 0) visit(module);
    return found;
}

} // namespace framerules
