#pragma once

namespace quarvel::platform {

// Starts Winsock once for the rest of the process (a connect or a lookup may come
// from any worker at any time); false when it cannot be started.
bool winsock_started();

}  // namespace quarvel::platform
