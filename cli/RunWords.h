#pragma once

#include "cli/CliOptions.h"

#include <QString>

// The words that tell what a run did to each department, apply's or undo's: in a store's
// lines, a chain's table and its report. The JSON keeps apply's keys for both, so that a
// tool reads either alike.
struct RunWords
{
    QString command;       // a chain's command for each store
    QString done;          // "merged", "put back"
    QString doneHeading;   // the table's column
    QString rows;          // the rows a department's run moved
    QString otherHeading;  // the hierarchy department's column: into, or from
    QString storeReport;   // the start of a chain's store report names
    QString chainTitle;    // the chain's page
    QString chainFileName; // its file name, before the time
    QString repeatedNote;  // what a department failing alike in several stores points at

    static const RunWords &of(CliOptions::Command command);
};
