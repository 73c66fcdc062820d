#pragma once

// A dashboard on a simulated PC for the widget tests of the pages, offscreen.

#include <chrono>
#include <functional>
#include <memory>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPushButton>
#include <QTest>

#include "platform/platform.h"
#include "platform/sim/sim_pc.h"
#include "shell/dashboard.h"
#include "shell/user_dialogs.h"

namespace quarvel::pages::testing {

// The one QApplication of these tests, made on first use and never destroyed.
inline QApplication& test_app() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
    static int argc = 1;
    static char name[] = "test_pages";
    static char* argv[] = {name, nullptr};
    return *new QApplication(argc, argv);
}

// Waits on the wall clock, not by counting turns: a busy machine stretches each turn.
// The limit only bounds a failing wait, so it allows for a slow, loaded machine.
inline bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const QDeadlineTimer deadline(limit);
    while (!done() && !deadline.hasExpired()) QTest::qWait(5);
    return done();
}

// One run of the program: a dashboard with the given pages, showing `page`.
struct Session {
    Session(const std::shared_ptr<platform::sim::SimPc>& pc, const std::function<void(shell::DashboardParts&)>& add,
            const std::string& page, nlohmann::ordered_json prefs = {{"remember_settings", false}},
            shell::PrefsKeeper::Saver save_prefs = [](const nlohmann::ordered_json&) { return true; })
        : guard(pc->system()) {
        test_app();
        shell::DashboardSetup setup;
        add(setup.parts);
        setup.prefs = std::move(prefs);
        setup.save_prefs = std::move(save_prefs);
        dash = std::make_unique<shell::Dashboard>(std::move(setup), nullptr);
        dash->resize(1280, 860);
        dash->show();
        dash->open_feature(page);
    }
    // Worker threads of the pages use the installed system: let them finish first.
    ~Session() { pump_until([&] { return dash->settled(); }); }

    // In the page shown now first: a page just left lingers, hidden, until its teardown.
    template <class Widget = QPushButton>
    Widget* find(const QString& name) const {
        if (QWidget* page = dash->active_panel()) {
            if (auto* found = page->findChild<Widget*>(name)) return found;
        }
        return dash->findChild<Widget*>(name);
    }
    QDialog* confirmation() const { return dash->window()->findChild<QDialog*>("confirmModal"); }
    void answer(bool confirm) const {
        confirmation()->findChild<QPushButton*>(confirm ? "confirmConfirm" : "confirmCancel")->click();
        pump_until([&] { return confirmation() == nullptr; });
    }

    platform::ScopedSystem guard;
    // Every file dialog answers "cancelled" and the clipboard takes nothing, unless a
    // test puts its own answers in an inner scope: nothing waits in a modal dialog.
    shell::ScopedUserDialogs dialogs{{}};
    std::unique_ptr<shell::Dashboard> dash;
};

}  // namespace quarvel::pages::testing
