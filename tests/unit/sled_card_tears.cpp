// The tear table: an NDEF write (with the lock) to every card kind, the card
// torn away after every number of card frames through formatting, the
// message and the lock. After each tear the card must hold the old message,
// an empty one or the new one, never a cut one, and the write may answer 0
// only when the whole new message (and the lock) is on the card.
//
// The card writers drive the simulated cards frame by frame through the card
// commands, as the sled library sends them; the card images are judged by
// this file's own reading of the NFC Forum formats (MAD, capability
// containers, TLVs), and by the system's card readers.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Simulator/Sled/Classic1kCard.h"
#include "Simulator/Sled/Iso15693Card.h"
#include "Simulator/Sled/Type2Card.h"
#include "Sources/Sled/CardCommands.h"
#include "Sources/Sled/Classic1k.h"
#include "Sources/Sled/Iso15693.h"
#include "Sources/Sled/Ultralight.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using sim::CardReply;

enum class Kind { Classic1k, Ultralight, NTAG213, NTAG215, NTAG216, ISO15693 };

const char* nameOf(Kind kind) {
    switch (kind) {
    case Kind::Classic1k: return "Classic1k";
    case Kind::Ultralight: return "Ultralight";
    case Kind::NTAG213: return "NTAG213";
    case Kind::NTAG215: return "NTAG215";
    case Kind::NTAG216: return "NTAG216";
    case Kind::ISO15693: return "ISO15693";
    }
    return "?";
}

std::unique_ptr<sim::SimCard> newCard(Kind kind) {
    const Bytes uid7 = {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    switch (kind) {
    case Kind::Classic1k: return std::make_unique<sim::Classic1kCard>(Bytes{0xC1, 0x22, 0x33, 0x44});
    case Kind::Ultralight: return std::make_unique<sim::Type2Card>(sim::Type2Chip::Ultralight, uid7);
    case Kind::NTAG213: return std::make_unique<sim::Type2Card>(sim::Type2Chip::NTAG213, uid7);
    case Kind::NTAG215: return std::make_unique<sim::Type2Card>(sim::Type2Chip::NTAG215, uid7);
    case Kind::NTAG216: return std::make_unique<sim::Type2Card>(sim::Type2Chip::NTAG216, uid7);
    case Kind::ISO15693:
        return std::make_unique<sim::Iso15693Card>(Bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x04, 0xE0});
    }
    return nullptr;
}

// The card commands as the sled library turns them into card frames (one
// frame per 16-byte read, per page or block written, per authentication; a
// select before the first command and after a failed one), on one simulated
// card that can be torn away after a number of frames: from then on it
// answers nothing.
class TearingCard : public CardCommands {
public:
    TearingCard(sim::SimCard& card, bool type2, std::optional<int> frames = std::nullopt)
        : card_(card), type2_(type2), left_(frames) {
        card_.powerOff();
    }
    bool torn() const { return torn_; }

    bool mfAuthByKey(int, char type, int address, const std::optional<Bytes>& key, LibError* error) override {
        Bytes frame{static_cast<std::uint8_t>(type == 'A' ? 0x60 : 0x61), static_cast<std::uint8_t>(address)};
        frame.insert(frame.end(), card_.uid().begin(), card_.uid().end());
        frame.insert(frame.end(), key->begin(), key->end());
        const CardReply reply = mifare(frame);
        if (reply.kind == CardReply::Kind::Data) return true;
        return fail(reply, error);
    }
    std::optional<Bytes> mfRead(int, int address, int length, LibError* error) override {
        Bytes out;
        for (int at = address; static_cast<int>(out.size()) < length; at += 4) {
            const CardReply reply = mifare({0x30, static_cast<std::uint8_t>(at)});
            if (reply.kind != CardReply::Kind::Data || reply.data.size() < 16) {
                const bool silent = reply.kind == CardReply::Kind::None;
                fail(reply, error);
                if (out.empty() || silent) return std::nullopt;
                break;
            }
            out.insert(out.end(), reply.data.begin(), reply.data.begin() + 16);
        }
        return out;
    }
    int mfWrite(int, int address, const std::optional<Bytes>& data, LibError* error) override {
        const std::size_t unit = type2_ ? 4 : 16;
        for (std::size_t at = 0; at < data->size(); at += unit) {
            Bytes frame{static_cast<std::uint8_t>(type2_ ? 0xA2 : 0xA0),
                        static_cast<std::uint8_t>(address + at / unit)};
            frame.insert(frame.end(), data->begin() + static_cast<std::ptrdiff_t>(at),
                         data->begin() + static_cast<std::ptrdiff_t>(at + unit));
            const CardReply reply = mifare(frame);
            if (reply.kind != CardReply::Kind::Ack) return fail(reply, error), 0;
        }
        return static_cast<int>(data->size());
    }
    std::optional<Bytes> iso15693Read(int, int startBlock, int length, LibError* error) override {
        const int size = blockSize();
        Bytes out;
        for (int b = startBlock; static_cast<int>(out.size()) < length; ++b) {
            const CardReply reply = vicinity(0x20, {static_cast<std::uint8_t>(b)});
            if (!answered(reply)) return fail(reply, error), std::nullopt;
            out.insert(out.end(), reply.data.begin() + 1, reply.data.begin() + 1 + size);
        }
        return out;
    }
    int iso15693Write(int, int startBlock, const std::optional<Bytes>& data, LibError* error) override {
        const std::size_t size = static_cast<std::size_t>(blockSize());
        for (std::size_t at = 0; at < data->size(); at += size) {
            Bytes params{static_cast<std::uint8_t>(startBlock + static_cast<int>(at / size))};
            params.insert(params.end(), data->begin() + static_cast<std::ptrdiff_t>(at),
                          data->begin() + static_cast<std::ptrdiff_t>(at + size));
            const CardReply reply = vicinity(0x21, params);
            if (!answered(reply)) return fail(reply, error), 0;
        }
        return static_cast<int>(data->size());
    }
    std::optional<Bytes> iso15693GetBlocksSecurityStatus(int, int startBlock, int nBlocks, LibError* error) override {
        const CardReply reply =
            vicinity(0x2C, {static_cast<std::uint8_t>(startBlock), static_cast<std::uint8_t>(nBlocks - 1)});
        if (!answered(reply)) return fail(reply, error), std::nullopt;
        return Bytes(reply.data.begin() + 1, reply.data.end());
    }
    bool iso15693LockBlock(int, int block, LibError* error) override {
        const CardReply reply = vicinity(0x22, {static_cast<std::uint8_t>(block)});
        return answered(reply) || fail(reply, error);
    }

private:
    int blockSize() const { return static_cast<sim::Iso15693Card&>(card_).blockSize(); }

    // One frame, or silence once the card has been torn away.
    CardReply send(std::span<const std::uint8_t> frame) {
        if (!frame_()) return CardReply::none();
        return card_.exchange(frame);
    }
    bool frame_() {
        if (torn_) return false;
        if (left_ && (*left_)-- == 0) {
            torn_ = true;
            return false;
        }
        return true;
    }
    CardReply mifare(const Bytes& frame) {
        if (!selected_) {
            if (!frame_()) return CardReply::none();
            card_.activate();
            selected_ = true;
        }
        CardReply reply = send(frame);
        if (reply.kind != CardReply::Kind::Data && reply.kind != CardReply::Kind::Ack) selected_ = false;
        return reply;
    }
    CardReply vicinity(std::uint8_t command, const Bytes& params) {
        Bytes frame{0x22, command};
        frame.insert(frame.end(), card_.uid().begin(), card_.uid().end());
        frame.insert(frame.end(), params.begin(), params.end());
        return send(frame);
    }
    static bool answered(const CardReply& reply) {
        return reply.kind == CardReply::Kind::Data && !reply.data.empty() && reply.data[0] == 0x00;
    }
    static bool fail(const CardReply& reply, LibError* error) {
        if (reply.kind == CardReply::Kind::None) setLibError(error, {-6, "", "Timeout expired", std::nullopt});
        else setLibError(error, {-1, "", "General error / Unknown error", std::nullopt});
        return false;
    }

    sim::SimCard& card_;
    bool type2_;
    std::optional<int> left_;
    bool torn_ = false;
    bool selected_ = false;
};

// ---- the NFC Forum formats, read independently ----------------------------------

// A Text record (NFC Forum Text RTD, UTF-8, language "en") as the only
// record of a message: short record up to 255 payload bytes, else long.
Bytes textMessage(const std::string& text) {
    Bytes payload{0x02, 'e', 'n'};
    payload.insert(payload.end(), text.begin(), text.end());
    Bytes message;
    if (payload.size() <= 255) {
        message = {0xD1, 0x01, static_cast<std::uint8_t>(payload.size()), 'T'};
    } else {
        const auto n = static_cast<std::uint32_t>(payload.size());
        message = {0xC1,
                   0x01,
                   static_cast<std::uint8_t>(n >> 24),
                   static_cast<std::uint8_t>(n >> 16),
                   static_cast<std::uint8_t>(n >> 8),
                   static_cast<std::uint8_t>(n),
                   'T'};
    }
    message.insert(message.end(), payload.begin(), payload.end());
    return message;
}

// The NDEF Message TLV around a message, then the Terminator TLV.
Bytes tlvOf(const Bytes& message) {
    const auto n = static_cast<std::uint8_t>(message.size());
    Bytes tlv =
        message.size() < 0xFF ? Bytes{0x03, n} : Bytes{0x03, 0xFF, static_cast<std::uint8_t>(message.size() >> 8), n};
    tlv.insert(tlv.end(), message.begin(), message.end());
    tlv.push_back(0xFE);
    return tlv;
}

// What an NFC Forum reader finds in a card's NDEF area: no NDEF message,
// a broken TLV structure, or the first NDEF Message TLV's value.
struct Found {
    enum { None, Broken, Message } what = None;
    Bytes message;
    bool operator==(const Found&) const = default;
};

Found firstNdefMessage(std::span<const std::uint8_t> area) {
    std::size_t at = 0;
    while (at < area.size()) {
        const std::uint8_t type = area[at];
        if (type == 0x00) {
            ++at;
            continue;
        }
        if (type == 0xFE) return {};
        if (at + 1 >= area.size()) return {Found::Broken, {}};
        std::size_t length = area[at + 1], value = at + 2;
        if (length == 0xFF) {
            if (at + 4 > area.size()) return {Found::Broken, {}};
            length = static_cast<std::size_t>(area[at + 2]) << 8 | area[at + 3];
            value = at + 4;
        }
        if (value + length > area.size()) return {Found::Broken, {}};
        if (type == 0x03)
            return {Found::Message, Bytes(area.begin() + static_cast<std::ptrdiff_t>(value),
                                          area.begin() + static_cast<std::ptrdiff_t>(value + length))};
        at = value + length;
    }
    return {};
}

// The NDEF area of a card image: MIFARE Classic, the data blocks of the
// sectors its MAD marks with the NFC Forum AID 03 E1; Type 2, the data area
// its container declares from page 4; Type 5, the bytes after its container.
// Empty when the card has no such area.
Bytes ndefArea(Kind kind, const Bytes& memory) {
    Bytes area;
    if (kind == Kind::Classic1k) {
        for (int sector = 1; sector < 16; ++sector) {
            if (memory[16 + 2 * sector] != 0x03 || memory[16 + 2 * sector + 1] != 0xE1) continue;
            area.insert(area.end(), memory.begin() + 64 * sector, memory.begin() + 64 * sector + 48);
        }
    } else if (kind == Kind::ISO15693) {
        if (memory[0] == 0xE1) area.assign(memory.begin() + 4, memory.end());
    } else if (memory[12] == 0xE1) {
        const std::size_t size = std::min<std::size_t>(memory[14] * 8u, memory.size() - 16);
        area.assign(memory.begin() + 16, memory.begin() + 16 + static_cast<std::ptrdiff_t>(size));
    }
    return area;
}

// Whether the card is locked as the write asked: every data sector's GPB 43;
// the Type 2 container's access byte 0F; every Type 5 block locked and the
// container without write access.
bool lockedAsAsked(Kind kind, sim::SimCard& card) {
    const Bytes memory = card.memory();
    if (kind == Kind::Classic1k) {
        for (int sector = 1; sector < 16; ++sector)
            if (memory[64 * sector + 48 + 9] != 0x43) return false;
        return true;
    }
    if (kind == Kind::ISO15693) {
        auto& iso = static_cast<sim::Iso15693Card&>(card);
        for (int b = 0; b < iso.blockCount(); ++b)
            if (!iso.blockLocked(b)) return false;
        return memory[1] == 0x43;
    }
    return memory[15] == 0x0F;
}

// ---- the writers and readers ---------------------------------------------------------

bool isType2(Kind kind) { return kind != Kind::Classic1k && kind != Kind::ISO15693; }

RfidCardIndexStruct handleOf(Kind kind, sim::SimCard& card) {
    auto info = std::make_shared<TVRFCardInfo>();
    info->type = kind == Kind::Classic1k ? 2 : kind == Kind::ISO15693 ? 8 : 4;
    if (kind == Kind::ISO15693) {
        info->blockSize = static_cast<sim::Iso15693Card&>(card).blockSize();
        info->nBlocks = static_cast<sim::Iso15693Card&>(card).blockCount();
    }
    return {0, info};
}

Result writeNdef(Kind kind, CardCommands& commands, const RfidCardIndexStruct& handle, const Bytes& tlv, bool lock) {
    switch (kind) {
    case Kind::Classic1k: return Classic1k::writeClassic1k(commands, handle, tlv, true, lock);
    case Kind::ISO15693: return Iso15693::writeIso15693(commands, handle, tlv, true, lock);
    default: return Ultralight::writeUltralight(commands, handle, tlv, true, lock);
    }
}

std::optional<PayloadItem> readCard(Kind kind, sim::SimCard& card, const RfidCardIndexStruct& handle) {
    TearingCard commands(card, isType2(kind));
    switch (kind) {
    case Kind::Classic1k: return Classic1k::processMifare1k(0, commands);
    case Kind::ISO15693: return Iso15693::processIso15693(0, commands, *handle.info);
    default: return Ultralight::processUltralight(0, commands);
    }
}

struct Case {
    Kind kind;
    std::optional<std::string> old;  // the message on the card before; none: a card never written
    std::string text;                // the message written, with the lock
};

std::string describe(const Found& found) {
    if (found.what == Found::None) return "no message";
    if (found.what == Found::Broken) return "a broken TLV";
    return "a message of " + std::to_string(found.message.size()) + " bytes";
}

TEST(CardTears, EveryTearLeavesTheOldAnEmptyOrTheNewMessage) {
    const std::string shortOld = "OLD content oooo";
    const std::string longText(300, 'L');  // the 3-byte TLV length
    const Case cases[] = {
        {Kind::Classic1k, std::nullopt, "NEW classic"},
        {Kind::Classic1k, shortOld, "NEW"},
        {Kind::Classic1k, shortOld, longText},
        {Kind::Classic1k, longText, "NEW"},
        {Kind::Ultralight, std::nullopt, "NEW ul"},
        {Kind::Ultralight, "OLD ul tent oooo", "NEW ul"},
        {Kind::NTAG213, std::nullopt, "NEW 213 text"},
        {Kind::NTAG213, shortOld, "NEW"},
        {Kind::NTAG215, shortOld, longText},
        {Kind::NTAG216, longText, "NEW 216"},
        {Kind::NTAG216, std::nullopt, longText},
        {Kind::ISO15693, std::nullopt, "NEW iso"},
        {Kind::ISO15693, shortOld, "NEW iso text, longer than the old one"},
    };
    for (const Case& c : cases) {
        const Bytes newMessage = textMessage(c.text);
        const Found oldFound = c.old ? Found{Found::Message, textMessage(*c.old)} : Found{};
        const Found empty{Found::Message, {}};
        const Found whole{Found::Message, newMessage};
        int frames = 0;
        for (;; ++frames) {
            SCOPED_TRACE(std::string(nameOf(c.kind)) + ", old " + (c.old ? std::to_string(c.old->size()) : "none") +
                         ", new " + std::to_string(c.text.size()) + ", torn after " + std::to_string(frames) +
                         " frames");
            ASSERT_LT(frames, 1000) << "the write never ends";
            const std::unique_ptr<sim::SimCard> card = newCard(c.kind);
            const RfidCardIndexStruct handle = handleOf(c.kind, *card);
            if (c.old) {
                TearingCard whole(*card, isType2(c.kind));
                ASSERT_EQ(writeNdef(c.kind, whole, handle, tlvOf(textMessage(*c.old)), false), (Result{0, "0"}));
            }
            TearingCard tearing(*card, isType2(c.kind), frames);
            const Result result = writeNdef(c.kind, tearing, handle, tlvOf(newMessage), true);

            const Found found = firstNdefMessage(ndefArea(c.kind, card->memory()));
            EXPECT_TRUE(found == oldFound || found == empty || found == whole) << describe(found);
            if (result.code == 0) {
                EXPECT_EQ(found, whole) << "success without the new message";
                EXPECT_TRUE(lockedAsAsked(c.kind, *card)) << "success without the lock";
            }
            if (tearing.torn()) {
                EXPECT_EQ(result.code, -40) << "a torn write answers its failure: " << result.text;
            }

            // The system's own reader finds no cut message either.
            if (const std::optional<PayloadItem> item = readCard(c.kind, *card, handle)) {
                for (const PayloadDictionary& record : *item) {
                    const auto type = record.find("type");
                    if (type == record.end() || type->second != "ndefText") continue;
                    const std::string data = record.at("data");
                    EXPECT_TRUE(data == c.text || (c.old && data == *c.old)) << "read as \"" << data << "\"";
                }
            }
            if (!tearing.torn()) {
                EXPECT_EQ(result, (Result{0, "0"}));
                break;
            }
        }
        EXPECT_GT(frames, 5) << nameOf(c.kind);
    }
}

TEST(CardTears, AnEmptyMessageReadsAsAnEmptyCard) {
    // The state a tear leaves between the first and the last step: the TLV
    // says 0 bytes. Type 2 and Classic give their raw-data item, as a card
    // without a message does; Type 5 the empty list.
    for (Kind kind : {Kind::Classic1k, Kind::NTAG213, Kind::ISO15693}) {
        SCOPED_TRACE(nameOf(kind));
        const Bytes tlv = tlvOf(textMessage("text"));
        // Torn right after the step that wrote the length 0.
        for (int frames = 1;; ++frames) {
            ASSERT_LT(frames, 200);
            const std::unique_ptr<sim::SimCard> fresh = newCard(kind);
            const RfidCardIndexStruct handle = handleOf(kind, *fresh);
            TearingCard tearing(*fresh, isType2(kind), frames);
            writeNdef(kind, tearing, handle, tlv, false);
            if (firstNdefMessage(ndefArea(kind, fresh->memory())) != Found{Found::Message, {}}) continue;
            const std::optional<PayloadItem> item = readCard(kind, *fresh, handle);
            ASSERT_TRUE(item);
            if (kind == Kind::ISO15693) {
                EXPECT_TRUE(item->empty());
            } else {
                ASSERT_EQ(item->size(), 1u);
                EXPECT_EQ(item->front().at("type"), "rawData");
            }
            break;
        }
    }
}

}  // namespace
