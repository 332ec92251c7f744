/*
 * Turns the host's byte stream into HCI messages and the simulated card's replies back into LLC
 * frames. Data climbs from frame() through llc() to message(), which hands pipe commands to
 * gateCommand() and from there to readerCommand(), and each answer goes down through reply(),
 * send() and sendFrame(). Discovery runs beside this on a timer: schedulePoll() arms it and poll()
 * reports a card once the chip is powered, the polling loop is set and the host has requested a
 * reader gate that has a pipe. The pipe table and the requested and held gate sets link the two
 * paths.
 */
#include "Simulator/Sled/PN544Chip.h"

#include <algorithm>

#include "Simulator/Sled/CardCrc.h"

namespace sim {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Answer codes.
constexpr std::uint8_t kOk = 0x00;
constexpr std::uint8_t kNok = 0x03;
constexpr std::uint8_t kNoPipesAvailable = 0x04;
constexpr std::uint8_t kUnknownParameter = 0x05;
constexpr std::uint8_t kPipeNotOpened = 0x06;
constexpr std::uint8_t kNotSupported = 0x07;
constexpr std::uint8_t kTimeout = 0x09;

constexpr int kAdminPipe = 1;
// The pipe numbers the chip hands out.
constexpr int kFirstDynamicPipe = 0x02;
constexpr int kLastDynamicPipe = 0x6F;
constexpr int kSysmgmtGate = 0x90;
constexpr int kPollingGate = 0x94;
constexpr int kGateA = 0x13;
constexpr int kGateIso15 = 0x12;
constexpr int kGateFelica = 0x14;
// Message bytes in one I-frame. The pipe byte comes on top, so the largest frame sent has length 1
// + 29 + 2 = 32.
constexpr std::size_t kFragment = 28;
constexpr std::size_t kMaxMessage = 600;
constexpr auto kPollInterval = std::chrono::milliseconds(100);

}  // namespace

PN544Chip::PN544Chip(CardField& field, Host host) : ReaderChip(field, std::move(host)) {}

int PN544Chip::gateOf(int pipe) const {
    auto it = pipes_.find(pipe);
    return it == pipes_.end() ? -1 : it->second.chipGate;
}

// Searching from the bottom each time is what makes a cleared number come back first. 02 to 6F
// leaves room for 110 pipes.
int PN544Chip::freePipe() const {
    for (int id = kFirstDynamicPipe; id <= kLastDynamicPipe; ++id)
        if (!pipes_.count(id)) return id;
    return -1;
}

// A gate qualifies for a discovery event when the host has requested it and holds no target on it.
// With several pipes to the same gate the lowest number wins, because the map is ordered.
int PN544Chip::readerPipe(int gate) const {
    if (!requested_.count(gate) || held_.count(gate)) return -1;
    for (const auto& [id, pipe] : pipes_)
        if (pipe.chipGate == gate) return id;
    return -1;
}

void PN544Chip::frame(std::span<const std::uint8_t> bytes) {
    log_.push_back({0, bytes.empty() ? -1 : bytes[0], Bytes(bytes.begin(), bytes.end())});
    if (bytes.size() == 2 && bytes[0] == 0x00) {
        if (bytes[1]) powered_ = true;
        else powerOff();
        return;
    }
    if (bytes.empty() || bytes[0] != 0x02) return;
    // The transport may cut LLC frames anywhere, so bytes collect in input_ and the loop takes out
    // as many whole frames as have arrived.
    input_.insert(input_.end(), bytes.begin() + 1, bytes.end());
    while (!input_.empty()) {
        const std::size_t length = input_[0];
        // With an impossible length the start of the next frame can't be found, so the whole
        // buffer goes. A wrong CRC below costs just the one frame, as its length still marks the
        // end.
        if (length == 0 || length > 127) {
            ++dropped_;
            input_.clear();
            return;
        }
        // The length byte does not count itself. An unfinished frame stays in input_ until the
        // next call brings the rest.
        if (input_.size() < length + 1) return;
        const Bytes llcFrame(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(length + 1));
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(length + 1));
        // Three is the least: header and two CRC bytes. The CRC covers the length byte too, so for
        // length 3 it is taken over bytes 0 and 1 and compared with bytes 2 and 3.
        if (length < 3 ||
            crcX25(std::span(llcFrame).first(length - 1)) != (llcFrame[length - 1] | (llcFrame[length] << 8))) {
            ++dropped_;
            continue;
        }
        llc(llcFrame);
    }
}

// Expects a whole frame whose CRC has been checked and whose length is at least 3, as frame()
// ensures. The top bits of the header tell link control, I-frames and acknowledges apart.
void PN544Chip::llc(std::span<const std::uint8_t> f) {
    const std::size_t length = f[0];
    const std::uint8_t header = f[1];
    if ((header & 0xE0) == 0xE0) {
        if (header == 0xF9) {  // link reset: counters start again
            ns_ = 0;
            partial_.clear();
            sendFrame(0xE6, {});
        }
        return;
    }
    if ((header & 0xC0) != 0x80) return;  // the host's acknowledges
    const int ns = (header >> 3) & 7;
    // The acknowledge goes out before the message is handled, so it precedes the answer. It names
    // the next number expected: header 89 has N(S) 1 and gets C2, and after N(S) 7 the count wraps
    // to C0.
    sendFrame(static_cast<std::uint8_t>(0xC0 | ((ns + 1) & 7)), {});
    // Length 3 means no body, and f[2] would then be a CRC byte, not a pipe.
    if (length < 4) return;
    const int pipe = f[2] & 0x7F;
    const bool last = f[2] & 0x80;
    Bytes& partial = partial_[pipe];
    partial.insert(partial.end(), f.begin() + 3, f.begin() + static_cast<std::ptrdiff_t>(length - 1));
    if (partial.size() > kMaxMessage) partial.clear();
    if (!last) return;
    // partial refers into the map, so its bytes are moved out before the entry is erased, and it
    // must not be used after that.
    const Bytes complete = std::move(partial);
    partial_.erase(pipe);
    // message() reads bytes[0] without a test and relies on this one.
    if (complete.empty()) return;
    messages_.push_back({pipe, complete});
    message(pipe, complete);
}

void PN544Chip::sendFrame(std::uint8_t header, const Bytes& body) {
    Bytes out(2 + body.size());
    // Counts header, body and the two CRC bytes, but not the length byte itself.
    out[0] = static_cast<std::uint8_t>(1 + body.size() + 2);
    out[1] = header;
    std::copy(body.begin(), body.end(), out.begin() + 2);
    host_.emit(withCrcX25(out));
}

// A header with 30 parameters makes 31 bytes and leaves as fragments of 28 and 3, with 80 set on
// the pipe byte of the second. The message holds at least its header, so one frame or more is
// sent. N(S) advances per fragment, modulo 8.
void PN544Chip::send(int pipe, std::uint8_t header, Bytes parameters) {
    Bytes message(1 + parameters.size());
    message[0] = header;
    std::copy(parameters.begin(), parameters.end(), message.begin() + 1);
    for (std::size_t at = 0; at < message.size(); at += kFragment) {
        const std::size_t n = std::min(kFragment, message.size() - at);
        const bool last = at + n == message.size();
        Bytes body(1 + n);
        body[0] = static_cast<std::uint8_t>(pipe | (last ? 0x80 : 0));
        std::copy_n(message.begin() + static_cast<std::ptrdiff_t>(at), n, body.begin() + 1);
        sendFrame(static_cast<std::uint8_t>(0x80 | (ns_ << 3) | 0x01), body);
        ns_ = (ns_ + 1) & 7;
    }
}

void PN544Chip::reply(int pipe, std::uint8_t code, Bytes parameters) {
    // The top two bits 10 mark an answer, so code 09 is sent as 89.
    send(pipe, static_cast<std::uint8_t>(0x80 | code), std::move(parameters));
}

void PN544Chip::message(int pipe, const Bytes& bytes) {
    // The top two bits are the type and the low six the instruction. Event 50 splits into type 1
    // and instruction 10, event 75 into type 1 and 35, which is why the tests below use 10 and 35.
    const int type = bytes[0] >> 6;
    const std::uint8_t instruction = bytes[0] & 0x3F;
    const std::span<const std::uint8_t> parameters = std::span(bytes).subspan(1);
    if (!powered_) return;
    const int gate = gateOf(pipe);
    // Pipe 0 answers the commands it does not know, and a message of type 11
    // (neither command, event nor answer) the same.
    if (pipe == 0 && (type == 0 || type == 3)) {
        reply(pipe, type == 0 && instruction == 0x03 ? kOk : kNotSupported);
        return;
    }
    if (type == 1) {
        // A pipe without an entry gives gate -1, which poll() does not look up.
        if (instruction == 0x10) requested_.insert(gate);  // reader requested
        if (instruction == 0x35) held_.erase(gate);        // polling again
        schedulePoll();
        return;
    }
    if (type != 0) return;
    if (pipe == kAdminPipe) {
        switch (instruction) {
        case 0x03: reply(pipe, kOk); return;
        case 0x14:
            // Held and requested gates go with the pipes, so after a clear the host has to create
            // its pipes and request the readers again before a card is reported.
            pipes_.clear();
            held_.clear();
            requested_.clear();
            reply(pipe, kOk);
            return;
        case 0x10: {
            // A wrong parameter count leaves the switch and ends in the shared "not supported"
            // answer.
            if (parameters.size() != 3) break;
            const int id = freePipe();
            if (id < 0) {
                reply(pipe, kNoPipesAvailable);
                return;
            }
            // The third parameter is the chip gate. The first pipe created after a clear gets id
            // 2, and the answer repeats the three parameters before it.
            pipes_[id] = Pipe{parameters[2], false, {}};
            reply(pipe, kOk, {0x01, parameters[0], parameters[1], parameters[2], static_cast<std::uint8_t>(id)});
            return;
        }
        default: break;
        }
        reply(pipe, kNotSupported);
        return;
    }
    auto it = pipes_.find(pipe);
    if (it == pipes_.end()) {
        reply(pipe, kPipeNotOpened);
        return;
    }
    gateCommand(pipe, it->second, instruction, parameters);
}

void PN544Chip::gateCommand(int pipe, Pipe& p, std::uint8_t instruction, std::span<const std::uint8_t> parameters) {
    switch (instruction) {
    case 0x03:
        p.open = true;
        reply(pipe, kOk);
        return;
    case 0x01:
        if (parameters.empty()) break;
        p.parameters[parameters[0]] = Bytes(parameters.begin() + 1, parameters.end());
        // The value is stored like any other parameter and its first byte also becomes the polling
        // mask. Zero stops further polls, since schedulePoll() and poll() both test it.
        if (p.chipGate == kPollingGate && parameters[0] == 0x06 && parameters.size() > 1) {
            pollingLoop_ = parameters[1];
            schedulePoll();
        }
        reply(pipe, kOk);
        return;
    case 0x02: {
        if (parameters.size() != 1) break;
        Bytes value;
        // Live values from the card come before stored ones. If the card has none for this gate,
        // the bytes last set by the host are returned.
        if (getParameter(p.chipGate, parameters[0], value)) {
            reply(pipe, kOk, value);
        } else if (auto stored = p.parameters.find(parameters[0]); stored != p.parameters.end()) {
            reply(pipe, kOk, stored->second);
        } else {
            reply(pipe, kUnknownParameter);
        }
        return;
    }
    case 0x3F:
        if (p.chipGate != kSysmgmtGate || parameters.size() != 4) break;
        reply(pipe, kOk);
        return;
    default: readerCommand(pipe, p.chipGate, instruction, parameters); return;
    }
    reply(pipe, kNotSupported);
}

void PN544Chip::readerCommand(int pipe, int gate, std::uint8_t instruction, std::span<const std::uint8_t> parameters) {
    SimCard* card = field_.current();
    if (gate == kGateA && instruction == 0x32) {
        // Select by the whole UID.
        const bool match = card && card->protocol() == CardProtocol::Iso14443A &&
                           std::equal(parameters.begin(), parameters.end(), card->uid().begin(), card->uid().end());
        // cardFrame() stands first so that it is called for a failed select as well.
        if (!field_.cardFrame() || !match) {
            reply(pipe, kTimeout);
            return;
        }
        card->activate();
        reply(pipe, kOk, {card->sak()});
        return;
    }
    if (gate == kGateA && instruction == 0x21) return cardExchange(pipe, 1, parameters, false);
    if (gate == kGateA && instruction == 0x22) {
        // Called for its effect on the field alone; the outcome is a timeout either way.
        field_.cardFrame();
        reply(pipe, kTimeout);  // no card here speaks ISO-DEP
        return;
    }
    if (gate == kGateA && instruction == 0x20) {
        // 05 00, the frame, its CRC_A.
        if (parameters.size() < 4) {
            reply(pipe, kNok);
            return;
        }
        // Strips two leading and two CRC bytes: of six parameters, bytes 2 and 3 go to the card
        // and bytes 4 and 5 are the CRC, low byte first. With fewer than four the subtraction
        // would wrap around.
        const auto sent = parameters.subspan(2, parameters.size() - 4);
        const std::uint16_t crc = parameters[parameters.size() - 2] | (parameters[parameters.size() - 1] << 8);
        if (crcA(sent) != crc) {
            reply(pipe, kNok);
            return;
        }
        return cardExchange(pipe, 1, sent, true);
    }
    if (gate == kGateIso15 && instruction == 0x20) return cardExchange(pipe, 3, parameters, false);
    if (gate == kGateFelica && instruction == 0x20 && parameters.size() >= 2)
        return cardExchange(pipe, 4, parameters.subspan(2), true);
    reply(pipe, kNotSupported);
}

// protocol is compared with the numeric value of CardProtocol, so the literals passed by
// readerCommand() depend on that enum's numbering. No card, a failed cardFrame() and a card of
// another protocol look the same to the host: a timeout.
void PN544Chip::cardExchange(int pipe, int protocol, std::span<const std::uint8_t> frame, bool statusFirst) {
    SimCard* card = field_.current();
    if (!card || !field_.cardFrame() || static_cast<int>(card->protocol()) != protocol) {
        reply(pipe, kTimeout);
        return;
    }
    const CardReply answer = card->exchange(frame);
    Bytes out;
    if (statusFirst) out.push_back(0x00);
    switch (answer.kind) {
    case CardReply::Kind::Data: {
        Bytes data = answer.data;
        // An empty answer gets no CRC. A raw ISO 14443-A answer of two data bytes becomes 1 + 2 +
        // 2 = 5 bytes with the status in front.
        if (!data.empty() && protocol == 1) data = withCrcA(data);
        if (!data.empty() && protocol == 3) data = withCrcX25(data);
        out.insert(out.end(), data.begin(), data.end());
        reply(pipe, kOk, out);
        return;
    }
    case CardReply::Kind::Ack:
        out.push_back(0x0A);
        reply(pipe, kOk, out);
        return;
    case CardReply::Kind::Nak: reply(pipe, kNok); return;
    case CardReply::Kind::None: reply(pipe, kTimeout); return;
    }
}

// Returns false unless the gate matches the card's protocol and the parameter is one the card
// supplies, and value is then left alone so that gateCommand() can fall back on its stored
// parameters.
bool PN544Chip::getParameter(int gate, std::uint8_t parameter, Bytes& value) const {
    const SimCard* card = field_.current();
    if (!card) return false;
    if (gate == kGateA && card->protocol() == CardProtocol::Iso14443A) {
        if (parameter == 0x02) value = card->uid();
        else if (parameter == 0x03) value = {card->sak()};
        else if (parameter == 0x04) value = card->atqa();
        else return false;
        return true;
    }
    if (gate == kGateIso15 && card->protocol() == CardProtocol::Iso15693 && parameter == 0x01) {
        value = {0x00, card->dsfid()};
        value.insert(value.end(), card->uid().begin(), card->uid().end());
        return true;
    }
    if (gate == kGateFelica && card->protocol() == CardProtocol::Felica) {
        if (parameter == 0x04) value = card->uid();
        else if (parameter == 0x05) value = card->pmm();
        else return false;
        return true;
    }
    return false;
}

void PN544Chip::powerOff() {
    powered_ = false;
    pollingLoop_ = 0;
    pipes_.clear();
    held_.clear();
    requested_.clear();
    partial_.clear();
    // Makes a poll that is already on the timer void.
    ++pollGeneration_;
    if (SimCard* card = field_.current()) card->powerOff();
}

void PN544Chip::fieldChanged() { schedulePoll(); }

void PN544Chip::schedulePoll() {
    if (!powered_ || !pollingLoop_) return;
    // Each call outdates the polls scheduled before it: a timer holding 5 does nothing once the
    // counter is 6, so a burst of changes leads to one poll, 100 ms after the last. The weak
    // pointer lets the chip be destroyed meanwhile, and works only while a shared_ptr owns the
    // chip.
    const std::uint64_t generation = ++pollGeneration_;
    std::weak_ptr<ReaderChip> weak = weak_from_this();
    host_.later(kPollInterval, [weak, generation] {
        auto self = std::static_pointer_cast<PN544Chip>(weak.lock());
        if (self && self->pollGeneration_ == generation) self->poll();
    });
}

void PN544Chip::poll() {
    SimCard* card = field_.current();
    if (!powered_ || !pollingLoop_ || !card) return;
    // The mask picks the reader: 1D has the bits of all three gates, 0C those of FeliCa alone. An
    // ST SRI card has no gate here and is not reported.
    int gate = -1;
    switch (card->protocol()) {
    case CardProtocol::Iso14443A: gate = (pollingLoop_ & 0x01) ? kGateA : -1; break;
    case CardProtocol::Iso15693: gate = (pollingLoop_ & 0x10) ? kGateIso15 : -1; break;
    case CardProtocol::Felica: gate = (pollingLoop_ & 0x0C) ? kGateFelica : -1; break;
    case CardProtocol::StSri: break;
    }
    const int pipe = gate < 0 ? -1 : readerPipe(gate);
    if (pipe < 0) return;
    card->activate();
    // Keeps later polls from reporting this gate again until event 75, a clear or a power-off
    // releases it.
    held_.insert(gate);
    send(pipe, 0x50, {0x00});  // target discovered
}

}  // namespace sim
