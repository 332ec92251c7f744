#include "Quorvel/QuorvelRfidClass.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "Quorvel/QVLog.h"
#include "Quorvel/QVPacketBuilder.h"
#include "Quorvel/QVPacketReader.h"
#include "Quorvel/QVProtocol.h"
#include "Quorvel/QVResponseParser.h"

std::shared_ptr<QuorvelRfidClass> QuorvelRfidClass::init() { return std::make_shared<QuorvelRfidClass>(); }

QuorvelRfidClass::QuorvelRfidClass() : globalRxBuff_(kGlobalRxBufferSize, 0) {}

QuorvelRfidClass::~QuorvelRfidClass() {
    std::shared_ptr<EA::EASession> session;
    {
        std::lock_guard g(sessionLock_);
        session = std::move(rscSession_);
    }
    if (session) {
        session->inputStream()->close();
        session->outputStream()->close();
    }
}

QuorvelRfidClass* QuorvelRfidClass::readerFromNotification(const Dispatch::Notification& notification) {
    if (auto p = std::any_cast<std::shared_ptr<QuorvelRfidClass>>(&notification.object)) return p->get();
    if (auto p = std::any_cast<QuorvelRfidClass*>(&notification.object)) return *p;
    return nullptr;
}

// --- Session ---

int QuorvelRfidClass::QVRFIDConnect(const std::string& serialNumber) {
    setRscSession(nullptr);
    resetTxRing();
    resetRx();

    std::shared_ptr<EA::EAAccessory> found;
    for (const auto& accessory : EA::EAAccessoryManager::shared().connectedAccessories()) {
        const auto& protocols = accessory->protocolStrings();
        if (std::find(protocols.begin(), protocols.end(), kProtocol) == protocols.end()) continue;
        if (accessory->serialNumber() != serialNumber) continue;
        found = accessory;
        break;
    }
    if (!found) return 0;

    auto session = EA::EASession::initWithAccessory(found, kProtocol);
    if (!session) return 0;
    setRscSession(session);

    std::weak_ptr<EA::StreamDelegate> self = weak_from_this();
    Dispatch::RunLoop& loop = Dispatch::RunLoop::current();
    for (EA::Stream* s : {static_cast<EA::Stream*>(session->inputStream().get()),
                          static_cast<EA::Stream*>(session->outputStream().get())}) {
        s->setDelegate(self);
        s->scheduleInRunLoop(loop, EA::kDefaultRunLoopMode);
        s->open();
    }
    return 0;
}

int QuorvelRfidClass::QVRFIDDisconnect() {
    std::shared_ptr<EA::EASession> session;
    {
        std::lock_guard g(sessionLock_);
        session = std::move(rscSession_);
        rscSession_.reset();
    }
    if (!session) return 0;
    Dispatch::RunLoop& loop = Dispatch::RunLoop::current();
    for (EA::Stream* s : {static_cast<EA::Stream*>(session->inputStream().get()),
                          static_cast<EA::Stream*>(session->outputStream().get())}) {
        s->close();
        s->removeFromRunLoop(loop, EA::kDefaultRunLoopMode);
        s->setDelegate({});
    }
    session.reset();
    resetTxRing();
    resetRx();
    return 0;
}

// --- Requests ---

int QuorvelRfidClass::QVRFIDQueryFirmwareRelease() {
    {
        std::lock_guard g(rxLock_);
        lastCommand_ = qv::kCommandFirmwareRelease;
        lenGlobalRxBuff_ = 0;
        globalRxBuff_[0] = 0;
    }
    IOBuffer packet;
    InitIOBuffer(packet);
    if (!makeHeaderAVP(packet, qv::kRequestMarker) || !addCommandAVP(packet, qv::kCommandFirmwareRelease)) {
        return qv::kResultBuildFailed;
    }
    FixPacketLength(packet);
    const int result = sendPacket(packet.data, packet.size);
    FreeIOBuffer(packet);
    return result;
}

int QuorvelRfidClass::QVRFIDQueryInventory(const std::string& logicalSource, int enableRssi) {
    {
        std::lock_guard g(rxLock_);
        lastCommand_ = qv::kCommandInventory;
        lenGlobalRxBuff_ = 0;
        globalRxBuff_[0] = 0;
        flagRssi_ = enableRssi == 1 ? 1 : 0;
    }
    const std::uint16_t zero = 0;
    const std::uint16_t one = 1;
    const std::uint8_t zeroByte = 0;
    IOBuffer packet;
    InitIOBuffer(packet);
    // The source is a C text: it ends at its first NUL.
    bool built = makeHeaderAVP(packet, qv::kRequestMarker) && addCommandAVP(packet, qv::kCommandInventory) &&
                 addStringAVP(packet, std::string_view(logicalSource.c_str()), qv::kAvpLogicalSource);
    if (built && enableRssi == 1) {
        built = addShortAVP(packet, &zero, qv::kAvpRssiOption80) && addDataAVP(packet, &zeroByte, 1, qv::kAvpTagId) &&
                addShortAVP(packet, &zero, qv::kAvpRssiOption78) && addShortAVP(packet, &one, qv::kAvpRssiOption103);
    }
    if (!built) return qv::kResultBuildFailed;
    FixPacketLength(packet);
    const int result = sendPacket(packet.data, packet.size);
    FreeIOBuffer(packet);
    return result;
}

int QuorvelRfidClass::sendPacket(const std::vector<std::uint8_t>& packet, std::size_t size) {
    if (size > kMaxRequestSize || size > packet.size()) return qv::kResultBuildFailed;
    std::lock_guard g(txLock_);
    std::copy(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(size), queryBuffer_.begin());
    sendEventToRSC(static_cast<std::uint8_t>(size));
    return 0;
}

// --- Sending ---

void QuorvelRfidClass::sendEventToRSC(std::uint8_t length) {
    std::lock_guard g(txLock_);
    txCountTotal_ += length;
    // Staging copy: requests are at most 234 bytes.
    std::array<std::uint8_t, kMaxRequestSize> staging{};
    const std::size_t n = std::min<std::size_t>(length, staging.size());
    std::copy(queryBuffer_.begin(), queryBuffer_.begin() + static_cast<std::ptrdiff_t>(n), staging.begin());
    sendToRSCLocked(staging.data(), static_cast<int>(n));
}

void QuorvelRfidClass::sendToRSC(const std::uint8_t* bytes, int count) {
    std::lock_guard g(txLock_);
    sendToRSCLocked(bytes, count);
}

void QuorvelRfidClass::sendToRSCLocked(const std::uint8_t* bytes, int count) {
    if (!rscSession()) {
        QVLog("sendToRSC - null session");
        return;
    }
    if (bytes == nullptr || count <= 0) return;
    // The ring holds at most kTxBufferSize - 1 bytes; a request that does
    // not fit whole is dropped rather than overwriting bytes not yet sent.
    if (static_cast<std::size_t>(count) > kTxBufferSize - 1 - txQueuedLocked()) return;
    for (int i = 0; i < count; ++i) {
        txBuffer_[txIn_] = bytes[i];
        txIn_ = (txIn_ + 1) % kTxBufferSize;
    }
    if (txStreamEmpty_ == 1) writeTxBufferLocked();
}

void QuorvelRfidClass::writeTxBuffer() {
    std::lock_guard g(txLock_);
    writeTxBufferLocked();
}

void QuorvelRfidClass::writeTxBufferLocked() {
    if (txOut_ == txIn_) {
        txStreamEmpty_ = 1;
        return;
    }
    txStreamEmpty_ = 0;
    QVLog("%i", Dispatch::isMainThread() ? 1 : 0);
    auto session = rscSession();
    if (!session) return;
    const std::size_t end = txIn_ > txOut_ ? txIn_ : kTxBufferSize;
    const long written = session->outputStream()->write(txBuffer_.data() + txOut_, end - txOut_);
    // A failed write (-1) or no room (0) leaves the bytes queued.
    if (written > 0) txOut_ = (txOut_ + static_cast<std::size_t>(written)) % kTxBufferSize;
}

std::size_t QuorvelRfidClass::txQueuedLocked() const { return (txIn_ + kTxBufferSize - txOut_) % kTxBufferSize; }

void QuorvelRfidClass::resetTxRing() {
    std::lock_guard g(txLock_);
    txIn_ = 0;
    txOut_ = 0;
    txStreamEmpty_ = 1;
}

// --- Receiving ---

void QuorvelRfidClass::stream(EA::Stream& /*aStream*/, EA::StreamEvent eventCode) {
    switch (eventCode) {
    case EA::StreamEvent::HasSpaceAvailable:
        QVLog("outgoing %i", Dispatch::isMainThread() ? 1 : 0);
        writeTxBuffer();
        break;
    case EA::StreamEvent::HasBytesAvailable:
        QVLog("incomming %i", Dispatch::isMainThread() ? 1 : 0);
        processRxBuffer();
        break;
    default: break;
    }
}

void QuorvelRfidClass::processRxBuffer() {
    auto session = rscSession();
    if (!session) return;
    std::array<std::uint8_t, kRxBufferSize> chunk{};
    const long n = session->inputStream()->read(chunk.data(), chunk.size());
    {
        std::lock_guard g(rxLock_);
        rxBuffer_ = chunk;
        rxCount_ = n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    if (n > 0) accumulate(chunk.data(), static_cast<std::size_t>(n));
}

void QuorvelRfidClass::accumulate(const std::uint8_t* bytes, std::size_t count) {
    std::vector<std::uint8_t> response;
    int command = 0;
    int dropped = 0;
    bool whole = false;
    {
        std::lock_guard g(rxLock_);
        std::size_t at = 0;
        while (at < count) {
            if (rxDiscardLeft_ > 0) {
                const std::size_t skip = std::min(count - at, rxDiscardLeft_);
                at += skip;
                rxDiscardLeft_ -= skip;
                if (rxDiscardLeft_ == 0) {
                    // A length field that undercounts leaves the rest of the
                    // answer behind it: skip to the next header.
                    ++dropped;
                    rxResync_ = true;
                }
                continue;
            }
            // What does not fit in the accumulator is dropped.
            const std::size_t take = std::min(count - at, kGlobalRxBufferSize - lenGlobalRxBuff_);
            if (take == 0) break;
            std::memcpy(globalRxBuff_.data() + lenGlobalRxBuff_, bytes + at, take);
            lenGlobalRxBuff_ += take;
            at += take;
            if (rxResync_) skipToResponseHeaderLocked();
            if (const std::size_t total = oversizedAnswerLocked()) {
                // It can never be whole: drop what came and what is to come
                // (total is above the accumulator's size, so some is to come).
                rxDiscardLeft_ = total - lenGlobalRxBuff_;
                lenGlobalRxBuff_ = 0;
            }
        }
        command = lastCommand_;
        whole = QVRFID_verifyPacketLen(std::span(globalRxBuff_.data(), lenGlobalRxBuff_)) == 0;
        if (whole)
            response.assign(globalRxBuff_.begin(),
                            globalRxBuff_.begin() + static_cast<std::ptrdiff_t>(lenGlobalRxBuff_));
    }
    // A dropped answer is answered as one too short to parse, so that the
    // request it answered counts as answered.
    for (int i = 0; i < dropped; ++i) {
        QVLog("response of more than %i bytes dropped", static_cast<int>(kGlobalRxBufferSize));
        handleResponse({}, command);
    }
    if (whole) handleResponse(response, command);
}

void QuorvelRfidClass::skipToResponseHeaderLocked() {
    // The header starts with the marker, the message id and the vendor
    // number; check the bytes of them that are there.
    const std::uint8_t prefix[8] = {static_cast<std::uint8_t>(qv::kResponseMarker >> 8),
                                    static_cast<std::uint8_t>(qv::kResponseMarker),
                                    0,
                                    0,
                                    static_cast<std::uint8_t>(qv::kVendorNumber >> 24),
                                    static_cast<std::uint8_t>(qv::kVendorNumber >> 16),
                                    static_cast<std::uint8_t>(qv::kVendorNumber >> 8),
                                    static_cast<std::uint8_t>(qv::kVendorNumber)};
    auto couldStartAt = [&](std::size_t from) {
        for (std::size_t k = 0; k < sizeof prefix && from + k < lenGlobalRxBuff_; ++k) {
            if (k == 2 || k == 3) continue;  // the message id
            if (globalRxBuff_[from + k] != prefix[k]) return false;
        }
        return true;
    };
    std::size_t from = 0;
    while (from < lenGlobalRxBuff_ && !couldStartAt(from)) ++from;
    if (from > 0) {
        std::memmove(globalRxBuff_.data(), globalRxBuff_.data() + from, lenGlobalRxBuff_ - from);
        lenGlobalRxBuff_ -= from;
    }
    if (lenGlobalRxBuff_ >= sizeof prefix) rxResync_ = false;
}

std::size_t QuorvelRfidClass::oversizedAnswerLocked() const {
    const int total = QVRFID_declaredPacketLen(std::span(globalRxBuff_.data(), lenGlobalRxBuff_));
    return total > static_cast<int>(kGlobalRxBufferSize) ? static_cast<std::size_t>(total) : 0;
}

void QuorvelRfidClass::resetRx() {
    std::lock_guard g(rxLock_);
    rxDiscardLeft_ = 0;
    rxResync_ = false;
}

void QuorvelRfidClass::processResponse() {
    std::vector<std::uint8_t> response;
    int command = 0;
    {
        std::lock_guard g(rxLock_);
        response.assign(globalRxBuff_.begin(), globalRxBuff_.begin() + static_cast<std::ptrdiff_t>(lenGlobalRxBuff_));
        command = lastCommand_;
    }
    handleResponse(response, command);
}

void QuorvelRfidClass::handleResponse(const std::vector<std::uint8_t>& response, int command) {
    {
        std::lock_guard g(propertyLock_);
        tagNum_ = 0;
        tagArray_.clear();
    }
    if (command == qv::kCommandInventory) {
        std::vector<TagRecord> records;
        int count = 0;
        const int status = QVRFID_ResponseInventory(response, records, count);
        {
            std::lock_guard g(propertyLock_);
            status_ = status;
            tagNum_ = count;
            tagArray_ = std::move(records);
        }
        postNotification(QVRFIDInventoryReceivedNotification);
    } else if (command == qv::kCommandFirmwareRelease) {
        std::string text;
        const int status = QVRFID_ResponseFirmwareRelease(response, text);
        {
            std::lock_guard g(propertyLock_);
            status_ = status;
            firmwareRelease_ = std::move(text);
        }
        postNotification(QVRFIDFirmwareReleaseReceivedNotification);
    }
}

void QuorvelRfidClass::postNotification(const char* name) {
    auto& center = Dispatch::NotificationCenter::defaultCenter();
    if (auto self = weak_from_this().lock()) {
        center.post(name, std::any(self));
    } else {
        center.post(name, std::any(this));
    }
}

// --- Properties ---

std::shared_ptr<EA::EASession> QuorvelRfidClass::rscSession() const {
    std::lock_guard g(sessionLock_);
    return rscSession_;
}

void QuorvelRfidClass::setRscSession(std::shared_ptr<EA::EASession> session) {
    std::shared_ptr<EA::EASession> old;
    {
        std::lock_guard g(sessionLock_);
        old = std::move(rscSession_);
        rscSession_ = std::move(session);
    }
    // `old` is released here, outside the lock (releasing closes its streams).
}

int QuorvelRfidClass::Status() const {
    std::lock_guard g(propertyLock_);
    return status_;
}

void QuorvelRfidClass::setStatus(int status) {
    std::lock_guard g(propertyLock_);
    status_ = status;
}

std::string QuorvelRfidClass::FirmwareRelease() const {
    std::lock_guard g(propertyLock_);
    return firmwareRelease_;
}

void QuorvelRfidClass::setFirmwareRelease(std::string text) {
    std::lock_guard g(propertyLock_);
    firmwareRelease_ = std::move(text);
}

int QuorvelRfidClass::TagNum() const {
    std::lock_guard g(propertyLock_);
    return tagNum_;
}

void QuorvelRfidClass::setTagNum(int count) {
    std::lock_guard g(propertyLock_);
    tagNum_ = count;
}

std::vector<TagRecord> QuorvelRfidClass::TagArray() const {
    std::lock_guard g(propertyLock_);
    return tagArray_;
}

void QuorvelRfidClass::setTagArray(std::vector<TagRecord> records) {
    std::lock_guard g(propertyLock_);
    tagArray_ = std::move(records);
}

int QuorvelRfidClass::lastCommand() const {
    std::lock_guard g(rxLock_);
    return lastCommand_;
}

int QuorvelRfidClass::FLAGRSSI() const {
    std::lock_guard g(rxLock_);
    return flagRssi_;
}

std::uint64_t QuorvelRfidClass::txCountTotal() const {
    std::lock_guard g(txLock_);
    return txCountTotal_;
}

std::size_t QuorvelRfidClass::txQueued() const {
    std::lock_guard g(txLock_);
    return txQueuedLocked();
}

std::size_t QuorvelRfidClass::lenGlobalRxBuff() const {
    std::lock_guard g(rxLock_);
    return lenGlobalRxBuff_;
}

std::size_t QuorvelRfidClass::rxDiscarding() const {
    std::lock_guard g(rxLock_);
    return rxDiscardLeft_;
}
