#pragma once
// One qRF reader over an accessory session: opens the session to the reader
// with a given serial number, sends the firmware-release and inventory
// requests, collects incoming bytes until they form one whole response,
// parses it into the properties and posts a notification.
//
// Ownership: always hold the object in a std::shared_ptr (it is the weakly
// held delegate of its streams); make it with QuorvelRfidClass::init().
//
// Threads: the streams are scheduled on the run loop of the thread that
// calls QVRFIDConnect(); stream events, parsing and the notifications
// (posted synchronously on the default center, object = the reader as
// std::shared_ptr<QuorvelRfidClass>) run on that thread. Requests may come
// from any thread. The properties are guarded; their getters answer copies.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/Dispatch/NotificationCenter.h"
#include "Platform/ExternalAccessory/ExternalAccessory.h"
#include "Quorvel/TagRecord.h"

// Notification names (equal to their texts).
inline constexpr const char* QVRFIDInventoryReceivedNotification = "QVRFIDInventoryReceivedNotification";
inline constexpr const char* QVRFIDFirmwareReleaseReceivedNotification = "QVRFIDFirmwareReleaseReceivedNotification";

class QuorvelRfidClass : public EA::StreamDelegate, public std::enable_shared_from_this<QuorvelRfidClass> {
public:
    static constexpr std::size_t kQueryBufferSize = 1024;
    static constexpr std::size_t kTxBufferSize = 1024;
    static constexpr std::size_t kRxBufferSize = 1024;
    static constexpr std::size_t kGlobalRxBufferSize = 10000;
    static constexpr std::size_t kMaxRequestSize = 234;
    static constexpr const char* kProtocol = "com.quorvel.rfid.protocol";

    // A new reader, closed, with its buffers.
    static std::shared_ptr<QuorvelRfidClass> init();
    QuorvelRfidClass();
    ~QuorvelRfidClass() override;
    QuorvelRfidClass(const QuorvelRfidClass&) = delete;
    QuorvelRfidClass& operator=(const QuorvelRfidClass&) = delete;

    // The reader a reader notification came from, or nullptr.
    static QuorvelRfidClass* readerFromNotification(const Dispatch::Notification& notification);

    // Opens a session to the first connected accessory that offers the
    // reader's protocol and whose serial number equals `serialNumber`
    // exactly. Always 0: success shows as rscSession() not empty.
    int QVRFIDConnect(const std::string& serialNumber);
    // Closes the session if one is open. Always 0.
    int QVRFIDDisconnect();
    // Sends command 124. 0, or -6 when the packet could not be built.
    int QVRFIDQueryFirmwareRelease();
    // Sends command 19 for the logical source; enableRssi 1 also asks for
    // signal strength. 0, or -6 when the packet could not be built.
    int QVRFIDQueryInventory(const std::string& logicalSource, int enableRssi);

    // Sends the first `length` bytes of the request buffer.
    void sendEventToRSC(std::uint8_t length);
    // Queues bytes for the output stream (all of them or, when the ring has
    // no room for them all, none).
    void sendToRSC(const std::uint8_t* bytes, int count);
    // Writes queued bytes to the output stream.
    void writeTxBuffer();

    // Stream delegate.
    void stream(EA::Stream& aStream, EA::StreamEvent eventCode) override;
    // Reads one chunk from the input stream and accumulates it.
    void processRxBuffer();
    // Adds received bytes to the accumulator and processes the response once
    // the accumulator holds exactly one. An answer whose header declares more
    // than the accumulator holds is dropped whole as it arrives and answered
    // as a packet too short to parse (-7, no tags, no release text); the
    // bytes after it are skipped up to the next response header. Otherwise
    // what does not fit in the accumulator is dropped.
    void accumulate(const std::uint8_t* bytes, std::size_t count);
    // Parses the accumulated response by the last command and posts its
    // notification.
    void processResponse();

    // Properties.
    std::shared_ptr<EA::EASession> rscSession() const;
    void setRscSession(std::shared_ptr<EA::EASession> session);
    int Status() const;
    void setStatus(int status);
    std::string FirmwareRelease() const;
    void setFirmwareRelease(std::string text);
    int TagNum() const;
    void setTagNum(int count);
    std::vector<TagRecord> TagArray() const;
    void setTagArray(std::vector<TagRecord> records);

    // Inspection (tests, diagnostics).
    int lastCommand() const;
    int FLAGRSSI() const;
    std::uint64_t txCountTotal() const;
    std::size_t txQueued() const;  // bytes waiting in the transmit ring
    std::size_t lenGlobalRxBuff() const;
    std::size_t rxDiscarding() const;  // bytes of a dropped answer still to come

private:
    std::size_t txQueuedLocked() const;
    void resetTxRing();
    void resetRx();
    // rxLock_ held. While resynchronising, drops accumulated bytes up to the
    // first that can begin a response header.
    void skipToResponseHeaderLocked();
    // rxLock_ held. The total length of the accumulated header when it
    // declares more than the accumulator holds; else 0.
    std::size_t oversizedAnswerLocked() const;
    int sendPacket(const std::vector<std::uint8_t>& packet, std::size_t size);
    void sendToRSCLocked(const std::uint8_t* bytes, int count);
    void writeTxBufferLocked();
    // Parses `response` as the answer to `command` and posts its notification.
    void handleResponse(const std::vector<std::uint8_t>& response, int command);
    void postNotification(const char* name);

    mutable std::mutex sessionLock_;
    std::shared_ptr<EA::EASession> rscSession_;

    mutable std::recursive_mutex txLock_;
    std::array<std::uint8_t, kQueryBufferSize> queryBuffer_{};
    std::array<std::uint8_t, kTxBufferSize> txBuffer_{};
    std::size_t txIn_ = 0;
    std::size_t txOut_ = 0;
    int txStreamEmpty_ = 1;
    std::uint64_t txCountTotal_ = 0;

    mutable std::mutex rxLock_;
    int lastCommand_ = 0;
    int flagRssi_ = 0;
    std::array<std::uint8_t, kRxBufferSize> rxBuffer_{};
    std::size_t rxCount_ = 0;
    std::vector<std::uint8_t> globalRxBuff_;  // kGlobalRxBufferSize bytes
    std::size_t lenGlobalRxBuff_ = 0;
    std::size_t rxDiscardLeft_ = 0;  // bytes of an oversized answer still to drop
    bool rxResync_ = false;          // skipping to the next response header

    mutable std::mutex propertyLock_;
    int status_ = 0;
    std::string firmwareRelease_;
    int tagNum_ = 0;
    std::vector<TagRecord> tagArray_;
};
