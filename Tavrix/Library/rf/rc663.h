#pragma once
// The RC663 reader chip, run by the sled's own firmware. The driver sends the
// firmware short commands (start, stop, card detection, card exchanges,
// resume) and reads its answers and card-detection events:
//
//   to the firmware:   protocol, command, length (2, big-endian), [time-out
//                      (2, big-endian)], data
//   from the firmware: kind (bit 7: card detected), status (answers: 0 or an
//                      error number; events: the card's protocol), length (2,
//                      big-endian), payload
//
// Input is parsed in arrival order (RFWrapper's serial queue); an exchange
// waits for its answer with a time-out. A detected card is set up on a queue
// of its own, so that the set-up's own exchanges can be answered.
//
// Functions answer 0 (or a length) or a negative code; the commands are sent
// with the card lock held (rf::RFCardLock).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

int rc663Init(int kinds, int sleepTimeout, int gain);
int rc663GetIdent(int* device, int* version);
int rc663Done();
int rc663Transceive(int protocol, std::span<const std::uint8_t> frame, int timeout, std::vector<std::uint8_t>& answer);
int rc663Transmit(int protocol, std::span<const std::uint8_t> frame, std::vector<std::uint8_t>& answer);
// One detection pass for the kinds (up to 31 bytes of further data): the
// answer's length when a card answered (the card table then holds only that
// card, in record 0), or a negative code.
int rc663DetectCard(int kinds, std::span<const std::uint8_t> data, std::vector<std::uint8_t>* out, int waitMs);
int rc663ResumeDetection();
// The removal test of firmware before version 257: 0 once the card has gone,
// -21 while it may still be there.
int rc663ResumeLoop(int index);
// Bytes from the sled, in order.
void rc663DataAvailable(std::span<const std::uint8_t> bytes);

// The firmware's identity as the driver knows it (0 until known).
int rc663IdentVersion();
// Answers taken from the input that no exchange has taken yet.
std::size_t rc663QueuedAnswers();
void rc663ResetForTesting();

// One frame from the firmware.
struct RC663Frame {
    std::uint8_t kind = 0;    // bit 7: a card detection
    std::uint8_t status = 0;  // answers: 0 or an error number; detections: the card's protocol
    std::vector<std::uint8_t> payload;
};

// Cuts the firmware's bytes into frames. It holds at most 262 bytes: input
// that would pass them, or a frame that declares more, drops what is held.
class RC663Input {
public:
    static constexpr std::size_t kCapacity = 262;
    // Appends the bytes; the frames they complete, in order.
    void feed(std::span<const std::uint8_t> bytes, std::vector<RC663Frame>& frames);
    void clear() { buffer_.clear(); }
    std::size_t held() const { return buffer_.size(); }

private:
    std::vector<std::uint8_t> buffer_;
};

// Fills card record `index` from a detection's payload for the protocol and
// hands the card to its card layer; false when it cannot be set up.
bool rc663InitCard(int index, int protocol, const std::vector<std::uint8_t>& payload);
