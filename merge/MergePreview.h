#pragma once

#include "merge/DepartmentResult.h"
#include "merge/HierarchyTree.h"
#include "merge/PendingMerge.h"

#include <QList>
#include <QString>
#include <QStringList>

class Reporter;
class Tdm;

// An attribute of TBL_DEPARTMENTS the target takes over from the original.
struct AttributeCopy
{
    QString column;
    QString from; // the target's value now ("" for null)
    QString to;   // the original's value, which the target gets
};

// Something the merge will run into, found before it runs.
struct PredictedProblem
{
    enum class Kind
    {
        UniqueKey,       // rows would duplicate a unique or primary key: the merge fails
        PromoDuplicates, // promotion rows that list the target already: dropped, the merge goes on
        Refused,         // the tool will not start the merge
    };
    Kind kind = Kind::UniqueKey;
    QString table;
    QString constraint; // the constraint, or the unique index where no constraint owns it
    QStringList columns;
    qint64 rows = 0;
    QString text; // plain words, without the department's name

    bool failsMerge() const { return kind != Kind::PromoDuplicates; }
    // Both the original and the target have default settings; the user may keep the target's.
    bool isDefaultsClash() const { return kind == Kind::UniqueKey && table == QLatin1String(DefaultsTable); }
};

// What one pending merge will do, as far as the database shows it now. Plain data, read
// alike by the preview window and the command line.
struct DepartmentPreview
{
    qint32 DID = 0;
    QString DEPARTMENT;
    QString HIERARCHY; // the target's display path
    MergeTarget target;
    QList<TableRows> repointed; // tables with rows only, in the order the merge visits them
    qint64 products = 0;        // products that get new references
    QList<TableRows> deleted;   // the deletion tables with rows, in the order of deletion
    QStringList subDepartments; // descriptions of the sub-departments that go
    QList<AttributeCopy> attributes;
    QList<PredictedProblem> problems;

    bool predictedToFail() const;
    qint64 repointedTotal() const;
    qint64 deletedTotal() const;
};

struct MergePreviewResult
{
    QList<DepartmentPreview> departments; // the pending merges, in the order they run
    qint64 milliseconds = 0;

    int predictedFailures() const;
};

// Computes what "Apply Changes" would do with the pending merges, in one read-only
// transaction on one snapshot that takes no locks and waits for nobody, so that it can
// run on a store's live database and changes nothing. Merges are followed in order, as
// the engine runs them: a department merged earlier into the same target counts as the
// target's own rows and attributes for the ones after it.
class MergePreview
{
public:
    MergePreview(Tdm &dm, const HierarchyTree &tree, Reporter &reporter)
        : fDm(dm), fTree(tree), fReporter(reporter)
    {}
    Q_DISABLE_COPY_MOVE(MergePreview)

    // Rows whose DID is not above 0 are passed over. Raises db::FbError.
    MergePreviewResult compute(const QList<PendingMerge> &rows);
    // The same in the caller's transaction, which sees what it changed itself (the forcing
    // step a preview runs and rolls back, ForcedStore.h); left open.
    MergePreviewResult computeInCurrentTransaction(const QList<PendingMerge> &rows);

private:
    // Rows with their target and refusal; the keys of the originals and of the departments
    // whose attributes count.
    MergePreviewResult pendingDepartments(const QList<PendingMerge> &rows, QList<qint32> &oldKeys,
                                          QList<qint32> &departmentKeys) const;
    void predict(MergePreviewResult &result, const QList<qint32> &oldKeys,
                 const QList<qint32> &departmentKeys);

    struct UniqueKey
    {
        QString name;
        bool isConstraint = false;
        QStringList columns; // the department column excepted
    };

    QHash<QString, QList<UniqueKey>> uniqueKeys();
    void predictConflicts(DepartmentPreview &preview, const QList<qint32> &targetKeys,
                          const QHash<QString, QList<UniqueKey>> &keys);

    Tdm &fDm;
    const HierarchyTree &fTree;
    Reporter &fReporter;
};
