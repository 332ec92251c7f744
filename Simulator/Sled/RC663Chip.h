#pragma once
// The RC663 reader chip as the sled's firmware runs it. Frames from the host:
// protocol, command, length (2 bytes, big-endian), [time-out (2 bytes) for
// command 10 of a card protocol on firmware 259 and later], data. Answers:
// 00, status (0 or an error number), length (2), payload. Card detections:
// 80, the card's protocol, length (2), what the reader learnt of the card.
//
//   01 stop              the field goes off
//   02 transceive        a card frame; the card's answer with its CRC
//   03 resume loop       [kinds (2), sleep time-out (2)], or the session's
//   05 detect card       kinds (1), [data]: one detection pass, answered with
//                        the card found (status 6 when none)
//   06 resume detection  the detection loop with the session's kinds
//   09 transmit          as 02 (firmware 259 and later)
//   10 start             kinds (2), sleep time-out (2), field gain (2)
//   11 identity          device (2), firmware version (2)
//
// Error numbers: 1 the card refused (NAK), 6 no answer from a card, 9 a
// malformed frame, 17 an unknown command. While the detection loop runs, a
// card of a wanted kind in the field is reported one sleep time-out after it
// is seen (or after the loop starts); the loop then waits for a resume. The
// chip answers frames at once.
#include "Simulator/Sled/ReaderChip.h"

namespace sim {

class RC663Chip : public ReaderChip {
public:
    static constexpr int kDevice = 0x0663;

    RC663Chip(CardField& field, Host host, int version);

    void frame(std::span<const std::uint8_t> bytes) override;
    void fieldChanged() override;

    int version() const { return version_; }
    bool fieldOn() const { return fieldOn_; }
    bool detecting() const { return loopActive_; }
    int loopKinds() const { return loopKinds_; }
    int loopSleep() const { return loopSleep_; }

private:
    void answer(std::uint8_t status, std::vector<std::uint8_t> payload = {});
    void event(int protocol, std::vector<std::uint8_t> payload);
    void startLoop(int kinds, int sleep);
    void schedulePoll();
    void poll();
    // The card in the field when it is of one of the kinds, activated.
    SimCard* detect(int kinds);
    std::vector<std::uint8_t> detectionPayload(const SimCard& card) const;
    void cardFrame(int protocol, std::span<const std::uint8_t> data);

    int version_;
    bool fieldOn_ = false;
    int kinds_ = 0;
    int sleep_ = 0;
    bool loopActive_ = false;
    int loopKinds_ = 0;
    int loopSleep_ = 0;
    std::uint64_t pollGeneration_ = 0;
};

// The kind bit a card is detected under.
int cardKind(const SimCard& card);

}  // namespace sim
