/*
 * Keeps the process-wide list of attached accessories, hands out connection IDs and posts connect
 * and disconnect notifications. Links add and remove entries through the detail functions, while
 * the app reads the list and registers through the manager, which holds no state itself.
 */
#include "Platform/ExternalAccessory/EAAccessoryManager.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "Platform/ExternalAccessory/AccessoryInternals.h"

namespace EA {
namespace {

struct ManagerState {
    std::mutex m;
    std::vector<std::shared_ptr<EAAccessory>> connected;
    int registrations = 0;
    std::atomic<std::uint32_t> nextID{1};
};

ManagerState& state() {
    static ManagerState* s = new ManagerState;  // accessories may outlive main()
    return *s;
}

}  // namespace

EAAccessoryManager& EAAccessoryManager::sharedAccessoryManager() {
    static EAAccessoryManager* manager = new EAAccessoryManager;
    return *manager;
}

std::vector<std::shared_ptr<EAAccessory>> EAAccessoryManager::connectedAccessories() const {
    auto& s = state();
    std::lock_guard<std::mutex> g(s.m);
    // Returned as a copy, so the caller can walk it while accessories come and go.
    return s.connected;
}

void EAAccessoryManager::registerForLocalNotifications() {
    auto& s = state();
    std::lock_guard<std::mutex> g(s.m);
    ++s.registrations;
}

void EAAccessoryManager::unregisterForLocalNotifications() {
    auto& s = state();
    std::lock_guard<std::mutex> g(s.m);
    // A surplus unregister is ignored, so the next register still turns notifications on.
    if (s.registrations > 0) --s.registrations;
}

bool EAAccessoryManager::notificationsRegistered() const {
    auto& s = state();
    std::lock_guard<std::mutex> g(s.m);
    return s.registrations > 0;
}

std::shared_ptr<EAAccessory> accessoryFromNotification(const Dispatch::Notification& notification) {
    // The pointer form of any_cast gives null for an empty or differently typed object instead of
    // throwing.
    if (auto* accessory = std::any_cast<std::shared_ptr<EAAccessory>>(&notification.object)) return *accessory;
    return nullptr;
}

namespace detail {

void managerAdd(const std::shared_ptr<EAAccessory>& accessory) {
    auto& s = state();
    std::lock_guard<std::mutex> g(s.m);
    s.connected.push_back(accessory);
}

void managerRemove(const std::shared_ptr<EAAccessory>& accessory) {
    auto& s = state();
    std::lock_guard<std::mutex> g(s.m);
    std::erase(s.connected, accessory);
}

// Atomic, so attachNow() can call it under the link's lock without also taking the manager's.
std::uint32_t nextConnectionID() { return state().nextID.fetch_add(1); }

void postAccessoryNotification(const char* name, const std::shared_ptr<EAAccessory>& accessory) {
    // Checked when the main queue job runs, not at the attach or detach; accessory 7 then carries
    // "7" in userInfo.
    if (!EAAccessoryManager::shared().notificationsRegistered()) return;
    Dispatch::Notification n{name, accessory, {{EAAccessoryKey, std::to_string(accessory->connectionID())}}};
    Dispatch::NotificationCenter::defaultCenter().post(n);
}

}  // namespace detail
}  // namespace EA
