/*
 * Checks the option lists behind the look settings and the lookup optOf, which turns a stored id
 * into an option. One test sends unknown ids through each list and expects its first option;
 * another compares each list, entry by entry, with the stored choices it has to mirror. The order
 * of a list therefore matters twice: its first entry is the fall-back, and its positions must
 * match those of the choices. The tests are driven by data rows that carry pointers to the lists,
 * so a new list needs a row in both tables.
 */
#include "test_registry.h"
#include "ui/customization.h"

#include <QTest>

class CustomizationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void unknownIdFallsBackToFirstOption_data() {
        QTest::addColumn<const OptList*>("list");
        QTest::addColumn<QString>("first");
        QTest::newRow("theme") << &themeStyleOptions << "default";
        QTest::newRow("bubble") << &bubbleStyleOptions << "classic";
        QTest::newRow("font") << &fontOptions << "Manrope";
        QTest::newRow("chat frame") << &chatFrameOptions << "none";
        QTest::newRow("bubble frame") << &bubbleFrameOptions << "none";
        QTest::newRow("ring") << &avatarRingOptions << "none";
        QTest::newRow("icons") << &iconStyleOptions << "color";
        QTest::newRow("nav") << &navStyleOptions << "glass";
        QTest::newRow("transition") << &transitionOptions << "slide";
    }
    void unknownIdFallsBackToFirstOption() {
        QFETCH(const OptList*, list);
        QFETCH(QString, first);
        QCOMPARE(optOf(*list, QStringLiteral("no-such-option")).id, first);
        // Upper case plus an extra letter, such as DEFAULTx, makes sure that a near match is
        // treated as unknown too.
        QCOMPARE(optOf(*list, first.toUpper() + QStringLiteral("x")).id, first);
        // Every listed id finds itself, and the fall-back is never premium-only.
        for (const Opt& o : *list)
            QCOMPARE(optOf(*list, o.id).id, o.id);
        // A premium first option would be handed out for any unknown id, whether or not the user
        // has premium.
        QVERIFY(!list->first().premium);
    }

    void optOfIsCaseSensitive() {
        QCOMPARE(optOf(fontOptions, QStringLiteral("rubik")).id, QStringLiteral("Manrope"));
    }

    // The offered lists follow the stored choices one to one, and every choice has a title of its own.
    void offeredListsFollowTheStoredChoices_data() {
        QTest::addColumn<const OptList*>("list");
        QTest::addColumn<LookChoices>("choices");
        QTest::newRow("theme") << &themeStyleOptions << LookChoices(themeStyleChoices);
        QTest::newRow("bubble") << &bubbleStyleOptions << LookChoices(bubbleStyleChoices);
        QTest::newRow("font") << &fontOptions << LookChoices(fontChoices);
        QTest::newRow("chat frame") << &chatFrameOptions << LookChoices(chatFrameChoices);
        QTest::newRow("bubble frame") << &bubbleFrameOptions << LookChoices(bubbleFrameChoices);
        QTest::newRow("ring") << &avatarRingOptions << LookChoices(avatarRingChoices);
        QTest::newRow("icons") << &iconStyleOptions << LookChoices(iconStyleChoices);
        QTest::newRow("nav") << &navStyleOptions << LookChoices(navStyleChoices);
        QTest::newRow("transition") << &transitionOptions << LookChoices(transitionChoices);
    }
    void offeredListsFollowTheStoredChoices() {
        QFETCH(const OptList*, list);
        QFETCH(LookChoices, choices);
        // Has to come first: QCOMPARE leaves the test on failure, so the loop below cannot index
        // past the end of the shorter list.
        QCOMPARE(list->size(), qsizetype(choices.size()));
        // Compares addresses, not contents: the row for fonts passes a pointer to this very list.
        const bool fonts = list == &fontOptions;
        for (qsizetype i = 0; i < list->size(); ++i) {
            const Opt& o = list->at(i);
            // Compared position by position, so the same ids in another order fail as well.
            QCOMPARE(o.id, QString::fromLatin1(choices[i].id));
            QCOMPARE(o.premium, choices[i].premium);
            // A font is offered under its family name; any other option under a title of its own.
            QVERIFY2(fonts ? o.title == o.id : o.title != o.id, qPrintable(o.id));
            // A zero code point means that the option was given no icon to show.
            QVERIFY2(o.icon.code != 0, qPrintable(o.id));
        }
    }
};

QUORVANE_TEST(CustomizationTest)
#include "customization_test.moc"
