// Elevation on the simulated PC: whether this process has administrator rights,
// and the UAC prompt, accepted or refused as a test says.

#include "platform/sim/sim_parts.h"

namespace quarvel::platform::sim {

bool SimElevation::is_elevated() {
    std::lock_guard guard(pc_.mutex_);
    return pc_.elevated_;
}

ElevatedStart SimElevation::start_elevated(const std::string& file, const std::string& parameters, int show,
                                           double wait_seconds) {
    std::lock_guard guard(pc_.mutex_);
    pc_.elevated_calls_.push_back({file, parameters, show, wait_seconds > 0});
    if (!pc_.elevation_accepted_) return {false, std::nullopt, ""};
    return {true, wait_seconds > 0 ? std::optional<int>(0) : std::nullopt, ""};
}

void SimPc::set_elevated(bool elevated) {
    std::lock_guard guard(mutex_);
    elevated_ = elevated;
    changed();
}

bool SimPc::elevated() {
    std::lock_guard guard(mutex_);
    return elevated_;
}

void SimPc::set_elevation_accepted(bool accepted) {
    std::lock_guard guard(mutex_);
    elevation_accepted_ = accepted;
}

std::vector<ElevatedCall> SimPc::elevated_calls() {
    std::lock_guard guard(mutex_);
    return elevated_calls_;
}

}  // namespace quarvel::platform::sim
