// The include graph of src/ keeps the layering: a sideways or upward include fails here, with the line to
// mend.
#include "include_graph.h"
#include "include_graph_config.h"
#include "test_registry.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace includegraph;

namespace {

// Builds the rules from the build's own layer list, so the small trees and the product tree are
// judged by the same order. Debts are passed in by the test, and none are allowed by default.
Rules layeringRules(const QStringList& allowed = {}) {
    Rules rules;
    rules.layers = QString::fromUtf8(kLayers).split(QLatin1Char(','), Qt::SkipEmptyParts);
    rules.allowed = QSet<QString>(allowed.begin(), allowed.end());
    // Headers with a module prefix are recognised by name. A bare one such as QWidget is looked up
    // as a file in the configured widgets directories, so the answer depends on the Qt headers
    // installed where the test runs.
    rules.isWidgetsHeader = [](const QString& header) {
        if (header.startsWith(QLatin1String("QtWidgets/")) ||
            header.startsWith(QLatin1String("QtMultimediaWidgets/")))
            return true;
        for (const auto& dir :
             QString::fromUtf8(kWidgetsIncludeDirs).split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (QFileInfo::exists(dir + QLatin1Char('/') + header)) return true;
        return false;
    };
    return rules;
}

// The paths need not exist, because problems works on the text of the paths alone.
SourceFile file(const QString& path, const QStringList& quoted, const QStringList& angled = {}) {
    return SourceFile{path, quoted, angled};
}

} // namespace

// Most tests here pass made-up files to problems. The last two read the product tree, and between
// them keep the debt list exact: one fails when a debt is missing, the other when a debt is no
// longer needed.
class IncludeGraphTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row is one file with at most one include. The last column is a piece of the expected
    // fault, and rows without one must give no fault at all.
    void faultsOfOneInclude_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("quoted");
        QTest::addColumn<QString>("angled");
        QTest::addColumn<QString>("fault"); // empty: keeps the layering

        QTest::newRow("own folder") << "chats/a.cpp"
                                    << "chats/b.h"
                                    << ""
                                    << "";
        // Without a slash the include has no folder, and it is passed over before the layers are
        // compared.
        QTest::newRow("same folder, short") << "chats/a.cpp"
                                            << "b.h"
                                            << ""
                                            << "";
        QTest::newRow("screen on core and ui") << "chats/a.cpp"
                                               << "core/api.h"
                                               << ""
                                               << "";
        QTest::newRow("screen on a lower screen") << "conversation/a.cpp"
                                                  << "chats/b.h"
                                                  << ""
                                                  << "";
        QTest::newRow("screen on a higher screen") << "chats/a.cpp"
                                                   << "conversation/b.h"
                                                   << ""
                                                   << "sits above";
        // The exception goes by the exact path main.cpp. The row with pch.h below shows that
        // another file at the top gets no such right.
        QTest::newRow("main includes app") << "main.cpp"
                                           << "app/quorvane_app.h"
                                           << ""
                                           << "";
        QTest::newRow("screen includes app") << "shell/a.cpp"
                                             << "app/quorvane_app.h"
                                             << ""
                                             << "only main.cpp";
        QTest::newRow("top file includes app") << "pch.h"
                                               << "app/x.h"
                                               << ""
                                               << "only main.cpp";
        // app is the top layer, so a screen folder never stands above it.
        QTest::newRow("app includes anything") << "app/a.cpp"
                                               << "conversation/b.h"
                                               << ""
                                               << "";
        // Only the message for core is expected, because its branch comes before the general
        // comparison of layers.
        QTest::newRow("core includes ui") << "core/a.cpp"
                                          << "ui/theme.h"
                                          << ""
                                          << "core includes no other folder";
        // No module prefix here, so this row goes through the directory lookup, while the next one
        // is caught by its prefix.
        QTest::newRow("core includes a widget") << "core/a.h"
                                                << ""
                                                << "QWidget"
                                                << "widgets header";
        QTest::newRow("core includes QtWidgets/") << "core/a.h"
                                                  << ""
                                                  << "QtWidgets/QLabel"
                                                  << "widgets header";
        // QImage is not found in the widgets directories, so core may use it.
        QTest::newRow("core includes QtGui") << "core/a.h"
                                             << ""
                                             << "QImage"
                                             << "";
        QTest::newRow("ui includes a screen") << "ui/a.cpp"
                                              << "chats/b.h"
                                              << ""
                                              << "UI kit includes no screen";
        // media is not a screen folder but gets the same message, since the kit may include
        // nothing but core among the layers.
        QTest::newRow("ui includes media") << "ui/a.cpp"
                                           << "media/b.h"
                                           << ""
                                           << "UI kit includes no screen";
        QTest::newRow("media on calls") << "media/a.cpp"
                                        << "calls/b.h"
                                        << ""
                                        << "sits above";
        // gst is not among the layers, so the include counts as a library header.
        QTest::newRow("unknown prefix") << "chats/a.cpp"
                                        << "gst/gst.h"
                                        << ""
                                        << "";
    }

    void faultsOfOneInclude() {
        QFETCH(QString, path);
        QFETCH(QString, quoted);
        QFETCH(QString, angled);
        QFETCH(QString, fault);
        // An empty cell has to become an empty list; a list holding an empty string would be
        // checked as an include.
        const QStringList quotedList = quoted.isEmpty() ? QStringList() : QStringList{quoted};
        const QStringList angledList = angled.isEmpty() ? QStringList() : QStringList{angled};
        const QStringList found = problems({file(path, quotedList, angledList)}, layeringRules());
        if (fault.isEmpty()) {
            QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
        } else {
            // Exactly one line is wanted, so an include that breaks two rules at once must not be
            // reported twice.
            QCOMPARE(found.size(), 1);
            QVERIFY2(found.first().contains(fault), qPrintable(found.first()));
        }
    }

    void aCircleBetweenFoldersIsFound() {
        // Two of the three edges break the order too; the circle is reported on top of them.
        const QStringList found =
            problems({file("chats/a.cpp", {"conversation/b.h"}), file("conversation/b.cpp", {"stories/c.h"}),
                      file("stories/c.cpp", {"chats/a.h"})},
                     layeringRules());
        // Two layering faults and one circle make three lines.
        QCOMPARE(found.size(), 3);
        const QStringList circles = found.filter("circle");
        QVERIFY2(circles.size() == 1, qPrintable(found.join('\n')));
        // The search starts from the folders in sorted order, so the circle begins at chats and
        // its text can be compared as written.
        QVERIFY2(circles.first().contains("chats > conversation > stories > chats"),
                 qPrintable(circles.first()));
    }

    // The debt removes the edge from chats to conversation before the search. The way back is a
    // plain downward include, so one edge is left and no circle can close.
    void aListedDebtIsLeftOutOfTheCircles() {
        const QStringList found =
            problems({file("chats/a.cpp", {"conversation/b.h"}), file("conversation/b.cpp", {"chats/c.h"})},
                     layeringRules({"chats>conversation"}));
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
    }

    // The same tree gives one fault without the debt and none with it, which shows that the debt
    // alone makes the difference.
    void aListedDebtIsLetThrough() {
        const QList<SourceFile> tree{file("media/a.cpp", {"calls/b.h"})};
        QCOMPARE(problems(tree, layeringRules()).size(), 1);
        QVERIFY(problems(tree, layeringRules({"media>calls"})).isEmpty());
    }

    void theProductTreeKeepsTheLayering() {
        const QList<SourceFile> tree = readTree(QString::fromUtf8(kSourceDir));
        // A wrong path gives an empty tree, which would pass as free of faults.
        QVERIFY2(tree.size() > 100, "the source tree was not found");
        // Each entry has the form from>to, the same text that problems builds for an include.
        const QStringList debts =
            QString::fromUtf8(kLayerExceptions).split(QLatin1Char(','), Qt::SkipEmptyParts);
        const QStringList found = problems(tree, layeringRules(debts));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }

    void everyListedDebtIsStillNeeded() {
        // A debt paid off leaves the list, so the build stops allowing it.
        const QList<SourceFile> tree = readTree(QString::fromUtf8(kSourceDir));
        // Holds each pair of folders that some include really joins. Direction matters: an include
        // from media to calls does not keep the debt calls>media alive.
        QSet<QString> used;
        for (const auto& source : tree)
            for (const auto& include : source.quoted) {
                const QString from = folderOf(source.path);
                const QString to = folderOf(include);
                // Leaves out files at the top, includes without a folder and includes within one
                // folder, as problems does before it looks at the debts.
                if (!from.isEmpty() && !to.isEmpty() && from != to) used << from + QLatin1Char('>') + to;
            }
        // The check stops at the first stale entry, so a second one shows only after the first is
        // removed.
        for (const auto& debt :
             QString::fromUtf8(kLayerExceptions).split(QLatin1Char(','), Qt::SkipEmptyParts))
            QVERIFY2(used.contains(debt),
                     qPrintable(debt + QStringLiteral(" is no longer used: remove it from the list")));
    }
};

QUORVANE_TEST(IncludeGraphTest)
#include "include_graph_test.moc"
