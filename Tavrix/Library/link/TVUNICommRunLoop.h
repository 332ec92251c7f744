#pragma once
// The one I/O thread ("CommRunLoop Thread") whose run loop services the
// streams of every accessory connection. It starts with the first
// registration and winds down 2 seconds after the last one is withdrawn,
// unless another registers in the meantime.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Dispatch/Dispatch.h"

class TVUNICommRunLoop {
public:
    static TVUNICommRunLoop& sharedClass();

    static constexpr const char* kThreadName = "CommRunLoop Thread";
    static constexpr Dispatch::Duration kWindDown = std::chrono::seconds(2);

    // Registers an object (a second registration of the same object has no
    // effect) and makes sure the thread runs.
    void run(const std::shared_ptr<void>& object);
    // Withdraws a registration; an object never registered is ignored.
    void stop(const std::shared_ptr<void>& object);

    // The thread's run loop, or nothing while the thread does not run.
    Dispatch::RunLoop* runLoop() const;

    // Observers for tests.
    int requestCounter() const;
    bool threadActive() const;
    // Identifies one run of the thread (a new thread gets a new number).
    std::uint64_t threadGeneration() const;

private:
    TVUNICommRunLoop() = default;
    void threadBody();
    void checkWindDown();

    mutable std::mutex runLock_;
    std::condition_variable started_;
    std::vector<std::shared_ptr<void>> sources_;
    int requestCounter_ = 0;
    bool threadActive_ = false;
    bool threadShouldClose_ = false;
    Dispatch::Clock::time_point stopTime_{};
    Dispatch::RunLoop* runLoop_ = nullptr;
    std::uint64_t generation_ = 0;
};
