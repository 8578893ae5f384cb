#pragma once

// True once the program has been asked to end (SIGINT, SIGTERM): long work stops at the
// next point where it can stop cleanly, and the program quits.
bool ShutdownRequested();
// Sets the request and ends every event loop; the code running under them finishes its
// current step and returns.
void RequestShutdown();

// SIGINT and SIGTERM end the program cleanly: at rest at once, during "Apply Changes" after
// the current department (a run that shared statements between its departments keeps none
// of them: it goes back to its start). The database client takes both signals over on its first
// attachment (and then shuts its engine down under the open windows), so the program
// installs the handlers again once it has connected. Needs the application object.
namespace ShutdownSignals {
void install();
// Whether this program's handler, not another library's, receives the signal.
bool handledHere(int signal);
} // namespace ShutdownSignals
