// The yardstick for the program's start-up: a bare Qt Widgets program that shows
// one 900 x 730 window with a label and, at its first paint, prints how long
// after the process was created that came, then quits.

#include <cstdio>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/process_stats.h"
#include "shell/startup_trace.h"

namespace {

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            const auto resident = quarvel::platform::resident_memory_bytes();
            std::printf("first_frame_ms %.3f\nresident_memory_bytes %llu\n", quarvel::shell::startup_trace().now_ms(),
                        static_cast<unsigned long long>(resident.value_or(0)));
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    quarvel::shell::startup_trace();  // the clock starts with the program, as the app's does
    QApplication application(argc, argv);
    FirstPaint watcher;
    application.installEventFilter(&watcher);
    QWidget window;
    window.resize(900, 730);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(new QLabel("A bare window"));
    window.show();
    return application.exec();
}
