/*
 * Serves a host protocol of framed commands, each with a four-byte header, and reports cards
 * through a detection loop. frame() checks the length, dispatches the command and answers with a
 * status; cardFrame() passes data on to the card. Start stores the default kinds and sleep time
 * and turns the field on, which the loop and the card commands depend on. The loop ends with the
 * first card it reports, and the host must restart it for another.
 */
#include "Simulator/Sled/RC663Chip.h"

#include <algorithm>

#include "Simulator/Sled/CardCrc.h"

namespace sim {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kOk = 0;
constexpr std::uint8_t kNak = 1;
constexpr std::uint8_t kNoCard = 6;
constexpr std::uint8_t kMalformed = 9;
constexpr std::uint8_t kUnknownCommand = 17;
// From this version on, Start's answer carries device and version, and command 09 is accepted.
constexpr int kNewerFirmware = 259;

int be16(std::span<const std::uint8_t> b, std::size_t at) { return (b[at] << 8) | b[at + 1]; }

void putBE16(Bytes& out, int value) {
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

}  // namespace

// Gives each protocol its own bit for the kind masks of Start and the detection commands; these
// are not the protocol numbers used in frames. Mask 37 (32 + 4 + 1) finds every kind but ST SRI.
// Zero matches no mask.
int cardKind(const SimCard& card) {
    switch (card.protocol()) {
    case CardProtocol::Iso14443A: return 1;
    case CardProtocol::Iso15693: return 32;
    case CardProtocol::Felica: return 4;
    case CardProtocol::StSri: return 64;
    }
    return 0;
}

RC663Chip::RC663Chip(CardField& field, Host host, int version)
    : ReaderChip(field, std::move(host)), version_(version) {}

// The first byte separates answers (00) from events (80). Then come status or protocol and the
// payload size, high byte first: eight payload bytes after a good status begin 00 00 00 08.
void RC663Chip::answer(std::uint8_t status, Bytes payload) {
    Bytes out{0x00, status};
    putBE16(out, static_cast<int>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    host_.emit(std::move(out));
}

void RC663Chip::event(int protocol, Bytes payload) {
    Bytes out{0x80, static_cast<std::uint8_t>(protocol)};
    putBE16(out, static_cast<int>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    host_.emit(std::move(out));
}

void RC663Chip::frame(std::span<const std::uint8_t> bytes) {
    // The size must match exactly, so trailing bytes are refused as well as missing ones. be16()
    // is reached only once four bytes are known to exist.
    if (bytes.size() < 4 || bytes.size() != 4 + static_cast<std::size_t>(be16(bytes, 2))) {
        answer(kMalformed);
        return;
    }
    const int protocol = bytes[0];
    const int command = bytes[1];
    std::span<const std::uint8_t> data = bytes.subspan(4);
    if (command == 10 && protocol != 0 && version_ >= kNewerFirmware) {
        if (data.size() < 2) {
            answer(kMalformed);
            return;
        }
        data = data.subspan(2);
    }
    log_.push_back({protocol, command, Bytes(data.begin(), data.end())});

    switch (command) {
    case 0x10: {  // start
        if (data.size() < 6) {
            answer(kMalformed);
            return;
        }
        kinds_ = be16(data, 0);
        sleep_ = be16(data, 2);
        fieldOn_ = true;
        if (SimCard* card = field_.current()) card->powerOff();  // a fresh field: the card starts idle
        Bytes ident;
        if (version_ >= kNewerFirmware) {
            putBE16(ident, kDevice);
            putBE16(ident, version_);
        }
        // Answered before the loop starts, so the host sees the reply ahead of any detection
        // event.
        answer(kOk, std::move(ident));
        startLoop(kinds_, sleep_);
        return;
    }
    case 0x11: {
        Bytes ident;
        putBE16(ident, kDevice);
        putBE16(ident, version_);
        answer(kOk, std::move(ident));
        return;
    }
    case 0x01:
        fieldOn_ = false;
        loopActive_ = false;
        // Voids a poll still waiting on its timer.
        ++pollGeneration_;
        if (SimCard* card = field_.current()) card->powerOff();
        answer(kOk);
        return;
    case 0x09:
        if (version_ < kNewerFirmware) {
            answer(kUnknownCommand);
            return;
        }
        [[fallthrough]];
    case 0x02: cardFrame(protocol, data); return;
    case 0x03:
        // Empty data means the defaults from Start; one to three bytes can't hold both numbers.
        if (!data.empty() && data.size() < 4) {
            answer(kMalformed);
            return;
        }
        answer(kOk);
        if (data.empty()) startLoop(kinds_, sleep_);
        else startLoop(be16(data, 0), be16(data, 2));
        return;
    case 0x05: {
        if (data.empty()) {
            answer(kMalformed);
            return;
        }
        // A single detection with its own one-byte mask, which leaves the loop's state as it was.
        SimCard* card = fieldOn_ ? detect(data[0]) : nullptr;
        if (!card) {
            answer(kNoCard);
            return;
        }
        answer(kOk, detectionPayload(*card));
        return;
    }
    case 0x06:
        answer(kOk);
        startLoop(kinds_, sleep_);
        return;
    default: answer(kUnknownCommand); return;
    }
}

void RC663Chip::startLoop(int kinds, int sleep) {
    if (!fieldOn_) return;
    loopActive_ = true;
    loopKinds_ = kinds;
    loopSleep_ = sleep;
    schedulePoll();
}

void RC663Chip::schedulePoll() {
    const std::uint64_t generation = ++pollGeneration_;
    std::weak_ptr<ReaderChip> weak = weak_from_this();
    // A sleep of 0 still waits 1 ms. The generation check lets only the latest scheduled poll run,
    // so restarting the loop replaces the pending one.
    host_.later(std::chrono::milliseconds(std::max(loopSleep_, 1)), [weak, generation] {
        auto self = std::static_pointer_cast<RC663Chip>(weak.lock());
        if (self && self->pollGeneration_ == generation) self->poll();
    });
}

void RC663Chip::poll() {
    if (!fieldOn_ || !loopActive_) return;
    SimCard* card = detect(loopKinds_);
    // The loop stays active without a timer; fieldChanged() arms it again.
    if (!card) return;  // the next card to enter starts a new poll
    // Cleared before the event goes out, so that a host restarting the loop from within emit()
    // does not have its restart undone.
    loopActive_ = false;
    event(static_cast<int>(card->protocol()), detectionPayload(*card));
}

void RC663Chip::fieldChanged() {
    if (fieldOn_ && loopActive_ && field_.current()) schedulePoll();
}

// Not a plain query: a card that matches the mask is also activated, ready for the host's next
// frame.
SimCard* RC663Chip::detect(int kinds) {
    SimCard* card = field_.current();
    if (!card || !(cardKind(*card) & kinds)) return nullptr;
    card->activate();
    return card;
}

Bytes RC663Chip::detectionPayload(const SimCard& card) const {
    Bytes out;
    switch (card.protocol()) {
    case CardProtocol::Iso14443A:
        out = card.atqa();
        out.push_back(card.sak());
        break;
    case CardProtocol::Iso15693: out = {0x00, card.dsfid()}; break;
    case CardProtocol::Felica: {
        // 12 is 18, the length of the whole answer: this byte, 01, an IDm of 8 and a PMm of 8.
        out = {0x12, 0x01};
        out.insert(out.end(), card.uid().begin(), card.uid().end());
        const Bytes pmm = card.pmm();
        out.insert(out.end(), pmm.begin(), pmm.end());
        return out;
    }
    case CardProtocol::StSri: break;
    }
    out.insert(out.end(), card.uid().begin(), card.uid().end());
    return out;
}

void RC663Chip::cardFrame(int protocol, std::span<const std::uint8_t> data) {
    SimCard* card = field_.current();
    if (!fieldOn_ || !card || data.empty()) {
        answer(kNoCard);
        return;
    }
    // The select names the card by its whole UID; the firmware runs the
    // anticollision for it.
    if (protocol == 1 && data[0] == 0x93) {
        const bool match = card->protocol() == CardProtocol::Iso14443A && data.size() == 1 + card->uid().size() &&
                           std::equal(card->uid().begin(), card->uid().end(), data.begin() + 1);
        // cardFrame() comes first so that a select with the wrong UID calls it too.
        if (!field_.cardFrame() || !match) {
            answer(kNoCard);
            return;
        }
        card->activate();
        // The SAK goes back as a card would send it, with its CRC_A: three bytes.
        answer(kOk, withCrcA(Bytes{card->sak()}));
        return;
    }
    if (!field_.cardFrame() || static_cast<int>(card->protocol()) != protocol) {
        answer(kNoCard);
        return;
    }
    const CardReply reply = card->exchange(data);
    switch (reply.kind) {
    case CardReply::Kind::Data:
        // An empty reply is sent without a CRC. ISO 14443-A and ISO 15693 data get the CRC of
        // their protocol, and other cards' data goes out unchanged.
        if (reply.data.empty()) answer(kOk);
        else if (protocol == 1) answer(kOk, withCrcA(reply.data));
        else if (protocol == 3) answer(kOk, withCrcX25(reply.data));
        else answer(kOk, reply.data);
        return;
    // The acknowledge is a bare 0A with no CRC. A refusal and silence stay distinct for the host,
    // as status 1 and status 6.
    case CardReply::Kind::Ack: answer(kOk, {0x0A}); return;
    case CardReply::Kind::Nak: answer(kNak); return;
    case CardReply::Kind::None: answer(kNoCard); return;
    }
}

}  // namespace sim
