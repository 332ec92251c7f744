#include "Tavrix/Library/link/EmsrCommands.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "Platform/CommonCrypto/CommonCrypto.h"
#include "Tavrix/Library/misc/TVErrors.h"

namespace {

constexpr std::size_t kMaxTransports = 10;
constexpr int kTimeoutMs = 1000;
constexpr std::uint8_t kCmdFirmwareVersion = 0x01;
constexpr std::uint8_t kCmdKeys = 0x51;
constexpr std::uint8_t kSubKeyVersion = 0x28;
constexpr std::uint8_t kSubSetEncryption = 0x31;
constexpr std::uint8_t kSubMaskedData = 0x36;
constexpr std::size_t kSetEncryptionArea = 256;
constexpr int kMaskedFirmware = 214;
constexpr int kInvalidParameter = TVErrors::kInvalidParameter;
constexpr int kShortReply = TVErrors::kTimeout;

struct Module {
    std::recursive_mutex lock;  // one head command at a time
    std::vector<std::pair<const void*, EmsrTransport>> transports;
    std::array<std::uint8_t, kEmsrPacketSize> packet{};
    int firmwareVersion = 0;
};

Module& module() {
    static Module instance;
    return instance;
}

}  // namespace

void emsrSetCallbacks(const void* owner, EmsrTransport transport) {
    Module& m = module();
    std::lock_guard guard(m.lock);
    if (m.transports.size() < kMaxTransports) m.transports.emplace_back(owner, std::move(transport));
}

void emsrResetCallbacks() {
    Module& m = module();
    std::lock_guard guard(m.lock);
    m.transports.clear();
}

namespace {

// Wipes the packet buffer (and the request's copy) when an exchange ends.
class PacketWipe {
public:
    PacketWipe(std::array<std::uint8_t, kEmsrPacketSize>& packet, std::array<std::uint8_t, kEmsrPacketSize>& request)
        : packet_(packet), request_(request) {}
    ~PacketWipe() {
        CommonCrypto::wipe(packet_);
        CommonCrypto::wipe(request_);
    }

private:
    std::array<std::uint8_t, kEmsrPacketSize>& packet_;
    std::array<std::uint8_t, kEmsrPacketSize>& request_;
};

}  // namespace

int emsrSendCommand(const void* owner, std::uint8_t command, std::span<const std::uint8_t> payload,
                    std::vector<std::uint8_t>* replyPayload) {
    Module& m = module();
    std::lock_guard guard(m.lock);
    if (payload.size() > kEmsrMaxPayload) return kInvalidParameter;
    std::array<std::uint8_t, kEmsrPacketSize> request{};
    PacketWipe wipe(m.packet, request);
    request[0] = command;
    request[1] = 0;
    request[2] = static_cast<std::uint8_t>(payload.size() >> 8);
    request[3] = static_cast<std::uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), request.begin() + 4);

    const EmsrTransport* transport = nullptr;
    for (const auto& [o, t] : m.transports)
        if (o == owner) {
            transport = &t;
            break;
        }
    if (!transport && !m.transports.empty()) transport = &m.transports.front().second;
    const EmsrTransport call = transport ? *transport : EmsrTransport();
    // The reply is read from a clean buffer: nothing of an earlier exchange
    // can pass for it.
    m.packet.fill(0);
    const int got = call ? call(std::span<const std::uint8_t>(request.data(), 4 + payload.size()), m.packet.data(),
                                m.packet.size(), kTimeoutMs)
                         : TVErrors::kUnsupported;
    // A transport never writes more than the buffer; a claim of more is no reply.
    if (got < 4 || static_cast<std::size_t>(got) > m.packet.size()) return TVErrors::kHeadNoResponse;
    const std::size_t length = static_cast<std::size_t>(m.packet[2]) << 8 | m.packet[3];
    if (static_cast<std::size_t>(got) < length + 4) return kShortReply;
    if (m.packet[1] != 0) return TVErrors::kHeadStatusBase - m.packet[1];
    if (replyPayload)
        replyPayload->assign(m.packet.begin() + 4, m.packet.begin() + 4 + static_cast<std::ptrdiff_t>(length));
    return static_cast<int>(length);
}

int emsrGetFirmwareVersion(const void* owner, int* version) {
    Module& m = module();
    std::lock_guard guard(m.lock);
    std::vector<std::uint8_t> reply;
    const int rc = emsrSendCommand(owner, kCmdFirmwareVersion, {}, &reply);
    if (rc < 0) return rc;
    // The version sits at bytes 16 and 17; a shorter reply carries none.
    if (reply.size() < 18) return kShortReply;
    m.firmwareVersion = reply[16] * 100 + reply[17];
    if (version) *version = m.firmwareVersion;
    return 0;
}

int emsrGetMaskedData(const void* owner, std::vector<std::uint8_t>* out) {
    Module& m = module();
    std::lock_guard guard(m.lock);
    if (m.firmwareVersion < kMaskedFirmware) return TVErrors::kUnsupported;
    std::vector<std::uint8_t> reply;
    const std::uint8_t request[] = {kSubMaskedData};
    const int rc = emsrSendCommand(owner, kCmdKeys, request, &reply);
    if (rc < 0) return rc;
    if (out) {
        *out = reply;
        out->push_back(0);
    }
    return rc;
}

int emsrGetKeyVersion(const void* owner, int keyID, std::uint32_t* keyVersion) {
    std::vector<std::uint8_t> reply;
    const std::uint8_t request[] = {kSubKeyVersion, static_cast<std::uint8_t>(keyID)};
    const int rc = emsrSendCommand(owner, kCmdKeys, request, &reply);
    if (rc < 0) return rc;
    if (reply.size() < 6) return kShortReply;
    if (keyVersion)
        *keyVersion = static_cast<std::uint32_t>(reply[2]) << 24 | static_cast<std::uint32_t>(reply[3]) << 16 |
                      static_cast<std::uint32_t>(reply[4]) << 8 | reply[5];
    return 0;
}

int emsrLoadKey(const void* owner, std::span<const std::uint8_t> block) {
    const int rc = emsrSendCommand(owner, kCmdKeys, block, nullptr);
    return rc < 0 ? rc : 0;
}

int emsrSetEncryption(const void* owner, int algorithm, int keyID, std::span<const std::uint8_t> params) {
    std::vector<std::uint8_t> request{kSubSetEncryption, static_cast<std::uint8_t>(algorithm)};
    if (keyID != -1) request.push_back(static_cast<std::uint8_t>(keyID));
    if (request.size() + params.size() > kSetEncryptionArea) return kInvalidParameter;
    request.insert(request.end(), params.begin(), params.end());
    Module& m = module();
    std::lock_guard guard(m.lock);
    const int rc = emsrSendCommand(owner, kCmdKeys, request, nullptr);
    if (rc >= 0) return 0;
    const std::uint8_t plain[] = {kSubSetEncryption, static_cast<std::uint8_t>(algorithm)};
    const int again = emsrSendCommand(owner, kCmdKeys, plain, nullptr);
    return again < 0 ? again : 0;
}

int emsrFirmwareVersion() {
    Module& m = module();
    std::lock_guard guard(m.lock);
    return m.firmwareVersion;
}
