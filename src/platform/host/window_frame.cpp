#include "platform/window_frame.h"

// Other systems keep the native frame: the window manager owns it.

namespace quarvel::platform {

bool strip_window_caption(NativeWindow) { return false; }
bool hide_window_border(NativeWindow) { return false; }

}  // namespace quarvel::platform
