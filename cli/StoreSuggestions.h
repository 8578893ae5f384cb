#pragma once

#include "merge/MergeStateFile.h"

#include <QList>
#include <QString>

class Reporter;

// What "suggest" proposes for one original department of one store.
struct DepartmentProposal
{
    QString description; // as the store has it
    QString codePath;    // the target as a mapping writes it; empty when nothing is proposed
    QString target;      // the target's display path
    bool saved = false;  // proposed by the saved merges ("Add Suggestions"), else by name
    int confidence = -1; // by name: how alike the names are, in percent
};

struct StoreSuggestions
{
    QString database;
    QString error; // why the store could not be read; empty when it was
    // Every original department that the mapping does not name, in the store's order.
    QList<DepartmentProposal> departments;
};

// One store as the merge window would open it, with the forcing step computed in a
// transaction that is rolled back, so that nothing in the database changes: each original
// department without a line in the mapping gets the proposal of "Add Suggestions" from the
// saved merges, else the one of "Suggest by Name". Never raises: a store that cannot be
// read says why in error.
StoreSuggestions SuggestForStore(const QString &database, const QList<AppliedMerge> &mapping,
                                 const MergeStateFile &savedMerges, Reporter &reporter);
