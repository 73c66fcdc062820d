#pragma once

// The one QApplication of a widget test program (offscreen), made on first use and
// never destroyed: tearing Qt down during static destruction gains nothing and can
// crash. And the wait every widget test uses.

#include <chrono>
#include <functional>

#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>

namespace quarvel::testing {

inline QApplication& qt_test_app() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
    static int argc = 1;
    static char name[] = "quarvel_tests";
    static char* argv[] = {name, nullptr};
    return *new QApplication(argc, argv);
}

// Runs the event loop until `done`, on the wall clock, not by counting turns: a busy
// machine stretches each turn. The limit only bounds a failing wait, so it allows
// for a slow, loaded machine.
inline bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const QDeadlineTimer deadline(limit);
    while (!done() && !deadline.hasExpired()) QTest::qWait(5);
    return done();
}

}  // namespace quarvel::testing
