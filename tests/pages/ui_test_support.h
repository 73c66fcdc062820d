#pragma once

// A dashboard on a simulated PC for the widget tests of the pages, offscreen.

#include <functional>
#include <memory>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>

#include "platform/platform.h"
#include "platform/sim/sim_pc.h"
#include "shell/dashboard.h"
#include "shell/user_dialogs.h"

#include "../qt_test_app.h"

namespace quarvel::pages::testing {

inline QApplication& test_app() { return quarvel::testing::qt_test_app(); }
using quarvel::testing::pump_until;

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
