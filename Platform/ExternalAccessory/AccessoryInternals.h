#pragma once
// Private to the External Accessory stand-in: the shared state behind
// links, accessories, sessions and streams.
//
// Lock order: a link's `m` first, then a stream's `m` or the link's context
// lock `cm`, then the Dispatch engine's own. No lock is held while a
// delegate or the far end is called.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/ExternalAccessory/AccessoryLink.h"
#include "Platform/ExternalAccessory/EAAccessory.h"
#include "Platform/ExternalAccessory/Stream.h"

namespace EA::detail {

struct SessionState;

struct StreamCore {
    bool isInput = false;
    std::shared_ptr<SessionState> session;
    std::weak_ptr<Stream> owner;

    mutable std::mutex m;
    StreamStatus status = StreamStatus::NotOpen;
    bool linkEnded = false;  // the accessory left or the far end ended the stream
    std::weak_ptr<StreamDelegate> delegate;
    std::vector<std::pair<Dispatch::Queue, std::string>> loops;
    std::deque<std::uint8_t> inbox;  // input streams
    bool bytesEventPending = false;
    bool spaceEventPending = false;
    bool readInEvent = false;

    // Lock held. Hands `event` to every run loop the stream is scheduled on.
    void postLocked(const std::shared_ptr<StreamCore>& self, StreamEvent event);
    void deliver(const std::shared_ptr<StreamCore>& self, const Dispatch::Queue& queue, StreamEvent event);
    // Completes an open (status Open and its events).
    void completeOpen(const std::shared_ptr<StreamCore>& self);
    // The far end's side.
    bool appendBytes(const std::shared_ptr<StreamCore>& self, const std::vector<std::uint8_t>& bytes);
    void end(const std::shared_ptr<StreamCore>& self, bool failed);
    void spaceAgain(const std::shared_ptr<StreamCore>& self);
    bool isOpen() const;
};

struct SessionState {
    std::shared_ptr<LinkCore> link;
    std::uint64_t generation = 0;
    std::string protocol;
    std::weak_ptr<StreamCore> input;
    std::weak_ptr<StreamCore> output;

    std::mutex m;
    bool openReported = false;
    bool closeReported = false;

    // Tell the far end, once each.
    void streamOpened();
    void sessionEnded();
};

struct LinkCore : std::enable_shared_from_this<LinkCore> {
    AccessoryInfo info;
    std::weak_ptr<AccessoryFarEnd> farEnd;

    mutable std::mutex m;
    std::shared_ptr<EAAccessory> accessory;  // of the current attach
    std::uint64_t generation = 0;            // counts attaches
    std::vector<std::weak_ptr<SessionState>> sessions;
    bool writesStalled = false;
    std::size_t maxWriteChunk = 0;
    bool openHeld = false;
    std::vector<std::weak_ptr<StreamCore>> heldOpens;
    std::uint64_t bytesReceived = 0;

    // Far-end context: a serial strand on the global queue, and the items
    // waiting for their time.
    std::mutex cm;
    std::deque<std::function<void()>> ready;
    bool draining = false;
    std::multimap<std::pair<Dispatch::Clock::time_point, std::uint64_t>, std::function<void()>> later;
    std::uint64_t laterSeq = 0;

    void post(std::function<void()> work);
    void postAfter(Dispatch::Duration delay, std::function<void()> work);
    void drain();
    void fireDue();

    void attachNow();
    void detachNow();
    // Lock `m` held: the attach `generation` is the current one.
    bool isCurrentLocked(std::uint64_t generation) const;
    // Takes up to `length` bytes written by the app (-1: link gone).
    long acceptWrite(const SessionState& session, const std::uint8_t* bytes, std::size_t length);
    bool sendNow(const std::string& protocol, const std::vector<std::uint8_t>& bytes,
                 std::optional<std::uint64_t> generation);
    std::vector<std::shared_ptr<SessionState>> liveSessions();
};

// The accessory manager's list (EAAccessoryManager.cpp).
void managerAdd(const std::shared_ptr<EAAccessory>& accessory);
void managerRemove(const std::shared_ptr<EAAccessory>& accessory);
std::uint32_t nextConnectionID();
void postAccessoryNotification(const char* name, const std::shared_ptr<EAAccessory>& accessory);

// EAAccessory.cpp
void markDisconnected(EAAccessory& accessory);

}  // namespace EA::detail
