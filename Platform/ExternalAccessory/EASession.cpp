/*
 * Creates sessions on an attached accessory and tells the far end when they open and close. A
 * session registers with the link under the attach it was made in, and its two stream cores share
 * one state object that does the reporting. Those reports are posted to the far-end context rather
 * than called directly.
 */
#include "Platform/ExternalAccessory/EASession.h"

#include <algorithm>

#include "Platform/ExternalAccessory/AccessoryInternals.h"

namespace EA {
namespace detail {

void SessionState::streamOpened() {
    auto in = input.lock();
    auto out = output.lock();
    if (!in || !out) return;
    bool bothOpen;
    {
        std::scoped_lock g(in->m, out->m);
        // One open stream is not enough; the session counts as open only when both are.
        bothOpen = in->isOpen() && out->isOpen();
    }
    if (!bothOpen) return;
    {
        std::lock_guard<std::mutex> g(m);
        if (openReported || closeReported) return;
        openReported = true;
    }
    link->post([link = link, protocol = protocol] {
        if (auto far = link->farEnd.lock()) far->sessionOpened(protocol);
    });
}

void SessionState::sessionEnded() {
    {
        std::lock_guard<std::mutex> g(m);
        if (closeReported) return;
        // Set even if the open was never reported, so a late streamOpened() stays silent and the
        // far end gets no close without an open.
        closeReported = true;
        if (!openReported) return;
    }
    link->post([link = link, protocol = protocol] {
        if (auto far = link->farEnd.lock()) far->sessionClosed(protocol);
    });
}

}  // namespace detail

std::shared_ptr<EASession> EASession::initWithAccessory(const std::shared_ptr<EAAccessory>& accessory,
                                                        const std::string& protocolString) {
    if (!accessory || !accessory->connected()) return nullptr;
    const auto& protocols = accessory->protocolStrings();
    if (std::find(protocols.begin(), protocols.end(), protocolString) == protocols.end()) return nullptr;

    auto state = std::make_shared<detail::SessionState>();
    state->link = accessory->link();
    state->generation = accessory->generation();
    state->protocol = protocolString;
    auto inCore = std::make_shared<detail::StreamCore>();
    inCore->isInput = true;
    // The cores own the state, while the state and the link refer back weakly, which avoids an
    // ownership cycle.
    inCore->session = state;
    auto outCore = std::make_shared<detail::StreamCore>();
    outCore->session = state;
    state->input = inCore;
    state->output = outCore;
    {
        std::lock_guard<std::mutex> g(state->link->m);
        // A detach may have come since the connected() check. Testing and registering under one
        // lock means a detach either finds this session in the list or makes this return null.
        if (!state->link->isCurrentLocked(state->generation)) return nullptr;
        state->link->sessions.push_back(state);
    }

    std::shared_ptr<EASession> session(new EASession);
    session->accessory_ = accessory;
    session->protocolString_ = protocolString;
    session->input_ = std::make_shared<InputStream>(inCore);
    session->output_ = std::make_shared<OutputStream>(outCore);
    inCore->owner = session->input_;
    outCore->owner = session->output_;
    return session;
}

EASession::~EASession() {
    if (input_) input_->close();
    if (output_) output_->close();
}

}  // namespace EA
