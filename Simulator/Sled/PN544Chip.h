#pragma once
// The PN544 reader chip. The host drives it with chip frames: 02 followed by
// an LLC frame, or 00 and the power (1 on, 0 off). LLC frames: length L,
// header, body, CRC-16/X-25 (low byte first) of all before it; I-frames
// (80 + N(S) << 3 + N(R)) carry HCP packets: the pipe (80 on the last
// fragment) and the message bytes, reassembled per pipe. Every I-frame is
// acknowledged with an S-frame (C0 + N(R)); a frame with a wrong CRC or
// length is dropped. The chip answers each command with an I-frame message
// 80 + answer code and parameters, in fragments of 28.
//
// HCI: pipe 1 the administration pipe (open pipe 03, clear all pipes 14,
// create pipe 10 from a host gate to a chip gate, answered with the new pipe
// in parameter byte 4: the lowest of 02 to 6F not in use, so the numbers of
// cleared pipes come back), pipe 0 the link's (commands it does not know,
// and messages of type 11, answered 07). On a pipe: set parameter 01, get
// parameter 02, register writes 3F (system management gate 90), events 50
// (reader requested) and 75 (polling again). The polling loop (gate 94)
// polls once its parameter 06 is set (01 ISO 14443-A, 0C FeliCa, 10 ISO
// 15693); a card found is activated and told by event 50 (target
// discovered) on its reader's pipe, whose polling then waits for event 75.
//
// Reader gates: ISO 14443-A (13) parameters 02 UID, 03 SAK, 04 ATQA; 32 UID
// selects a card, 21 frame exchanges a command, 20 05 00 frame CRC_A a raw
// frame (answered with a status byte first). ISO 15693 (12) parameter 01 the
// inventory answer; 20 frame. FeliCa (14) parameters 04 IDm, 05 PMm; 20 05
// 00 frame (answered with a status byte first). Card answers carry their
// CRC; the card refusing answers code 3, no answer code 9.
#include <map>
#include <set>

#include "Simulator/Sled/ReaderChip.h"

namespace sim {

// One HCI message the chip received.
struct HciMessage {
    int pipe = 0;
    std::vector<std::uint8_t> bytes;  // header and parameters
};

class PN544Chip : public ReaderChip {
public:
    PN544Chip(CardField& field, Host host);

    void frame(std::span<const std::uint8_t> bytes) override;
    void fieldChanged() override;

    bool powered() const { return powered_; }
    int pollingLoop() const { return pollingLoop_; }
    const std::vector<HciMessage>& messages() const { return messages_; }
    std::size_t droppedFrames() const { return dropped_; }
    // The chip gate of a pipe (-1 for none).
    int gateOf(int pipe) const;

private:
    struct Pipe {
        int chipGate = 0;
        bool open = false;
        std::map<std::uint8_t, std::vector<std::uint8_t>> parameters;
    };

    void llc(std::span<const std::uint8_t> frame);
    void message(int pipe, const std::vector<std::uint8_t>& bytes);
    void reply(int pipe, std::uint8_t code, std::vector<std::uint8_t> parameters = {});
    void send(int pipe, std::uint8_t header, std::vector<std::uint8_t> parameters);
    void sendFrame(std::uint8_t header, const std::vector<std::uint8_t>& body);
    void gateCommand(int pipe, Pipe& p, std::uint8_t instruction, std::span<const std::uint8_t> parameters);
    void readerCommand(int pipe, int gate, std::uint8_t instruction, std::span<const std::uint8_t> parameters);
    bool getParameter(int gate, std::uint8_t parameter, std::vector<std::uint8_t>& value) const;
    void cardExchange(int pipe, int protocol, std::span<const std::uint8_t> frame, bool statusFirst);
    void powerOff();
    void schedulePoll();
    void poll();
    int readerPipe(int gate) const;
    // The lowest pipe number not in use (-1 when all are).
    int freePipe() const;

    std::vector<std::uint8_t> input_;
    std::map<int, std::vector<std::uint8_t>> partial_;
    std::map<int, Pipe> pipes_;
    int ns_ = 0;
    bool powered_ = false;
    int pollingLoop_ = 0;
    std::set<int> requested_;  // reader gates the host asked for
    std::set<int> held_;       // reader gates with a target the host has not let go
    std::uint64_t pollGeneration_ = 0;
    std::vector<HciMessage> messages_;
    std::size_t dropped_ = 0;
};

}  // namespace sim
