#include "pages/general_tweaks_model.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

#include "platform/platform.h"
#include "platform/text.h"

namespace quarvel::pages {

namespace {

// The sidebar, the detail area's margins and the panel's own inset and scroll bar.
constexpr int SIDEBAR_AND_MARGINS = 216 + 52 + 26;
constexpr int MIN_COLUMN_WIDTH = 300;

// Code points of UTF-8 text: the bytes that do not continue a character.
int characters(std::string_view text) {
    return static_cast<int>(std::count_if(text.begin(), text.end(),
                                          [](unsigned char c) { return (c & 0xC0) != 0x80; }));
}

std::string counted(std::size_t n) { return std::to_string(n); }

}  // namespace

// ---------------------------------------------------------------- toolbar and grid

std::vector<TweakTab> tweak_tabs() {
    std::vector<TweakTab> tabs{{std::string(ALL_TWEAKS), "All Tweaks"}};
    for (auto category : tweaks::TWEAK_CATEGORIES) tabs.push_back({std::string(category), std::string(category)});
    return tabs;
}

int tweak_tab_width(std::string_view label) { return std::max(76, 8 * characters(label) + 22); }

int tweak_grid_columns(int window_width) {
    const int width = window_width <= 1 ? config::WINDOW_WIDTH : window_width;
    const int usable = width - SIDEBAR_AND_MARGINS;
    return usable >= 3 * MIN_COLUMN_WIDTH ? 3 : 2;
}

bool tweak_shown(const GeneralTweak& tweak, std::string_view filter, std::string_view search) {
    if (filter != ALL_TWEAKS && tweak.category != filter) return false;
    const std::string needle = platform::trim(search);
    return platform::contains_ignoring_case(tweak.title, needle) ||
           platform::contains_ignoring_case(tweak.description, needle);
}

// ---------------------------------------------------------------- the card

TweakCardLook tweak_card_look(const GeneralTweak& tweak, TweakState state, std::string_view accent) {
    std::string_view border = tweak.high_risk                          ? config::COLOR_DANGER
                              : state == TweakState::active           ? config::COLOR_SUCCESS
                              : state == TweakState::reset_by_windows ? config::COLOR_WARNING
                                                                       : config::COLOR_BORDER;
    return {std::string(border), toggle_look(state, accent)};
}

// ---------------------------------------------------------------- the model

GeneralTweaksModel::GeneralTweaksModel(const std::vector<GeneralTweak>& catalog,
                                       std::shared_ptr<KnownTweakStates> known)
    : catalog_(&catalog), known_(std::move(known)) {}

const GeneralTweak* GeneralTweaksModel::find(std::string_view key) const {
    for (const auto& tweak : *catalog_) {
        if (tweak.key == key) return &tweak;
    }
    return nullptr;
}

std::vector<CardPlace> GeneralTweaksModel::lay_out() {
    places_.clear();
    queue_.clear();
    for (const auto& tweak : *catalog_) {
        if (!tweak_shown(tweak, filter_, search_)) continue;
        const int i = static_cast<int>(places_.size());
        places_.push_back({tweak.key, i / columns_, i % columns_});
        if (!built_.contains(tweak.key)) queue_.push_back(tweak.key);
    }
    for (const auto& tweak : *catalog_) {
        if (built_.contains(tweak.key)) continue;
        if (std::find(queue_.begin(), queue_.end(), tweak.key) == queue_.end()) queue_.push_back(tweak.key);
    }
    return places_;
}

void GeneralTweaksModel::reset_cards() {
    places_.clear();
    queue_.clear();
    built_.clear();
    painted_.clear();
    build_running_ = false;
    ++build_token_;
}

int GeneralTweaksModel::first_chunk(bool prebuilding, bool building_for_display) const {
    if (prebuilding) return 1;
    if (building_for_display) return 3 * columns_;
    return 3;
}

std::vector<const GeneralTweak*> GeneralTweaksModel::take_queued(const std::vector<std::string>& candidates,
                                                                   int count) {
    std::vector<const GeneralTweak*> taken;
    for (const auto& key : candidates) {
        if (static_cast<int>(taken.size()) >= count) break;
        auto queued = std::find(queue_.begin(), queue_.end(), key);
        if (queued == queue_.end()) continue;
        queue_.erase(queued);
        if (!built_.insert(key).second) continue;
        if (const auto* tweak = find(key)) taken.push_back(tweak);
    }
    return taken;
}

std::vector<const GeneralTweak*> GeneralTweaksModel::take_chunk(int count) {
    std::vector<const GeneralTweak*> taken;
    while (!queue_.empty() && static_cast<int>(taken.size()) < count) {
        const std::string key = queue_.front();
        queue_.erase(queue_.begin());
        if (!built_.insert(key).second) continue;
        if (const auto* tweak = find(key)) taken.push_back(tweak);
    }
    return taken;
}

std::vector<const GeneralTweak*> GeneralTweaksModel::take_first_screen() {
    std::vector<std::string> first;
    for (const auto& place : places_) {
        if (static_cast<int>(first.size()) >= 3 * columns_) break;
        first.push_back(place.key);
    }
    return take_queued(first, static_cast<int>(first.size()));
}

// ---------------------------------------------------------------- states

TweakState GeneralTweaksModel::state(const GeneralTweak& tweak) const { return tweaks::tweak_state(tweak, *known_); }

std::optional<TweakState> GeneralTweaksModel::repaint(const GeneralTweak& tweak, bool force) {
    if (!built_.contains(tweak.key)) return std::nullopt;
    const TweakState now = state(tweak);
    auto painted = painted_.find(tweak.key);
    if (painted != painted_.end() && painted->second == now && !force) return std::nullopt;
    painted_[tweak.key] = now;
    return now;
}

std::optional<TweakState> GeneralTweaksModel::painted(std::string_view key) const {
    if (auto found = painted_.find(key); found != painted_.end()) return found->second;
    return std::nullopt;
}

// ---------------------------------------------------------------- counts

int GeneralTweaksModel::applied_count() const { return tweaks::count_active_tweaks(*catalog_, *known_); }

std::string GeneralTweaksModel::count_tail() const { return "/" + counted(catalog_->size()) + " tweaks applied"; }

int GeneralTweaksModel::reset_count() const {
    return tweaks::count_tweaks_in(*catalog_, *known_, TweakState::reset_by_windows);
}

std::string GeneralTweaksModel::reset_text(int reset) {
    if (reset <= 0) return {};
    return "\xC2\xB7 " + std::to_string(reset) + " reset by Windows";
}

// ---------------------------------------------------------------- one card's action

std::optional<Confirmation> GeneralTweaksModel::confirmation(const GeneralTweak& tweak, TweakAction action) {
    if (action != TweakAction::apply || !tweak.high_risk) return std::nullopt;
    return Confirmation{tweak.title, tweak.description + "\n\nThis is flagged as a high-risk tweak. Continue?"};
}

CardAfterAction GeneralTweaksModel::finish_action(const GeneralTweak& tweak, TweakAction action,
                                                  const Result& result) {
    if (result.ok) {
        note_action(tweak.key, action == TweakAction::apply);
        return {.repaint = true, .apply_enabled = false, .revert_enabled = false, .status = {}};
    }
    return {.repaint = false,
            .apply_enabled = true,
            .revert_enabled = painted(tweak.key).value_or(TweakState::inactive) != TweakState::inactive,
            .status = {result.message, std::string(config::COLOR_DANGER)}};
}

void GeneralTweaksModel::note_action(const std::string& key, bool applied) {
    known_->set(key, applied);
    if (refreshing_) acted_during_refresh_.insert(key);
}

// ---------------------------------------------------------------- Apply All and Revert All

BatchPlan GeneralTweaksModel::plan_batch(TweakAction action) const {
    BatchPlan plan{.action = action};
    for (const auto& tweak : *catalog_) {
        const TweakState now = state(tweak);
        const bool wanted = action == TweakAction::apply ? now != TweakState::active : now != TweakState::inactive;
        if (wanted) plan.tweaks.push_back(&tweak);
    }
    if (plan.tweaks.empty()) return plan;
    const std::string n = counted(plan.tweaks.size());
    if (action == TweakAction::apply) {
        const auto risky = std::count_if(plan.tweaks.begin(), plan.tweaks.end(),
                                         [](const GeneralTweak* tweak) { return tweak->high_risk; });
        plan.confirmation = {"Apply all tweaks", "This applies " + n + " tweak(s) across every category."};
        if (risky > 0) {
            plan.confirmation.message +=
                " This includes " + counted(static_cast<std::size_t>(risky)) + " high-risk tweak(s).";
        }
    } else {
        plan.confirmation = {"Revert all tweaks",
                             "This reverts " + n + " currently-applied tweak(s) back to their Windows defaults."};
    }
    return plan;
}

std::vector<const GeneralTweak*> GeneralTweaksModel::finish_batch(TweakAction action,
                                                                  const std::vector<std::string>& succeeded) {
    std::vector<const GeneralTweak*> changed;
    for (const auto& key : succeeded) {
        note_action(key, action == TweakAction::apply);
        if (const auto* tweak = find(key)) changed.push_back(tweak);
    }
    return changed;
}

// ---------------------------------------------------------------- refreshing the slow checks

bool GeneralTweaksModel::begin_refresh(bool force) {
    if (refreshing_) return false;
    if (!force && refreshed_at_ && platform::steady_now() - *refreshed_at_ < SLOW_REFRESH_SPACING) return false;
    refreshing_ = true;
    return true;
}

std::vector<const GeneralTweak*> GeneralTweaksModel::slow_tweaks() const {
    std::vector<const GeneralTweak*> slow;
    for (const auto& tweak : *catalog_) {
        if (tweak.slow) slow.push_back(&tweak);
    }
    return slow;
}

std::map<std::string, bool> GeneralTweaksModel::check_slow_tweaks(const std::vector<const GeneralTweak*>& tweaks) {
    std::vector<std::optional<bool>> answers(tweaks.size());
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        for (std::size_t i = next++; i < tweaks.size(); i = next++) answers[i] = tweaks::live_answer(tweaks[i]->is_applied);
    };
    std::vector<std::thread> pool;
    const std::size_t threads = std::min<std::size_t>(SLOW_CHECK_THREADS, tweaks.size());
    for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(worker);
    for (auto& thread : pool) thread.join();

    std::map<std::string, bool> result;
    for (std::size_t i = 0; i < tweaks.size(); ++i) {
        if (answers[i]) result[tweaks[i]->key] = *answers[i];
    }
    return result;
}

std::vector<const GeneralTweak*> GeneralTweaksModel::finish_refresh(
    const std::optional<std::map<std::string, bool>>& answers) {
    refreshing_ = false;
    refreshed_at_ = platform::steady_now();
    const std::set<std::string> acted = std::exchange(acted_during_refresh_, {});
    if (!answers) return {};
    std::vector<const GeneralTweak*> changed;
    for (const auto& [key, applied] : *answers) {
        const auto* tweak = find(key);
        if (tweak == nullptr || acted.contains(key)) continue;
        const TweakState before = state(*tweak);
        known_->set(key, applied);
        if (state(*tweak) != before) changed.push_back(tweak);
    }
    return changed;
}

}  // namespace quarvel::pages
