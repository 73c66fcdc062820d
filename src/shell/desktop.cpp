#include "shell/desktop.h"

#include <QApplication>
#include <QWidget>

namespace quarvel::shell {

int run_desktop(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("Quarvel");
    window.resize(1280, 860);
    window.show();
    return application.exec();
}

}  // namespace quarvel::shell
