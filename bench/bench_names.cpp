// "Suggest by Name": how good its proposals are and how fast it makes them.
//   quality: the labelled store departments of name-suggestions.tsv against the demo
//            wholesaler hierarchy, as the forcing step stores it (30 characters, upper case);
//            precision (right proposals among all proposals) and coverage (departments
//            that got a proposal) at the matcher's threshold;
//   speed:   500 store departments against 5,000 hierarchy nodes.
//
// Usage: bench_names [LABELS.tsv [SAMPLE-DATA.sql]]   (defaults: the source tree's files)
#include "BenchSupport.h"
#include "merge/HierarchyForcing.h"
#include "merge/HierarchyTree.h"
#include "merge/NameMatcher.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextStream>

#include <cstdio>

namespace {

// One hierarchy row parsed from the sample SQL; a code written as NULL becomes 0, since toInt
// fails on it, and later code treats 0 as "level absent".
struct WholesalerRow
{
    qint32 l1 = 0, l3 = 0, l5 = 0, l7 = 0;
    QString description;
};

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return QString::fromUtf8(file.readAll());
}

QList<WholesalerRow> wholesalerRows(const QString &sqlPath)
{
    // Matches each insert into the wholesaler hierarchy and skips WHS_ID; it captures the four
    // codes (digits or NULL) and the quoted description, where a doubled quote stands for one
    // quote.
    static const QRegularExpression insert(
        QStringLiteral(R"(TBL_WHS_HIERARCHY \(WHS_ID, L1, L3, L5, L7, DESCRIPTION\) VALUES \(\d+, )"
                       R"((\d+|NULL), (\d+|NULL), (\d+|NULL), (\d+|NULL), '((?:[^']|'')*)'\))"));
    QList<WholesalerRow> rows;
    for (auto it = insert.globalMatch(readText(sqlPath)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        rows.append({m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                     m.captured(4).toInt(),
                     m.captured(5).replace(QStringLiteral("''"), QStringLiteral("'"))});
    }
    return rows;
}

// The tree the merge window builds from the forced hierarchy; node IDs are the codes.
// Each copy after the first tells its nodes apart by a word of its own.
int addHierarchy(HierarchyTree &tree, const QList<WholesalerRow> &rows, int copy, const QString &word,
                 int limit)
{
    // Three passes by depth, so every parent is added before its children; rows that have an L7
    // code (depth 3) are never added.
    int added = 0;
    // Keeps each copy's IDs apart: in copy 2, code 31 under parent 3 gets ID 2000031 under
    // 2000003, while a top node's parent becomes 2000000.
    const qint32 offset = copy * 1000000;
    for (int depth = 0; depth < 3; ++depth) {
        for (const WholesalerRow &row : rows) {
            // The limit counts every node in the tree, including those from earlier copies, so the
            // total stops at the limit.
            if (tree.nodes().size() >= limit)
                return added;
            // The depth is the last level present; for example L1=3, L3=31, L5=0 gives depth 1,
            // code 31 and parent 3.
            const int rowDepth = row.l3 <= 0 ? 0 : row.l5 <= 0 ? 1 : row.l7 <= 0 ? 2 : 3;
            if (rowDepth != depth)
                continue;
            const qint32 code = depth == 0 ? row.l1 : depth == 1 ? row.l3 : row.l5;
            const qint32 parent = depth == 0 ? 0 : depth == 1 ? row.l1 : row.l3;
            const QString description = word.isEmpty() ? row.description : row.description + u' ' + word;
            // Only nodes that addNode accepts are counted, so the return value can be less than
            // the number of rows tried.
            if (tree.addNode(depth, parent + offset, {code + offset, code}, QString::number(code),
                             HierarchyForcing::storedDescription(description)))
                ++added;
        }
    }
    return added;
}

struct Labelled
{
    QString description;
    QString target; // code path, "-" for none
};

QList<Labelled> labelledSet(const QString &path)
{
    QList<Labelled> set;
    // Blank lines and lines starting with '#' are skipped, and any line without exactly two
    // tab-separated fields is dropped silently; trimming also removes a trailing carriage return.
    for (const QString &line : readText(path).split(u'\n')) {
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList fields = line.split(u'\t');
        if (fields.size() == 2)
            set.append({fields.at(0).trimmed(), fields.at(1).trimmed()});
    }
    return set;
}

QString codePath(const HierarchyTree &tree, int node)
{
    QStringList codes;
    // Climbs parent links until it reaches a negative index, putting each code in front; a node
    // 312 under 31 under 3 gives "3-31-312".
    for (; node >= 0; node = tree.nodes().at(node).parent)
        codes.prepend(QString::number(tree.nodes().at(node).data.Code));
    return codes.join(u'-');
}

void quality(const QList<WholesalerRow> &rows, const QList<Labelled> &set, double threshold, bool verbose)
{
    HierarchyTree tree;
    // Quality uses a single copy with no suffix word and no size limit.
    addHierarchy(tree, rows, 0, QString(), INT_MAX);
    const NameMatcher matcher(tree, threshold);
    int proposed = 0, right = 0, withTarget = 0;
    for (const Labelled &item : set) {
        const NameMatch match = matcher.match(item.description);
        const QString got = match.isValid() ? codePath(tree, match.node) : QStringLiteral("-");
        // Counts the departments that have a right node; a "-" target means none should be
        // proposed.
        withTarget += item.target != u'-';
        if (match.isValid()) {
            // A proposal for a department whose target is "-" counts as proposed but never as
            // right, because a valid match always yields a code path; so it lowers precision.
            ++proposed;
            right += got == item.target;
        }
        if (!verbose)
            continue;
        // No proposal is "ok" only when the label is "-"; any proposal that differs from the label
        // is "WRONG".
        const char *verdict = !match.isValid()     ? (item.target == u'-' ? "ok  " : "none")
                              : got == item.target ? "ok  "
                                                   : "WRONG";
        std::printf("  %-5s %-24s want %-14s got %-14s %3d %%  %s\n", verdict, qPrintable(item.description),
                    qPrintable(item.target), qPrintable(got), match.isValid() ? match.percent() : 0,
                    match.isValid() ? qPrintable(tree.nodes().at(match.node).text) : "");
    }
    std::printf("%sthreshold %.2f: %lld departments (%d with a right node), %d proposed, %d right: "
                "precision %.1f %%, coverage %.1f %%\n",
                verbose ? "\nChosen " : "  ", threshold, qlonglong(set.size()), withTarget, proposed, right,
                proposed ? 100.0 * right / proposed : 0.0, 100.0 * proposed / double(set.size()));
}

// Store descriptions with slips of the hand: a letter lost or two swapped.
QString misspelt(QString text, QRandomGenerator &random)
{
    if (text.size() < 6)
        return text;
    // The position ranges from 2 to size-3, so the first two characters and the last character
    // never change; for size 10, bounded(6) gives positions 2 to 7, and a swap touches at most
    // index 8.
    const int at = 2 + int(random.bounded(text.size() - 4));
    if (random.bounded(2) == 0)
        text.remove(at, 1);
    else
        std::swap(text[at], text[at + 1]);
    return text;
}

void speed(const QList<WholesalerRow> &rows, const QList<Labelled> &set)
{
    static const QStringList words{
        QStringLiteral("PREMIUM"),   QStringLiteral("VALUE"),     QStringLiteral("ORGANIC"),
        QStringLiteral("FAIRTRADE"), QStringLiteral("LOCAL"),     QStringLiteral("IMPORTED"),
        QStringLiteral("BRANDED"),   QStringLiteral("OWN LABEL"), QStringLiteral("SEASONAL"),
        QStringLiteral("MULTIBUY"),  QStringLiteral("CHILLED"),   QStringLiteral("AMBIENT"),
        QStringLiteral("SINGLES"),   QStringLiteral("SHARING"),   QStringLiteral("FAMILY"),
        QStringLiteral("CATERING"),  QStringLiteral("WHOLESALE"), QStringLiteral("EXPORT"),
        QStringLiteral("CLEARANCE"), QStringLiteral("PROMOTION"), QStringLiteral("TRIAL"),
        QStringLiteral("REGIONAL"),  QStringLiteral("NATIONAL"),  QStringLiteral("SPECIALITY"),
    };
    constexpr int nodeCount = 5000;
    constexpr int departmentCount = 500;
    HierarchyTree tree;
    // Copies are added until there are 5,000 nodes; copy n>0 gets a suffix word, words[(n-1) %
    // 24], which cycles through the list.
    for (int copy = 0; tree.nodes().size() < nodeCount; ++copy)
        addHierarchy(tree, rows, copy, copy == 0 ? QString() : words.at((copy - 1) % words.size()),
                     nodeCount);

    // A fixed seed makes the misspellings the same in every run, so timings can be compared.
    QRandomGenerator random(12);
    QStringList departments;
    for (int i = 0; departments.size() < departmentCount; ++i) {
        const QString &description = set.at(i % set.size()).description;
        // The first pass over the labelled set uses each description as written; later passes
        // cycle through the set again with misspelt versions.
        departments.append(i < set.size() ? description : misspelt(description, random));
    }

    int proposed = 0;
    // The matcher's index is built at every click, so it counts.
    const double total = timed([&] {
        // The matcher is built inside the timed block with its default threshold, so its set-up
        // cost is included in the time.
        const NameMatcher matcher(tree);
        for (const QString &department : std::as_const(departments))
            proposed += matcher.match(department).isValid();
    });
    std::printf("\nSpeed: %d departments against %lld nodes: %.1f ms (%d proposed), peak memory %ld kB\n",
                departmentCount, qlonglong(tree.nodes().size()), total, proposed, peakKilobytes());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString source = QStringLiteral(TARVIK_SOURCE_DIR);
    // The first optional argument replaces the labels file and the second replaces the sample SQL;
    // both default to files under the source tree.
    const QString labels =
        args.size() > 1 ? args.at(1) : source + QStringLiteral("/bench/name-suggestions.tsv");
    const QString sample = args.size() > 2 ? args.at(2) : source + QStringLiteral("/demo/sample-data.sql");

    const QList<WholesalerRow> rows = wholesalerRows(sample);
    const QList<Labelled> set = labelledSet(labels);
    // The verbose run at the matcher's own threshold prints one line per department; the other
    // thresholds print only their summary lines.
    quality(rows, set, NameMatcher::Threshold, true);
    std::printf("\nOther thresholds:\n");
    for (const double threshold : {0.5, 0.6, 0.7, 0.75, 0.8, 0.9})
        quality(rows, set, threshold, false);
    speed(rows, set);
    return 0;
}
