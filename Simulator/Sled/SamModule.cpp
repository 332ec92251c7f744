/*
 * Plays the secure module's side of the host dialogue: command() handles the power bytes and
 * unwraps framed requests, request() picks a branch by the first two TLV tags, and send() wraps
 * what goes back. The serial number takes three host requests, and stage_ carries the position
 * between them. An RF answer or acknowledge that arrives out of turn is logged but gets no reply,
 * while a new serial-number request restarts the exchange from any stage.
 */
#include "Simulator/Sled/SamModule.h"

#include <algorithm>
#include <optional>

namespace sim {

namespace {

using Bytes = SamModule::Bytes;

// Answering nodes and the status word of a request it cannot read.
constexpr std::uint8_t kRfNode = 0x14;
constexpr std::uint8_t kApplicationNode = 0x44;
constexpr std::uint16_t kWrongData = 0x6A80;

struct Tlv {
    std::uint8_t tag;
    Bytes value;
};

// One BER-TLV at the start of the bytes: one-byte tag, length 0-7F, 81 xx or
// 82 xx xx; `used` gets its size.
std::optional<Tlv> readTlv(std::span<const std::uint8_t> b, std::size_t& used) {
    if (b.size() < 2) return std::nullopt;
    // The value starts after tag and length byte, or further on when the length has its own bytes:
    // for 82 01 00, n is 2, length becomes 256 and the value starts at offset 4.
    std::size_t at = 2;
    std::size_t length = b[1];
    if (b[1] == 0x81 || b[1] == 0x82) {
        const std::size_t n = b[1] & 0x0F;
        if (b.size() < 2 + n) return std::nullopt;
        length = 0;
        for (std::size_t i = 0; i < n; ++i) length = length * 256 + b[2 + i];
        at += n;
    } else if (b[1] & 0x80) {
        // 80 (indefinite length) and forms with more than two length bytes count as unreadable.
        return std::nullopt;
    }
    // `at` never exceeds the size here, so the unsigned subtraction cannot wrap.
    if (b.size() - at < length) return std::nullopt;
    used = at + length;
    return Tlv{b[0], Bytes(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(used))};
}

// The first TLV of the bytes (what follows it is not looked at).
std::optional<Tlv> firstTlv(std::span<const std::uint8_t> b) {
    std::size_t used = 0;
    return readTlv(b, used);
}

// From 128 bytes up the length needs the 81 prefix: 200 bytes give tag, 81, C8.
Bytes tlv(std::uint8_t tag, const Bytes& value) {
    Bytes out{tag};
    if (value.size() >= 0x80) out.push_back(0x81);
    out.push_back(static_cast<std::uint8_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

void SamModule::command(std::span<const std::uint8_t> data) {
    if (data.size() == 1 && data[0] == 0x02) {
        on_ = true;
        note({"on", {}});
        return;
    }
    if (data.size() == 1 && data[0] == 0x01) {
        on_ = false;
        // Switching off abandons a serial-number exchange, so a late RF answer is not followed up.
        stage_ = Stage::Idle;
        note({"off", {}});
        return;
    }
    if (data.empty() || data[0] != 0x04) return;
    // The envelope: 5 fixed bytes, the length, 6 fixed bytes, payload, 00 00.
    const std::span<const std::uint8_t> f = data.subspan(1);
    static constexpr std::uint8_t head[] = {0xA0, 0xDA, 0x02, 0x63, 0x00};
    static constexpr std::uint8_t routing[] = {0x44, 0x0A, 0x44, 0x00, 0x00, 0x00};
    // The size test comes first because the later ones read up to offset 12. The length field
    // counts the 6 routing bytes and the payload; the 5 head, 2 length and 2 closing bytes make up
    // the 9. A 4-byte payload has length 10 in a frame of 19.
    const bool framed = f.size() >= 15 && std::equal(std::begin(head), std::end(head), f.begin()) &&
                        std::equal(std::begin(routing), std::end(routing), f.begin() + 7) &&
                        static_cast<std::size_t>((f[5] << 8) | f[6]) + 9 == f.size();
    if (!framed) {
        note({"unknown", Bytes(f.begin(), f.end())});
        send(kApplicationNode, {}, kWrongData);
        return;
    }
    request(Bytes(f.begin() + 13, f.end() - 2));
}

void SamModule::request(const Bytes& payload) {
    const auto outer = firstTlv(payload);
    const auto inner = outer ? firstTlv(outer->value) : std::nullopt;
    if (outer && outer->tag == 0xA0 && inner && inner->tag == 0x96) {
        note({"serial number", payload});
        // One exchange with an iCLASS card first: its IDENTIFY command.
        stage_ = Stage::AwaitingRfAnswer;
        // The innermost list is 18 bytes long, so the payload begins A1 14 A1 12 81 02 00 06.
        send(kRfNode, tlv(0xA1, tlv(0xA1, cat({tlv(0x81, {0x00, 0x06}), tlv(0x85, {0x00, 0x0C, 0x00}),
                                               tlv(0x82, {0x00, 0x00, 0x4E, 0x20}), tlv(0x80, {0x0C})}))));
        return;
    }
    if (outer && outer->tag == 0xBD && inner && inner->tag == 0xA0) {
        note({"rf answer", payload});
        // The status is the last TLV (81) of the innermost A0.
        if (auto innermost = firstTlv(inner->value); innermost && innermost->tag == 0xA0) {
            std::span<const std::uint8_t> rest(innermost->value);
            // Each item read is at least two bytes, so the loop ends. An unreadable item stops it
            // and keeps a status already found.
            while (!rest.empty()) {
                std::size_t used = 0;
                auto item = readTlv(rest, used);
                if (!item) break;
                if (item->tag == 0x81 && item->value.size() == 2)
                    lastRfStatus_ = (item->value[0] << 8) | item->value[1];
                rest = rest.subspan(used);
            }
        }
        // The status above is kept in any stage; only the reply depends on the stage.
        if (stage_ == Stage::AwaitingRfAnswer) {
            stage_ = Stage::AwaitingAcknowledge;
            send(kRfNode, tlv(0xA1, tlv(0x82, {0x00})));
        }
        return;
    }
    if (outer && outer->tag == 0xBD && inner && inner->tag == 0x8A) {
        note({"acknowledge", payload});
        if (stage_ == Stage::AwaitingAcknowledge) {
            stage_ = Stage::Idle;
            send(kApplicationNode, tlv(0xBD, tlv(0x8A, Bytes(std::begin(kSerial), std::end(kSerial)))));
        }
        return;
    }
    note({"unknown", payload});
    send(kApplicationNode, {}, kWrongData);
}

void SamModule::note(Request request) {
    // The observer runs before the move, which would leave it an emptied request; it therefore
    // sees a log without this entry.
    if (observer_) observer_(request);
    log_.push_back(std::move(request));
}

void SamModule::send(std::uint8_t node, const Bytes& payload, std::uint16_t status) {
    // Silence is applied only here, so a silent module still logs requests and advances its stage.
    if (silent_) return;
    Bytes out{0x00,
              node,
              0x00,
              0x00,
              static_cast<std::uint8_t>(payload.size() >> 8),
              static_cast<std::uint8_t>(payload.size())};
    // The length written above covers the payload without the status word: a refusal is 00 44 00
    // 00 00 00 6A 80.
    out.insert(out.end(), payload.begin(), payload.end());
    out.push_back(static_cast<std::uint8_t>(status >> 8));
    out.push_back(static_cast<std::uint8_t>(status));
    answer_(std::move(out));
}

}  // namespace sim
