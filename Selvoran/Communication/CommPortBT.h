#pragma once
// The printer's accessory port: one session with a printer, its streams
// scheduled on the main run loop. Blocking calls (connect, write, read)
// run the calling thread's run loop in short steps while they wait (a read
// step ends early once the bytes it waits for are in), so they
// are made on the main thread (the printer device calls them from blocks on
// the main queue). Stream events only fill the receive buffer; reads poll it.
//
// A keep-alive sends 00 18 (NUL, CAN) when the link has been quiet for
// 30 seconds (checked every 5 s from a background timer, sent on the main
// queue).
//
// A stream error or end (the accessory went away, the link failed) releases
// the session at once: streams closed, keep-alive stopped, receive buffer
// dropped. A new BluetoothConnect on the same or a new port then works.
//
// Printer protocols: the port opens the first protocol string of the
// accessory that is one of PrinterProtocols(); PrinterProtocolFor() is the
// same test, for listings, so a printer listed is one the port can open.
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/ExternalAccessory/ExternalAccessory.h"
#include "Selvoran/Communication/CommPort.h"

class CommPortBT : public CommPort,
                   public EA::EAAccessoryDelegate,
                   public EA::StreamDelegate,
                   public std::enable_shared_from_this<CommPortBT> {
public:
    static constexpr std::size_t BUFFER_PACKET_BT_SEND = 5120;
    static constexpr int CONST_MAXPACKETSIZE_BT = 5120;
    static constexpr std::size_t BUFFER_BT_RX_MAX_SIZE = 1024;
    static constexpr int CONST_TIMEOUTWATCHDOGBT = 30000;  // ms

    static std::shared_ptr<CommPortBT> create();
    ~CommPortBT() override;

    // The connected accessories whose manufacturer is "Amped RF", "SELVORAN"
    // or "Selvoran Engineering" (exact) and that offer a printer protocol,
    // in list order; nothing when no accessory is connected at all. The
    // error slot is never written.
    static std::optional<std::vector<std::shared_ptr<EA::EAAccessory>>> EnumBTDevices(SelvoranLibError* error);

    // The printer protocol strings, in the order they are preferred.
    static const std::vector<std::string>& PrinterProtocols();
    // The first of the accessory's protocol strings that is a printer
    // protocol (exact, case-sensitive), or nothing.
    static std::optional<std::string> PrinterProtocolFor(const EA::EAAccessory& accessory);
    static bool IsPrinterManufacturer(const std::string& manufacturer);

    void Close(SelvoranLibError* error) override;
    int GetPortType() override { return 0; }
    int GetPortMaxPacketSize() override { return CONST_MAXPACKETSIZE_BT; }
    bool IsCommunicationOpen(SelvoranLibError* error) override;
    bool WriteDataToDevice(std::span<const std::uint8_t> bytes, SelvoranLibError* error) override;
    bool WriteDataToDeviceGR(std::span<const std::uint8_t> bytes, SelvoranLibError* error) override;
    void ClearReadBuffer(SelvoranLibError* error) override;
    PrnBytes ReadDataFromDevice(SelvoranLibError* error) override;
    std::optional<PrnBytes> WriteDataForResponse(std::span<const std::uint8_t> bytes, int wantedLength,
                                                 SelvoranLibError* error) override;
    int GetPrinterId(SelvoranLibError* error) override;
    int GetPrinterId5(SelvoranLibError* error) override;
    int BluetoothConnect(const std::shared_ptr<EA::EAAccessory>& accessory, SelvoranLibError* error) override;

    // Platform callbacks.
    void accessoryDidDisconnect(const std::shared_ptr<EA::EAAccessory>& accessory) override;
    void stream(EA::Stream& aStream, EA::StreamEvent eventCode) override;

    // State, for diagnostics and tests.
    int commPortStatus() const { return commPortStatusBT_; }
    bool hasSession() const;
    bool keepAliveRunning() const;
    bool isDongle() const { return isDongle_; }
    std::string protocolString() const;

private:
    CommPortBT() = default;

    bool sharedChecks(SelvoranLibError* error);
    bool BTConnect(const std::shared_ptr<EA::EAAccessory>& accessory, SelvoranLibError* error);
    void BTDisconnect(SelvoranLibError* error);
    bool BTWrite(std::span<const std::uint8_t> bytes, SelvoranLibError* error);
    bool BTWrite(const std::uint8_t* bytes, std::size_t length, SelvoranLibError* error);
    std::optional<PrnBytes> BTRead(int wantedLength, SelvoranLibError* error);
    // Whether a read pass would answer now: `wanted` bytes (0: any) are
    // buffered, or the input stream is closed, failed or gone.
    bool readStepDone(std::size_t wanted) const;
    void BTClean();
    void StartBTRxThread();
    bool OpenSocketSuccesfully();
    void keepAliveCheck();
    void touch();
    std::shared_ptr<EA::OutputStream> outputStream() const;
    std::shared_ptr<EA::InputStream> inputStream() const;

    // Port lock (whole public operations), output lock (one block write),
    // receive-buffer lock (buffer access only). The first two are recursive:
    // a callback served during a run-loop wait may re-enter on the same thread.
    mutable std::recursive_mutex portLock_;
    std::recursive_mutex outLock_;
    mutable std::mutex rxLock_;
    // Guards the pointers below against a Close from another thread.
    mutable std::mutex stateLock_;

    std::shared_ptr<EA::EAAccessory> btaccessory_;
    std::shared_ptr<EA::EASession> btsession_;
    std::string btprotocolString_;
    std::shared_ptr<EA::InputStream> iStream_;
    std::shared_ptr<EA::OutputStream> oStream_;
    std::atomic<bool> isDongle_{false};
    std::atomic<int> commPortStatusBT_{0};
    std::optional<PrnBytes> dataRXBT_;
    std::atomic<bool> mainThreadRunningBT_{false};
    std::atomic<Dispatch::Clock::rep> commWatchdogBT_{0};
    Dispatch::Timer keepAliveTimer_;
};
