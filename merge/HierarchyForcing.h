#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class Reporter;
class Tdm;

// A department the forcing step wrote to.
struct ForcedDepartment
{
    int level = 0;
    QString description; // as stored afterwards
    QString previous;    // a renamed department's description before
};

// What the forcing step changed; nothing when it failed, since it rolled back.
struct ForcingResult
{
    bool succeeded = false;
    QList<ForcedDepartment> created;
    QList<ForcedDepartment> adopted; // a department without a code that took the wholesaler's
    QList<ForcedDepartment> renamed;

    explicit operator bool() const { return succeeded; }
    bool changedAnything() const { return !created.isEmpty() || !adopted.isEmpty() || !renamed.isEmpty(); }
    // One line for the window: counts, and the names where there are few. Empty when
    // nothing changed.
    QString summary() const;
    // The same, as what the forcing step will do, for a preview.
    QString prediction() const;
    // Every name, for the log.
    QString details() const;
};

// The forcing step of the merge window: every level-3 row of the wholesaler hierarchy
// (TBL_WHS_HIERARCHY), with its level-2 and level-1 parents, is found or created in the
// three department tables, in one transaction. The wholesaler select runs on q1, the
// department statements on q2.
class HierarchyForcing
{
public:
    HierarchyForcing(Tdm &dm, Reporter &reporter) : fDm(dm), fReporter(reporter) {}
    Q_DISABLE_COPY_MOVE(HierarchyForcing)

    // Shows "Forcing Departments" and steps the progress per wholesaler row. On an error
    // rolls back, logs it and shows it in the error dialog, and returns no success.
    ForcingResult run();

    enum class Keys
    {
        Generators, // new departments take their generators' next values
        Preview,    // keys counted down from the largest, for a transaction that is rolled back,
                    // since a generator's step is never taken back
    };
    // Every wholesaler row in the connection's open transaction, stepping the progress.
    // Raises on an error, leaving the rollback to the caller.
    void forceAll(Keys keys);
    const ForcingResult &result() const { return fResult; }

    void ForceHierarchy(qint32 aL1, qint32 aL2, qint32 aL3, const QString &aL1Desc, const QString &aL2Desc,
                        const QString &aL3Desc);

    // Finds the department of that level by code (under aParentKey at levels 2 and 3),
    // else adopts a code-less one of the same description under the same parent, else
    // creates it; a found department takes the wholesaler description. Returns its key.
    // A failing statement is logged (level 0) before the error is passed on.
    qint32 ForceDepartment(int aLevel, qint32 aParentKey, qint32 aCode, const QString &aDescription);

    // The description as it is compared and stored: its first 30 characters, upper-cased.
    static constexpr int StoredDescriptionLength = 30;
    static QString storedDescription(const QString &description);

private:
    qint32 nextKey(const QString &generator);

    Tdm &fDm;
    Reporter &fReporter;
    ForcingResult fResult;
    Keys fKeys = Keys::Generators;
    qint32 fNextPreviewKey = 0;
};
