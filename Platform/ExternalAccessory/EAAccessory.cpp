/*
 * Holds what can change in an accessory after construction: an atomic connected flag and a weakly
 * held delegate under a mutex. The flag starts true and is only ever cleared, by
 * markDisconnected().
 */
#include "Platform/ExternalAccessory/EAAccessory.h"

#include <atomic>
#include <mutex>

#include "Platform/ExternalAccessory/AccessoryInternals.h"

namespace EA {

struct EAAccessory::State {
    std::atomic<bool> connected{true};
    mutable std::mutex m;
    std::weak_ptr<EAAccessoryDelegate> delegate;
};

EAAccessory::EAAccessory(std::uint32_t connectionID, AccessoryInfo info, std::shared_ptr<detail::LinkCore> link,
                         std::uint64_t generation)
    : connectionID_(connectionID),
      info_(std::move(info)),
      link_(std::move(link)),
      generation_(generation),
      state_(std::make_unique<State>()) {}

EAAccessory::~EAAccessory() = default;

bool EAAccessory::connected() const { return state_->connected.load(); }

void EAAccessory::setDelegate(std::weak_ptr<EAAccessoryDelegate> delegate) {
    std::lock_guard<std::mutex> g(state_->m);
    state_->delegate = std::move(delegate);
}

std::shared_ptr<EAAccessoryDelegate> EAAccessory::delegate() const {
    std::lock_guard<std::mutex> g(state_->m);
    // The strong reference keeps the delegate alive while the caller uses it; null when none is
    // set or it has gone.
    return state_->delegate.lock();
}

void detail::markDisconnected(EAAccessory& accessory) { accessory.state_->connected.store(false); }

}  // namespace EA
