#pragma once

// The shell tests' QApplication and wait.

#include "../qt_test_app.h"

namespace quarvel::shell::testing {

inline QApplication& theme_test_app() { return quarvel::testing::qt_test_app(); }
using quarvel::testing::pump_until;

}  // namespace quarvel::shell::testing
