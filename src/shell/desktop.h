#pragma once

namespace quarvel::shell {

// The desktop application: the Qt application object, the theme and the main
// window, until the window is closed. The platform System is installed already.
int run_desktop(int argc, char** argv);

}  // namespace quarvel::shell
