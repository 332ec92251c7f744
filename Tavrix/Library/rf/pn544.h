#pragma once
// The PN544 reader chip, driven with its host protocol: HCI messages (gates,
// pipes, commands, events) in the chip's LLC frames.
//
//   LLC frame   length L of what follows, header, HCP header, HCP message,
//               CRC-16/X-25 of everything before it (low byte first)
//   headers     I-frame 0x80 + (N(S) << 3) + 0x01; S-frame 0xC0 + counter;
//               U-frame 0xE0 + code (RSET 0xF9)
//   HCP header  the pipe, 0x80 on the last fragment of a message
//   HCP message type in the top 2 bits (command 00, event 01, answer 10),
//               instruction or answer code in the low 6 bits, parameters
//
// Messages longer than 28 bytes go in fragments of 28. Frames go to the sled
// with pn544Write (0x02 in front) and the chip's power with pn544Enable; the
// chip's frames come back through the RF session's input, where messages are
// reassembled per pipe and a partial frame whose bytes stopped coming is
// dropped when the next bytes come. Exchanges are
// made one at a time under the chip command lock and wait for their answer
// with a time-out. Functions answer 0 (or a length) or a negative code.
#include <cstdint>
#include <span>
#include <vector>

namespace pn544 {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kFragment = 28;
constexpr std::size_t kReadCapacity = 128;
constexpr std::size_t kDataCapacity = 512;

// HCI instructions, events and gates.
enum : std::uint8_t {
    kSetParameter = 0x01,
    kGetParameter = 0x02,
    kOpenPipe = 0x03,
    kCreatePipe = 0x10,
    kClearAllPipes = 0x14,
    kRegisterWrite = 0x3F,
    kEventReaderRequested = 0x50,
    kEventRestartPolling = 0x75,
    kEventTargetDiscovered = 0x10,
};
constexpr int kAdminPipe = 1;

// One LLC frame: length, header, body, CRC.
Bytes llcFrame(std::uint8_t header, std::span<const std::uint8_t> body);
// The I-frames of one message on a pipe, N(S) counting on from `ns`.
std::vector<Bytes> iFrames(int pipe, std::span<const std::uint8_t> message, int& ns);
// The library code of an HCI answer code.
int answerCode(std::uint8_t code);

int pn544Init(int enable, int kinds, int sleepTimeout);
void pn544Close();
// One message to a pipe; with `wait` the answer's parameters in `answer`,
// otherwise the chip's acknowledge within `timeout` milliseconds.
int sendCommandTimeout(int pipe, std::span<const std::uint8_t> message, bool wait, int timeout, Bytes* answer);
int pn544CreatePipe(std::uint8_t sourceGate, std::uint8_t chipGate);
int pn544GetParam(int pipe, std::uint8_t parameter, Bytes& out);
int pn544GetParamInt(int pipe, std::uint8_t parameter, int& out);
int pn544CardTransceive(int protocol, std::span<const std::uint8_t> frame, Bytes& answer);
int mfRaw(int protocol, std::span<const std::uint8_t> bytes, Bytes& answer);
bool pn544InitCard(int index);
int pn544ResumeLoop(int index);
void pn544ResumeLoopCommand(int index);
// Bytes from the sled, in order; answers the bytes taken.
std::size_t pn544DataAvailable(std::span<const std::uint8_t> bytes);

// The pipe of a reader gate (-1 until created), by card protocol.
int pipeOfProtocol(int protocol);
void pn544ResetForTesting();

}  // namespace pn544
