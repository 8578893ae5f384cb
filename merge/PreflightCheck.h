#pragma once

#include <QString>
#include <QStringList>

class Reporter;
class Tdm;

// Checks, from the database's own catalogue, that everything the merge reads or writes is
// there before anything is forced or merged: the tables and columns with types the tool can
// use, the key generators, and the keys of the three department tables. A database from an
// older back-office version is then refused whole, instead of failing department by
// department halfway through a run. Reads on q1 only.
class PreflightCheck
{
public:
    explicit PreflightCheck(Tdm &dm) : fDm(dm) {}
    Q_DISABLE_COPY_MOVE(PreflightCheck)

    // One line per table, column, generator or key that is missing or unusable; empty when
    // the database will do. Raises on database errors.
    QStringList problems();

    // Checks; when something is missing, or the check itself fails, closes the progress,
    // logs (level 0) and reports it in one message and returns false.
    bool run(Reporter &reporter);

private:
    Tdm &fDm;
};
