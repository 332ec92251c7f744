#include "Tavrix/Library/link/TVUNICommRunLoop.h"

#include <pthread.h>

#include <algorithm>

TVUNICommRunLoop& TVUNICommRunLoop::sharedClass() {
    // Never destroyed: the thread may still be winding down at exit.
    static TVUNICommRunLoop* instance = new TVUNICommRunLoop();
    return *instance;
}

void TVUNICommRunLoop::run(const std::shared_ptr<void>& object) {
    std::unique_lock lock(runLock_);
    if (std::find(sources_.begin(), sources_.end(), object) != sources_.end()) return;
    threadShouldClose_ = false;
    sources_.push_back(object);
    ++requestCounter_;
    if (threadActive_) return;

    threadActive_ = true;  // set here so that no second start races this one
    ++generation_;
    std::thread(&TVUNICommRunLoop::threadBody, this).detach();
    // The caller stays busy (not parked in a clock wait) until the thread
    // serves its run loop, so nothing can count it as idle meanwhile.
    started_.wait(lock, [this] { return runLoop_ != nullptr; });
}

void TVUNICommRunLoop::stop(const std::shared_ptr<void>& object) {
    std::lock_guard lock(runLock_);
    auto it = std::find(sources_.begin(), sources_.end(), object);
    if (object && it == sources_.end()) return;
    if (requestCounter_ > 0) --requestCounter_;
    if (it != sources_.end()) sources_.erase(it);
    if (requestCounter_ == 0 && threadActive_ && runLoop_) {
        stopTime_ = Dispatch::Clock::now() + kWindDown;
        threadShouldClose_ = true;
        runLoop_->performAfter(kWindDown, [this] { checkWindDown(); });
    }
}

void TVUNICommRunLoop::checkWindDown() {
    std::lock_guard lock(runLock_);
    if (threadShouldClose_ && Dispatch::Clock::now() >= stopTime_ && runLoop_) runLoop_->stop();
}

void TVUNICommRunLoop::threadBody() {
    pthread_setname_np(pthread_self(), std::string(kThreadName).substr(0, 15).c_str());
    Dispatch::RunLoop& loop = Dispatch::RunLoop::current();
    {
        std::lock_guard lock(runLock_);
        runLoop_ = &loop;
    }
    started_.notify_all();
    for (;;) {
        try {
            loop.run();
        } catch (...) {
            // A failing stream handler must not end the thread.
            continue;
        }
        std::lock_guard lock(runLock_);
        if (threadShouldClose_ && Dispatch::Clock::now() >= stopTime_) {
            runLoop_ = nullptr;
            threadShouldClose_ = false;
            threadActive_ = false;
            return;
        }
    }
}

Dispatch::RunLoop* TVUNICommRunLoop::runLoop() const {
    std::lock_guard lock(runLock_);
    return runLoop_;
}

int TVUNICommRunLoop::requestCounter() const {
    std::lock_guard lock(runLock_);
    return requestCounter_;
}

bool TVUNICommRunLoop::threadActive() const {
    std::lock_guard lock(runLock_);
    return threadActive_;
}

std::uint64_t TVUNICommRunLoop::threadGeneration() const {
    std::lock_guard lock(runLock_);
    return generation_;
}
