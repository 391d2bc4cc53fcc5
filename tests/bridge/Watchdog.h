// A watchdog for steps that could wait for ever (a deletion that spins on a flag left set).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace bridgetest {

// Runs f; when it has not returned after `seconds`, the program ends with a message, so that the
// test fails instead of hanging.
template <class F>
void WithWatchdog(const char* what, F&& f, int seconds = 30) {
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done.load()) {
            std::fprintf(stderr, "%s: still waiting after %d s\n", what, seconds);
            std::fflush(stderr);
            std::abort();
        }
    });
    f();
    done.store(true);
    watchdog.join();
}

}  // namespace bridgetest
