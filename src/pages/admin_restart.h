#pragma once

// Restart as Admin, wherever a page offers it: asks Windows for an elevated copy
// of the program, shows the outcome on the page's status line and, once the copy
// is on its way, closes this window shortly after so the elevated copy takes
// over. UI thread (the call returns once the prompt is answered).

#include <chrono>

class QLabel;

namespace quarvel::shell {
class PageHost;
}

namespace quarvel::pages {

inline constexpr std::chrono::milliseconds CLOSE_AFTER_RESTART{600};

void restart_as_admin_from(shell::PageHost& host, QLabel* status);

}  // namespace quarvel::pages
