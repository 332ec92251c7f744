#include "Tavrix/Library/comm/EmsrCommands.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace {

constexpr std::size_t kMaxTransports = 10;
constexpr int kTimeoutMs = 1000;
constexpr std::uint8_t kCmdFirmwareVersion = 0x01;
constexpr std::uint8_t kCmdKeys = 0x51;
constexpr std::uint8_t kSubMaskedData = 0x36;
constexpr int kNotImplemented = -15;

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

int emsrSendCommand(const void* owner, std::uint8_t command, std::span<const std::uint8_t> payload,
                    std::vector<std::uint8_t>* replyPayload) {
    Module& m = module();
    std::lock_guard guard(m.lock);
    if (payload.size() > kEmsrMaxPayload) return -9;
    m.packet[0] = command;
    m.packet[1] = 0;
    m.packet[2] = static_cast<std::uint8_t>(payload.size() >> 8);
    m.packet[3] = static_cast<std::uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), m.packet.begin() + 4);

    const EmsrTransport* transport = nullptr;
    for (const auto& [o, t] : m.transports)
        if (o == owner) {
            transport = &t;
            break;
        }
    if (!transport && !m.transports.empty()) transport = &m.transports.front().second;
    const EmsrTransport call = transport ? *transport : EmsrTransport();
    const std::array<std::uint8_t, kEmsrPacketSize> request = m.packet;
    const int got = call ? call(std::span<const std::uint8_t>(request.data(), 4 + payload.size()), m.packet.data(),
                                m.packet.size(), kTimeoutMs)
                         : -7;
    if (got < 4) return -11005;
    const std::size_t length = static_cast<std::size_t>(m.packet[2]) << 8 | m.packet[3];
    if (static_cast<std::size_t>(got) < length + 4) return -6;
    if (m.packet[1] != 0) return -11000 - m.packet[1];
    if (replyPayload) replyPayload->assign(m.packet.begin() + 4, m.packet.begin() + 4 + static_cast<std::ptrdiff_t>(length));
    std::copy_n(m.packet.begin() + 4, length, m.packet.begin());
    return static_cast<int>(length);
}

int emsrGetFirmwareVersion(const void* owner, int* version) {
    Module& m = module();
    std::lock_guard guard(m.lock);
    std::vector<std::uint8_t> reply;
    const int rc = emsrSendCommand(owner, kCmdFirmwareVersion, {}, &reply);
    if (rc < 0) return rc;
    // The version sits at bytes 16 and 17; a shorter reply carries none.
    if (reply.size() < 18) return -6;
    m.firmwareVersion = reply[16] * 100 + reply[17];
    if (version) *version = m.firmwareVersion;
    return 0;
}

int emsrGetMaskedData(const void* owner, std::vector<std::uint8_t>* out) {
    Module& m = module();
    std::lock_guard guard(m.lock);
    if (m.firmwareVersion < 214) return -7;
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

int emsrGetKeyVersion(const void*, int, std::uint32_t*) { return kNotImplemented; }
int emsrLoadKey(const void*, std::span<const std::uint8_t>) { return kNotImplemented; }
int emsrSetEncryption(const void*, int, int, std::span<const std::uint8_t>) { return kNotImplemented; }

int emsrFirmwareVersion() {
    Module& m = module();
    std::lock_guard guard(m.lock);
    return m.firmwareVersion;
}
