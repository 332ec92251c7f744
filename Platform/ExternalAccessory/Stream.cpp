#include "Platform/ExternalAccessory/Stream.h"

#include <algorithm>

#include "Platform/ExternalAccessory/AccessoryInternals.h"

namespace EA {
namespace detail {

namespace {
bool readable(StreamStatus s) {
    return s == StreamStatus::Open || s == StreamStatus::Reading || s == StreamStatus::AtEnd;
}
}  // namespace

bool StreamCore::isOpen() const {
    return status == StreamStatus::Open || status == StreamStatus::Reading || status == StreamStatus::Writing;
}

void StreamCore::postLocked(const std::shared_ptr<StreamCore>& self, StreamEvent event) {
    if (event == StreamEvent::HasBytesAvailable) {
        if (bytesEventPending) return;
        bytesEventPending = true;
    } else if (event == StreamEvent::HasSpaceAvailable) {
        if (spaceEventPending) return;
        spaceEventPending = true;
    }
    std::weak_ptr<StreamCore> weak = self;
    for (const auto& [queue, mode] : loops) {
        queue.async([weak, queue = queue, event] {
            if (auto core = weak.lock()) core->deliver(core, queue, event);
        });
    }
}

void StreamCore::deliver(const std::shared_ptr<StreamCore>& self, const Dispatch::Queue& queue, StreamEvent event) {
    std::shared_ptr<Stream> stream;
    std::shared_ptr<StreamDelegate> target;
    {
        std::lock_guard<std::mutex> g(m);
        if (event == StreamEvent::HasBytesAvailable) bytesEventPending = false;
        if (event == StreamEvent::HasSpaceAvailable) spaceEventPending = false;
        if (status == StreamStatus::Closed) return;
        bool scheduled = std::any_of(loops.begin(), loops.end(), [&](const auto& l) { return l.first == queue; });
        if (!scheduled) return;
        if (event == StreamEvent::HasSpaceAvailable && !isOpen()) return;
        stream = owner.lock();
        target = delegate.lock();
        readInEvent = false;
    }
    if (!stream || !target) return;
    target->stream(*stream, event);
    if (event == StreamEvent::HasBytesAvailable) {
        std::lock_guard<std::mutex> g(m);
        if (readInEvent && !inbox.empty() && readable(status)) postLocked(self, StreamEvent::HasBytesAvailable);
    }
}

void StreamCore::completeOpen(const std::shared_ptr<StreamCore>& self) {
    bool stalled;
    {
        std::lock_guard<std::mutex> lg(session->link->m);
        stalled = session->link->writesStalled;
    }
    {
        std::lock_guard<std::mutex> g(m);
        if (status != StreamStatus::Opening) return;
        status = StreamStatus::Open;
        postLocked(self, StreamEvent::OpenCompleted);
        // A stalled link reports no space until the stall ends.
        if (!isInput && !stalled) postLocked(self, StreamEvent::HasSpaceAvailable);
        if (isInput && !inbox.empty()) postLocked(self, StreamEvent::HasBytesAvailable);
    }
    session->streamOpened();
}

bool StreamCore::appendBytes(const std::shared_ptr<StreamCore>& self, const std::vector<std::uint8_t>& bytes) {
    std::lock_guard<std::mutex> g(m);
    if (linkEnded || status == StreamStatus::Closed || status == StreamStatus::Error || status == StreamStatus::AtEnd)
        return false;
    inbox.insert(inbox.end(), bytes.begin(), bytes.end());
    if (isOpen() && !inbox.empty()) postLocked(self, StreamEvent::HasBytesAvailable);
    return true;
}

void StreamCore::end(const std::shared_ptr<StreamCore>& self, bool failed) {
    std::lock_guard<std::mutex> g(m);
    if (linkEnded) return;
    linkEnded = true;
    if (status == StreamStatus::Opening || isOpen()) {
        status = failed ? StreamStatus::Error : StreamStatus::AtEnd;
        postLocked(self, failed ? StreamEvent::ErrorOccurred : StreamEvent::EndEncountered);
    }
}

void StreamCore::spaceAgain(const std::shared_ptr<StreamCore>& self) {
    std::lock_guard<std::mutex> g(m);
    if (isOpen()) postLocked(self, StreamEvent::HasSpaceAvailable);
}

}  // namespace detail

Stream::Stream(std::shared_ptr<detail::StreamCore> core) : core_(std::move(core)) {}

Stream::~Stream() = default;

void Stream::open() {
    auto& c = core_;
    auto& link = c->session->link;
    bool current;
    bool held;
    {
        std::lock_guard<std::mutex> g(link->m);
        current = link->isCurrentLocked(c->session->generation);
        held = link->openHeld;
        if (current && held) link->heldOpens.push_back(c);
    }
    {
        std::lock_guard<std::mutex> g(c->m);
        if (c->status != StreamStatus::NotOpen) return;
        if (!current || c->linkEnded) {
            c->status = StreamStatus::Error;
            c->postLocked(c, StreamEvent::ErrorOccurred);
            return;
        }
        c->status = StreamStatus::Opening;
    }
    if (!held) c->completeOpen(c);
}

void Stream::close() {
    {
        std::lock_guard<std::mutex> g(core_->m);
        if (core_->status == StreamStatus::Closed) return;
        core_->status = StreamStatus::Closed;
    }
    core_->session->sessionEnded();
}

StreamStatus Stream::streamStatus() const {
    std::lock_guard<std::mutex> g(core_->m);
    return core_->status;
}

void Stream::setDelegate(std::weak_ptr<StreamDelegate> delegate) {
    std::lock_guard<std::mutex> g(core_->m);
    core_->delegate = std::move(delegate);
}

std::shared_ptr<StreamDelegate> Stream::delegate() const {
    std::lock_guard<std::mutex> g(core_->m);
    return core_->delegate.lock();
}

void Stream::scheduleInRunLoop(Dispatch::RunLoop& runLoop, const std::string& mode) {
    std::lock_guard<std::mutex> g(core_->m);
    auto q = runLoop.queue();
    for (const auto& l : core_->loops)
        if (l.first == q && l.second == mode) return;
    core_->loops.emplace_back(q, mode);
    // Conditions that already hold are reported on the new loop as well.
    if (core_->isOpen()) {
        if (core_->isInput && !core_->inbox.empty()) {
            core_->bytesEventPending = false;
            core_->postLocked(core_, StreamEvent::HasBytesAvailable);
        }
    }
}

void Stream::removeFromRunLoop(Dispatch::RunLoop& runLoop, const std::string& mode) {
    std::lock_guard<std::mutex> g(core_->m);
    auto q = runLoop.queue();
    std::erase_if(core_->loops, [&](const auto& l) { return l.first == q && l.second == mode; });
}

const std::string& Stream::protocolString() const { return core_->session->protocol; }

long InputStream::read(std::uint8_t* buffer, std::size_t maxLength) {
    std::lock_guard<std::mutex> g(core_->m);
    auto s = core_->status;
    if (!(s == StreamStatus::Open || s == StreamStatus::Reading || s == StreamStatus::AtEnd)) return -1;
    if (!buffer && maxLength > 0) return -1;
    std::size_t n = std::min(maxLength, core_->inbox.size());
    std::copy_n(core_->inbox.begin(), n, buffer);
    core_->inbox.erase(core_->inbox.begin(), core_->inbox.begin() + static_cast<std::ptrdiff_t>(n));
    if (n > 0) core_->readInEvent = true;
    return static_cast<long>(n);
}

bool InputStream::hasBytesAvailable() const {
    std::lock_guard<std::mutex> g(core_->m);
    auto s = core_->status;
    return (s == StreamStatus::Open || s == StreamStatus::Reading || s == StreamStatus::AtEnd) && !core_->inbox.empty();
}

long OutputStream::write(const std::uint8_t* bytes, std::size_t length) {
    {
        std::lock_guard<std::mutex> g(core_->m);
        if (!core_->isOpen()) return -1;
    }
    if (!bytes && length > 0) return -1;
    long taken = core_->session->link->acceptWrite(*core_->session, bytes, length);
    if (taken > 0) core_->spaceAgain(core_);
    return taken;
}

bool OutputStream::hasSpaceAvailable() const {
    {
        std::lock_guard<std::mutex> g(core_->m);
        if (!core_->isOpen()) return false;
    }
    auto& link = core_->session->link;
    std::lock_guard<std::mutex> g(link->m);
    return link->isCurrentLocked(core_->session->generation) && !link->writesStalled;
}

}  // namespace EA
