/*
 * Carries out the simulated device's side of a connection: attaching, detaching, moving bytes both
 * ways and injecting link faults. The outer class is a thin layer over a shared core, which
 * delayed work captures. Work for the far end goes through `ready`, drained by one job at a time,
 * and delayed work waits in `later` until a timer moves it there. Each attach raises a generation
 * number, so that a write or a delayed send from an earlier attach is refused. Methods that end or
 * complete streams gather them under `m` and act after releasing it.
 */
#include "Platform/ExternalAccessory/AccessoryLink.h"

#include <algorithm>

#include "Platform/ExternalAccessory/AccessoryInternals.h"
#include "Platform/ExternalAccessory/EAAccessoryManager.h"

namespace EA {
namespace detail {

// ---- far-end context ------------------------------------------------------

void LinkCore::post(std::function<void()> work) {
    std::lock_guard<std::mutex> g(cm);
    ready.push_back(std::move(work));
    // A running drain will pick the item up; starting a second one would let two items run at the
    // same time.
    if (draining) return;
    draining = true;
    Dispatch::Queue::global().async([self = shared_from_this()] { self->drain(); });
}

void LinkCore::drain() {
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> g(cm);
            if (ready.empty()) {
                // Cleared under the same lock as the empty check. Otherwise an item posted in
                // between would see `draining` still set, start no job and be left waiting.
                draining = false;
                return;
            }
            work = std::move(ready.front());
            ready.pop_front();
        }
        // Runs with `cm` released, so the item may itself call post() or postAfter().
        work();
    }
}

void LinkCore::postAfter(Dispatch::Duration delay, std::function<void()> work) {
    if (delay <= Dispatch::Duration::zero()) {
        post(std::move(work));
        return;
    }
    {
        std::lock_guard<std::mutex> g(cm);
        // The sequence number breaks ties: items 4 and 5 due at the same instant have different
        // keys and sort 4 before 5.
        later.emplace(std::make_pair(Dispatch::Clock::now() + delay, laterSeq++), std::move(work));
    }
    // The timer carries no item of its own; it only prompts fireDue(), which takes whatever is due
    // and may find that an earlier timer took it already.
    std::weak_ptr<LinkCore> weak = shared_from_this();
    Dispatch::Queue::global().after(delay, [weak] {
        if (auto self = weak.lock()) self->fireDue();
    });
}

// Moves every item whose time has come to the context, in time order (items
// due at the same moment keep the order they were given in).
void LinkCore::fireDue() {
    std::lock_guard<std::mutex> g(cm);
    auto now = Dispatch::Clock::now();
    while (!later.empty() && later.begin()->first.first <= now) {
        ready.push_back(std::move(later.begin()->second));
        later.erase(later.begin());
    }
    // When a drain is already running, it finds the moved items by itself before it stops.
    if (!ready.empty() && !draining) {
        draining = true;
        Dispatch::Queue::global().async([self = shared_from_this()] { self->drain(); });
    }
}

// ---- attach and detach ------------------------------------------------------

bool LinkCore::isCurrentLocked(std::uint64_t gen) const { return accessory && generation == gen; }

void LinkCore::attachNow() {
    std::shared_ptr<EAAccessory> acc;
    {
        std::lock_guard<std::mutex> g(m);
        if (accessory) return;
        // Sessions keep the number they were made under, so those of attach 3 no longer pass
        // isCurrentLocked() once this becomes 4.
        ++generation;
        sessions.clear();
        heldOpens.clear();
        acc = std::make_shared<EAAccessory>(nextConnectionID(), info, shared_from_this(), generation);
        accessory = acc;
    }
    // Listed before the notification is queued, so an observer finds the accessory in the
    // manager's list unless a detach came first.
    managerAdd(acc);
    Dispatch::Queue::main().async([acc] { postAccessoryNotification(EAAccessoryDidConnectNotification, acc); });
}

// Gives back strong references, so callers can work on the sessions after `m` is released without
// their going away. Expired entries are dropped from the list on the way.
std::vector<std::shared_ptr<SessionState>> LinkCore::liveSessions() {
    std::vector<std::shared_ptr<SessionState>> out;
    std::lock_guard<std::mutex> g(m);
    for (auto& w : sessions)
        if (auto s = w.lock()) out.push_back(std::move(s));
    std::erase_if(sessions, [](const auto& w) { return w.expired(); });
    return out;
}

void LinkCore::detachNow() {
    std::shared_ptr<EAAccessory> acc;
    std::vector<std::shared_ptr<SessionState>> ended;
    {
        std::lock_guard<std::mutex> g(m);
        if (!accessory) return;
        // From here on acceptWrite() answers -1 for this attach's sessions, though `generation`
        // itself is unchanged, and a second detach returns early, so the teardown below happens
        // once per attach.
        acc = std::move(accessory);
        accessory.reset();
        for (auto& w : sessions)
            if (auto s = w.lock()) ended.push_back(std::move(s));
        sessions.clear();
        heldOpens.clear();
    }
    // Marked before the streams end, so code reacting to a stream event already sees connected()
    // as false and can't make a new session on this object.
    markDisconnected(*acc);
    managerRemove(acc);
    for (auto& s : ended) {
        for (auto& w : {s->input, s->output})
            if (auto c = w.lock()) c->end(c, false);
        s->sessionEnded();
    }
    // The capture keeps the accessory alive after the list has let go of it. The delegate is
    // looked up when the job runs, so one set or released in the meantime counts, and it hears of
    // the detach before the observers do.
    Dispatch::Queue::main().async([acc] {
        if (auto d = acc->delegate()) d->accessoryDidDisconnect(acc);
        postAccessoryNotification(EAAccessoryDidDisconnectNotification, acc);
    });
}

// ---- bytes ------------------------------------------------------------------

long LinkCore::acceptWrite(const SessionState& session, const std::uint8_t* bytes, std::size_t length) {
    std::lock_guard<std::mutex> g(m);
    if (!isCurrentLocked(session.generation)) return -1;
    if (writesStalled) return 0;
    // A short count is normal: with a chunk limit of 256, a write of 1000 takes 256 and leaves 744
    // for the caller to offer again. Zero means nothing was taken now, while -1 means the attach
    // is over.
    std::size_t n = length;
    if (maxWriteChunk > 0) n = std::min(n, maxWriteChunk);
    if (n == 0) return 0;
    // Counted when taken, so the total may run ahead of what the far end has been given.
    bytesReceived += n;
    std::vector<std::uint8_t> copy(bytes, bytes + n);
    // Posted under `m`, so the far end sees writes in the order they were taken.
    post([self = shared_from_this(), protocol = session.protocol, copy = std::move(copy)] {
        if (auto far = self->farEnd.lock()) far->received(protocol, copy);
    });
    return static_cast<long>(n);
}

bool LinkCore::sendNow(const std::string& protocol, const std::vector<std::uint8_t>& bytes,
                       std::optional<std::uint64_t> gen) {
    std::shared_ptr<StreamCore> target;
    {
        std::lock_guard<std::mutex> g(m);
        // Immediate sends pass no generation and accept the current attach. A delayed send made in
        // attach 3 is dropped if attach 4 is current when it comes due.
        if (!accessory || (gen && *gen != generation)) return false;
        // New sessions are appended, so the search from the back meets the newest first.
        for (auto it = sessions.rbegin(); it != sessions.rend() && !target; ++it) {
            auto s = it->lock();
            if (!s || s->protocol != protocol) continue;
            auto in = s->input.lock();
            if (!in) continue;
            std::lock_guard<std::mutex> sg(in->m);
            if (!in->linkEnded && in->status != StreamStatus::Closed && in->status != StreamStatus::Error) target = in;
        }
    }
    // The stream may end once the locks are released, so the result is what appendBytes() reports,
    // not the check above.
    return target && target->appendBytes(target, bytes);
}

}  // namespace detail

// ---- AccessoryLink ----------------------------------------------------------

AccessoryLink::AccessoryLink(std::shared_ptr<detail::LinkCore> core) : core_(std::move(core)) {}

std::shared_ptr<AccessoryLink> AccessoryLink::create(AccessoryInfo info, std::weak_ptr<AccessoryFarEnd> farEnd) {
    auto core = std::make_shared<detail::LinkCore>();
    core->info = std::move(info);
    core->farEnd = std::move(farEnd);
    return std::make_shared<AccessoryLink>(std::move(core));
}

AccessoryLink::~AccessoryLink() { core_->detachNow(); }

const AccessoryInfo& AccessoryLink::info() const { return core_->info; }

void AccessoryLink::setInfo(AccessoryInfo info) {
    std::lock_guard<std::mutex> g(core_->m);
    core_->info = std::move(info);
}

void AccessoryLink::attach(Dispatch::Duration delay) {
    // Without a delay the attach is done on the caller's thread before this returns; with one it
    // runs on the far-end context.
    if (delay <= Dispatch::Duration::zero()) {
        core_->attachNow();
        return;
    }
    core_->postAfter(delay, [core = core_] { core->attachNow(); });
}

void AccessoryLink::detach(Dispatch::Duration delay) {
    if (delay <= Dispatch::Duration::zero()) {
        core_->detachNow();
        return;
    }
    core_->postAfter(delay, [core = core_] { core->detachNow(); });
}

bool AccessoryLink::attached() const {
    std::lock_guard<std::mutex> g(core_->m);
    return core_->accessory != nullptr;
}

std::shared_ptr<EAAccessory> AccessoryLink::accessory() const {
    std::lock_guard<std::mutex> g(core_->m);
    return core_->accessory;
}

bool AccessoryLink::send(const std::string& protocolString, std::vector<std::uint8_t> bytes, Dispatch::Duration delay) {
    if (delay <= Dispatch::Duration::zero()) return core_->sendNow(protocolString, bytes, std::nullopt);
    std::uint64_t gen;
    {
        std::lock_guard<std::mutex> g(core_->m);
        gen = core_->generation;
    }
    core_->postAfter(delay, [core = core_, protocolString, bytes = std::move(bytes), gen] {
        core->sendNow(protocolString, bytes, gen);
    });
    return true;
}

bool AccessoryLink::sessionOpen(const std::string& protocolString) const {
    for (auto& s : core_->liveSessions()) {
        if (s->protocol != protocolString) continue;
        auto in = s->input.lock();
        auto out = s->output.lock();
        if (!in || !out) continue;
        // Takes both stream locks together without risk of deadlock, whichever order another
        // thread uses.
        std::scoped_lock g(in->m, out->m);
        if (in->isOpen() && out->isOpen() && !in->linkEnded) return true;
    }
    return false;
}

void AccessoryLink::run(std::function<void()> work, Dispatch::Duration delay) {
    core_->postAfter(delay, std::move(work));
}

void AccessoryLink::endStreams() {
    for (auto& s : core_->liveSessions()) {
        for (auto& w : {s->input, s->output})
            if (auto c = w.lock()) c->end(c, false);
        // Reported once per session, so a later detach sends no second sessionClosed().
        s->sessionEnded();
    }
}

void AccessoryLink::failStreams() {
    for (auto& s : core_->liveSessions()) {
        for (auto& w : {s->input, s->output})
            if (auto c = w.lock()) c->end(c, true);
        s->sessionEnded();
    }
}

void AccessoryLink::setWritesStalled(bool stalled) {
    {
        std::lock_guard<std::mutex> g(core_->m);
        // Only a real change from stalled to flowing goes on to announce space.
        if (core_->writesStalled == stalled) return;
        core_->writesStalled = stalled;
    }
    if (stalled) return;
    // The flag is cleared by now, so a writer prompted by the event is not turned away as stalled.
    for (auto& s : core_->liveSessions())
        if (auto out = s->output.lock()) out->spaceAgain(out);
}

void AccessoryLink::setMaxWriteChunk(std::size_t bytes) {
    std::lock_guard<std::mutex> g(core_->m);
    core_->maxWriteChunk = bytes;
}

void AccessoryLink::setOpenHeld(bool held) {
    std::vector<std::weak_ptr<detail::StreamCore>> release;
    {
        std::lock_guard<std::mutex> g(core_->m);
        core_->openHeld = held;
        // Swapping the list out under the lock means each held open is completed by one caller
        // only, and with `m` released.
        if (!held) release.swap(core_->heldOpens);
    }
    for (auto& w : release)
        if (auto c = w.lock()) c->completeOpen(c);
}

std::uint64_t AccessoryLink::bytesReceived() const {
    std::lock_guard<std::mutex> g(core_->m);
    return core_->bytesReceived;
}

}  // namespace EA
