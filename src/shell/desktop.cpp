#include "shell/desktop.h"

#include <chrono>
#include <memory>
#include <optional>
#include <iostream>

#include <QApplication>

#include "platform/http_client.h"
#include "platform/platform.h"
#include "platform/sim/sim_pc.h"
#include "platform/process_environment.h"
#include "shell/page_registry.h"
#include "shell/quarvel_app.h"
#include "shell/startup_trace.h"
#include "shell/theme.h"
#include "shell/tour.h"
#include "signin/avatar_fetch.h"
#include "signin/discord_auth.h"
#include "store/app_settings.h"

namespace quarvel::shell {

namespace {

// How long a closing application waits for background work that is still running.
// Jobs look at the pool's stop request between steps; a console tool that is still
// running when the time is up is left to end with the process.
constexpr std::chrono::milliseconds CLOSING_WAIT{700};

// One Discord sign-in attempt per press of the button; the returned object keeps
// it (and its local server) alive.
std::shared_ptr<void> start_discord_sign_in(std::function<void(SignedInUser)> on_success,
                                            std::function<void(std::string)> on_error) {
    auto login = std::make_shared<signin::DiscordLogin>(
        [on_success = std::move(on_success)](const signin::DiscordUser& user) { on_success(user); },
        [on_error = std::move(on_error)](const std::string& message) { on_error(message); });
    login->start();
    return login;
}

// The avatar picture, off the UI thread: no answer the fetch accepts, a time-out or
// a body that is no picture gives nothing, and the initial stays.
std::optional<QImage> fetch_avatar(const std::string& url) {
    const auto body = signin::fetch_avatar_bytes(url, 6.0);
    if (!body) return std::nullopt;
    QImage picture;
    if (!picture.loadFromData(reinterpret_cast<const uchar*>(body->data()), static_cast<int>(body->size()))) {
        return std::nullopt;
    }
    return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

AppOptions app_options(bool simulated, std::shared_ptr<WorkPool> pool) {
    AppOptions options;
    options.pool = std::move(pool);
    options.fetch_avatar = fetch_avatar;
    options.sign_in = start_discord_sign_in;
    options.parts = dashboard_parts();
    options.load_prefs = [] { return store::load_prefs(); };
    options.save_prefs = [](const nlohmann::ordered_json& prefs) { return store::save_prefs(prefs); };
    options.simulated = simulated;
    return options;
}

}  // namespace

int run_desktop(int argc, char** argv) {
    const std::vector<std::string> args = platform::process_arguments(argc, argv);
    const bool simulated = platform::sim::simulation_dir(args).has_value();
    const auto tour = tour_dir(args);
    if (tour && !simulated) {
        // The tour signs in by itself, which only the simulated provider allows.
        std::cerr << "--tour runs on the simulated PC: add --simulate[=DIR]\n";
        return 2;
    }

    // Sizes are logical pixels; the display's own scaling passes through unrounded.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    std::optional<TracedPhase> phase(std::in_place, "Qt application");
    QApplication application(argc, argv);
    phase.emplace("brand theme");
    apply_brand_theme(application);
    phase.reset();

    auto pool = std::make_shared<WorkPool>(DEFAULT_WORK_THREADS);
    int exit_code = 0;
    {
        phase.emplace("main window and splash");
        QuarvelApp window(app_options(simulated, pool));
        phase.reset();
        QObject::connect(&window, &QuarvelApp::closing, [&window] {
            if (Dashboard* dashboard = window.dashboard(); dashboard && dashboard->prefs_save_pending()) {
                dashboard->flush_prefs();
            }
            QCoreApplication::quit();
        });
        std::unique_ptr<Tour> measuring;
        if (tour) {
            measuring = std::make_unique<Tour>(window, *tour);
            QObject::connect(measuring.get(), &Tour::finished, [&exit_code](int code) {
                exit_code = code;
                QCoreApplication::quit();
            });
        }
        phase.emplace("showing the window");
        window.show();
        phase.reset();
        const int loop_code = application.exec();
        if (exit_code == 0) exit_code = loop_code;
    }
    // The window and its pages are gone, so no result lands anywhere any more.
    if (!pool->shut_down(CLOSING_WAIT)) {
        // A job still inside a console tool keeps its thread. The pool stays with it,
        // never destroyed (its destructor would wait for the tool), and both end with
        // the process; the tool's job object ends the tool.
        static const auto* busy_at_exit = new std::shared_ptr<WorkPool>(std::move(pool));
        static_cast<void>(busy_at_exit);
    }
    return exit_code;
}

}  // namespace quarvel::shell
