#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "pages/general_tweaks_model.h"
#include "platform/platform.h"
#include "platform/sim/sim_pc.h"

namespace quarvel::pages::testing {

// The believable gaming PC, installed for one test, with its own home folder and
// so its own applied-state record.
struct SimulatedPc {
    explicit SimulatedPc(platform::sim::StartOptions options = {})
        : pc(platform::sim::SimPc::create(std::move(options))), guard(pc->system()) {}

    std::shared_ptr<platform::sim::SimPc> pc;
    platform::ScopedSystem guard;
};

// Collects what the actions would add to the activity log.
class LogRecorder {
public:
    LogAction callback() {
        return [this](const std::string& message, bool ok) {
            std::lock_guard guard(lock_);
            entries_.emplace_back(message, ok);
        };
    }
    std::vector<std::pair<std::string, bool>> entries() const {
        std::lock_guard guard(lock_);
        return entries_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::pair<std::string, bool>> entries_;
};

}  // namespace quarvel::pages::testing
