// The screens keep to their common frame: each rule fails on a small planted tree, and the product tree
// keeps it except for the debts listed here while they are mended (a debt paid off must leave its list).
#include "frame_rules.h"
#include "include_graph_config.h"
#include "test_registry.h"

#include <QFile>
#include <QTest>

#include <algorithm>

using namespace framerules;

namespace {

// Lists the layer names strictly between "calls" and "app" in kLayers, so a new screen folder is
// picked up by the rules below as soon as it is added to the layers there. Both names must be
// present, since the slice is measured from their positions.
QStringList screenFolders() {
    // The layers between the call engine and the app: every folder of screens.
    const QStringList layers = QString::fromUtf8(kLayers).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // With layers core,ui,media,calls,chats,shop,app the positions are calls 3 and app 6, so the
    // slice starts at 4 and takes 6 - 3 - 1 = 2 names: chats and shop.
    return layers.mid(layers.indexOf(QStringLiteral("calls")) + 1,
                      layers.indexOf(QStringLiteral("app")) - layers.indexOf(QStringLiteral("calls")) - 1);
}

// The tree is read from disk on the first call and kept for the rest of the run, so the rows of
// the product test share one reading. A source changed while the tests run is not seen.
const QList<Source>& productTree() {
    static const QList<Source> tree = readSources(QString::fromUtf8(kSourceDir));
    return tree;
}

// Debts being mended: each line is a fault the product tree still has.
const QStringList kSharedHeaderDebts{
    QStringLiteral("gifts/gift_art.h"),        QStringLiteral("gifts/gift_record.h"),
    QStringLiteral("gifts/gift_shop_sheet.h"), QStringLiteral("gifts/gift_style.h"),
    QStringLiteral("gifts/gift_tiles.h"),      QStringLiteral("shop/premium_gate.h"),
    QStringLiteral("stories/stories_store.h"), QStringLiteral("stories/story_ring.h"),
    QStringLiteral("stories/story_thumb.h"),
};
// A debt is matched as a piece of the fault text, so this one name covers each lazy container
// fault that contains it, whatever its file.
const QStringList kLazyDebts{QStringLiteral("LazyStrip")};
// Circles of files being mended, one per line in circle_debts.txt beside this test.
QStringList circleDebts() {
    // The source directory is joined in at compile time, so the list is found from any working
    // directory.
    QFile file(QStringLiteral(QUORVANE_SOURCE_DIR "/tests/arch/circle_debts.txt"));
    // Without a readable list there are no debts, and each circle in the tree then counts as a
    // fault.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QStringList debts;
    // Lines without the prefix are skipped and may hold notes. The prefix stays in the debt, so
    // the line must repeat the wording of the fault, and trimming drops trailing blanks that would
    // spoil the match.
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("circle of files: "))) debts << line.trimmed();
    return debts;
}

// The faults that no debt names; a debt that names no fault is reported too.
QStringList unpaid(const QStringList& faults, const QStringList& debts) {
    // Two passes over the same pairs. With the debt "LazyStrip" and the fault "shop/strip.h:1:
    // LazyStrip" both passes keep nothing; with the debt alone the second one yields "LazyStrip is
    // paid off: remove it from the debts".
    QStringList left;
    for (const QString& fault : faults)
        if (std::none_of(debts.begin(), debts.end(),
                         [&](const QString& debt) { return fault.contains(debt); }))
            left << fault;
    // This pass keeps the lists from going stale: a leftover debt would hide the same fault if it
    // came back.
    for (const QString& debt : debts)
        if (std::none_of(faults.begin(), faults.end(),
                         [&](const QString& fault) { return fault.contains(debt); }))
            left << debt + QStringLiteral(" is paid off: remove it from the debts");
    return left;
}

} // namespace

// The planted tests build their sources in memory and call the same rule functions as the product
// test, so an empty result on the real tree is backed by proof that the rule can fail.
class FrameRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs rawGlyphsAreFound once for each row. The first three rows write one code point
    // in three ways, the others look similar but must pass.
    void rawGlyphsAreFound_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("faults");
        QTest::newRow("hex constant") << "admin/a.cpp"
                                      << "paint(bold(0xE0AC));" << 1;
        // The doubled backslash puts the six characters of the escape into the planted text, as a
        // source file would hold them, and not the glyph itself.
        QTest::newRow("escape") << "shop/a.cpp"
                                << "QString(u\"\\uE0AC\")" << 1;
        QTest::newRow("the character itself") << "shop/a.cpp" << QString(QChar(0xE0AC)) << 1;
        // The same number as in the first row, let through because of its path: this header is
        // where glyphs get their names.
        QTest::newRow("in the registry") << "ui/icons.h"
                                         << "inline constexpr char32_t at = 0xE0AC;" << 0;
        // The first four digits, E5E5, would be a private use code point on their own, so the rule
        // has to look at the whole number.
        QTest::newRow("a colour") << "ui/a.cpp"
                                  << "QColor(0xE5E5E5);" << 0;
        QTest::newRow("a byte") << "core/a.cpp"
                                << "mask & 0xE0" << 0;
        QTest::newRow("by name") << "admin/a.cpp"
                                 << "paint(bold(icons::at));" << 0;
    }
    void rawGlyphsAreFound() {
        QFETCH(QString, path);
        QFETCH(QString, text);
        QFETCH(int, faults);
        QCOMPARE(rawGlyphs({Source{path, text}}).size(), faults);
    }

    // LazyList in ui/lazy_list.h is the one container allowed, and creating it elsewhere is no
    // fault. Only the second class of that kind is reported, with its file and line.
    void aSecondLazyContainerIsFound() {
        const QList<Source> tree{Source{"ui/lazy_list.h", "class LazyList : public QWidget {"},
                                 Source{"shop/strip.h", "class LazyStrip : public QWidget {"},
                                 Source{"shop/a.cpp", "auto lazy = new LazyList(this);"}};
        const QStringList found = lazyContainers(tree);
        QCOMPARE(found.size(), 1);
        QVERIFY2(found.first().contains("shop/strip.h:1: LazyStrip"), qPrintable(found.first()));
    }

    // The mark "(not for screens)" in the header's own opening comment is what restricts it.
    // core/api.cpp may still include it, because core is not among the screen folders, while chats
    // is.
    void aHeaderNotForScreensIsKeptFromThem() {
        const QList<Source> tree{
            Source{"core/api_net.h", "// Pieces the request code shares (not for screens).\n#pragma once"},
            Source{"core/api.cpp", "#include \"core/api_net.h\""},
            Source{"chats/a.cpp", "#include \"core/api.h\"\n#include \"core/api_net.h\""}};
        // Comparing the whole list also proves that the allowed includes add no line of their own.
        QCOMPARE(privateHeaderIncludes(tree, screenFolders()),
                 QStringList{"chats/a.cpp: includes core/api_net.h, which is not for screens"});
    }

    // Only takers from other folders count: admin and conversation make gift_art.h shared, its
    // neighbour gifts/c.cpp does not, and gift_tiles.h with its single taker is not reported.
    void aScreenHeaderTwoFoldersTakeIsFound() {
        const QList<Source> tree{Source{"gifts/gift_art.h", ""},
                                 Source{"admin/a.cpp", "#include \"gifts/gift_art.h\""},
                                 Source{"conversation/b.cpp", "#include \"gifts/gift_art.h\""},
                                 Source{"gifts/c.cpp", "#include \"gift_art.h\""},
                                 Source{"shop/d.cpp", "#include \"gifts/gift_tiles.h\""}};
        const QStringList found = sharedScreenHeaders(tree, screenFolders());
        QCOMPARE(found.size(), 1);
        QVERIFY2(found.first().startsWith("gifts/gift_art.h is shared by admin, conversation"),
                 qPrintable(found.first()));
    }

    // A header and its .cpp count as one unit here; without that the includes would form no
    // circle, since nothing includes a .cpp. The short "pages.h" must also resolve to the admin
    // folder. alone.cpp points into the circle but nothing leads back to it, so it stays out.
    void aCircleOfFilesIsFound() {
        const QList<Source> tree{Source{"admin/pages.h", ""},
                                 Source{"admin/pages.cpp", "#include \"release_tab.h\""},
                                 Source{"admin/release_tab.h", ""},
                                 Source{"admin/release_tab.cpp", "#include \"admin/publish.h\""},
                                 Source{"admin/publish.h", "#include \"pages.h\""},
                                 Source{"admin/alone.cpp", "#include \"admin/pages.h\""}};
        const QStringList found = fileCircles(tree);
        QCOMPARE(found.size(), 1);
        QVERIFY2(found.first().contains("admin/pages > admin/release_tab > admin/publish > admin/pages"),
                 qPrintable(found.first()));
    }

    void theProductTreeKeepsEachRule_data() {
        QTest::addColumn<QString>("rule");
        for (const char* rule : {"glyphs", "private headers", "lazy containers", "shared headers", "circles"})
            QTest::newRow(rule) << QString::fromLatin1(rule);
    }
    // The row name picks one of the branches below, so each rule passes or fails on its own. A
    // name added to the rows without a branch here would leave the faults empty and pass.
    void theProductTreeKeepsEachRule() {
        QFETCH(QString, rule);
        // A wrong source path gives an empty tree, in which the rules without debts would find
        // nothing and pass.
        QVERIFY2(productTree().size() > 100, "the source tree was not found");
        QStringList faults;
        // Glyphs and private headers have no debt list: a single fault fails the row.
        if (rule == "glyphs") faults = rawGlyphs(productTree());
        if (rule == "private headers") faults = privateHeaderIncludes(productTree(), screenFolders());
        if (rule == "lazy containers") faults = unpaid(lazyContainers(productTree()), kLazyDebts);
        if (rule == "shared headers")
            faults = unpaid(sharedScreenHeaders(productTree(), screenFolders()), kSharedHeaderDebts);
        if (rule == "circles") faults = unpaid(fileCircles(productTree()), circleDebts());
        // One line each: a long list would be cut in the failure message.
        for (const QString& fault : faults)
            qWarning().noquote() << fault;
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 faults, listed above").arg(faults.size())));
    }
};

// The test class is declared in this .cpp, so its moc output has to be included here, after the
// class.
QUORVANE_TEST(FrameRulesTest)
#include "frame_rules_test.moc"
