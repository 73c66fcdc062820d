#include "platform/metrics.h"

#include <stdexcept>

#include "platform/platform.h"

namespace quarvel::platform {

Metrics& metrics() {
    auto& part = current().metrics;
    if (!part) throw std::logic_error("the installed System has no metrics");
    return *part;
}

double cpu_percent_over(std::chrono::milliseconds interval) {
    auto sampler = metrics().cpu_sampler();
    sampler->since_last();
    sleep_for(interval);
    return sampler->since_last();
}

}  // namespace quarvel::platform
