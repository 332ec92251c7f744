/*
 * Runs NDEF reader sessions against one process-wide phone state, which holds the single session
 * allowed to read. begin claims that slot and starts the time limit; the app, the simulator, the
 * timer and a first read all finish through end, which frees the slot and queues the delegate's
 * callback. Each session has its own mutex beside the phone's, and the two are never held
 * together, so no lock order between them has to be kept.
 */
#include "Platform/CoreNFC/NFCNDEFReaderSession.h"

#include "Platform/CoreNFC/NFCSimulation.h"

namespace CoreNFC {

namespace {

// The mutex guards the other fields. `reading` is a strong reference, so a session stays alive
// while it reads even if the app lets go of its own.
struct Phone {
    std::mutex mutex;
    bool readingAvailable = true;
    std::shared_ptr<NFCNDEFReaderSession> reading;  // the session reading now
    std::size_t sessionsBegun = 0;
};

Phone& phone() {
    static Phone* p = new Phone;  // lives for the process
    return *p;
}

std::string describe(NFCReaderErrorCode code) {
    switch (code) {
    case NFCReaderErrorCode::readerErrorUnsupportedFeature: return "Feature not supported";
    case NFCReaderErrorCode::readerSessionInvalidationErrorUserCanceled: return "Session invalidated by user";
    case NFCReaderErrorCode::readerSessionInvalidationErrorSessionTimeout: return "Session timeout";
    case NFCReaderErrorCode::readerSessionInvalidationErrorSessionTerminatedUnexpectedly:
        return "Session terminated unexpectedly";
    case NFCReaderErrorCode::readerSessionInvalidationErrorSystemIsBusy: return "System resource unavailable";
    case NFCReaderErrorCode::readerSessionInvalidationErrorFirstNDEFTagRead: return "First NDEF tag read";
    }
    return "";
}

// Returns a copy, so the session outlives the lock. It may end before the caller uses it; end and
// detect both cope with that.
std::shared_ptr<NFCNDEFReaderSession> readingSession() {
    std::lock_guard lock(phone().mutex);
    return phone().reading;
}

}  // namespace

bool NFCNDEFReaderSession::readingAvailable() {
    std::lock_guard lock(phone().mutex);
    return phone().readingAvailable;
}

NFCNDEFReaderSession::NFCNDEFReaderSession(std::weak_ptr<NFCNDEFReaderSessionDelegate> delegate, Dispatch::Queue queue,
                                           bool invalidateAfterFirstRead)
    : delegate_(std::move(delegate)), queue_(std::move(queue)), invalidateAfterFirstRead_(invalidateAfterFirstRead) {}

std::shared_ptr<NFCNDEFReaderSession> NFCNDEFReaderSession::create(std::weak_ptr<NFCNDEFReaderSessionDelegate> delegate,
                                                                   Dispatch::Queue queue,
                                                                   bool invalidateAfterFirstRead) {
    return std::make_shared<NFCNDEFReaderSession>(std::move(delegate), std::move(queue), invalidateAfterFirstRead);
}

void NFCNDEFReaderSession::begin() {
    {
        std::lock_guard lock(mutex_);
        if (begun_ || ended_) return;
        // Set before the slot is claimed, so of two concurrent calls just one goes on and the
        // session is counted once.
        begun_ = true;
    }
    std::optional<NFCReaderErrorCode> refused;
    {
        std::lock_guard lock(phone().mutex);
        ++phone().sessionsBegun;
        if (!phone().readingAvailable) refused = NFCReaderErrorCode::readerErrorUnsupportedFeature;
        else if (phone().reading) refused = NFCReaderErrorCode::readerSessionInvalidationErrorSystemIsBusy;
        else phone().reading = shared_from_this();
    }
    if (refused) {
        // Called after the phone's lock is released, because end takes that same non-recursive
        // mutex.
        end(*refused);
        return;
    }
    // A strong capture would form a cycle, from the session through timeLimit_ and the timer's
    // work back to the session.
    std::weak_ptr<NFCNDEFReaderSession> weak = weak_from_this();
    Dispatch::Timer limit = queue_.after(kTimeLimit, [weak] {
        if (auto self = weak.lock()) self->end(NFCReaderErrorCode::readerSessionInvalidationErrorSessionTimeout);
    });
    std::lock_guard lock(mutex_);
    timeLimit_ = limit;
    // The session may have ended after claiming the slot but before the timer was stored. That end
    // cancelled an empty timer, so the real one is cancelled here.
    if (ended_) timeLimit_.cancel();
}

void NFCNDEFReaderSession::invalidate() { end(NFCReaderErrorCode::readerSessionInvalidationErrorUserCanceled); }

void NFCNDEFReaderSession::setAlertMessage(std::string message) {
    std::lock_guard lock(mutex_);
    alertMessage_ = std::move(message);
}

std::string NFCNDEFReaderSession::alertMessage() const {
    std::lock_guard lock(mutex_);
    return alertMessage_;
}

bool NFCNDEFReaderSession::isReady() const {
    std::lock_guard lock(mutex_);
    return begun_ && !ended_;
}

void NFCNDEFReaderSession::end(NFCReaderErrorCode reason) {
    {
        std::lock_guard lock(mutex_);
        // The first reason wins; later calls return here, so the delegate is told of one end at
        // most.
        if (ended_) return;
        ended_ = true;
        timeLimit_.cancel();
    }
    {
        std::lock_guard lock(phone().mutex);
        // A session refused as busy also comes through here and must not free the slot of the one
        // still reading.
        if (phone().reading.get() == this) phone().reading.reset();
    }
    // The strong capture keeps the session alive until the callback has run, now that the slot no
    // longer holds it. shared_from_this needs a session owned by a shared_ptr, as create makes it.
    auto self = shared_from_this();
    queue_.async([self, reason] {
        if (auto delegate = self->delegate_.lock())
            delegate->readerSession(*self, NFCReaderError{reason, describe(reason)});
    });
}

void NFCNDEFReaderSession::detect(std::vector<NFCNDEFMessage> messages) {
    auto self = shared_from_this();
    queue_.async([self, messages = std::move(messages)] {
        // A tag that arrives after the end is not read.
        if (!self->isReady()) return;
        if (auto delegate = self->delegate_.lock()) delegate->readerSession(*self, messages);
        // Runs after the delegate has the messages. If the delegate invalidated the session in
        // that call, this end does nothing and the user's cancel stays the reported reason.
        if (self->invalidateAfterFirstRead_)
            self->end(NFCReaderErrorCode::readerSessionInvalidationErrorFirstNDEFTagRead);
    });
}

// The simulator's side.

void NFCSimulation::setReadingAvailable(bool available) {
    std::lock_guard lock(phone().mutex);
    phone().readingAvailable = available;
}

// True means the detection was queued, not delivered: if the session ends before the queue reaches
// it, detect drops the messages.
bool NFCSimulation::presentTag(std::vector<NFCNDEFMessage> messages) {
    auto session = readingSession();
    if (!session) return false;
    session->detect(std::move(messages));
    return true;
}

bool NFCSimulation::presentUnreadableTag() { return readingSession() != nullptr; }

bool NFCSimulation::cancel() {
    auto session = readingSession();
    if (!session) return false;
    session->end(NFCReaderErrorCode::readerSessionInvalidationErrorUserCanceled);
    return true;
}

bool NFCSimulation::terminate() {
    auto session = readingSession();
    if (!session) return false;
    session->end(NFCReaderErrorCode::readerSessionInvalidationErrorSessionTerminatedUnexpectedly);
    return true;
}

bool NFCSimulation::timeOut() {
    auto session = readingSession();
    if (!session) return false;
    session->end(NFCReaderErrorCode::readerSessionInvalidationErrorSessionTimeout);
    return true;
}

bool NFCSimulation::sessionReading() { return readingSession() != nullptr; }

std::optional<std::string> NFCSimulation::alertMessage() {
    auto session = readingSession();
    if (!session) return std::nullopt;
    return session->alertMessage();
}

std::size_t NFCSimulation::sessionsBegun() {
    std::lock_guard lock(phone().mutex);
    return phone().sessionsBegun;
}

void NFCSimulation::reset() {
    // Declared outside the locked block so that the last reference, if this is it, is released
    // after the phone's mutex.
    std::shared_ptr<NFCNDEFReaderSession> dropped;
    {
        std::lock_guard lock(phone().mutex);
        phone().readingAvailable = true;
        dropped = std::move(phone().reading);
        phone().reading.reset();
        phone().sessionsBegun = 0;
    }
    if (dropped) {
        std::lock_guard lock(dropped->mutex_);
        // Marks the end directly instead of calling end, which would queue a callback. Detections
        // already queued then fail the isReady check.
        dropped->ended_ = true;
        dropped->timeLimit_.cancel();
    }
}

}  // namespace CoreNFC
