#pragma once

// The one QApplication of a UI benchmark: offscreen unless a platform is asked
// for, in the brand theme as the program runs, made on first use and never torn
// down.

#include <QApplication>

#include "shell/theme.h"

namespace quarvel::bench {

inline QApplication& offscreen_app() {
    static int argc = 1;
    static char name[] = "quarvel_ui_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* made = new QApplication(argc, argv);
        shell::apply_brand_theme(*made);
        return made;
    }();
    return *app;
}

}  // namespace quarvel::bench
