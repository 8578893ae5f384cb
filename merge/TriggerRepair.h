#pragma once

class MergeStateFile;
class Reporter;
class Tdm;

// On connecting: switches on again the triggers that a run of "Apply Changes" cut short
// (killed, power lost) left off on this database, logs it and tells the user which. While
// another run holds the database, it says so and leaves the triggers alone. Errors are
// logged and shown; the caller goes on.
void RepairTriggersAfterConnect(Tdm &dm, const MergeStateFile &stateFile, Reporter &reporter);
