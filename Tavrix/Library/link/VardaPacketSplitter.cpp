#include "Tavrix/Library/link/VardaPacketSplitter.h"

#include <algorithm>

#include "Tavrix/Library/link/VardaPacket.h"

namespace {
constexpr std::uint8_t kSamSubcode = 5;
constexpr std::size_t kSamBufferSize = 512;
}  // namespace

void VardaPacketSplitter::appendPart(std::span<const std::uint8_t> payload) {
    // A part that does not fit is dropped; the header room is kept even when
    // the first part never came, so the header never overwrites data.
    if (barReadLen_ < 2) barReadLen_ = 2;
    if (barReadLen_ + payload.size() > kJoinBufferSize - 1) return;
    std::copy(payload.begin(), payload.end(), barReadBuffer_.begin() + static_cast<std::ptrdiff_t>(barReadLen_));
    barReadLen_ += payload.size();
}

std::size_t VardaPacketSplitter::accessoryData(int channelIn, const std::uint8_t* buffer, std::size_t length,
                                               int nChannels, Sink& sink) {
    using namespace VardaPacket;
    if (channelIn < 0 || channelIn >= kMaxChannels) return length;
    std::size_t& skipLeft = skipLeft_[static_cast<std::size_t>(channelIn)];
    std::size_t consumed = 0;
    for (;;) {
        if (skipLeft > 0) {
            const std::size_t dropped = std::min(skipLeft, length - consumed);
            skipLeft -= dropped;
            consumed += dropped;
            if (skipLeft > 0) return consumed;
        }
        if (length - consumed < kHeaderSize) break;
        const std::uint8_t* p = buffer + consumed;
        const std::size_t n = declaredLength(p);
        const std::size_t size = n + kHeaderSize;
        // A packet that can never fit the channel's buffer would stall the
        // channel: only its own bytes are dropped.
        if (size > kChannelBufferSize) {
            skipLeft = size;
            continue;
        }
        if (length - consumed < size) break;
        if (p[4] != kSledToHost) return length;

        const Address address = incoming(nChannels, channelIn, p[3]);
        const std::span<const std::uint8_t> payload(p + kHeaderSize, n);
        switch (route(address.channel, address.code)) {
        case Route::Event: {
            std::vector<std::uint8_t> event(n + 2);
            event[0] = static_cast<std::uint8_t>(address.channel);
            event[1] = address.code;
            std::copy(payload.begin(), payload.end(), event.begin() + 2);
            sink.onEvent(std::move(event));
            break;
        }
        case Route::Ignore: break;
        case Route::RfData:
            // Status bytes first; without them the packet carries no data.
            if (n >= 2) sink.onRfData(std::vector<std::uint8_t>(payload.begin() + 2, payload.end()));
            break;
        case Route::BarcodeFirst:
            barReadLen_ = 2;
            appendPart(payload);
            break;
        case Route::BarcodePart: appendPart(payload); break;
        case Route::BarcodeLast: {
            appendPart(payload);
            barReadBuffer_[0] = 0x00;
            barReadBuffer_[1] = 0x05;
            sink.onEvent(std::vector<std::uint8_t>(barReadBuffer_.begin(),
                                                   barReadBuffer_.begin() + static_cast<std::ptrdiff_t>(barReadLen_)));
            break;
        }
        case Route::SamData:
            if (n >= 3 && payload[2] == kSamSubcode && n - 3 <= kSamBufferSize) sink.onSamData(payload.subspan(3));
            break;
        case Route::Reply:
            if (size <= kMaxPacketSize) sink.onReply(std::span<const std::uint8_t>(p, size));
            break;
        }
        consumed += size;
    }
    // Fewer than a header's worth of bytes waits; a partial packet waits.
    return consumed;
}
