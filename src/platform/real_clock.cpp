#include <thread>

#include "platform/native.h"

namespace quarvel::platform {

namespace {

class RealClock final : public Clock {
public:
    std::chrono::system_clock::time_point now() override { return std::chrono::system_clock::now(); }
    std::chrono::steady_clock::time_point steady_now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

std::shared_ptr<Clock> make_native_clock() { return std::make_shared<RealClock>(); }

}  // namespace quarvel::platform
