#pragma once

#include "merge/HierarchyForcing.h"

#include <functional>

class Reporter;
class Tdm;

// What the forcing step would change, computed in a transaction that is rolled back:
// nothing in the database changes, its generators included. `onForcedState` runs in that
// transaction after the forcing, to read whatever must be seen as the forcing would leave
// it (the department lists, the tree, a merge preview). Raises what either raises; the
// transaction is rolled back however it ends. For a store never opened before, this is
// what the merge window and `apply` will find after their own forcing step.
ForcingResult PreviewForcing(Tdm &dm, Reporter &reporter, const std::function<void()> &onForcedState = {});
