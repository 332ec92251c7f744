#pragma once
// Stand-in of a connected accessory. Each attach of a (simulated) device
// makes a new accessory object with a new connectionID; the object of an
// earlier attach stays disconnected for good.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace EA {

class EAAccessory;

class EAAccessoryDelegate {
public:
    virtual ~EAAccessoryDelegate() = default;
    // Runs on the main queue once the accessory has left the manager's list.
    virtual void accessoryDidDisconnect(const std::shared_ptr<EAAccessory>& accessory) = 0;
};

// What identifies an accessory; given by whoever attaches one.
struct AccessoryInfo {
    std::string name;  // "" counts as no name
    std::string manufacturer;
    std::string modelNumber;
    std::string serialNumber;
    std::string firmwareRevision;
    std::string hardwareRevision;
    std::vector<std::string> protocolStrings;
};

class EAAccessory;
namespace detail {
struct LinkCore;
void markDisconnected(EAAccessory& accessory);
}  // namespace detail

class EAAccessory : public std::enable_shared_from_this<EAAccessory> {
public:
    std::uint32_t connectionID() const { return connectionID_; }
    const std::string& name() const { return info_.name; }
    const std::string& manufacturer() const { return info_.manufacturer; }
    const std::string& modelNumber() const { return info_.modelNumber; }
    const std::string& serialNumber() const { return info_.serialNumber; }
    const std::string& firmwareRevision() const { return info_.firmwareRevision; }
    const std::string& hardwareRevision() const { return info_.hardwareRevision; }
    const std::vector<std::string>& protocolStrings() const { return info_.protocolStrings; }

    // True from the attach until the detach that ends this accessory object.
    bool connected() const;
    bool isConnected() const { return connected(); }

    // The delegate is held weakly.
    void setDelegate(std::weak_ptr<EAAccessoryDelegate> delegate);
    std::shared_ptr<EAAccessoryDelegate> delegate() const;

    // Made by the attach of a link (AccessoryLink.h), not by the app.
    EAAccessory(std::uint32_t connectionID, AccessoryInfo info, std::shared_ptr<detail::LinkCore> link,
                std::uint64_t generation);
    ~EAAccessory();
    EAAccessory(const EAAccessory&) = delete;
    EAAccessory& operator=(const EAAccessory&) = delete;

    // The stand-in's own: the link this accessory belongs to, and the attach
    // it stands for.
    const std::shared_ptr<detail::LinkCore>& link() const { return link_; }
    std::uint64_t generation() const { return generation_; }

private:
    friend void detail::markDisconnected(EAAccessory& accessory);
    const std::uint32_t connectionID_;
    const AccessoryInfo info_;
    const std::shared_ptr<detail::LinkCore> link_;
    const std::uint64_t generation_;
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace EA
