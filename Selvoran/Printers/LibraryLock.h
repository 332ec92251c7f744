#pragma once
// The one lock of the whole printer library: every framed printer-object
// operation takes it without waiting and fails at once (code 9) when it is
// held. Each new printer object installs a fresh, unlocked lock; a frame
// always releases the lock object it took. Not recursive: a second framed
// call on the same thread while one runs is refused like any other.
#include <atomic>
#include <memory>

class LibraryLock {
public:
    bool tryLock() {
        bool expected = false;
        return held_.compare_exchange_strong(expected, true, std::memory_order_acquire);
    }
    void unlock() { held_.store(false, std::memory_order_release); }
    bool isLocked() const { return held_.load(std::memory_order_acquire); }

    // The library's current lock.
    static std::shared_ptr<LibraryLock> current();
    // Replaces it with a fresh one.
    static void installFresh();

private:
    std::atomic<bool> held_{false};
};
