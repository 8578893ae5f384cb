#pragma once

#include "merge/PendingMerge.h"

#include <QList>
#include <QString>
#include <QStringList>

// A small store database made from a seed, on the empty back-office schema: a wholesaler
// hierarchy of two groups, each with two sub-groups of two level-3 groups, already turned
// into departments; two to five store departments with sub-departments, products with and
// without a level-3 department, and rows in the tables a merge re-points or deletes from;
// and the clashes that make merges fail or interact: department defaults and promotions
// that the target or another department has too, a unique index over the department
// column of a re-pointed table, a row of an unknown table whose foreign key keeps an
// original from being deleted. The store departments are merged in a random order, often
// several into one target, at every depth.
struct RandomStore
{
    QStringList statements; // in order; each runs in a transaction of its own
    QList<PendingMerge> merges;
};

RandomStore MakeRandomStore(quint32 seed);

// The plainest store: the hierarchy and store departments "Store 1", "Store 2", ... (keys
// 1, 2, ...), each with 13 products, so that any two outgrow half a cache of 50 pages.
QStringList RandomStoreBase(int storeDepartments);
