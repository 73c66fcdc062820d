#pragma once

// The one QApplication of the shell tests (offscreen), made on first use and never
// destroyed: tearing Qt down during static destruction gains nothing and can crash.

#include <QApplication>

namespace quarvel::shell::testing {

inline QApplication& theme_test_app() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
    static int argc = 1;
    static char name[] = "test_shell";
    static char* argv[] = {name, nullptr};
    return *new QApplication(argc, argv);
}

}  // namespace quarvel::shell::testing
