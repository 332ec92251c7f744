#include "Tavrix/Library/link/EAManager.h"

#include <algorithm>

#include "Platform/UIKit/UIApplication.h"
#include "Tavrix/Library/link/EADriver.h"
#include "Tavrix/Library/link/EAStream.h"
#include "Tavrix/Library/misc/ContainsString.h"

namespace {

using namespace std::chrono_literals;

std::mutex& backgroundModesLock() {
    static std::mutex lock;
    return lock;
}
std::vector<std::string>& backgroundModes() {
    static std::vector<std::string> modes;
    return modes;
}

std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

EAManager& EAManager::sharedManager() {
    // Never destroyed: notification observers and queued work refer to it.
    static EAManager* instance = new EAManager();
    return *instance;
}

EAManager::EAManager() {
    auto& center = Dispatch::NotificationCenter::defaultCenter();
    center.addObserver(UIKit::UIApplicationDidEnterBackgroundNotification, Dispatch::Queue::main(),
                       [this](const Dispatch::Notification&) { UIApplicationDidEnterBackground(); });
    center.addObserver(UIKit::UIApplicationWillEnterForegroundNotification, Dispatch::Queue::main(),
                       [this](const Dispatch::Notification&) { UIApplicationWillEnterForeground(); });
    onRegister();
}

void EAManager::setDelegate(const std::shared_ptr<EADriver>& driver) {
    std::lock_guard lock(eaLock_);
    if (std::find(delegates_.begin(), delegates_.end(), driver) == delegates_.end()) delegates_.push_back(driver);
}

std::shared_ptr<EADriver> EAManager::delegate() const {
    std::lock_guard lock(eaLock_);
    return delegates_.empty() ? nullptr : delegates_.front();
}

std::vector<std::shared_ptr<EADriver>> EAManager::delegates() const {
    std::lock_guard lock(eaLock_);
    return delegates_;
}

std::vector<std::shared_ptr<EAStream>> EAManager::devices() const {
    std::lock_guard lock(eaLock_);
    return devices_;
}

bool EAManager::connected() const {
    std::lock_guard lock(eaLock_);
    return !devices_.empty();
}

std::string EAManager::disabledAccessory() const {
    std::lock_guard lock(eaLock_);
    return disabledAccessory_;
}

void EAManager::setDisabledAccessory(const std::string& name) {
    std::lock_guard lock(eaLock_);
    disabledAccessory_ = name;
}

void EAManager::tryConnect() {
    setDisabledAccessory("");
    connectEnabled_ = true;
    Dispatch::Queue::main().async([this] { EAAccessoryDidConnect(nullptr); });
}

void EAManager::disconnect() { connectEnabled_ = false; }

bool EAManager::isAccessoryPresent(const std::string& text) const {
    const std::string prefix = lowered(text);
    for (const auto& accessory : EA::EAAccessoryManager::shared().connectedAccessories()) {
        if (accessory->name().empty() || accessory->protocolStrings().empty()) continue;
        if (lowered(accessory->name()).starts_with(prefix)) return true;
        if (containsString(accessory->protocolStrings(), text)) return true;
    }
    return false;
}

void EAManager::cleanUp() {
    std::lock_guard lock(eaLock_);
    std::erase_if(devices_, [](const std::shared_ptr<EAStream>& s) { return !s->connected(); });
}

void EAManager::findAccessory() {
    cleanUp();
    for (const auto& accessory : EA::EAAccessoryManager::shared().connectedAccessories()) {
        const std::string name = accessory->name();
        const auto& protocols = accessory->protocolStrings();
        if (name.empty() || protocols.empty()) continue;
        if (name == disabledAccessory()) continue;
        {
            std::lock_guard lock(eaLock_);
            if (std::any_of(devices_.begin(), devices_.end(),
                            [&](const std::shared_ptr<EAStream>& s) { return s->deviceName() == name; }))
                continue;
        }
        for (const auto& driver : delegates()) {
            auto answer = driver->accessoryShouldConnect(name, std::vector<std::string>(protocols));
            if (!answer) continue;
            std::vector<std::string> channels;
            for (const auto& protocol : *answer)
                if (containsString(protocols, protocol)) channels.push_back(protocol);
            auto stream = EAStream::initWithAccessory(accessory, channels, this);
            if (!stream) continue;
            stream->setDelegate(driver);
            {
                std::lock_guard lock(eaLock_);
                devices_.push_back(stream);
            }
            driver->accessoryConnected(stream);
        }
    }
}

void EAManager::accessoryDisconnected(const std::shared_ptr<EAStream>& stream) {
    std::lock_guard lock(eaLock_);
    std::erase(devices_, stream);
}

void EAManager::EAAccessoryDidConnect(const Dispatch::Notification*) {
    if (!connectEnabled_) return;
    bool expected = false;
    if (!discoveryInProgress_.compare_exchange_strong(expected, true)) {
        // Passes never overlap, but a request made during one is not lost:
        // one more pass follows the running one.
        passRequested_ = true;
        return;
    }
    Dispatch::Queue::global().async([this] {
        for (;;) {
            passRequested_ = false;
            try {
                findAccessory();
            } catch (...) {
            }
            if (!passRequested_ || !connectEnabled_) break;
        }
        discoveryInProgress_ = false;
        // A request that came in after the last check starts its own pass.
        if (passRequested_.exchange(false)) Dispatch::Queue::main().async([this] { EAAccessoryDidConnect(nullptr); });
    });
}

void EAManager::EAAccessoryDidDisconnect(const Dispatch::Notification& notification) {
    auto accessory = EA::accessoryFromNotification(notification);
    if (!accessory || accessory->name().empty()) return;
    const std::string name = accessory->name();
    {
        std::lock_guard lock(eaLock_);
        auto it = std::find_if(devices_.begin(), devices_.end(),
                               [&](const std::shared_ptr<EAStream>& s) { return s->deviceName() == name; });
        if (it != devices_.end()) devices_.erase(it);
        if (name == disabledAccessory_) disabledAccessory_.clear();
    }
}

void EAManager::UIApplicationDidEnterBackground() {
    if (!isBackgroundApp() && connected()) {
        setDisabledAccessory("");
        std::vector<std::shared_ptr<EAStream>> open;
        {
            std::lock_guard lock(eaLock_);
            open.swap(devices_);
        }
        for (const auto& stream : open) stream->disconnect();
    }
    onUnregister();
}

void EAManager::UIApplicationWillEnterForeground() {
    setDisabledAccessory("");
    if (!connectEnabled_) return;
    Dispatch::RunLoop::main().performAfter(1s, [this] { onRegister(); });
    Dispatch::RunLoop::main().performAfter(1s, [this] { tryConnect(); });
}

bool EAManager::isBackgroundApp() const {
    std::lock_guard lock(backgroundModesLock());
    return containsString(backgroundModes(), "external-accessory");
}

void EAManager::setApplicationBackgroundModes(std::vector<std::string> modes) {
    std::lock_guard lock(backgroundModesLock());
    backgroundModes() = std::move(modes);
}

void EAManager::onRegister() {
    std::lock_guard lock(registrationLock_);
    if (registered_) return;
    registered_ = true;
    auto& center = Dispatch::NotificationCenter::defaultCenter();
    accessoryTokens_.push_back(
        center.addObserver(EA::EAAccessoryDidConnectNotification, Dispatch::Queue::main(),
                           [this](const Dispatch::Notification& n) { EAAccessoryDidConnect(&n); }));
    accessoryTokens_.push_back(
        center.addObserver(EA::EAAccessoryDidDisconnectNotification, Dispatch::Queue::main(),
                           [this](const Dispatch::Notification& n) { EAAccessoryDidDisconnect(n); }));
    EA::EAAccessoryManager::shared().registerForLocalNotifications();
}

void EAManager::onUnregister() {
    std::lock_guard lock(registrationLock_);
    if (!registered_) return;
    registered_ = false;
    auto& center = Dispatch::NotificationCenter::defaultCenter();
    for (auto token : accessoryTokens_) center.removeObserver(token);
    accessoryTokens_.clear();
    EA::EAAccessoryManager::shared().unregisterForLocalNotifications();
}
