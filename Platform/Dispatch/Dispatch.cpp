#include "Platform/Dispatch/Dispatch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_set>
#include <vector>

// One engine, one mutex. Everything the clock has to see at once (timers,
// timed waits, ready items, who is busy) sits behind the same lock, which
// keeps Clock::advance() simple and exact; the stand-in is not a hot path.
//
// Busy accounting for settling: `active` counts threads that are running a
// dispatch item and are not blocked in one of this library's waits. A thread
// that another thread wakes (a semaphore signal, a finished sync item, a
// virtual deadline passing) is counted again by the waker under the lock, so
// a settle never sees a gap between "woken" and "running".

namespace Dispatch {
namespace detail {

using SteadyClock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

struct Item {
    std::function<void()> work;
    std::shared_ptr<TimerState> timer;  // set for timer fires
    bool skip = false;                  // a cancelled fire: only released
};

struct Target {
    bool concurrent = false;
    bool isMain = false;
    bool dead = false;
    std::deque<Item> ready;
    std::condition_variable cv;
    // Serial targets: the thread serving it (outermost frame) and its frames.
    int servers = 0;
    std::thread::id owner;
    std::vector<bool*> frames;
    bool pendingStop = false;
    // The serving thread is blocked in a wait of ours that is not this
    // target's own wait for work (a semaphore, a sync, another loop): its
    // ready items cannot run before that wait ends.
    int parked = 0;
    // Concurrent target: pool threads waiting for work.
    int idleWorkers = 0;
};

struct TimerState {
    std::function<void()> work;
    std::shared_ptr<Target> target;
    Duration interval{0};
    bool repeats = false;
    bool cancelled = false;
    bool fired = false;
    bool scheduled = false;
    std::pair<std::int64_t, std::uint64_t> key{0, 0};
};

struct Waiter {
    std::condition_variable ownCv;
    std::condition_variable* cv = &ownCv;
    std::optional<TimePoint> deadline;
    bool itemCtx = false;    // the waiting thread was counted active before
    bool accounted = false;  // a waker counted it active again
    bool granted = false;
    bool expired = false;
    bool inTimed = false;
    std::multimap<TimePoint, Waiter*>::iterator timedIt;
    std::deque<Waiter*>* semQueue = nullptr;
};

struct SemaphoreState {
    long count = 0;
    std::deque<Waiter*> waiters;
};

struct Engine {
    std::mutex m;
    std::condition_variable settleCv;
    std::condition_variable timerCv;

    std::atomic<bool> virt{false};
    std::atomic<std::int64_t> vnow{0};
    std::atomic<std::int64_t> realOffset{0};
    const SteadyClock::time_point base = SteadyClock::now();

    std::map<std::pair<std::int64_t, std::uint64_t>, std::shared_ptr<TimerState>> timers;
    std::uint64_t timerSeq = 0;
    std::multimap<TimePoint, Waiter*> timed;
    std::unordered_set<Target*> targets;
    int active = 0;

    std::optional<Duration> guardSetting;
    std::atomic<std::uint64_t> trips{0};
    std::function<void(const char*)> guardHandler;

    std::atomic<std::thread::id> mainThread{std::this_thread::get_id()};
    std::shared_ptr<Target> mainQueue, globalQueue;
    bool timerThreadStarted = false;

    TimePoint now() const {
        if (virt.load()) return TimePoint(Duration(vnow.load()));
        auto real = std::chrono::duration_cast<Duration>(SteadyClock::now() - base);
        return TimePoint(real + Duration(realOffset.load()));
    }

    std::optional<Duration> guard() const {
        if (guardSetting) return guardSetting;
        if (virt.load()) return std::chrono::seconds(10);
        return std::nullopt;
    }
};

Engine& engine();

// A new target, registered for settling. `locked`: the caller holds the lock
// (or nobody else can see the engine yet).
std::shared_ptr<Target> newTarget(Engine& e, bool concurrent, bool isMain, bool locked) {
    auto t = std::shared_ptr<Target>(new Target, [](Target* p) {
        Engine& en = engine();
        {
            std::lock_guard<std::mutex> g(en.m);
            en.targets.erase(p);
        }
        delete p;
    });
    t->concurrent = concurrent;
    t->isMain = isMain;
    if (locked) {
        e.targets.insert(t.get());
    } else {
        std::lock_guard<std::mutex> g(e.m);
        e.targets.insert(t.get());
    }
    return t;
}

Engine& engine() {
    // Never destroyed: pool threads outlive main(). The main and global
    // queues are made with it, so no later first use happens under the lock.
    static Engine* e = [] {
        auto* en = new Engine;
        en->mainQueue = newTarget(*en, false, true, true);
        en->globalQueue = newTarget(*en, true, false, true);
        return en;
    }();
    return *e;
}

// Binds the main thread at load time (the process's initial thread).
[[maybe_unused]] const bool kMainBound = (engine(), true);

thread_local int tlsDepth = 0;
thread_local bool tlsCounted = false;
// A thread that owns a run loop (other than the main one) counts as busy
// whenever it is not in one of our waits: between creating its loop and
// running it, it is about to serve it.
thread_local bool tlsOwnsLoop = false;
thread_local std::shared_ptr<Target> tlsLoopTarget;
// The serial targets this thread is serving, outermost first (a target twice
// for nested frames of it).
thread_local std::vector<Target*> tlsServing;

using Lock = std::unique_lock<std::mutex>;

// What is dropped under the lock (items of a dead loop, cancelled fires) is
// released after it: their captures may call back into this library.
thread_local std::vector<Item> tlsGrave;

void bury(Item&& item) { tlsGrave.push_back(std::move(item)); }

void releaseGrave() {
    while (!tlsGrave.empty()) {
        std::vector<Item> grave;
        grave.swap(tlsGrave);
    }
}

struct EngineLock {
    Lock lk;
    explicit EngineLock(Engine& e) : lk(e.m) {}
    ~EngineLock() {
        if (lk.owns_lock()) lk.unlock();
        releaseGrave();
    }
};

void beginItem(Engine& e) {
    ++tlsDepth;
    if (!tlsCounted) {
        tlsCounted = true;
        ++e.active;
    }
}

void endItem(Engine& e) {
    if (--tlsDepth == 0 && tlsCounted && !tlsOwnsLoop) {
        tlsCounted = false;
        --e.active;
        e.settleCv.notify_all();
    }
}

// Before a blocking wait: answers whether the thread was counted.
bool beginBlock(Engine& e) {
    if (!tlsCounted) return false;
    tlsCounted = false;
    --e.active;
    e.settleCv.notify_all();
    return true;
}

void endBlock(Engine& e, Waiter& w) {
    if (!w.itemCtx) return;
    tlsCounted = true;
    if (!w.accounted) ++e.active;
}

// While a thread blocks in one of our waits, the targets it serves (but
// `except`, whose items the wait itself runs) count as parked. Parking can
// complete a settle, so a waiting settle is told. Lock held throughout.
class Park {
public:
    Park(Engine& e, const Target* except) {
        for (Target* t : tlsServing) {
            if (t == except) continue;
            ++t->parked;
            parked_.push_back(t);
        }
        if (!parked_.empty()) e.settleCv.notify_all();
    }
    ~Park() {
        for (Target* t : parked_) --t->parked;
    }
    Park(const Park&) = delete;
    Park& operator=(const Park&) = delete;

private:
    std::vector<Target*> parked_;
};

// A waker hands the waiting thread back to the busy count.
void wake(Engine& e, Waiter& w) {
    if (w.itemCtx && !w.accounted) {
        w.accounted = true;
        ++e.active;
    }
    w.cv->notify_all();
}

void registerTimed(Engine& e, Waiter& w) {
    if (!w.deadline) return;
    w.timedIt = e.timed.emplace(*w.deadline, &w);
    w.inTimed = true;
}

void unregisterTimed(Engine& e, Waiter& w) {
    if (w.inTimed) {
        e.timed.erase(w.timedIt);
        w.inTimed = false;
    }
    if (w.semQueue) {
        std::erase(*w.semQueue, &w);
        w.semQueue = nullptr;
    }
}

void expireWaiters(Engine& e, TimePoint limit) {
    while (!e.timed.empty() && e.timed.begin()->first <= limit) {
        Waiter& w = *e.timed.begin()->second;
        unregisterTimed(e, w);
        w.expired = true;
        wake(e, w);
    }
}

void notifyTimedWaiters(Engine& e) {
    for (auto& [t, w] : e.timed) w->cv->notify_all();
    e.timerCv.notify_all();
}

// Called with the lock held; the handler runs without it.
void guardTrip(Engine& e, Lock& lk, const char* what) {
    e.trips.fetch_add(1);
    auto handler = e.guardHandler;
    lk.unlock();
    if (handler) {
        handler(what);
    } else {
        std::fprintf(stderr, "Dispatch: real-time guard ended a wait: %s\n", what);
    }
    lk.lock();
}

// Waits on `cv` until notified, until the real-time bound `realEnd`, or, on
// the real clock, until the clock deadline `deadline`.
void waitOnce(Engine& e, Lock& lk, std::condition_variable& cv, std::optional<SteadyClock::time_point> realEnd,
              std::optional<TimePoint> deadline) {
    std::optional<SteadyClock::time_point> until = realEnd;
    if (deadline && !e.virt.load()) {
        auto left = *deadline - e.now();
        auto at = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(left);
        if (!until || at < *until) until = at;
    }
    if (until) {
        cv.wait_until(lk, *until);
    } else {
        cv.wait(lk);
    }
}

void startWorker(const std::shared_ptr<Target>& t);

void enqueue(Engine& e, const std::shared_ptr<Target>& t, Item item) {
    if (t->dead) {
        bury(std::move(item));
        return;
    }
    t->ready.push_back(std::move(item));
    if (t->concurrent) {
        if (static_cast<long>(t->ready.size()) > t->idleWorkers) startWorker(t);
        t->cv.notify_one();
    } else {
        t->cv.notify_all();
    }
    e.settleCv.notify_all();
}

// Takes the next item from a target (lock held); a cancelled timer fire
// comes back marked to be skipped. Answers false when nothing is ready.
bool popItem(Target& t, Item& out) {
    if (t.ready.empty()) return false;
    out = std::move(t.ready.front());
    t.ready.pop_front();
    if (out.timer) {
        if (out.timer->cancelled) {
            out.skip = true;
        } else if (!out.timer->repeats) {
            out.timer->fired = true;
        }
    }
    return true;
}

void runItem(Engine& e, Lock& lk, Item& item) {
    beginItem(e);
    lk.unlock();
    struct Relock {
        Engine& e;
        Lock& lk;
        ~Relock() {
            lk.lock();
            endItem(e);
        }
    } relock{e, lk};
    if (item.skip) {
    } else if (item.timer) {
        item.timer->work();
    } else {
        item.work();
    }
    item = Item{};  // release captures before taking the lock again
    releaseGrave();
}

void startWorker(const std::shared_ptr<Target>& t) {
    std::thread([t] {
        Engine& e = engine();
        Lock lk(e.m);
        for (;;) {
            Item item;
            while (!popItem(*t, item)) {
                ++t->idleWorkers;
                t->cv.wait(lk);
                --t->idleWorkers;
            }
            runItem(e, lk, item);
        }
    }).detach();
}

void scheduleTimer(Engine& e, const std::shared_ptr<TimerState>& s, TimePoint due) {
    s->key = {due.time_since_epoch().count(), e.timerSeq++};
    s->scheduled = true;
    e.timers.emplace(s->key, s);
    e.timerCv.notify_all();
}

// Hands every timer due by `limit` to its queue, in time order.
void fireDue(Engine& e, TimePoint limit) {
    while (!e.timers.empty() && e.timers.begin()->first.first <= limit.time_since_epoch().count()) {
        auto s = e.timers.begin()->second;
        TimePoint due{Duration(e.timers.begin()->first.first)};
        e.timers.erase(e.timers.begin());
        s->scheduled = false;
        if (s->cancelled) {
            bury(Item{{}, s});
            continue;
        }
        enqueue(e, s->target, Item{{}, s});
        if (s->repeats) {
            TimePoint next = due + s->interval;
            TimePoint current = e.now();
            if (next <= current && !e.virt.load()) next = current + s->interval;
            scheduleTimer(e, s, next);
        }
    }
}

void timerThreadMain() {
    Engine& e = engine();
    Lock lk(e.m);
    for (;;) {
        if (e.virt.load() || e.timers.empty()) {
            e.timerCv.wait(lk);
            continue;
        }
        TimePoint due{Duration(e.timers.begin()->first.first)};
        TimePoint current = e.now();
        if (due <= current) {
            fireDue(e, current);
            lk.unlock();
            releaseGrave();
            lk.lock();
            continue;
        }
        e.timerCv.wait_for(lk, std::chrono::duration_cast<SteadyClock::duration>(due - current));
    }
}

void ensureTimerThread(Engine& e) {
    if (e.timerThreadStarted) return;
    e.timerThreadStarted = true;
    std::thread(timerThreadMain).detach();
}

std::shared_ptr<Target> mainTarget();

bool isCurrentTarget(Engine& e, const std::shared_ptr<Target>& t) {
    if (t->concurrent) return false;
    auto me = std::this_thread::get_id();
    if (t->servers > 0) return t->owner == me;
    if (t->isMain) return e.mainThread.load() == me;
    return tlsLoopTarget == t;
}

// How a serve call ends.
struct ServeMode {
    bool drainOnly = false;
    std::optional<TimePoint> deadline;            // runFor
    const std::function<bool()>* pred = nullptr;  // runUntil, runFor with a condition
    std::optional<SteadyClock::time_point> realEnd;
    bool tripOnRealEnd = false;
};

// Serves a serial target on the calling thread (lock held on entry and exit).
std::size_t serve(Engine& e, Lock& lk, const std::shared_ptr<Target>& t, const ServeMode& mode) {
    auto me = std::this_thread::get_id();
    if (t->servers > 0 && t->owner != me) {
        if (mode.drainOnly) return 0;
        // Another thread serves it: wait for it to finish.
        Park park(e, nullptr);
        while (t->servers > 0 && t->owner != me) {
            if (mode.realEnd && SteadyClock::now() >= *mode.realEnd) return 0;
            waitOnce(e, lk, t->cv, mode.realEnd, std::nullopt);
        }
    }
    if (t->isMain) e.mainThread.store(me);
    bool stopped = false;
    if (!mode.drainOnly && t->pendingStop) {
        t->pendingStop = false;
        return 0;
    }
    ++t->servers;
    t->owner = me;
    t->frames.push_back(&stopped);
    tlsServing.push_back(t.get());
    struct Leave {
        Engine& e;
        Target& t;
        ~Leave() {
            tlsServing.pop_back();
            t.frames.pop_back();
            if (--t.servers == 0) {
                t.owner = std::thread::id();
                t.cv.notify_all();
                // Items left queued on a target nobody serves hold no settle.
                e.settleCv.notify_all();
            }
        }
    } leave{e, *t};

    std::size_t ran = 0;
    for (;;) {
        if (stopped) break;
        if (mode.pred) {
            lk.unlock();
            bool done = (*mode.pred)();
            lk.lock();
            if (done) break;
        }
        Item item;
        if (popItem(*t, item)) {
            runItem(e, lk, item);
            ++ran;
            continue;
        }
        if (mode.drainOnly) break;
        if (mode.deadline && e.now() >= *mode.deadline) break;
        if (mode.realEnd && SteadyClock::now() >= *mode.realEnd) {
            if (mode.tripOnRealEnd) guardTrip(e, lk, "RunLoop::runFor on the virtual clock");
            break;
        }
        Waiter w;
        w.cv = &t->cv;
        w.deadline = mode.deadline;
        registerTimed(e, w);
        Park park(e, t.get());
        w.itemCtx = beginBlock(e);
        auto realEnd = mode.realEnd;
        if (mode.pred) {
            // The predicate may turn true on another thread without telling
            // us: look again every millisecond.
            auto slice = SteadyClock::now() + std::chrono::milliseconds(1);
            if (!realEnd || slice < *realEnd) realEnd = slice;
        }
        waitOnce(e, lk, t->cv, realEnd, mode.deadline);
        unregisterTimed(e, w);
        endBlock(e, w);
    }
    return ran;
}

std::shared_ptr<Target> mainTarget() { return engine().mainQueue; }
std::shared_ptr<Target> globalTarget() { return engine().globalQueue; }

// The serial target the calling thread may drain itself.
std::shared_ptr<Target> ownTarget(Engine& e) {
    if (e.mainThread.load() == std::this_thread::get_id()) return mainTarget();
    return tlsLoopTarget;
}

bool settled(Engine& e, const Target* skip) {
    if (e.active > 0) return false;
    for (Target* t : e.targets) {
        if (t == skip || t->dead) continue;
        if (!t->concurrent && t->servers == 0) continue;  // nobody serves it
        if (!t->concurrent && t->parked > 0) continue;    // its server waits for time
        if (!t->ready.empty()) return false;
    }
    return true;
}

void settle(Engine& e, Lock& lk) {
    auto g = e.guard();
    std::optional<SteadyClock::time_point> realEnd;
    if (g) realEnd = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(*g);
    bool wasCounted = beginBlock(e);
    auto me = std::this_thread::get_id();
    auto ownAtStart = ownTarget(e);
    Park park(e, ownAtStart.get());
    for (;;) {
        auto own = ownTarget(e);
        bool drainable = own && !own->dead && (own->servers == 0 || own->owner == me);
        if (drainable && !own->ready.empty()) {
            if (wasCounted) {  // running items nested: count as busy meanwhile
                tlsCounted = true;
                ++e.active;
            }
            ServeMode mode;
            mode.drainOnly = true;
            serve(e, lk, own, mode);
            if (wasCounted) beginBlock(e);
            continue;
        }
        if (settled(e, drainable ? own.get() : nullptr)) break;
        if (realEnd && SteadyClock::now() >= *realEnd) {
            guardTrip(e, lk, "Clock::advance could not settle");
            break;
        }
        waitOnce(e, lk, e.settleCv, realEnd, std::nullopt);
    }
    if (wasCounted) {
        tlsCounted = true;
        ++e.active;
    }
}

}  // namespace detail

using namespace detail;

// ---- Clock ------------------------------------------------------------

Clock::time_point Clock::now() { return engine().now(); }

void Clock::useVirtual() {
    Engine& e = engine();
    EngineLock el(e);
    if (e.virt.load()) return;
    e.vnow.store(e.now().time_since_epoch().count());
    e.virt.store(true);
    notifyTimedWaiters(e);
}

void Clock::useReal() {
    Engine& e = engine();
    EngineLock el(e);
    if (!e.virt.load()) return;
    auto real = std::chrono::duration_cast<Duration>(SteadyClock::now() - e.base);
    e.realOffset.store(e.vnow.load() - real.count());
    e.virt.store(false);
    notifyTimedWaiters(e);
}

bool Clock::isVirtual() { return engine().virt.load(); }

void Clock::advance(Duration d) {
    Engine& e = engine();
    if (!e.virt.load()) throw std::logic_error("Clock::advance needs the virtual clock");
    if (d < Duration::zero()) d = Duration::zero();
    EngineLock el(e);
    Lock& lk = el.lk;
    const TimePoint end = e.now() + d;
    settle(e, lk);
    for (;;) {
        std::optional<TimePoint> next;
        if (!e.timers.empty()) next = TimePoint(Duration(e.timers.begin()->first.first));
        if (!e.timed.empty() && (!next || e.timed.begin()->first < *next)) next = e.timed.begin()->first;
        if (!next || *next > end) break;
        if (*next > e.now()) e.vnow.store(next->time_since_epoch().count());
        fireDue(e, e.now());
        expireWaiters(e, e.now());
        settle(e, lk);
    }
    if (end > e.now()) e.vnow.store(end.time_since_epoch().count());
    settle(e, lk);
}

Duration durationFromSeconds(double seconds, Duration max) {
    if (!(seconds > 0)) return Duration::zero();  // NaN and non-positive
    const double limit = std::chrono::duration<double>(max).count();
    if (seconds >= limit) return max;
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}

// ---- Queue and Timer ---------------------------------------------------

Queue Queue::main() { return Queue(mainTarget()); }
Queue Queue::global() { return Queue(globalTarget()); }

void Queue::async(std::function<void()> work) const {
    Engine& e = engine();
    EngineLock el(e);
    enqueue(e, target_, Item{std::move(work), nullptr});
}

Timer Queue::after(Duration delay, std::function<void()> work) const {
    return Timer::schedule(*this, delay, false, std::move(work));
}

void Queue::sync(std::function<void()> work) const {
    Engine& e = engine();
    EngineLock el(e);
    Lock& lk = el.lk;
    if (isCurrentTarget(e, target_)) {
        lk.unlock();
        work();
        return;
    }
    Waiter w;
    std::exception_ptr failure;
    enqueue(e, target_,
            Item{[&] {
                     try {
                         work();
                     } catch (...) {
                         failure = std::current_exception();
                     }
                     Engine& en = engine();
                     std::lock_guard<std::mutex> g(en.m);
                     w.granted = true;
                     wake(en, w);
                 },
                 nullptr});
    {
        Park park(e, nullptr);
        w.itemCtx = beginBlock(e);
        auto g = e.guard();
        bool reported = false;
        while (!w.granted) {
            if (g && !reported) {
                auto realEnd = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(*g);
                while (!w.granted && SteadyClock::now() < realEnd) w.cv->wait_until(lk, realEnd);
                if (!w.granted) {
                    reported = true;  // sync cannot abandon the work; keep waiting
                    guardTrip(e, lk, "Queue::sync still waiting");
                }
            } else {
                w.cv->wait(lk);
            }
        }
        endBlock(e, w);
    }
    lk.unlock();
    if (failure) std::rethrow_exception(failure);
}

bool Queue::isCurrent() const {
    Engine& e = engine();
    EngineLock el(e);
    return isCurrentTarget(e, target_);
}

Timer Timer::schedule(const Queue& queue, Duration interval, bool repeats, std::function<void()> work) {
    if (repeats && interval <= Duration::zero())
        throw std::invalid_argument("a repeating timer needs a positive interval");
    auto s = std::make_shared<TimerState>();
    s->work = std::move(work);
    s->target = queue.target_;
    s->interval = interval;
    s->repeats = repeats;
    Engine& e = engine();
    EngineLock el(e);
    if (!repeats && interval <= Duration::zero()) {
        enqueue(e, s->target, Item{{}, s});
    } else {
        ensureTimerThread(e);
        scheduleTimer(e, s, e.now() + interval);
    }
    return Timer(s);
}

void Timer::cancel() {
    if (!state_) return;
    Engine& e = engine();
    EngineLock el(e);
    state_->cancelled = true;
    if (state_->scheduled) {
        e.timers.erase(state_->key);
        state_->scheduled = false;
    }
}

bool Timer::isValid() const {
    if (!state_) return false;
    Engine& e = engine();
    EngineLock el(e);
    return !state_->cancelled && !state_->fired;
}

// ---- RunLoop -----------------------------------------------------------

RunLoop::RunLoop(std::shared_ptr<detail::Target> target) : target_(std::move(target)) {}

RunLoop::~RunLoop() {
    Engine& e = engine();
    std::deque<Item> dropped;
    {
        EngineLock el(e);
        target_->dead = true;
        dropped.swap(target_->ready);
        if (tlsOwnsLoop && tlsLoopTarget == target_) {  // the owning thread ends
            tlsOwnsLoop = false;
            if (tlsCounted && tlsDepth == 0) {
                tlsCounted = false;
                --e.active;
                e.settleCv.notify_all();
            }
        }
    }
    // `dropped` releases its captures outside the lock.
}

RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop(mainTarget());
    return *loop;
}

RunLoop& RunLoop::current() {
    Engine& e = engine();
    if (e.mainThread.load() == std::this_thread::get_id()) return main();
    // The loop's destructor uses this thread's graveyard: set that up first
    // so that it is destroyed after the loop at thread exit.
    (void)tlsGrave.empty();
    (void)tlsLoopTarget.get();
    thread_local std::unique_ptr<RunLoop> loop;
    if (!loop) {
        loop.reset(new RunLoop(newTarget(e, false, false, false)));
        EngineLock el(e);
        tlsLoopTarget = loop->target_;
        tlsOwnsLoop = true;
        if (!tlsCounted) {
            tlsCounted = true;
            ++e.active;
        }
    }
    return *loop;
}

void RunLoop::run() {
    Engine& e = engine();
    EngineLock el(e);
    Lock& lk = el.lk;
    serve(e, lk, target_, ServeMode{});
}

namespace {

// runFor, with or without a condition that ends it early.
void runForClock(const std::shared_ptr<Target>& target, Duration d, const std::function<bool()>* until) {
    Engine& e = engine();
    EngineLock el(e);
    Lock& lk = el.lk;
    ServeMode mode;
    mode.deadline = e.now() + std::max(d, Duration::zero());
    mode.pred = until;
    if (e.virt.load()) {
        if (auto g = e.guard()) {
            mode.realEnd = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(*g);
            mode.tripOnRealEnd = true;
        }
    }
    serve(e, lk, target, mode);
}

}  // namespace

void RunLoop::runFor(Duration d) { runForClock(target_, d, nullptr); }

bool RunLoop::runFor(Duration d, const std::function<bool()>& until) {
    runForClock(target_, d, &until);
    return until();
}

bool RunLoop::runUntil(const std::function<bool()>& pred, Duration realTimeGuard) {
    Engine& e = engine();
    {
        EngineLock el(e);
        Lock& lk = el.lk;
        ServeMode mode;
        mode.pred = &pred;
        mode.realEnd = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(realTimeGuard);
        serve(e, lk, target_, mode);
    }
    return pred();
}

std::size_t RunLoop::drain() {
    Engine& e = engine();
    EngineLock el(e);
    Lock& lk = el.lk;
    ServeMode mode;
    mode.drainOnly = true;
    return serve(e, lk, target_, mode);
}

namespace {

// Ends the innermost frame of a serial target, or every frame; with none
// running, the next one returns at once.
void stopFrames(Target& t, bool every) {
    Engine& e = engine();
    EngineLock el(e);
    if (t.frames.empty()) {
        t.pendingStop = true;
    } else if (every) {
        for (bool* stopped : t.frames) *stopped = true;
    } else {
        *t.frames.back() = true;
    }
    t.cv.notify_all();
}

}  // namespace

void RunLoop::stop() { stopFrames(*target_, false); }
void RunLoop::stopAll() { stopFrames(*target_, true); }

// ---- Main queue ----------------------------------------------------------

void runMainQueue() { RunLoop::main().run(); }
void stopMainQueue() { RunLoop::main().stopAll(); }

std::size_t drainMainQueue() {
    engine().mainThread.store(std::this_thread::get_id());
    return RunLoop::main().drain();
}

bool runMainQueueUntil(const std::function<bool()>& pred, Duration realTimeGuard) {
    engine().mainThread.store(std::this_thread::get_id());
    return RunLoop::main().runUntil(pred, realTimeGuard);
}

bool isMainThread() { return engine().mainThread.load() == std::this_thread::get_id(); }

// ---- Semaphore -----------------------------------------------------------

Semaphore::Semaphore(long value) : state_(std::make_shared<SemaphoreState>()) { state_->count = value; }

Semaphore::~Semaphore() = default;

void Semaphore::signal() {
    Engine& e = engine();
    EngineLock el(e);
    if (!state_->waiters.empty()) {
        Waiter* w = state_->waiters.front();
        state_->waiters.pop_front();
        w->semQueue = nullptr;
        w->granted = true;
        wake(e, *w);
        return;
    }
    ++state_->count;
}

bool Semaphore::wait(std::optional<Duration> timeout) {
    Engine& e = engine();
    EngineLock el(e);
    Lock& lk = el.lk;
    if (state_->count > 0) {
        --state_->count;
        return true;
    }
    if (timeout && *timeout <= Duration::zero()) return false;
    Waiter w;
    if (timeout) w.deadline = e.now() + *timeout;
    state_->waiters.push_back(&w);
    w.semQueue = &state_->waiters;
    registerTimed(e, w);
    Park park(e, nullptr);
    w.itemCtx = beginBlock(e);
    std::optional<SteadyClock::time_point> realEnd;
    if (auto g = e.guard()) realEnd = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(*g);
    bool tripped = false;
    for (;;) {
        if (w.granted || w.expired) break;
        if (w.deadline && !e.virt.load() && e.now() >= *w.deadline) break;
        if (realEnd && SteadyClock::now() >= *realEnd) {
            tripped = true;
            break;
        }
        waitOnce(e, lk, *w.cv, realEnd, w.deadline);
    }
    unregisterTimed(e, w);
    endBlock(e, w);
    if (tripped && !w.granted) guardTrip(e, lk, "Semaphore::wait");
    return w.granted;
}

// ---- Guard ---------------------------------------------------------------

void setRealTimeGuard(std::optional<Duration> guard) {
    Engine& e = engine();
    EngineLock el(e);
    e.guardSetting = guard;
}

std::uint64_t guardTrips() { return engine().trips.load(); }

void setGuardHandler(std::function<void(const char* what)> handler) {
    Engine& e = engine();
    EngineLock el(e);
    e.guardHandler = std::move(handler);
}

void discardPending() {
    Engine& e = engine();
    std::vector<std::shared_ptr<TimerState>> timers;
    std::deque<Item> items;
    {
        EngineLock el(e);
        for (auto& [k, s] : e.timers) {
            s->scheduled = false;
            s->cancelled = true;
            timers.push_back(s);
        }
        e.timers.clear();
        items.swap(mainTarget()->ready);
    }
}

}  // namespace Dispatch
