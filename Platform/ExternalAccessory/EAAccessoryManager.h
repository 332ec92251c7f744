#pragma once
// Stand-in of the platform's accessory manager: the list of connected
// accessories, in the order they were attached, and the connect and
// disconnect notifications.
//
// Notifications go through Dispatch::NotificationCenter::defaultCenter(),
// posted on the main queue, and only while someone is registered for them
// (registerForLocalNotifications; registrations are counted). Each carries
// the accessory as its `object` (a std::shared_ptr<EA::EAAccessory>) and
// its connectionID, in decimal, under "EAAccessoryKey" in its userInfo;
// accessoryFromNotification() gives the accessory back.
#include <memory>
#include <string>
#include <vector>

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/Dispatch/NotificationCenter.h"
#include "Platform/ExternalAccessory/EAAccessory.h"

namespace EA {

inline constexpr const char* EAAccessoryDidConnectNotification = "EAAccessoryDidConnectNotification";
inline constexpr const char* EAAccessoryDidDisconnectNotification = "EAAccessoryDidDisconnectNotification";
inline constexpr const char* EAAccessoryKey = "EAAccessoryKey";

class EAAccessoryManager {
public:
    static EAAccessoryManager& sharedAccessoryManager();
    static EAAccessoryManager& shared() { return sharedAccessoryManager(); }

    std::vector<std::shared_ptr<EAAccessory>> connectedAccessories() const;

    void registerForLocalNotifications();
    void unregisterForLocalNotifications();
    bool notificationsRegistered() const;

    EAAccessoryManager(const EAAccessoryManager&) = delete;
    EAAccessoryManager& operator=(const EAAccessoryManager&) = delete;

private:
    EAAccessoryManager() = default;
};

// The accessory a connect or disconnect notification is about, or nothing.
std::shared_ptr<EAAccessory> accessoryFromNotification(const Dispatch::Notification& notification);

}  // namespace EA
