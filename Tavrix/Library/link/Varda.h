#pragma once
// The sled component: one shared object standing for the Varda/Omnira sled.
// It accepts sleds from the accessory manager, identifies and sets them up,
// frames every command and reply (the packet link), splits and decodes the
// sled's events and sends the barcode, stripe and clock commands.
//
// Threads: commands run on the caller's thread, one exchange at a time
// (cmdLock); replies and events arrive on the I/O thread; events are decoded
// and delegates are told on the main thread. No command may be sent from the
// I/O thread.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/Dispatch/Dispatch.h"
#include "Tavrix/Library/link/EADriver.h"
#include "Tavrix/Library/link/TVConnState.h"
#include "Tavrix/Library/link/VardaChipReceiver.h"
#include "Tavrix/Library/link/VardaDelegate.h"
#include "Tavrix/Library/link/VardaPacket.h"
#include "Tavrix/Library/link/VardaPacketSplitter.h"
#include "Tavrix/Library/misc/LibError.h"

class EAStream;

class Varda : public EADriver, private VardaPacketSplitter::Sink {
public:
    using Bytes = std::vector<std::uint8_t>;

    static Varda& sharedDevice();
    static std::shared_ptr<Varda> sharedPointer();

    static constexpr const char* kProtocolBar = "com.tavrix.varda.pro.bar";
    static constexpr const char* kProtocolMsr = "com.tavrix.varda.pro.msr";
    static constexpr const char* kProtocolUpdater = "com.apple.accessory.updater.app";
    static constexpr const char* kBtCheckThreadName = "Varda BT Check Thread";
    static constexpr double kDefaultResponseTimeoutSeconds = 7.0;

    // Delegates: entry 0 is the facade.
    void setDelegate(const std::shared_ptr<VardaDelegate>& delegate);
    std::shared_ptr<VardaDelegate> delegate() const;
    std::vector<std::shared_ptr<VardaDelegate>> delegates() const;

    // The RF layer's receiver of chip and secure-module input (none: dropped).
    void setChipReceiver(std::shared_ptr<VardaChipReceiver> receiver);
    std::shared_ptr<VardaChipReceiver> chipReceiver() const;

    // Accessory driver.
    std::optional<std::vector<std::string>> accessoryShouldConnect(const std::string& name,
                                                                   const std::vector<std::string>& protocols) override;
    void accessoryConnected(const std::shared_ptr<EAStream>& stream) override;
    void accessoryDisconnected(const std::shared_ptr<EAStream>& stream) override;
    std::size_t accessoryData(int channel, const std::uint8_t* buffer, std::size_t length) override;

    // Connection.
    void tavrixconnect();
    void disconnect();
    bool isPresent() const;
    TVConnState connstate() const { return connstate_; }
    int connectionType() const { return 0; }
    std::optional<std::string> deviceName() const;
    std::optional<std::string> deviceModel() const;
    std::optional<std::string> firmwareRevision() const;
    std::optional<std::string> hardwareRevision() const;
    std::optional<std::string> serialNumber() const;
    std::optional<std::vector<std::string>> sysGetIdent(LibError* error);
    void setConnState(TVConnState state);
    void notifyConnState(TVConnState state);
    int getSupportedFeature(int feature, LibError* error) const;
    bool featCheck(const char* code) const;

    // Packet link.
    std::optional<Bytes> sendCommand(int channel, std::uint8_t command, std::span<const std::uint8_t> data, bool forced,
                                     LibError* error);
    std::optional<Bytes> sendCommand(int channel, std::uint8_t command, std::span<const std::uint8_t> data,
                                     LibError* error) {
        return sendCommand(channel, command, data, false, error);
    }
    std::size_t commWaitData(std::size_t count, double seconds);
    // The same for a command written on `stream`: the wait ends at once when
    // that stream closes or is no longer the sled's connection.
    std::size_t commWaitData(std::size_t count, double seconds, const std::shared_ptr<EAStream>& stream);

    // Events (main thread). The buffer is wiped when decoding ends.
    void processData(Bytes& event);

    // Barcode engine, stripe reader, clock and settings commands.
    bool barcodeStartScan(LibError* error);
    bool barcodeStopScan(LibError* error);
    bool barcodeSetScanMode(int mode, LibError* error);
    bool barcodeSetScanBeep(bool enabled, int volume, const std::int32_t* beepData, int length, LibError* error);
    bool _barcodeSetTypeMode(int mode, LibError* error);
    bool barcodeOpticonSetInitString(const std::optional<std::string>& text, LibError* error);
    bool barcodeEnginePowerControl(bool on, int maxTimeMinutes, LibError* error);
    std::string barcodeType2Text(int type) const;
    bool msEnable(LibError* error);
    bool msSetCardDataMode(int mode, LibError* error);
    bool getAutoOffWhenIdle(double* seconds, LibError* error);
    std::optional<std::chrono::system_clock::time_point> rtcGetDate(LibError* error);
    bool rtcSetDate(std::chrono::system_clock::time_point date, LibError* error);

    // Encrypted head transport and the head operations of the component.
    int emsrCommand(std::span<const std::uint8_t> request, std::uint8_t* reply, std::size_t replyCapacity);
    bool emsrSetActiveHead(int head, LibError* error);
    bool emsrGetFirmwareVersion(int* version, LibError* error);
    std::optional<Bytes> emsrGetMaskedData(LibError* error);

    // Link-wide values.
    int fwVer() const { return fwVer_; }
    int fwVerEmsr() const { return fwVerEmsr_; }
    int btFeature() const { return btFeature_; }
    int nChannels() const { return nChannels_; }
    bool lamVarda() const { return lamVarda_; }
    bool firmwareUpdate() const { return firmwareUpdate_; }
    void setFirmwareUpdate(bool on) { firmwareUpdate_ = on; }
    int barcodeTypeMode() const { return barcodeTypeMode_; }
    int barScanMode() const { return barScanMode_; }
    int buttonState() const { return buttonState_; }
    int activeHead() const { return activeHead_; }
    std::uint8_t messageId() const { return messageId_; }
    double responseTimeoutSeconds() const { return kResponseTimeoutSeconds_; }
    std::optional<double> idleTimeoutSeconds() const;
    bool eaStreamConnected() const { return eaStreamConnected_; }
    std::shared_ptr<EAStream> eaStream() const;

    ~Varda() override;

private:
    Varda();
    void init(const std::shared_ptr<Varda>& self);

    // Splitter sink (I/O thread).
    void onEvent(Bytes event) override;
    void onReply(std::span<const std::uint8_t> packet) override;
    void onRfData(Bytes data) override;
    void onSamData(std::span<const std::uint8_t> data) override;

    // What follows a change of `connstate_` to `state`: the set-up on a
    // connect, then the delivery.
    void stateChanged(TVConnState state);
    void runSetup();
    void recoverLink();
    // True when `stream` is no longer the sled's connection, or its accessory has left.
    bool linkGone(const std::shared_ptr<EAStream>& stream) const;
    bool writePacket(const std::shared_ptr<EAStream>& stream, int channel, const std::uint8_t* packet,
                     std::size_t length);
    void decode(Bytes& event);
    void decodeTracks(std::span<const std::uint8_t> data, bool reverse);
    void decodeEncryptedStripe(Bytes& event);
    std::optional<Bytes> decryptDummyData(std::span<const std::uint8_t> block, std::span<const std::uint8_t> key) const;
    // Sends `send` to every delegate, containing exceptions per delegate.
    template <typename F>
    void forEachDelegate(F&& send);

    mutable std::mutex stateLock_;  // identity texts, delegates, eaStream
    std::vector<std::shared_ptr<VardaDelegate>> delegates_;
    std::shared_ptr<EAStream> eaStream_;
    std::optional<std::string> deviceName_, deviceModel_, firmwareRevision_, hardwareRevision_, serialNumber_;
    std::optional<double> idleTimeout_;

    std::atomic<TVConnState> connstate_{TVConnState::Disconnected};
    std::atomic<int> fwVer_{0};
    std::atomic<int> fwVerEmsr_{0};
    std::atomic<int> btFeature_{0};
    std::atomic<int> nChannels_{1};
    std::atomic<bool> lamVarda_{false};
    std::atomic<bool> firmwareUpdate_{false};
    std::atomic<bool> eaStreamConnected_{false};
    std::atomic<int> barcodeTypeMode_{1};
    std::atomic<int> barScanMode_{-1};
    std::atomic<int> buttonState_{0};
    std::atomic<int> activeHead_{0};
    std::atomic<double> kResponseTimeoutSeconds_{kDefaultResponseTimeoutSeconds};

    // Packet link.
    Dispatch::Semaphore cmdLock_{1};
    Dispatch::Semaphore btLock_{1};
    std::array<std::uint8_t, VardaPacket::kMaxPacketSize> txBuffer_{};
    std::uint8_t messageId_ = 0;
    // The reply buffer: filled on the I/O thread, read by the waiting command.
    // A reply is stored only while a command awaits one; once the awaited
    // command's reply is held, later packets do not replace it.
    std::mutex replyLock_;
    std::array<std::uint8_t, VardaPacket::kMaxPacketSize> cmdBuffer_{};
    std::size_t cmdLen_ = 0;
    bool awaitingReply_ = false;
    std::uint8_t awaitedCode_ = 0;
    Dispatch::Semaphore replySignal_{0};

    VardaPacketSplitter splitter_;
    mutable std::mutex receiverLock_;  // chipReceiver_ (set by the RF layer, read on the I/O thread)
    std::shared_ptr<VardaChipReceiver> chipReceiver_;
    std::atomic<bool> joinResetRequested_{false};
    std::array<std::uint8_t, 512> samBuffer_{};
};

template <typename F>
void Varda::forEachDelegate(F&& send) {
    for (const auto& d : delegates()) {
        if (!d) continue;
        try {
            send(*d);
        } catch (...) {
            // One delegate's failure does not keep the others from hearing it.
        }
    }
}
