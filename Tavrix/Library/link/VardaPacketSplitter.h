#pragma once
// Cuts the bytes a sled sends on one channel into packets and routes each:
// events (barcodes sent in parts are joined first), replies, reader-chip data
// and secure-module data. Works in place on the channel's receive buffer and
// answers how many bytes it consumed; incomplete packets wait for more bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class VardaPacketSplitter {
public:
    class Sink {
    public:
        virtual ~Sink() = default;
        // An event buffer: [channel flag][code][payload].
        virtual void onEvent(std::vector<std::uint8_t> event) = 0;
        // A whole reply packet (at most 2048 bytes).
        virtual void onReply(std::span<const std::uint8_t> packet) = 0;
        // Reader-chip data (the reply-like payload of the packet).
        virtual void onRfData(std::vector<std::uint8_t> data) = 0;
        // Secure-module data (at most 512 bytes).
        virtual void onSamData(std::span<const std::uint8_t> data) = 0;
    };

    // Size of the barcode join buffer.
    static constexpr std::size_t kJoinBufferSize = 4112;

    // A packet declaring more than a channel buffer holds can never be taken
    // whole: its bytes are dropped as they arrive, and the packet after it is
    // read as usual.
    std::size_t accessoryData(int channel, const std::uint8_t* buffer, std::size_t length, int nChannels, Sink& sink);
    // Empties the barcode join buffer and forgets the packets being dropped
    // (at every connect).
    void reset() {
        barReadLen_ = 0;
        skipLeft_.fill(0);
    }

    // The channels a sled can have.
    static constexpr int kMaxChannels = 8;

private:
    void appendPart(std::span<const std::uint8_t> payload);

    std::array<std::uint8_t, kJoinBufferSize> barReadBuffer_{};
    std::size_t barReadLen_ = 0;
    // Bytes of an oversized packet still to drop, for each channel: every
    // channel has its own receive buffer, so its own packet boundaries.
    std::array<std::size_t, kMaxChannels> skipLeft_{};
};
