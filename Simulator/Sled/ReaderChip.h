#pragma once
// The RF reader chip inside the simulated sled. It takes the chip frames the
// host sends in sled commands 0x20 and 0x39, talks to the card in the field,
// and sends its answers and card detections back as chip bytes (the sled
// wraps them in event 0x1F).
//
// Every call comes with the sled simulator's lock held; work it schedules for
// later runs with that lock held too.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Platform/Dispatch/Dispatch.h"
#include "Simulator/Sled/CardField.h"

namespace sim {

// One frame as the chip received it.
struct ChipFrame {
    int protocol = 0;
    int command = 0;
    std::vector<std::uint8_t> data;
};

class ReaderChip : public std::enable_shared_from_this<ReaderChip> {
public:
    struct Host {
        // Chip bytes to the host.
        std::function<void(std::vector<std::uint8_t>)> emit;
        // Work after a delay on the clock, under the sled's lock.
        std::function<void(Dispatch::Duration, std::function<void()>)> later;
    };

    ReaderChip(CardField& field, Host host) : field_(field), host_(std::move(host)) {}
    virtual ~ReaderChip() = default;

    // One chip frame from the host.
    virtual void frame(std::span<const std::uint8_t> bytes) = 0;
    // A card entered or left the field.
    virtual void fieldChanged() = 0;

    // What the chip received, in order.
    const std::vector<ChipFrame>& log() const { return log_; }
    void clearLog() { log_.clear(); }

protected:
    CardField& field_;
    Host host_;
    std::vector<ChipFrame> log_;
};

}  // namespace sim
