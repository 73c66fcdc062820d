#pragma once

// The step every Apply All takes before its first change: a restore point named
// after the batch, made off the UI thread while the page says so, when the user
// keeps the preference on. Windows' refusal inside its creation frequency is logged
// and the batch goes on; any other failure asks whether to go on without one.
// UI thread.

#include <functional>
#include <string>

namespace quarvel::shell {
class PageHost;
}

namespace quarvel::pages {

struct GuardedBatch {
    std::string name;  // what the point and the log call the batch ("Apply all tweaks")
    // The page shows (true) and stops showing (false) that the point is being made.
    // Called on the UI thread only while making one; the page's widgets may be gone.
    std::function<void(bool making)> show_making;
    // The batch itself, on the UI thread. Not run when the user declines.
    std::function<void()> run;
};

// The result comes back to the dashboard, not to the page on screen: a batch the
// user confirmed goes on when they move to another page meanwhile.
void run_after_restore_point(shell::PageHost& host, GuardedBatch batch);

}  // namespace quarvel::pages
