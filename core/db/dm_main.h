#pragma once

#include "Connection.h"
#include "Query.h"

// The data module: the one connection to the back-office database and the two
// general-purpose queries that every window fills with its own SQL.
class Tdm
{
public:
    Tdm();
    Q_DISABLE_COPY_MOVE(Tdm)

    // Declared first so that it outlives the queries on it.
    db::Connection conx;
    db::Query q1{conx};
    db::Query q2{conx};

    // Logs every statement that q1 or q2 executes (not those opened for reading).
    static void queryBeforeExecute(db::Query &DataSet);
};

// Set by whoever creates the data module (the program's start-up, a test).
extern Tdm *dm;
