// Incoming sled bytes: the packet splitter (fed in pieces the input chooses,
// as a stream delivers them) and the event decoder for every event it cuts.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Tavrix/Library/link/Varda.h"
#include "Tavrix/Library/link/VardaPacketSplitter.h"

namespace {

struct Sink : VardaPacketSplitter::Sink {
    std::vector<std::vector<std::uint8_t>> events;
    void onEvent(std::vector<std::uint8_t> event) override { events.push_back(std::move(event)); }
    void onReply(std::span<const std::uint8_t> packet) override {
        volatile std::uint8_t last = packet.empty() ? 0 : packet.back();
        (void)last;
    }
    void onRfData(std::vector<std::uint8_t>) override {}
    void onSamData(std::span<const std::uint8_t> data) override {
        volatile std::uint8_t last = data.empty() ? 0 : data.back();
        (void)last;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // First byte: channel count and channel; second: the size of each piece.
    const int nChannels = (data[0] & 1) + 1;
    const int channel = (data[0] >> 1) & 1;
    const std::size_t piece = static_cast<std::size_t>(data[1]) + 1;
    data += 2;
    size -= 2;

    VardaPacketSplitter splitter;
    Sink sink;
    std::vector<std::uint8_t> held;
    for (std::size_t at = 0; at < size; at += piece) {
        const std::size_t n = std::min(piece, size - at);
        held.insert(held.end(), data + at, data + at + n);
        if (held.size() > VardaPacket::kChannelBufferSize) held.resize(VardaPacket::kChannelBufferSize);
        const std::size_t used = splitter.accessoryData(channel, held.data(), held.size(), nChannels, sink);
        if (used > held.size()) __builtin_trap();
        held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(used));
    }
    // The decoder takes any event buffer; it must leave each one wiped
    // (EMV events excepted).
    for (auto& event : sink.events) {
        const bool emv = event.size() >= 2 && event[0] == 0 && event[1] == 0x38;
        Varda::sharedDevice().processData(event);
        if (!emv)
            for (std::uint8_t b : event)
                if (b != 0) __builtin_trap();
    }
    return 0;
}
