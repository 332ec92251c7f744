#pragma once
// Stand-in of the phone's dispatch and run-loop facilities: one clock, the
// main queue, a global concurrent queue, per-thread run loops, timers,
// semaphores and a notification center.
//
// The clock is either real time (the host program) or a virtual clock that
// only moves when Clock::advance() is called (tests). Every time-out, delay
// and timer in the system is measured on this one clock, so on the virtual
// clock a 5 s time-out costs no real time.
//
// The main queue and the main run loop are the same serial executor, served
// by the main thread (the thread that runs RunLoop::main().run(), or that
// drains it in a test).
//
// Real-time guard: on the virtual clock nothing advances by itself, so a
// wait that nobody ends would hang a test forever. Every blocking wait of
// this library (semaphore waits, runFor, Clock::advance settling) also ends
// after a real-time guard (10 s on the virtual clock unless set
// with setRealTimeGuard(); none on the real clock unless set). A wait ended
// by the guard answers as a time-out, counts in guardTrips() and calls the
// guard handler (by default a line on standard error).
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace Dispatch {

using Duration = std::chrono::nanoseconds;

namespace detail {
struct Target;
struct TimerState;
struct SemaphoreState;
}  // namespace detail

// The one clock. Its time points count from an arbitrary origin and never
// go backwards, also across switches between real and virtual time.
class Clock {
public:
    using rep = std::int64_t;
    using period = std::nano;
    using duration = Duration;
    using time_point = std::chrono::time_point<Clock, Duration>;
    static constexpr bool is_steady = true;

    static time_point now();

    // Switches to the virtual clock; it starts at the current time and only
    // moves through advance().
    static void useVirtual();
    // Switches back to real time, continuing from the current time.
    static void useReal();
    static bool isVirtual();

    // Virtual clock only (throws std::logic_error on the real clock): moves
    // the clock forward by `d`, stepping through every due timer, after-item
    // and timed wait in time order. At each step the items due are handed to
    // their queues and the call waits until the system settles: the caller's
    // own run loop (the main queue when called on the main thread) is drained
    // inline, and served run loops and the global queue have run what they
    // were given (threads blocked in a semaphore wait or waiting for time in
    // runFor count as settled, and so does what is queued on a loop whose
    // thread is blocked in such a wait inside one of its items: it cannot
    // run before that wait ends). A thread that owns a run loop counts as busy
    // whenever it is outside such a wait, so a loop thread that has just
    // started is waited for until it runs its loop; such a thread should
    // block only through this library. Settling is bounded by the real-time
    // guard.
    static void advance(Duration d);
};

// Seconds as a Duration, clamped: NaN and negative values give zero, values
// above `max` (default one year) give `max`.
Duration durationFromSeconds(double seconds, Duration max = std::chrono::hours(24 * 365));

class Timer;

// A queue handle (cheap to copy). Items on a serial queue (the main queue, a
// run loop's queue) run one at a time in the order they became due.
class Queue {
public:
    static Queue main();
    // A concurrent queue: each item runs on a pool thread (the pool grows
    // when every thread is busy, so a blocked item never starves others).
    static Queue global();

    void async(std::function<void()> work) const;
    // Runs `work` once `delay` has passed on the clock; the timer can cancel it.
    Timer after(Duration delay, std::function<void()> work) const;
    // Runs `work` on the queue and waits for it. Called on the thread that
    // serves the (serial) queue, it runs inline.
    void sync(std::function<void()> work) const;

    // True when the calling thread is the one serving this serial queue.
    bool isCurrent() const;

    bool operator==(const Queue& other) const { return target_ == other.target_; }

private:
    friend class RunLoop;
    friend class Timer;
    explicit Queue(std::shared_ptr<detail::Target> target) : target_(std::move(target)) {}
    std::shared_ptr<detail::Target> target_;
};

// A timer handle (cheap to copy; dropping the handle does not cancel it).
class Timer {
public:
    Timer() = default;
    // Fires `work` on `queue` after `interval`, and again every `interval`
    // when `repeats` (fixed rate; a repeating interval must be positive).
    static Timer schedule(const Queue& queue, Duration interval, bool repeats, std::function<void()> work);
    void cancel();
    // False once cancelled or once a one-shot timer has fired.
    bool isValid() const;

private:
    friend class Queue;
    explicit Timer(std::shared_ptr<detail::TimerState> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::TimerState> state_;
};

// A per-thread run loop. Work given to it runs on whichever thread runs it
// (normally the thread it belongs to).
class RunLoop {
public:
    // The calling thread's run loop (the main run loop on the main thread).
    static RunLoop& current();
    static RunLoop& main();

    Queue queue() const { return Queue(target_); }
    void perform(std::function<void()> work) const { queue().async(std::move(work)); }
    Timer performAfter(Duration delay, std::function<void()> work) const {
        return queue().after(delay, std::move(work));
    }
    Timer scheduleTimer(Duration interval, bool repeats, std::function<void()> work) const {
        return Timer::schedule(queue(), interval, repeats, std::move(work));
    }

    // Runs until stop() (no guard: this is the host's main loop).
    void run();
    // Runs for `d` on the clock (on the virtual clock: until someone
    // advances it past the end, or the real-time guard).
    void runFor(Duration d);
    // Runs for `d` on the clock as runFor() does, but returns as soon as
    // `until` is true (checked on entry, after each item and every
    // millisecond); answers `until`. On the virtual clock it waits for the
    // clock like runFor() while `until` is false.
    bool runFor(Duration d, const std::function<bool()>& until);
    // Runs until `pred` is true (checked after each item and every millisecond)
    // or until `realTimeGuard` of real time has passed; answers `pred`.
    bool runUntil(const std::function<bool()>& pred, Duration realTimeGuard = std::chrono::seconds(10));
    // Runs what is ready until nothing is, without waiting for time; answers
    // the number of items run.
    std::size_t drain();
    // Makes the innermost run() / runFor() / runUntil() of this loop return.
    void stop();
    // Makes every run() / runFor() / runUntil() of this loop that is running
    // now return, each as soon as control is back in it (frames entered
    // later run as usual, so work under way can finish); with none running,
    // the next one returns at once.
    void stopAll();

    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;
    ~RunLoop();

private:
    explicit RunLoop(std::shared_ptr<detail::Target> target);
    std::shared_ptr<detail::Target> target_;
};

// The main queue as the host program and the tests use it.
// Serves the main queue on the calling thread (which becomes the main thread)
// until stopMainQueue(), which ends every frame of it (RunLoop::stopAll()).
void runMainQueue();
void stopMainQueue();
// Runs what is ready on the main queue now; the caller becomes the main thread.
std::size_t drainMainQueue();
// Serves the main queue until `pred` is true or `realTimeGuard` of real time
// has passed; answers `pred`.
bool runMainQueueUntil(const std::function<bool()>& pred, Duration realTimeGuard = std::chrono::seconds(10));
bool isMainThread();

// A counting semaphore; waiters are served in the order they started waiting.
class Semaphore {
public:
    explicit Semaphore(long value = 0);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void signal();
    // Waits for a signal; with a time-out measured on the clock. Answers
    // false on time-out (or when the real-time guard ended the wait).
    bool wait(std::optional<Duration> timeout = std::nullopt);

private:
    std::shared_ptr<detail::SemaphoreState> state_;
};

// Real-time guard for blocking waits (see the top of this file).
// std::nullopt restores the default. The handler runs on the waiting thread.
void setRealTimeGuard(std::optional<Duration> guard);
std::uint64_t guardTrips();
void setGuardHandler(std::function<void(const char* what)> handler);

// Drops every pending timer and after-item and every ready item on the main
// queue (between tests).
void discardPending();

}  // namespace Dispatch
