#pragma once

// Runs a job on a thread with a 1 MiB stack, a Windows thread's default, so a
// reader that recurses along its input fails here as it would there.

#include <functional>
#include <memory>
#include <thread>

#ifndef _WIN32
#include <pthread.h>
#endif

namespace quarvel::testing {

inline void run_on_small_stack(const std::function<void()>& job) {
#ifdef _WIN32
    std::thread(job).join();  // the executable's own default: 1 MiB unless the linker was told otherwise
#else
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 1 << 20);
    auto task = std::make_unique<std::function<void()>>(job);
    pthread_t thread;
    const auto run = [](void* arg) -> void* {
        (*static_cast<std::function<void()>*>(arg))();
        return nullptr;
    };
    if (pthread_create(&thread, &attributes, run, task.get()) == 0) pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
#endif
}

}  // namespace quarvel::testing
