/*
 * Indexes each hierarchy node's description as a list of ids into one shared vocabulary of folded
 * words. It then scores a store description only against the nodes that share at least one similar
 * word with it. Each store word finds vocabulary words three ways: by its own prefixes, by
 * completions taken from the sorted vocabulary, and by near length for misspellings. The hits feed
 * a greedy best-first pairing that gives each candidate node a Dice score. match keeps the tied
 * top scores, and choose settles them through the tree's parent links.
 */
#include "merge/NameMatcher.h"

#include "merge/HierarchyForcing.h"
#include "merge/HierarchyTree.h"

#include <QSet>
#include <algorithm>
#include <vector>

namespace {

// The fewest letters a word may have to count as an abbreviation, or as one half when joined words
// are split; shorter stubs would match far too much.
constexpr int ShortestPrefix = 3;
// Below an exact match's 1, so an exact word outscores an abbreviation of it.
constexpr double PrefixSimilarity = 0.9;
// Tolerance for comparing scores, so that sums reached in a different order still count as a tie.
constexpr double Equal = 1e-9;

bool isSmallWord(const QString &word)
{
    static const QSet<QString> small{
        QStringLiteral("AND"),  QStringLiteral("OR"), QStringLiteral("THE"), QStringLiteral("OF"),
        QStringLiteral("N"),    QStringLiteral("A"),  QStringLiteral("IN"),  QStringLiteral("FOR"),
        QStringLiteral("WITH"), QStringLiteral("TO"), QStringLiteral("AT"),  QStringLiteral("ON"),
    };
    return small.contains(word);
}

// Upper case without accents; "&" and "+" as the word AND; apostrophes joined, other
// punctuation a word break.
QString folded(const QString &text)
{
    // Compatibility decomposition splits an accented letter into its base letter plus a combining
    // mark, which the loop below drops; É becomes E.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    // Leaves room for a few expansions of one character into " AND ".
    out.reserve(decomposed.size() + 8);
    for (const QChar c : decomposed) {
        if (c.isMark() || c == u'\'' || c == u'`' || c == QChar(0x2018) || c == QChar(0x2019))
            continue;
        // The spaces keep AND a word of its own: "FRUIT&VEG" folds to "FRUIT AND VEG".
        if (c == u'&' || c == u'+')
            out += QStringLiteral(" AND ");
        else if (c == QChar(0xD8) || c == QChar(0xF8)) // Ø has no decomposition
            out += u'O';
        else if (c.isLetterOrNumber())
            out += c;
        else
            out += u' ';
    }
    // Upper-casing comes last; words() then splits on the spaces that punctuation left.
    return out.toUpper();
}

// Crude English singular, applied alike to both sides so that plurals meet.
QString singular(const QString &word)
{
    const qsizetype n = word.size();
    // A digit followed by S loses only the S.
    if (n >= 2 && word.back() == u'S' && word.at(n - 2).isDigit()) // 10S, 20S
        return word.chopped(1);
    // Words of three letters or fewer keep a final S, so BUS and GAS stay as they are.
    if (n <= 3 || word.back() != u'S')
        return word;
    // Needs more than four letters: TIES falls through to the last rule and gives TIE, while
    // BERRIES gives BERRY.
    if (n > 4 && word.endsWith(QLatin1String("IES")))
        return word.chopped(3) + u'Y';
    // BOXES gives BOX, GLASSES gives GLASS and PEACHES gives PEACH.
    for (const char *ending : {"SSES", "XES", "ZES", "CHES", "SHES"}) {
        if (word.endsWith(QLatin1String(ending)))
            return word.chopped(2);
    }
    // Words that are singular although they end in S stay whole: GLASS, CITRUS, ANALYSIS.
    for (const char *ending : {"SS", "US", "IS"}) {
        if (word.endsWith(QLatin1String(ending)))
            return word;
    }
    // Any other word loses one S: SWEETS gives SWEET.
    return word.chopped(1);
}

// Optimal string alignment distance (adjacent transpositions count once), or more than
// limit when it exceeds it.
int editDistance(const QString &a, const QString &b, int limit)
{
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    // Three rolling rows. before is row i-2, which the transposition step needs, and previous is
    // row i-1.
    std::vector<int> before(size_t(m + 1)), previous(size_t(m + 1)), current(size_t(m + 1));
    // Row 0: building the first j characters of b from nothing takes j insertions.
    for (qsizetype j = 0; j <= m; ++j)
        previous[size_t(j)] = int(j);
    for (qsizetype i = 1; i <= n; ++i) {
        current[0] = int(i);
        int rowBest = current[0];
        for (qsizetype j = 1; j <= m; ++j) {
            const int cost = a.at(i - 1) == b.at(j - 1) ? 0 : 1;
            int d = std::min(
                {previous[size_t(j)] + 1, current[size_t(j - 1)] + 1, previous[size_t(j - 1)] + cost});
            // Two adjacent characters swapped cost one edit, so CRISP against CRIPS is 1, not 2.
            if (i > 1 && j > 1 && a.at(i - 1) == b.at(j - 2) && a.at(i - 2) == b.at(j - 1))
                d = std::min(d, before[size_t(j - 2)] + 1);
            current[size_t(j)] = d;
            rowBest = std::min(rowBest, d);
        }
        // Once every cell of a row exceeds limit, no later row can come back within it, so the
        // rest of the table is skipped.
        if (rowBest > limit)
            return limit + 1;
        // previous moves to before and current to previous; the old before is reused as the next
        // current and overwritten cell by cell.
        std::swap(before, previous);
        std::swap(previous, current);
    }
    // After the last swap previous holds row n. With an empty a the loop never runs, and the
    // result is m.
    return previous[size_t(m)];
}

// Short words are too easily misread as each other to allow any slip.
int allowedEdits(qsizetype longerLength)
{
    // CANDY against CANDI (5 letters) allows one edit, CHOCOLATE (9 letters) allows two, and COLA
    // (4 letters) allows none.
    return longerLength <= 4 ? 0 : longerLength <= 8 ? 1 : 2;
}

} // namespace

QStringList NameMatcher::words(const QString &description)
{
    QStringList all;
    for (const QString &word : folded(description).split(u' ', Qt::SkipEmptyParts))
        all.append(singular(word));
    QStringList kept;
    // Small words are dropped and repeats kept once, in first-seen order: "FISH AND CHIPS" gives
    // FISH, CHIP.
    for (const QString &word : std::as_const(all)) {
        if (!isSmallWord(word) && !kept.contains(word))
            kept.append(word);
    }
    // A description of small words only is still a description.
    if (kept.isEmpty())
        all.removeDuplicates();
    return kept.isEmpty() ? all : kept;
}

double NameMatcher::wordSimilarity(const QString &a, const QString &b)
{
    if (a == b)
        return 1;
    // At equal lengths a counts as the shorter.
    const QString &shorter = a.size() <= b.size() ? a : b;
    const QString &longer = a.size() <= b.size() ? b : a;
    // Abbreviations and cut-off descriptions. All completions of a prefix count alike: a
    // short one is no likelier (CIGS stands for cigarettes more often than for cigars).
    if (shorter.size() >= ShortestPrefix && longer.startsWith(shorter))
        return PrefixSimilarity;
    // The allowance follows the longer word. A length gap larger than the allowance cannot be
    // closed, so the costly distance is skipped.
    const int limit = allowedEdits(longer.size());
    if (limit == 0 || longer.size() - shorter.size() > limit)
        return 0;
    const int distance = editDistance(a, b, limit);
    // CHOCOLATE against CHOCLATE: distance 1, score 1 - 1/9 ≈ 0.89, just under a prefix match.
    return distance > limit ? 0 : 1.0 - double(distance) / double(longer.size());
}

NameMatcher::NameMatcher(const HierarchyTree &tree, double threshold) : fTree(tree), fThreshold(threshold)
{
    const QList<HierarchyNode> &nodes = tree.nodes();
    fNodes.reserve(nodes.size());
    for (int index = 0; index < nodes.size(); ++index) {
        const QString &text = nodes.at(index).text;
        // Drops the text up to and including the first space; with no space, indexOf gives -1 and
        // mid(0) keeps the whole text.
        const QString description = text.mid(text.indexOf(u' ') + 1);
        Node node;
        // A description at the stored length may have lost trailing words, and score() then
        // forgives store words beyond the cut.
        node.cut = description.size() >= HierarchyForcing::StoredDescriptionLength;
        QStringList nodeWords = words(description);
        // A word cut to a letter or two says nothing.
        if (node.cut && nodeWords.size() > 1 && nodeWords.last().size() < ShortestPrefix)
            nodeWords.removeLast();
        for (const QString &word : std::as_const(nodeWords)) {
            // wordId must run first: for a new word it grows fNodesWithWord before that list is
            // indexed. Because words() removed repeats, a node lands at most once in each list.
            const int id = wordId(word);
            node.words.append(id);
            fNodesWithWord[id].append(index);
        }
        fNodes.append(node);
    }
    fSortedWords.reserve(fVocabulary.size());
    for (int id = 0; id < fVocabulary.size(); ++id)
        fSortedWords.append(id);
    // Sorted ids put all words that start with a given text into one contiguous run, which
    // similarWords reaches with lower_bound.
    std::sort(fSortedWords.begin(), fSortedWords.end(),
              [this](int a, int b) { return fVocabulary.at(a) < fVocabulary.at(b); });
}

int NameMatcher::wordId(const QString &word)
{
    const auto found = fWordIds.constFind(word);
    if (found != fWordIds.cend())
        return *found;
    // Ids are consecutive from zero, so an id is at the same time a position in fVocabulary and in
    // fNodesWithWord.
    const int id = int(fVocabulary.size());
    fVocabulary.append(word);
    fWordIds.insert(word, id);
    fNodesWithWord.append(QList<int>());
    fWordsByLength[int(word.size())].append(id);
    return id;
}

QList<NameMatcher::WordHit> NameMatcher::similarWords(const QString &word) const
{
    QList<WordHit> hits;
    // One vocabulary word can turn up in more than one of the three searches; seen scores it once.
    QSet<int> seen;
    const auto consider = [&](int id) {
        if (seen.contains(id))
            return;
        seen.insert(id);
        const double similarity = wordSimilarity(word, fVocabulary.at(id));
        if (similarity > 0)
            hits.append({id, similarity});
    };
    // The word itself and the words it starts with.
    for (qsizetype length = qMin<qsizetype>(ShortestPrefix, word.size()); length <= word.size(); ++length) {
        // Prefixes from three letters up to the whole word. A word shorter than three tries only
        // itself.
        const auto found = fWordIds.constFind(word.left(length));
        if (found != fWordIds.cend())
            consider(*found);
    }
    // The words that start with it.
    if (word.size() >= ShortestPrefix) {
        // The first vocabulary word not sorted before the store word; every word that starts with
        // it follows in one run.
        auto it = std::lower_bound(fSortedWords.cbegin(), fSortedWords.cend(), word,
                                   [this](int id, const QString &text) { return fVocabulary.at(id) < text; });
        for (; it != fSortedWords.cend() && fVocabulary.at(*it).startsWith(word); ++it)
            consider(*it);
    }
    // Misspellings: only words of nearly the same length can be near enough.
    const int limit = allowedEdits(word.size() + 2);
    for (qsizetype length = word.size() - limit; length <= word.size() + limit; ++length) {
        // value() gives an empty list for lengths with no words, negative ones included.
        for (const int id : fWordsByLength.value(int(length)))
            consider(id);
    }
    return hits;
}

double NameMatcher::score(const QList<QList<WordHit>> &hits, const Node &node) const
{
    struct Pair
    {
        int storeWord;
        int nodeWord;
        double similarity;
    };
    std::vector<Pair> pairs;
    // i is the store word's position and j the node word's position; a pair is made for every hit
    // that the node contains.
    for (int i = 0; i < hits.size(); ++i) {
        for (const WordHit &hit : hits.at(i)) {
            // indexOf is enough because a node's words are distinct.
            const int j = int(node.words.indexOf(hit.word));
            if (j >= 0)
                pairs.push_back({i, j, hit.similarity});
        }
    }
    // Each word pairs once, the most alike first.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const Pair &a, const Pair &b) { return a.similarity > b.similarity; });
    // Greedy pairing: the best pair is taken first, and any later pair that reuses either word is
    // skipped.
    std::vector<bool> storeUsed(size_t(hits.size())), nodeUsed(size_t(node.words.size()));
    double matched = 0;
    int storeMatched = 0;
    for (const Pair &pair : pairs) {
        if (storeUsed[size_t(pair.storeWord)] || nodeUsed[size_t(pair.nodeWord)])
            continue;
        storeUsed[size_t(pair.storeWord)] = nodeUsed[size_t(pair.nodeWord)] = true;
        matched += pair.similarity;
        ++storeMatched;
    }
    // Where the store reached the cut of a shortened description, its further words may
    // be the ones that were cut away.
    const bool reachedCut = node.cut && !node.words.isEmpty() && nodeUsed.back();
    // Node SOFT DRINK, cut, against store SOFT DRINK CAN: the last node word matched, so only 2
    // store words count, giving 2*2/4 = 1.0 instead of 2*2/5 = 0.8.
    const int storeWords = reachedCut ? storeMatched : int(hits.size());
    const int total = storeWords + int(node.words.size());
    // Dice score: twice the matched similarity over both word counts. CRISP SNACK against CRISP
    // scores 2*1/3 ≈ 0.67, just over the threshold.
    return total > 0 ? 2 * matched / total : 0;
}

QStringList NameMatcher::comparedWords(const QString &description) const
{
    const QStringList plain = words(description);
    QStringList compared;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const QString &word = plain.at(i);
        // Two store words the vocabulary holds written together are joined, and the second is
        // consumed: ICE CREAM becomes ICECREAM when a node has it.
        if (i + 1 < plain.size() && fWordIds.contains(word + plain.at(i + 1))) {
            compared.append(word + plain.at(++i));
            continue;
        }
        bool split = false;
        // A word missing from the vocabulary is split at the first point where both halves, each
        // at least three letters, are vocabulary words: SCREENWASH gives SCREEN, WASH.
        for (qsizetype at = ShortestPrefix; !fWordIds.contains(word) && at + ShortestPrefix <= word.size();
             ++at) {
            if (fWordIds.contains(word.left(at)) && fWordIds.contains(word.mid(at))) {
                compared << word.left(at) << word.mid(at);
                split = true;
                break;
            }
        }
        if (!split)
            compared.append(word);
    }
    return compared;
}

NameMatch NameMatcher::match(const QString &description) const
{
    const QStringList storeWords = comparedWords(description);
    QList<QList<WordHit>> hits;
    // Marks nodes already listed, so each is scored once.
    std::vector<bool> candidate(size_t(fNodes.size()));
    QList<int> candidates;
    for (const QString &word : storeWords) {
        hits.append(similarWords(word));
        for (const WordHit &hit : hits.constLast()) {
            // Only nodes sharing some similar word become candidates; all others would score 0 and
            // are never visited.
            for (const int node : fNodesWithWord.at(hit.word)) {
                if (!candidate[size_t(node)]) {
                    candidate[size_t(node)] = true;
                    candidates.append(node);
                }
            }
        }
    }
    // Index order makes the tie list come out the same on every run.
    std::sort(candidates.begin(), candidates.end());
    QList<NameMatch> best;
    for (const int node : std::as_const(candidates)) {
        const double nodeScore = score(hits, fNodes.at(node));
        // Drops scores below the threshold and scores more than Equal below the current best; a
        // score clearly higher clears the ties first.
        if (nodeScore < fThreshold || (!best.isEmpty() && nodeScore < best.first().score - Equal))
            continue;
        if (!best.isEmpty() && nodeScore > best.first().score + Equal)
            best.clear();
        best.append({node, nodeScore});
    }
    // With no candidate at or over the threshold, best is empty and the result is invalid.
    return choose(best);
}

NameMatch NameMatcher::choose(const QList<NameMatch> &tied) const
{
    // The one below all the others, else the one above all the others.
    for (const NameMatch &deepest : tied) {
        if (std::all_of(tied.cbegin(), tied.cend(),
                        [&](const NameMatch &other) { return isAncestorOrSelf(other.node, deepest.node); }))
            return deepest;
    }
    for (const NameMatch &common : tied) {
        if (std::all_of(tied.cbegin(), tied.cend(),
                        [&](const NameMatch &other) { return isAncestorOrSelf(common.node, other.node); }))
            return common;
    }
    // node stays -1, so isValid() is false: no proposal.
    return {};
}

bool NameMatcher::isAncestorOrSelf(int ancestor, int node) const
{
    // Walks parent links upward; the walk ends at a negative parent.
    for (; node >= 0; node = fTree.nodes().at(node).parent) {
        if (node == ancestor)
            return true;
    }
    return false;
}
