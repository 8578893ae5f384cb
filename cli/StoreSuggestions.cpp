/*
 * Reads one store without changing it and turns each of its original departments into a proposal.
 * SuggestForStore opens the store, refuses it when the preflight check fails, loads it as forced
 * and hands that to propose. propose drops every department whose description the given mapping
 * already names, then looks for a saved merge by department key and falls back to matching by
 * name. Any exception becomes the result's error instead of leaving the function, so one
 * unreadable store does not end a chain of them.
 */
#include "cli/StoreSuggestions.h"

#include "cli/StoreConnection.h"
#include "core/ErrorReport.h"
#include "core/Reporter.h"
#include "core/db/dm_main.h"
#include "core/db/uLog.h"
#include "merge/DepartmentEntry.h"
#include "merge/ForcedStore.h"
#include "merge/MergeSuggestions.h"
#include "merge/NameMatcher.h"
#include "merge/PreflightCheck.h"

#include <QHash>
#include <QSet>

namespace {

// As INI keys and "Add Suggestions" match descriptions.
QString descriptionKey(const QString &description)
{
    // Trimming and case folding make " Bakery" and "BAKERY" one key, so a mapping line matches a
    // department whatever its spacing or case.
    return description.trimmed().toCaseFolded();
}

QList<DepartmentProposal> propose(const ForcedStore &store, const QList<AppliedMerge> &mapping,
                                  const MergeStateFile &savedMerges)
{
    QSet<QString> mapped;
    for (const AppliedMerge &entry : mapping)
        mapped.insert(descriptionKey(entry.description));
    // Keyed by department ID; when the saved merges yield several entries for one department, only
    // the first is kept.
    QHash<qint32, PendingMerge> saved;
    for (const PendingMerge &merge : MergeSuggestions(savedMerges, store.fOList, store.tree)) {
        if (!saved.contains(merge.DID))
            saved.insert(merge.DID, merge);
    }
    const NameMatcher matcher(store.tree);
    QList<DepartmentProposal> proposals;
    for (const QString &entry : store.fOList) {
        const DepartmentEntry department = parseDepartmentEntry(entry);
        // Entries whose key parses as zero or less are skipped, as are those the mapping already
        // names.
        if (department.key <= 0 || mapped.contains(descriptionKey(department.description)))
            continue;
        DepartmentProposal proposal;
        proposal.description = department.description;
        // A saved merge wins over a name match, and its confidence stays -1.
        if (const auto found = saved.constFind(department.key); found != saved.constEnd()) {
            proposal.codePath = store.tree.GetNodePath(found->LEVEL, found->HID, false);
            proposal.target = found->HIERARCHY;
            proposal.saved = true;
        } else if (const NameMatch match = matcher.match(department.description); match.isValid()) {
            const HierarchyNode &node = store.tree.nodes().at(match.node);
            proposal.codePath = store.tree.GetNodePath(node.depth, node.data.ID, false);
            proposal.target = store.tree.GetNodePath(node.depth, node.data.ID, true);
            proposal.confidence = match.percent();
        }
        // A department with neither still gets a proposal, with an empty codePath, so it is
        // reported as having none.
        proposals.append(proposal);
    }
    return proposals;
}

} // namespace

StoreSuggestions SuggestForStore(const QString &database, const QList<AppliedMerge> &mapping,
                                 const MergeStateFile &savedMerges, Reporter &reporter)
{
    StoreSuggestions result;
    result.database = database;
    try {
        Tdm dm;
        OpenStore(dm, database);
        if (!PreflightCheck(dm).run(reporter)) {
            result.error = QStringLiteral("the database lacks what merging needs (see above)");
            return result;
        }
        result.departments = propose(LoadForcedStore(dm, reporter), mapping, savedMerges);
    } catch (const std::exception &error) {
        // Closes any progress the failed step left open before the error is reported.
        reporter.closeProgress();
        LogDebug(ExceptionText(error), 0);
        // Only the first line of the exception text becomes the error; the full text went to the
        // log just above.
        result.error = ExceptionText(error).section(u'\n', 0, 0).trimmed();
    }
    return result;
}
