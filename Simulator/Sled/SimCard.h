#pragma once
// A simulated contactless card: what a reader learns of it when it detects
// it, and its answers to the reader's card frames. A card keeps its memory
// for as long as the simulator lives; leaving the field (or the field going
// off) only ends its session state.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sim {

using CardBytes = std::vector<std::uint8_t>;

// What a card answers to one frame, without CRC (the reader chip adds it).
struct CardReply {
    enum class Kind {
        Data,  // a frame of bytes
        Ack,   // the 4-bit ACK of ISO 14443-3
        Nak,   // a 4-bit NAK
        None,  // silence
    };
    Kind kind = Kind::None;
    CardBytes data;

    static CardReply bytes(CardBytes b) { return {Kind::Data, std::move(b)}; }
    static CardReply ack() { return {Kind::Ack, {}}; }
    static CardReply nak() { return {Kind::Nak, {}}; }
    static CardReply none() { return {}; }
};

// Air interfaces, numbered as the sled's RF layer numbers them.
enum class CardProtocol { Iso14443A = 1, Iso15693 = 3, Felica = 4, StSri = 5 };

class SimCard {
public:
    explicit SimCard(CardBytes uid) : uid_(std::move(uid)) {}
    virtual ~SimCard() = default;

    // The kind name of the host calls ("Classic1k", "NTAG213", ...).
    virtual std::string kind() const = 0;
    virtual CardProtocol protocol() const = 0;
    // The UID in the order the reader reports it.
    const CardBytes& uid() const { return uid_; }

    // ISO 14443-A: the ATQA as received (first byte first) and the SAK.
    virtual CardBytes atqa() const { return {}; }
    virtual std::uint8_t sak() const { return 0; }
    // ISO 15693: the DSFID. FeliCa: the PMm and the system code.
    virtual std::uint8_t dsfid() const { return 0; }
    virtual CardBytes pmm() const { return {}; }

    // The reader found and selected the card (anticollision done).
    virtual void activate() {}
    // The field went away: session state ends, memory stays.
    virtual void powerOff() {}
    // One card frame (a command), answered or not.
    virtual CardReply exchange(std::span<const std::uint8_t> frame) = 0;

    // The whole memory as the card stores it (keys included).
    virtual CardBytes memory() const = 0;

private:
    CardBytes uid_;
};

}  // namespace sim
