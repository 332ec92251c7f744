#pragma once
// The simulator's side of an accessory: a simulated device implements
// AccessoryFarEnd and owns an AccessoryLink, through which it is attached to
// and detached from the accessory manager and talks to the app's sessions.
//
// Far-end context: everything the link hands to the far end (received
// bytes, session opened and closed) and every work item given to run()
// runs on one serial context of the link, on the global queue, one item at a
// time in order. Delays are measured on the Dispatch clock, so on the
// virtual clock they pass with Clock::advance(). Link calls may come from any
// thread, the far end's own callbacks included.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/ExternalAccessory/EAAccessory.h"

namespace EA {

class AccessoryFarEnd {
public:
    virtual ~AccessoryFarEnd() = default;
    // Bytes the app wrote to a session of `protocolString`, in write order.
    virtual void received(const std::string& protocolString, std::span<const std::uint8_t> bytes) = 0;
    // The app opened a session for the protocol (both streams open).
    virtual void sessionOpened(const std::string& /*protocolString*/) {}
    // The session was closed by the app or ended by a detach.
    virtual void sessionClosed(const std::string& /*protocolString*/) {}
};

class AccessoryLink : public std::enable_shared_from_this<AccessoryLink> {
public:
    // The far end is held weakly (it normally owns the link).
    static std::shared_ptr<AccessoryLink> create(AccessoryInfo info, std::weak_ptr<AccessoryFarEnd> farEnd);
    // Destroying the link detaches it.
    ~AccessoryLink();

    const AccessoryInfo& info() const;
    // What the accessory of the next attach reports (a device that changes
    // between attaches).
    void setInfo(AccessoryInfo info);

    // Attach: a new accessory object joins the manager's list and the connect
    // notification is posted. No effect while attached. Detach: the accessory
    // leaves the list, its open streams end (EndEncountered), its delegate is
    // told and the disconnect notification is posted. No effect while
    // detached. With a delay both act later, on the clock.
    void attach(Dispatch::Duration delay = Dispatch::Duration::zero());
    void detach(Dispatch::Duration delay = Dispatch::Duration::zero());
    bool attached() const;
    // The accessory object of the current attach, or nothing.
    std::shared_ptr<EAAccessory> accessory() const;

    // Sends bytes to the app on the newest open session of the protocol.
    // With a delay the bytes go out later; bytes due after a detach (or for a
    // protocol with no open session at that moment) are dropped. Immediate
    // sends answer whether a session took them; delayed ones answer true.
    bool send(const std::string& protocolString, std::vector<std::uint8_t> bytes,
              Dispatch::Duration delay = Dispatch::Duration::zero());
    bool sessionOpen(const std::string& protocolString) const;

    // Runs `work` on the far-end context, after `delay` on the clock.
    void run(std::function<void()> work, Dispatch::Duration delay = Dispatch::Duration::zero());

    // Faults of the link itself.
    // Ends every open stream (EndEncountered); the accessory stays attached.
    void endStreams();
    // Fails every open stream (ErrorOccurred, status Error).
    void failStreams();
    // While stalled, output streams report no space and take nothing.
    void setWritesStalled(bool stalled);
    // Largest count one write() takes (0: no limit, the default).
    void setMaxWriteChunk(std::size_t bytes);
    // While held, a stream being opened stays in the Opening status; letting
    // go completes the opens held back.
    void setOpenHeld(bool held);

    // Total bytes the app wrote to this link (every protocol, every attach).
    std::uint64_t bytesReceived() const;

    AccessoryLink(const AccessoryLink&) = delete;
    AccessoryLink& operator=(const AccessoryLink&) = delete;

    // The stand-in's own.
    explicit AccessoryLink(std::shared_ptr<detail::LinkCore> core);
    const std::shared_ptr<detail::LinkCore>& core() const { return core_; }

private:
    std::shared_ptr<detail::LinkCore> core_;
};

}  // namespace EA
