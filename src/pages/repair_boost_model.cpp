#include "pages/repair_boost_model.h"

#include <algorithm>

#include "platform/text.h"
#include "shell/nav_tables.h"
#include "tweaks/tweak_actions.h"

namespace quarvel::pages {

namespace {

using tweaks::TweakPair;
using tweaks::TweakRedirect;

const TweakModule* in_list(const std::vector<TweakModule>& modules, std::string_view title) {
    auto found = std::find_if(modules.begin(), modules.end(), [&](const TweakModule& m) { return m.title == title; });
    return found == modules.end() ? nullptr : &*found;
}

const TweakRedirect* redirect_of(std::string_view title) {
    for (const auto& redirect : tweaks::TWEAK_REDIRECTS) {
        if (redirect.module_title == title) return &redirect;
    }
    return nullptr;
}

std::string page_title(std::string_view key) {
    const auto* meta = shell::feature_meta(key);
    return std::string(meta != nullptr ? meta->title : key);
}

// ---------------------------------------------------------------- the six row kinds

ModuleRow run_row(const TweakModule& module) {
    OneShotRow row{.title = module.title,
                   .description = module.description,
                   .note = module.reversible_note,
                   .busy_button = "Run",
                   .busy_status = std::string(WORKING_TEXT),
                   .work = [&module] { return module.run(); },
                   .log_label = module.title,
                   .failure_color = std::string(config::COLOR_DANGER)};
    if (module.destructive) {
        row.confirmation = Confirmation{module.title, module.description + "\n\nThis can't be undone. Continue?"};
    }
    return {RowKind::run, std::move(row)};
}

ModuleRow paired_row(const TweakPair& pair, const TweakModule& apply, const TweakModule& revert) {
    ToggleRow row{.toggle = tweaks::boost_pair_toggle(pair, apply, revert),
                  .title = pair.row_title,
                  .description = pair.row_description};
    return {RowKind::paired, std::move(row)};
}

ModuleRow redirect_row(const TweakModule& module, const TweakRedirect& redirect) {
    return {RowKind::redirect,
            RedirectRow{module.title, redirect.note, redirect.page_key, "Open " + page_title(redirect.page_key)}};
}

ModuleRow background_apps_row() {
    ToggleRow row{.toggle = tweaks::background_apps_toggle(),
                  .title = "Background app priority",
                  .description = "Drops launchers, updaters and sync clients to low CPU priority so they stop "
                                 "competing with your game. They keep running \xE2\x80\x94 nothing is killed.",
                  .show_success_message = true};
    return {RowKind::background_apps, std::move(row)};
}

ModuleRow disk_health_row() {
    return {RowKind::disk_health,
            OneShotRow{.title = std::string(DISK_HEALTH_MODULE),
                       .description = "Reads the health status your drives report. Nothing is written or repaired.",
                       .busy_button = "Checking...",
                       .busy_status = "Reading drive health...",
                       .work = tweaks::check_disk_health,
                       .log_label = "Disk health",
                       .failure_color = std::string(config::COLOR_WARNING)}};
}

ModuleRow network_reset_row() {
    return {RowKind::network_reset,
            OneShotRow{.title = std::string(NETWORK_RESET_MODULE),
                       .description = "Resets Windows networking to factory defaults using Microsoft's own repair "
                                      "commands. Fixes most 'connected but nothing loads' problems.",
                       .warning = "\xE2\x9A\xA0  Clears custom TCP tuning and requires a restart.",
                       .confirmation = Confirmation{
                           "Reset network stack?",
                           "This resets Winsock and the TCP/IP stack to Windows defaults.\n\n"
                           "Any custom TCP tuning \xE2\x80\x94 including Quarvel's own network tweaks \xE2\x80\x94 "
                           "will be cleared, and you'll need to restart your PC to finish.\n\n"
                           "Needs administrator rights."},
                       .busy_button = std::string(WORKING_TEXT),
                       .busy_status = "Resetting network stack...",
                       .work = tweaks::reset_network_stack,
                       .log_label = "Network stack reset",
                       .failure_color = std::string(config::COLOR_DANGER)}};
}

}  // namespace

const std::string& ModuleRow::title() const {
    return std::visit([](const auto& row) -> const std::string& { return row.title; }, body);
}

std::vector<RowSection> plan_module_rows(const std::vector<TweakModule>& modules) {
    struct PairedModules {
        const TweakPair* pair;
        const TweakModule* apply;
        const TweakModule* revert;
    };
    std::vector<PairedModules> pairs;
    for (const auto& pair : tweaks::TWEAK_PAIRS) {
        const auto* apply = in_list(modules, pair.apply_title);
        const auto* revert = in_list(modules, pair.revert_title);
        if (apply != nullptr && revert != nullptr) pairs.push_back({&pair, apply, revert});
    }
    const auto pair_applied_by = [&](const TweakModule& module) -> const PairedModules* {
        for (const auto& paired : pairs) {
            if (paired.apply == &module) return &paired;
        }
        return nullptr;
    };
    const auto reverts_a_pair = [&](const TweakModule& module) {
        return std::any_of(pairs.begin(), pairs.end(), [&](const PairedModules& p) { return p.revert == &module; });
    };

    std::vector<RowSection> sections;
    for (const auto& module : modules) {
        if (reverts_a_pair(module)) continue;
        const std::string heading = platform::ascii_upper(module.category);
        auto section = std::find_if(sections.begin(), sections.end(),
                                    [&](const RowSection& s) { return s.heading == heading; });
        if (section == sections.end()) section = sections.insert(sections.end(), RowSection{heading, {}});

        if (const auto* paired = pair_applied_by(module)) {
            section->rows.push_back(paired_row(*paired->pair, *paired->apply, *paired->revert));
        } else if (const auto* redirect = redirect_of(module.title)) {
            section->rows.push_back(redirect_row(module, *redirect));
        } else if (module.title == BACKGROUND_APPS_MODULE) {
            section->rows.push_back(background_apps_row());
        } else if (module.title == DISK_HEALTH_MODULE) {
            section->rows.push_back(disk_health_row());
        } else if (module.title == NETWORK_RESET_MODULE) {
            section->rows.push_back(network_reset_row());
        } else {
            section->rows.push_back(run_row(module));
        }
    }
    return sections;
}

// ---------------------------------------------------------------- one-shot rows

Result run_one_shot(const OneShotRow& row, const LogAction& log) {
    const Result result = row.work();
    if (log) log(row.log_label + ": " + result.message, result.ok);
    return result;
}

StatusLine one_shot_result(const OneShotRow& row, const Result& result) {
    return {result.message, result.ok ? std::string(config::COLOR_SUCCESS) : row.failure_color};
}

// ---------------------------------------------------------------- toggle rows

bool toggle_row_applied(const ToggleRow& row) { return tweaks::is_recorded(row.toggle); }

ToggleRowAfter finish_toggle(const ToggleRow& row, const Result& result) {
    ToggleRowAfter after{.applied = toggle_row_applied(row)};
    if (!result.ok) {
        after.status = {result.message, std::string(config::COLOR_DANGER)};
    } else if (row.show_success_message) {
        after.status = {result.message, std::string(config::COLOR_TEXT_DIM)};
    }
    return after;
}

}  // namespace quarvel::pages
