#pragma once
// The link to the iCLASS SE secure module of sleds with the feature code
// "HD". A request is one BER-TLV in the module's envelope
//
//   A0 DA 02 63 00, payload length + 6 (2 bytes), 44 0A 44 00 00 00,
//   the payload, 00 00
//
// sent as sled command 0x3C with 0x04 in front. The module's answers arrive
// as sled events and collect in a receive buffer of 512 bytes: byte 1 the
// answering node (1 core, 0x14 RF, 0x44 application), the payload from byte 6,
// a status word (90 00) in the last two bytes. The dispatcher serves the
// module's requests for RF exchanges through the reader chip until the
// module answers; it gives up after 2 s without an answer.
//
// Functions answer 0 (or a length) or a negative code.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Module data from the sled (on the I/O thread).
void iClassDataAvailable(const std::uint8_t* bytes, std::size_t length);

namespace sam {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kReceiveCapacity = 512;

// The envelope of a request payload.
Bytes frame(std::span<const std::uint8_t> payload);
int iClassWrite(std::span<const std::uint8_t> bytes);
// One exchange with an iCLASS card for the module: FF, command (2 bytes),
// parameter, time-out (2 bytes), data; always as PicoPass (protocol 6).
int iClassRFCommand(int protocol, int command, int parameter, std::span<const std::uint8_t> data, Bytes& out,
                    int timeout);
void iClassReset();
// Sends the request `payload`; with `wait` answers the dispatcher's answer.
int cmdSend(std::span<const std::uint8_t> payload, Bytes* out, bool wait);
int dispatcher(Bytes* out);
// One answer: the dispatcher's result, or none to wait for the next
// (answers too short for their framing are no answers).
std::optional<int> handleAnswer(std::span<const std::uint8_t> answer, Bytes* out);

int samCommandGetSerialNumber(Bytes* out);
int hfCommandResponseRxData(const Bytes* data, int status);
int samResponseAcknowledge();

// The requests, as TLVs.
Bytes serialNumberRequest();
Bytes rfAnswerRequest(const Bytes* data, int status);
Bytes acknowledgeRequest();

void resetForTesting();

}  // namespace sam
