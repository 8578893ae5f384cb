// Matching store department descriptions to hierarchy nodes by name.
#include "merge/HierarchyTree.h"
#include "merge/NameMatcher.h"

#include <QtTest>

namespace {

// 0001 DRINKS
//   0010 SOFT DRINKS & WATER
//     0100 COLA
//     0101 STILL WATER
//     0102 SPARKLING WATER
//   0011 BEER & CIDER
//     0110 LAGER
// 0002 FRESH FOOD
//   0020 FRESH MILK
//     0200 WHOLE MILK
//     0201 SKIMMED MILK
//   0021 ICE CREAM
//     0210 ICE CREAM
//   0022 MULTIPACK ICE CREAM AND FROZEN (cut from "... FROZEN TREATS")
// 0003 TOBACCO
//   0030 CIGARETTES
//   0031 CIGARS
// Node IDs are the codes.
HierarchyTree sampleTree()
{
    // Parents are added before their children. Each node's ID and code are both the code number.
    HierarchyTree tree;
    const auto add = [&tree](int depth, qint32 parent, qint32 code, const char *description) {
        // QVERIFY returns only from the lambda, so a failed add is recorded but the rest of the
        // tree is still built.
        QVERIFY(tree.addNode(depth, parent, {code, code}, QString::number(code), QLatin1String(description)));
    };
    add(0, 0, 1, "DRINKS");
    add(0, 0, 2, "FRESH FOOD");
    add(0, 0, 3, "TOBACCO");
    add(1, 1, 10, "SOFT DRINKS & WATER");
    add(1, 1, 11, "BEER & CIDER");
    add(1, 2, 20, "FRESH MILK");
    add(1, 2, 21, "ICE CREAM");
    // The "words after the cut" match row relies on this description being cut short.
    add(1, 2, 22, "MULTIPACK ICE CREAM AND FROZEN");
    add(1, 3, 30, "CIGARETTES");
    add(1, 3, 31, "CIGARS");
    add(2, 10, 100, "COLA");
    add(2, 10, 101, "STILL WATER");
    add(2, 10, 102, "SPARKLING WATER");
    add(2, 11, 110, "LAGER");
    add(2, 20, 200, "WHOLE MILK");
    add(2, 20, 201, "SKIMMED MILK");
    add(2, 21, 210, "ICE CREAM");
    return tree;
}

} // namespace

class TestNameMatcher : public QObject
{
    Q_OBJECT

private slots:
    void words_data();
    void words();
    void wordSimilarity_data();
    void wordSimilarity();
    void match_data();
    void match();
    void scoresFallWithExtraWords();
};

void TestNameMatcher::words_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QStringList>("words");

    // Words come out upper case, with accents removed, in the order they first appear.
    QTest::newRow("case and accents") << QStringLiteral("Crème Brûlée") << QStringList{"CREME", "BRULEE"};
    QTest::newRow("ampersand is and, and small words go")
        << QStringLiteral("Beer & Cider and the Wine") << QStringList{"BEER", "CIDER", "WINE"};
    QTest::newRow("punctuation and blanks") << QStringLiteral("  Frozen \"Ready\"  Meals, (Chilled)-Fresh ")
                                            << QStringList{"FROZEN", "READY", "MEAL", "CHILLED", "FRESH"};
    // "Kids’" joins into KIDS and then loses its plural S. "10's" becomes 10 the same way.
    QTest::newRow("apostrophes join")
        << QStringLiteral("Pick 'n' Mix, Kids’ Drinks") << QStringList{"PICK", "MIX", "KID", "DRINK"};
    QTest::newRow("plurals") << QStringLiteral("Batteries Pouches Glasses Sauces Cigs 10's Gas")
                             << QStringList{"BATTERY", "POUCH", "GLASS", "SAUCE", "CIG", "10", "GAS"};
    QTest::newRow("repeated words once") << QStringLiteral("Milk milk MILKS") << QStringList{"MILK"};
    // Small words are dropped only when other words remain.
    QTest::newRow("only small words stay") << QStringLiteral("The And") << QStringList{"THE", "AND"};
    QTest::newRow("empty") << QString() << QStringList();
}

void TestNameMatcher::words()
{
    QFETCH(QString, description);
    QFETCH(QStringList, words);
    QCOMPARE(NameMatcher::words(description), words);
}

void TestNameMatcher::wordSimilarity_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<double>("similarity");

    // Two equal words score 1.
    QTest::newRow("equal") << "COLA"
                           << "COLA" << 1.0;
    // A word that another word starts with scores 0.9, in either order.
    QTest::newRow("abbreviation") << "CHOC"
                                  << "CHOCOLATE" << 0.9;
    QTest::newRow("cut off") << "ELECTRICAL"
                             << "ELECTR" << 0.9;
    // A two-letter start scores nothing.
    QTest::newRow("two letters are no abbreviation") << "CH"
                                                     << "CHOCOLATE" << 0.0;
    // A near miss scores 1 minus the edits over the longer length: SANDWHICH against SANDWICH is
    // one edit in 9 letters, 8/9.
    QTest::newRow("one slip") << "SANDWHICH"
                              << "SANDWICH" << 1.0 - 1.0 / 9;
    // A swap of two neighbouring letters is one edit.
    QTest::newRow("swapped letters count once") << "CIGRAETTE"
                                                << "CIGARETTE" << 1.0 - 1.0 / 9;
    // Two edits over 13 letters, 11/13.
    QTest::newRow("two slips in a long word") << "CONFECTONARY"
                                              << "CONFECTIONERY" << 1.0 - 2.0 / 13;
    // Two edits in 7 letters score nothing.
    QTest::newRow("two slips in a short word") << "TOBCO"
                                               << "TOBACCO" << 0.0;
    // One edit in 4 letters scores nothing.
    QTest::newRow("short words allow no slip") << "CAKE"
                                               << "CARE" << 0.0;
    QTest::newRow("unrelated") << "COLA"
                               << "LAGER" << 0.0;
}

void TestNameMatcher::wordSimilarity()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(double, similarity);
    QCOMPARE(NameMatcher::wordSimilarity(a, b), similarity);
    // The score must not depend on which word comes first.
    QCOMPARE(NameMatcher::wordSimilarity(b, a), similarity);
}

void TestNameMatcher::match_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("code"); // of the node proposed, 0 for none
    QTest::addColumn<int>("percent");

    // COLA is node 100 and matches fully.
    QTest::newRow("exact, any case") << "Cola" << 100 << 100;
    QTest::newRow("and for ampersand, other order") << "Cider and Beer" << 11 << 100;
    QTest::newRow("plural") << "Lagers" << 110 << 100;
    // CIG starts both CIGARETTE and CIGAR equally, so no node is proposed.
    QTest::newRow("abbreviation") << "Cigs" << 0 << 0; // cigarettes or cigars: no guess
    // CIGERETTE against CIGARETTE is one edit in 9 letters, 0.889, shown as 89.
    QTest::newRow("misspelt") << "Cigerettes" << 30 << 89;
    // Nodes 21 and 210 tie at 100, and the deeper node 210 is proposed.
    QTest::newRow("deeper wins at equal score") << "Ice Cream" << 210 << 100;
    // WHOLE MILK and SKIMMED MILK each score 2×1/(1+2), 67. Their parent FRESH MILK scores the
    // same, so the parent is proposed.
    QTest::newRow("common parent of equal branches") << "Milk" << 20 << 67;
    // STILL WATER and SPARKLING WATER score 67 each. Their parent SOFT DRINKS & WATER scores only
    // 2×1/(1+3), 50, so nothing is proposed.
    QTest::newRow("equal siblings, their parent less alike: none") << "Water" << 0 << 0;
    QTest::newRow("words written together") << "Icecream" << 210 << 100;
    QTest::newRow("words after the cut are not held against it")
        << "Multipack Ice Cream & Frozen Treats" << 22 << 100;
    // BEER matches node 11 at best 2×1/(3+2), 40, which is below the threshold.
    QTest::newRow("below the threshold") << "Beer Wine Spirits" << 0 << 0;
    QTest::newRow("nothing alike") << "Lottery" << 0 << 0;
    QTest::newRow("empty") << "" << 0 << 0;
}

void TestNameMatcher::match()
{
    QFETCH(QString, description);
    QFETCH(int, code);
    QFETCH(int, percent);
    const HierarchyTree tree = sampleTree();
    const NameMatch found = NameMatcher(tree).match(description);
    // found.node is an index into tree.nodes().
    QCOMPARE(found.isValid() ? tree.nodes().at(found.node).data.Code : 0, code);
    QCOMPARE(found.isValid() ? found.percent() : 0, percent);
}

// Dice over word sets: extra words on either side lower the score alike.
void TestNameMatcher::scoresFallWithExtraWords()
{
    const HierarchyTree tree = sampleTree();
    // A threshold of 0.1 lets these partial matches through.
    const NameMatcher matcher(tree, 0.1);
    const NameMatch storeLonger = matcher.match(QStringLiteral("Cola Cans"));
    const NameMatch nodeLonger = matcher.match(QStringLiteral("Soft Drinks"));
    QCOMPARE(tree.nodes().at(storeLonger.node).data.Code, 100);
    QCOMPARE(storeLonger.percent(), 67); // 2 x 1 / (2 + 1)
    QCOMPARE(tree.nodes().at(nodeLonger.node).data.Code, 10);
    QCOMPARE(nodeLonger.percent(), 80); // 2 x 2 / (2 + 3)
}

QTEST_GUILESS_MAIN(TestNameMatcher)
#include "tst_namematcher.moc"
