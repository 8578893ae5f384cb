/*
 * Merges the proposals of several stores into one mapping and renders it as mapping text or JSON.
 * CombineSuggestions groups departments across stores by their trimmed, case-folded description,
 * counts how many stores have each description and how many proposed each distinct code path, then
 * picks the best candidate per description. Saved-merge winners come out before name-matched ones,
 * each group in order of first appearance, and descriptions without a candidate go to unproposed.
 * SuggestedMappingText and SuggestedMappingJson only format that result.
 */
#include "cli/SuggestedMapping.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <algorithm>

namespace {

QString descriptionKey(const QString &description)
{
    // The same normalisation as for each store, so "Bakery " in one store and "bakery" in another
    // count as one description.
    return description.trimmed().toCaseFolded();
}

// A description an INI key cannot hold would be read back as another key, or as none.
bool fitsAsKey(const QString &description)
{
    const QString trimmed = description.trimmed();
    // An '=' would split the key, and a leading '[' or ';' would read as a section header or a
    // comment.
    return !trimmed.isEmpty() && !trimmed.contains(u'=') && !trimmed.startsWith(u'[') &&
           !trimmed.startsWith(u';');
}

struct Candidate
{
    DepartmentProposal proposal;
    // How many stores proposed this code path for the description.
    int stores = 0;
};

struct Gathered
{
    QString description;
    // How many read stores have the description at all, with a proposal or without.
    int stores = 0;
    QList<Candidate> candidates; // in the order first proposed
};

// Most stores first; at equal counts a saved merge before a name, then the surer name.
bool better(const Candidate &a, const Candidate &b)
{
    if (a.stores != b.stores)
        return a.stores > b.stores;
    // Reached only at equal store counts: true when a is saved and b is not.
    if (a.proposal.saved != b.proposal.saved)
        return a.proposal.saved;
    return a.proposal.confidence > b.proposal.confidence;
}

QString ruleText(const SuggestedLine &line, int storesRead)
{
    QString text =
        line.saved ? QStringLiteral("saved merge") : QStringLiteral("by name %1 %").arg(line.confidence);
    // Example: a line in 2 of 3 read stores, 1 of which got this target, reads "by name 80 %, 2 of
    // 3 stores (this target in 1)".
    if (storesRead > 1)
        text += QStringLiteral(", %1 of %2 stores").arg(line.storesWithDescription).arg(storesRead);
    if (line.storesWithTarget < line.storesWithDescription)
        text += QStringLiteral(" (this target in %1)").arg(line.storesWithTarget);
    return text;
}

QJsonObject lineJson(const SuggestedLine &line)
{
    QJsonObject object{{QStringLiteral("description"), line.description},
                       {QStringLiteral("stores"), line.storesWithDescription}};
    // A line without a proposal carries only its description and store count.
    if (line.codePath.isEmpty())
        return object;
    object.insert(QStringLiteral("codePath"), line.codePath);
    object.insert(QStringLiteral("target"), line.target);
    object.insert(QStringLiteral("rule"), line.saved ? QStringLiteral("saved") : QStringLiteral("name"));
    if (!line.saved)
        object.insert(QStringLiteral("confidence"), line.confidence);
    object.insert(QStringLiteral("storesWithTarget"), line.storesWithTarget);
    object.insert(QStringLiteral("otherTargets"), QJsonArray::fromStringList(line.otherTargets));
    return object;
}

} // namespace

SuggestedMapping CombineSuggestions(const QList<AppliedMerge> &kept, const QList<StoreSuggestions> &stores)
{
    SuggestedMapping mapping;
    mapping.kept = kept;
    QList<Gathered> gathered;
    // Maps a description key to its place in gathered, which keeps the order in which descriptions
    // were first seen.
    QHash<QString, qsizetype> index;
    for (const StoreSuggestions &store : stores) {
        // An unreadable store is kept for the report but counts neither in storesRead nor in any
        // description's store count.
        if (!store.error.isEmpty()) {
            mapping.unreadable.append(store);
            continue;
        }
        ++mapping.storesRead;
        // A description twice in one store counts that store once, with its first proposal.
        QSet<QString> seen;
        for (const DepartmentProposal &proposal : store.departments) {
            const QString key = descriptionKey(proposal.description);
            if (seen.contains(key))
                continue;
            seen.insert(key);
            if (!index.contains(key)) {
                index.insert(key, gathered.size());
                // The description keeps its spelling from the first store that had it.
                gathered.append({proposal.description, 0, {}});
            }
            Gathered &entry = gathered[index.value(key)];
            ++entry.stores;
            // A store that has the description but no proposal still counts in entry.stores; that
            // is how storesWithTarget can fall below storesWithDescription.
            if (proposal.codePath.isEmpty())
                continue;
            // Candidates differ by code path only, so one target reached by different rules is a
            // single candidate.
            auto candidate =
                std::find_if(entry.candidates.begin(), entry.candidates.end(),
                             [&](const Candidate &c) { return c.proposal.codePath == proposal.codePath; });
            if (candidate == entry.candidates.end()) {
                entry.candidates.append({proposal, 1});
                continue;
            }
            ++candidate->stores;
            // Once any store proposed this path from a saved merge, the candidate counts as saved.
            candidate->proposal.saved = candidate->proposal.saved || proposal.saved;
            // Name confidence keeps the lowest over the stores, -1 meaning none yet: 90 then 75
            // gives 75. A saved proposal leaves it as it is.
            if (!proposal.saved)
                candidate->proposal.confidence =
                    candidate->proposal.confidence < 0
                        ? proposal.confidence
                        : qMin(candidate->proposal.confidence, proposal.confidence);
        }
    }

    QList<SuggestedLine> byName;
    for (Gathered &entry : gathered) {
        SuggestedLine line;
        line.description = entry.description;
        line.storesWithDescription = entry.stores;
        if (entry.candidates.isEmpty()) {
            mapping.unproposed.append(line);
            continue;
        }
        // stable_sort keeps first-proposed order among candidates that better() ranks equal.
        std::stable_sort(entry.candidates.begin(), entry.candidates.end(), better);
        const DepartmentProposal &best = entry.candidates.first().proposal;
        line.codePath = best.codePath;
        line.target = best.target;
        line.saved = best.saved;
        line.confidence = best.confidence;
        line.storesWithTarget = entry.candidates.first().stores;
        // Every candidate after the chosen one is listed with its store count for the reviewer.
        for (qsizetype i = 1; i < entry.candidates.size(); ++i)
            line.otherTargets.append(QStringLiteral("%1 (%2 store(s))")
                                         .arg(entry.candidates.at(i).proposal.codePath)
                                         .arg(entry.candidates.at(i).stores));
        (line.saved ? mapping.proposed : byName).append(line);
    }
    // Saved-merge lines went straight into proposed in the loop; the name-matched ones follow them
    // here.
    mapping.proposed += byName;
    return mapping;
}

QString SuggestedMappingText(const SuggestedMapping &mapping)
{
    // The header counts only the stores read; each unreadable store gets its own comment line with
    // its error.
    QString text = QStringLiteral("; Proposed by tarvik-merge suggest on %1 from %2 store(s): review every "
                                  "line before the mapping is used.\n")
                       .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")))
                       .arg(mapping.storesRead);
    for (const StoreSuggestions &store : mapping.unreadable)
        text += QStringLiteral("; not read: %1: %2\n").arg(store.database, store.error);
    text += QStringLiteral("[APPLIED]\n");
    if (!mapping.kept.isEmpty())
        text += QStringLiteral("; from the given mapping\n");
    // The given mapping's lines are written as they are, without the fitsAsKey check.
    for (const AppliedMerge &entry : mapping.kept)
        text += entry.description + QStringLiteral(" = ") + entry.codePath + u'\n';
    for (const SuggestedLine &line : mapping.proposed) {
        text += QStringLiteral("\n; %1: %2\n").arg(ruleText(line, mapping.storesRead), line.target);
        if (!line.otherTargets.isEmpty())
            text += QStringLiteral("; also proposed: %1\n").arg(line.otherTargets.join(QStringLiteral(", ")));
        // A description that cannot be a key is written as a comment, so the file still reads back
        // and the reviewer still sees the path.
        if (fitsAsKey(line.description))
            text += line.description.trimmed() + QStringLiteral(" = ") + line.codePath + u'\n';
        else
            text += QStringLiteral("; \"%1\" cannot be a mapping key (rename the department): %2\n")
                        .arg(line.description, line.codePath);
    }
    if (!mapping.unproposed.isEmpty())
        text += QStringLiteral("\n; No proposal: write the code path after \"=\" and remove the \";\".\n");
    for (const SuggestedLine &line : mapping.unproposed) {
        if (mapping.storesRead > 1)
            text +=
                QStringLiteral("; %1 of %2 stores\n").arg(line.storesWithDescription).arg(mapping.storesRead);
        // Each description without a proposal becomes a commented key with an empty value, for the
        // reviewer to complete.
        text += QStringLiteral(";%1 =\n").arg(line.description.trimmed());
    }
    return text;
}

QJsonObject SuggestedMappingJson(const SuggestedMapping &mapping)
{
    QJsonArray kept;
    for (const AppliedMerge &entry : mapping.kept)
        kept.append(QJsonObject{{QStringLiteral("description"), entry.description},
                                {QStringLiteral("codePath"), entry.codePath}});
    QJsonArray proposed;
    for (const SuggestedLine &line : mapping.proposed)
        proposed.append(lineJson(line));
    QJsonArray unproposed;
    for (const SuggestedLine &line : mapping.unproposed)
        unproposed.append(lineJson(line));
    QJsonArray unreadable;
    for (const StoreSuggestions &store : mapping.unreadable)
        unreadable.append(QJsonObject{{QStringLiteral("database"), store.database},
                                      {QStringLiteral("error"), store.error}});
    // The JSON lists every proposed line, including those the text can only write as comments.
    return QJsonObject{{QStringLiteral("storesRead"), mapping.storesRead},
                       {QStringLiteral("unreadable"), unreadable},
                       {QStringLiteral("kept"), kept},
                       {QStringLiteral("proposed"), proposed},
                       {QStringLiteral("unproposed"), unproposed}};
}
