#pragma once

#include "cli/StoreSuggestions.h"
#include "merge/MergeStateFile.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// One line that "suggest" proposes, over every store read: the target most stores got for
// the description, with the others named.
struct SuggestedLine
{
    QString description;
    QString codePath; // empty: no store had a proposal
    QString target;
    bool saved = false;
    int confidence = -1; // by name, the lowest among the stores that got this target
    int storesWithTarget = 0;
    int storesWithDescription = 0;
    QStringList otherTargets; // "0022 (2 stores)"
};

// The proposed mapping: the given mapping's lines as they are, then the proposals (saved
// merges first, then by name), then the descriptions without a proposal.
struct SuggestedMapping
{
    QList<AppliedMerge> kept;
    QList<SuggestedLine> proposed;
    QList<SuggestedLine> unproposed;
    int storesRead = 0;
    QList<StoreSuggestions> unreadable;
};

SuggestedMapping CombineSuggestions(const QList<AppliedMerge> &kept, const QList<StoreSuggestions> &stores);

// The mapping in the merge state file's format, each proposal under a comment that names
// its rule, its confidence and, for more than one store, the stores it occurs in; the
// departments without a proposal as comments to fill in.
QString SuggestedMappingText(const SuggestedMapping &mapping);
QJsonObject SuggestedMappingJson(const SuggestedMapping &mapping);
