#pragma once
// The library's accessory manager: watches accessories come and go, asks the
// registered drivers whether they want each one, opens a connection for the
// driver that accepts, and closes connections when the application goes to
// the background (unless it may keep accessories in the background).
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/Dispatch/NotificationCenter.h"
#include "Platform/ExternalAccessory/ExternalAccessory.h"

class EADriver;
class EAStream;

class EAManager {
public:
    static EAManager& sharedManager();

    // Appends a driver unless that very object is already registered.
    void setDelegate(const std::shared_ptr<EADriver>& driver);
    std::shared_ptr<EADriver> delegate() const;
    std::vector<std::shared_ptr<EADriver>> delegates() const;
    std::vector<std::shared_ptr<EAStream>> devices() const;
    bool connected() const;
    bool connectEnabled() const { return connectEnabled_; }
    void setConnectEnabled(bool enabled) { connectEnabled_ = enabled; }
    std::string disabledAccessory() const;
    void setDisabledAccessory(const std::string& name);

    // Enables discovery and starts a pass on the main thread; returns at once.
    void tryConnect();
    // Disables discovery; open connections stay open.
    void disconnect();
    // True when a connected accessory's name starts with `text` (any letter
    // case) or its protocol list holds `text` exactly.
    bool isAccessoryPresent(const std::string& text) const;
    // Drops the connections that are no longer connected.
    void cleanUp();
    // One discovery pass (on a global queue).
    void findAccessory();
    // A connection whose accessory disappeared.
    void accessoryDisconnected(const std::shared_ptr<EAStream>& stream);

    // Notification handlers.
    void EAAccessoryDidConnect(const Dispatch::Notification* notification);
    void EAAccessoryDidDisconnect(const Dispatch::Notification& notification);
    void UIApplicationDidEnterBackground();
    void UIApplicationWillEnterForeground();

    // True when the application declares the "external-accessory" background mode.
    bool isBackgroundApp() const;
    // The application's declared background modes (its "UIBackgroundModes").
    static void setApplicationBackgroundModes(std::vector<std::string> modes);

    void onRegister();
    void onUnregister();

    // True while a discovery pass runs (for tests).
    bool discoveryInProgress() const { return discoveryInProgress_; }

private:
    EAManager();

    mutable std::mutex eaLock_;
    std::vector<std::shared_ptr<EADriver>> delegates_;
    std::vector<std::shared_ptr<EAStream>> devices_;
    std::atomic<bool> connectEnabled_{false};
    std::string disabledAccessory_;
    std::atomic<bool> discoveryInProgress_{false};
    std::atomic<bool> passRequested_{false};

    std::mutex registrationLock_;
    bool registered_ = false;
    std::vector<Dispatch::NotificationCenter::Token> accessoryTokens_;
};
