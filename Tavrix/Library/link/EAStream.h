#pragma once
// One accessory connection: a session per accepted protocol (channel i is the
// i-th protocol), byte transfer in both directions on the shared I/O thread,
// and the close when the accessory leaves or the driver disconnects.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/ExternalAccessory/ExternalAccessory.h"

class EADriver;
class EAManager;

class EAStream : public EA::StreamDelegate,
                 public EA::EAAccessoryDelegate,
                 public std::enable_shared_from_this<EAStream> {
public:
    static constexpr int kMaxChannels = 8;
    static constexpr std::size_t kReadBufferSize = 4112;

    // Opens the sessions; nothing when opening failed.
    static std::shared_ptr<EAStream> initWithAccessory(const std::shared_ptr<EA::EAAccessory>& accessory,
                                                       const std::vector<std::string>& channels,
                                                       EAManager* managerDelegate);

    // Writes all bytes to the channel; false when the channel is not open,
    // the accessory has gone, or no progress was made for 3 seconds.
    bool write(int channel, const std::uint8_t* data, std::size_t length);
    // Closes every session; the driver hears accessoryDisconnected first.
    void disconnect();
    // True when channel 0 has both streams open.
    bool isOpen() const;

    const std::string& deviceName() const { return deviceName_; }
    const std::string& deviceModel() const { return deviceModel_; }
    const std::string& firmwareRevision() const { return firmwareRevision_; }
    const std::string& hardwareRevision() const { return hardwareRevision_; }
    const std::string& serialNumber() const { return serialNumber_; }
    std::shared_ptr<EADriver> delegate() const;
    void setDelegate(const std::shared_ptr<EADriver>& driver);
    EAManager* managerDelegate() const { return managerDelegate_; }
    std::shared_ptr<EA::EAAccessory> eaAccessory() const;
    bool connected() const { return connected_; }

    // Framework callbacks.
    void stream(EA::Stream& aStream, EA::StreamEvent eventCode) override;
    void accessoryDidDisconnect(const std::shared_ptr<EA::EAAccessory>& accessory) override;

    EAStream(const EAStream&) = delete;
    EAStream& operator=(const EAStream&) = delete;
    ~EAStream() override;

private:
    EAStream() = default;
    bool connectToAccessory(const std::shared_ptr<EA::EAAccessory>& accessory,
                            const std::vector<std::string>& channels);
    bool openAttempt(const std::shared_ptr<EA::EAAccessory>& accessory, const std::vector<std::string>& channels);
    void closeSessions();
    void receive(int channel);
    void accessoryGone();

    mutable std::mutex eaLock_;         // writes and closing
    mutable std::mutex accessoryLock_;  // eaAccessory_ and the driver
    std::array<std::shared_ptr<EA::EASession>, kMaxChannels> eaSession_{};
    std::array<std::array<std::uint8_t, kReadBufferSize>, kMaxChannels> readBuffer_{};
    std::array<std::size_t, kMaxChannels> readLen_{};
    std::shared_ptr<EA::EAAccessory> eaAccessory_;
    std::string deviceName_, deviceModel_, firmwareRevision_, hardwareRevision_, serialNumber_;
    std::weak_ptr<EADriver> delegate_;
    EAManager* managerDelegate_ = nullptr;
    std::atomic<bool> connected_{false};
    std::atomic<bool> closing_{false};
};
