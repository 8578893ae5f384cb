#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class HierarchyTree;

// The hierarchy node whose description is most like a store's department description.
struct NameMatch
{
    int node = -1;    // index into HierarchyTree::nodes(), -1 when nothing is good enough
    double score = 0; // 0..1
    bool isValid() const { return node >= 0; }
    int percent() const { return qRound(score * 100); }
};

// Proposes hierarchy nodes for store department descriptions by a token-set similarity:
// the Dice coefficient over the two descriptions' word sets, where a pair of words counts
// by how alike they are (equal, one the start of the other as in abbreviations and in the
// wholesaler's descriptions cut to 30 characters, or a small misspelling). Descriptions
// are folded first: case and accents, "&" and "+" read as "AND", punctuation and small
// words dropped, plural and singular forms made equal. Word order plays no part.
class NameMatcher
{
public:
    // Below this score nothing is proposed.
    static constexpr double Threshold = 0.66;
    // Proposals below this score are worth a second look.
    static constexpr double WeakScore = 0.8;

    explicit NameMatcher(const HierarchyTree &tree, double threshold = Threshold);

    // The best node for the description. At equal scores a node wins over its ancestors;
    // among equal nodes on different branches, their common ancestor when it scores the
    // same, otherwise none, as a guess between branches would be no better than a coin.
    NameMatch match(const QString &description) const;

    // The description's words as they are compared: folded, singular, without small words.
    static QStringList words(const QString &description);
    // How alike two folded words are: 1 equal, 0 unrelated.
    static double wordSimilarity(const QString &a, const QString &b);

private:
    struct Node
    {
        QList<int> words; // into fVocabulary
        bool cut = false; // the description may have lost words at its end
    };
    struct WordHit
    {
        int word;
        double similarity;
    };

    int wordId(const QString &word);
    // words(), with words written together or apart as the hierarchy writes them (ICECREAM,
    // SCREEN WASH).
    QStringList comparedWords(const QString &description) const;
    QList<WordHit> similarWords(const QString &word) const;
    double score(const QList<QList<WordHit>> &hits, const Node &node) const;
    NameMatch choose(const QList<NameMatch> &candidates) const;
    bool isAncestorOrSelf(int ancestor, int node) const;

    const HierarchyTree &fTree;
    double fThreshold;
    QList<Node> fNodes;                    // as tree.nodes()
    QStringList fVocabulary;               // every word of every node, once
    QHash<QString, int> fWordIds;          // word -> index into fVocabulary
    QList<QList<int>> fNodesWithWord;      // per vocabulary word
    QList<int> fSortedWords;               // vocabulary in text order, for prefix ranges
    QHash<int, QList<int>> fWordsByLength; // word length -> vocabulary words
};
