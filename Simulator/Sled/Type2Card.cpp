/*
 * Simulates the memory of a Type 2 chip and its read, write and version commands. Frames enter
 * through exchange, which answers only while active_ is set; a refused frame clears it, so the
 * card then stays silent until activate is called again. The lock bits, AUTH0 and the access flags
 * live in pages_ itself, so a write that changes them already governs the next frame.
 */
#include "Simulator/Sled/Type2Card.h"

#include <algorithm>

namespace sim {

namespace {

struct ChipLayout {
    const char* name;
    int pages;
    // The dynamic lock page comes right after it: page 40 on NTAG213, with pages 41 to 44 for the
    // configuration, which makes 45 in all.
    int lastUserPage;
    std::array<std::uint8_t, 4> cc;       // the container the chip is delivered with
    std::array<std::uint8_t, 8> version;  // GET_VERSION answer
};

const ChipLayout& layout(Type2Chip chip) {
    // Indexed by the enum's value, so the rows must keep the order of Type2Chip.
    static const ChipLayout layouts[] = {
        {"Ultralight", 16, 15, {0x00, 0x00, 0x00, 0x00}, {}},
        {"NTAG213", 45, 39, {0xE1, 0x10, 0x12, 0x00}, {0x00, 0x04, 0x04, 0x02, 0x01, 0x00, 0x0F, 0x03}},
        {"NTAG215", 135, 129, {0xE1, 0x10, 0x3E, 0x00}, {0x00, 0x04, 0x04, 0x02, 0x01, 0x00, 0x11, 0x03}},
        {"NTAG216", 231, 225, {0xE1, 0x10, 0x6D, 0x00}, {0x00, 0x04, 0x04, 0x02, 0x01, 0x00, 0x13, 0x03}},
    };
    return layouts[static_cast<int>(chip)];
}

constexpr int kCfg0 = 1;  // pages after the dynamic lock page
constexpr int kCfg1 = 2;
constexpr int kPwd = 3;
constexpr int kPack = 4;
constexpr std::uint8_t kAccessProt = 0x80;
constexpr std::uint8_t kAccessCfgLck = 0x40;

}  // namespace

Type2Card::Type2Card(Type2Chip chip, CardBytes uid) : SimCard(std::move(uid)), chip_(chip) {
    const ChipLayout& l = layout(chip);
    pages_.assign(static_cast<std::size_t>(l.pages), Page{});
    // Taken from the base class because the parameter has been moved from. The pages hold exactly
    // 7 UID bytes: a shorter UID is padded with zeros, a longer one cut.
    CardBytes id = this->uid();
    id.resize(7, 0x00);
    // UID bytes 04 11 22 give the check byte BF.
    pages_[0] = {id[0], id[1], id[2], static_cast<std::uint8_t>(0x88 ^ id[0] ^ id[1] ^ id[2])};
    pages_[1] = {id[3], id[4], id[5], id[6]};
    pages_[2] = {static_cast<std::uint8_t>(id[3] ^ id[4] ^ id[5] ^ id[6]), 0x48, 0x00, 0x00};
    pages_[3] = l.cc;
    if (isNtag()) {
        // An empty NDEF message in the user memory, and the configuration
        // as delivered: no mirror, AUTH0 FF (no page protected).
        pages_[4] = {0x03, 0x00, 0xFE, 0x00};
        const auto dyn = static_cast<std::size_t>(dynamicLockPage());
        pages_[dyn] = {0x00, 0x00, 0x00, 0xBD};
        pages_[dyn + kCfg0] = {0x04, 0x00, 0x00, 0xFF};
        pages_[dyn + kCfg1] = {0x00, 0x05, 0x00, 0x00};
        pages_[dyn + kPwd] = {0xFF, 0xFF, 0xFF, 0xFF};
        pages_[dyn + kPack] = {0x00, 0x00, 0x00, 0x00};
    }
}

std::string Type2Card::kind() const { return layout(chip_).name; }

int Type2Card::lastUserPage() const { return layout(chip_).lastUserPage; }

int Type2Card::auth0() const {
    // One past the last page, so no page counts as protected.
    if (!isNtag()) return pageCount();
    return pages_[static_cast<std::size_t>(dynamicLockPage() + kCfg0)][3];
}

// Rounded up where the user pages do not fill the last group: on NTAG215 bit 7 covers just pages
// 128 and 129, on NTAG216 bit 13 just pages 224 and 225.
int Type2Card::dynamicBits() const {
    switch (chip_) {
    case Type2Chip::NTAG213: return 12;  // pages 16-39
    case Type2Chip::NTAG215: return 8;   // pages 16-129
    case Type2Chip::NTAG216: return 14;  // pages 16-225
    default: return 0;
    }
}

bool Type2Card::pageLocked(int page) const {
    const Page& lock = pages_[2];
    if (page < 2) return true;
    if (page == 2) return false;
    if (page == 3) return lock[2] & 0x08;
    if (page <= 7) return (lock[2] >> (page - 4 + 4)) & 1;
    if (page <= 15) return (lock[3] >> (page - 8)) & 1;
    if (isNtag() && page <= lastUserPage()) {
        const Page& dyn = pages_[static_cast<std::size_t>(dynamicLockPage())];
        const int bits = dyn[0] | (dyn[1] << 8);
        // Page 100 of an NTAG215 gives (100 - 16) / 16 = 5, so bit 5 decides.
        return (bits >> ((page - 16) / dynamicGranularity())) & 1;
    }
    // The dynamic lock page and the configuration pages have no lock bit; write applies their own
    // rules.
    return false;
}

CardReply Type2Card::exchange(std::span<const std::uint8_t> frame) {
    if (!active_ || frame.empty()) return CardReply::none();
    switch (frame[0]) {
    case 0x30:
        if (frame.size() != 2) return refuse();
        return read(frame[1]);
    case 0xA2:
        if (frame.size() != 6) return refuse();
        return write(frame[1], frame.subspan(2));
    case 0x60:
        if (!isNtag() || frame.size() != 1) return refuse();
        return CardReply::bytes({layout(chip_).version.begin(), layout(chip_).version.end()});
    default: return refuse();
    }
}

CardReply Type2Card::read(int page) {
    const int count = pageCount();
    if (page >= count) return refuse();
    if (isNtag() && page >= auth0() && (pages_[static_cast<std::size_t>(dynamicLockPage() + kCfg1)][0] & kAccessProt))
        return refuse();
    CardBytes out;
    for (int i = 0; i < 4; ++i) {
        // Reading from page 43 of an NTAG213 returns pages 43, 44, 0 and 1, the first two as zeros
        // because they are PWD and PACK.
        const int at = (page + i) % count;
        const bool secret = isNtag() && (at == dynamicLockPage() + kPwd || at == dynamicLockPage() + kPack);
        for (std::uint8_t b : pages_[static_cast<std::size_t>(at)]) out.push_back(secret ? 0x00 : b);
    }
    return CardReply::bytes(std::move(out));
}

CardReply Type2Card::write(int page, std::span<const std::uint8_t> data) {
    if (page >= pageCount() || page < 2) return refuse();
    if (isNtag() && page >= auth0()) return refuse();
    Page& stored = pages_[static_cast<std::size_t>(page)];
    if (page == 2) {
        // The first two bytes sent are ignored, so the check byte and the internal byte keep their
        // values.
        writeStaticLock(data.subspan(2, 2));
        return CardReply::ack();
    }
    if (page == 3) {
        if (pageLocked(3)) return refuse();
        // A bit once set stays set: writing zeros is acknowledged but changes nothing.
        for (std::size_t i = 0; i < 4; ++i) stored[i] |= data[i];
        return CardReply::ack();
    }
    if (isNtag() && page == dynamicLockPage()) {
        writeDynamicLock(data);
        return CardReply::ack();
    }
    if (isNtag() && page > dynamicLockPage()) {
        const bool configuration = page == dynamicLockPage() + kCfg0 || page == dynamicLockPage() + kCfg1;
        // This flag freezes CFG0 and CFG1 only; PWD and PACK stay writable below AUTH0. The write
        // that sets the flag still goes through, as the stored value is what is tested.
        if (configuration && (pages_[static_cast<std::size_t>(dynamicLockPage() + kCfg1)][0] & kAccessCfgLck))
            return refuse();
    } else if (pageLocked(page)) {
        return refuse();
    }
    std::copy(data.begin(), data.end(), stored.begin());
    return CardReply::ack();
}

void Type2Card::writeStaticLock(std::span<const std::uint8_t> bytes) {
    Page& lock = pages_[2];
    // Freeze bits of the moment: bit 0 the bit of page 3, bit 1 those of
    // pages 4-9, bit 2 those of pages 10-15.
    std::uint8_t frozen0 = 0, frozen1 = 0;
    // Both masks come from the stored bits before anything is set, so one write can lock pages and
    // freeze their bits together. On a fresh card, 12 in the first byte locks page 4 and freezes
    // bits 4 to 7; a later 20 then leaves page 5 unlocked.
    if (lock[2] & 0x01) frozen0 |= 0x08;
    if (lock[2] & 0x02) {
        frozen0 |= 0xF0;
        frozen1 |= 0x03;
    }
    if (lock[2] & 0x04) frozen1 |= 0xFC;
    lock[2] |= static_cast<std::uint8_t>(bytes[0] & ~frozen0);
    lock[3] |= static_cast<std::uint8_t>(bytes[1] & ~frozen1);
}

void Type2Card::writeDynamicLock(std::span<const std::uint8_t> bytes) {
    Page& dyn = pages_[static_cast<std::size_t>(dynamicLockPage())];
    const int bits = dynamicBits();
    const int valid = (1 << bits) - 1;
    // The third byte's freeze bits: NTAG213 one per 4 lock bits, the larger
    // chips one per 2.
    const int perFreeze = chip_ == Type2Chip::NTAG213 ? 4 : 2;
    // Gives 3 freeze bits for NTAG213, 4 for NTAG215 and 7 for NTAG216.
    const int freezeBits = (bits + perFreeze - 1) / perFreeze;
    int frozen = 0;
    // On NTAG216 a stored third byte of 02 gives the mask 0C, which freezes the lock bits of pages
    // 48 to 79.
    for (int b = 0; b < freezeBits; ++b)
        if ((dyn[2] >> b) & 1) frozen |= ((1 << perFreeze) - 1) << (b * perFreeze);
    int lock = dyn[0] | (dyn[1] << 8);
    lock |= (bytes[0] | (bytes[1] << 8)) & valid & ~frozen;
    dyn[0] = static_cast<std::uint8_t>(lock & 0xFF);
    dyn[1] = static_cast<std::uint8_t>(lock >> 8);
    // The fourth byte of the page is left as it was, whatever was sent.
    dyn[2] |= static_cast<std::uint8_t>(bytes[2] & ((1 << freezeBits) - 1));
}

// The raw pages in order, including the PWD and PACK bytes that a read command blanks out.
CardBytes Type2Card::memory() const {
    CardBytes out;
    for (const Page& p : pages_) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace sim
