#include "Tavrix/Library/rf/iso14443.h"

#include <algorithm>
#include <array>

#include "Tavrix/Library/rf/rf.h"

namespace rf {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The ICAO Doc 9303 LDS application.
constexpr std::array<std::uint8_t, 7> kEPassportAid = {0xA0, 0x00, 0x00, 0x02, 0x47, 0x10, 0x01};

constexpr std::size_t kFrameArea = 280;
constexpr std::size_t kMaxApduData = 251;

// Select state of the module; the card lock serialises every user.
std::array<std::uint8_t, 10> uuidSelected{};
std::size_t uuidSelectedLen = 0;
bool isSelected = false;  // true: the card named by uuidSelected is selected
std::uint8_t blockChain = 0;

int exchange(const Card& card, const Bytes& frame, Bytes& answer) {
    return rfCardTransceive(card.protocol, frame, answer);
}

// Every MIFARE command first makes sure its card is the selected one.
int ensureSelected(int index) { return mfSelect(index, !isSelected); }

int mfCommand(int index, const Bytes& frame, Bytes& answer) {
    int result = ensureSelected(index);
    if (result == 0) result = exchange(rfCard(index), frame, answer);
    if (result != 0) isSelected = false;
    return result;
}

Bytes withUid(std::initializer_list<std::uint8_t> head, const Card& card) {
    Bytes frame(head.size() + static_cast<std::size_t>(card.uidLen));
    std::copy(head.begin(), head.end(), frame.begin());
    std::copy_n(card.uid.begin(), card.uidLen, frame.begin() + static_cast<std::ptrdiff_t>(head.size()));
    return frame;
}

bool plusCheck(std::uint16_t q) { return q == 0x0200 || q == 0x0400 || q == 0x4200 || q == 0x4400; }

// Type 16 when the card answers the e-Passport application, else 13.
int iso4Check(int index) {
    if (iso14GetATS(index, nullptr) != 0) return kCardEmvPayment;
    int statusWord = 0;
    const int result =
        iso14APDU(index, 0x00, 0xA4, 0x04, 0x0C, std::span<const std::uint8_t>(kEPassportAid), nullptr, &statusWord);
    return result == 0 && statusWord == 0x9000 ? kCardEPassport : kCardEmvPayment;
}

}  // namespace

bool iso14InitCard(int index) {
    const Card card = rfCard(index);
    if (card.protocol == kProtocolIso14443B) {
        rfUpdateCard(index, [](Card& c) { c.type = kCardEmvPayment; });
        return iso14Attrib(index, 0, 8, 1, 0) == 0;
    }
    if (card.protocol != kProtocolIso14443A) return true;

    const std::uint16_t s = card.sak;
    const std::uint16_t q = card.atqa;
    int type = kCardUnknown;
    int size = 0;
    auto plusOrGeneric = [&] {
        if (plusCheck(q)) {
            type = kCardMifarePlus;
            size = 2048;
        } else if ((s & 0x3A) == 0x20) {
            type = kCardIso14443A;
        }
    };
    switch (s) {
    case 0x00:
        if (q == 0x4400) type = kCardMifareUltralight;
        break;
    case 0x08:
        if ((q & 0x0F00) == 0x0400) {
            type = kCardMifareClassic1K;
            size = 1024;
        } else {
            plusOrGeneric();
        }
        break;
    case 0x09:
        if ((q & 0x0F00) == 0x0400) {
            type = kCardMifareMini;
            size = 320;
        }
        break;
    case 0x10:
    case 0x11: plusOrGeneric(); break;
    case 0x18:
        if ((q & 0x0F00) == 0x0200) {
            type = kCardMifareClassic4K;
            size = 4096;
        } else {
            plusOrGeneric();
        }
        break;
    case 0x20:
        if (q == 0x4403) type = kCardMifareDesfire;
        else if (q == 0x0400 || q == 0x4800 || q == 0x0800) type = iso4Check(index);
        else plusOrGeneric();
        break;
    case 0x24:
        if (q == 0x4403) type = kCardMifareDesfire;
        else if ((s & 0x3A) == 0x20) type = kCardIso14443A;
        break;
    case 0x28: type = iso4Check(index); break;
    default:
        if ((s & 0x3A) == 0x20) type = kCardIso14443A;
        break;
    }
    rfUpdateCard(index, [&](Card& c) {
        c.type = type;
        c.memorySize = size;
    });
    return true;
}

int iso14Attrib(int index, std::uint8_t p1, std::uint8_t p2, std::uint8_t p3, std::uint8_t p4) {
    const Card card = rfCard(index);
    Bytes frame{0x00, 0x1D};
    for (std::size_t i = 0; i < 4; ++i) frame.push_back(card.uid[i]);
    frame.insert(frame.end(), {p1, p2, p3, p4});
    Bytes answer;
    return exchange(card, frame, answer);
}

int iso14GetATS(int index, Bytes* out) {
    Card card = rfCard(index);
    if (!card.atsRead) {
        blockChain = 0;
        Bytes answer;
        const int result = exchange(card, {0x00, 0xE0, 0x80}, answer);
        if (result != 0) {
            isSelected = false;
            return result;
        }
        rfUpdateCard(index, [&](Card& c) {
            c.atsRead = true;
            c.setAts(answer);
        });
        card = rfCard(index);
    }
    if (out) out->assign(card.ats.begin(), card.ats.begin() + card.atsLen);
    return 0;
}

int iso14Transieve(int index, std::span<const std::uint8_t> bytes, Bytes* out, int* status) {
    const Card card = rfCard(index);
    Bytes frame{0x00};
    Bytes answer;
    // What the answer holds besides the payload: a leading block header (and
    // status byte) and the trailing two CRC bytes.
    std::size_t skip = 0;
    if (card.atsRead) {
        frame.push_back(static_cast<std::uint8_t>(0x02 | (blockChain & 1)));
        frame.insert(frame.end(), bytes.begin(), bytes.begin() + std::min(bytes.size(), kFrameArea - 2));
        ++blockChain;
        const int result = exchange(card, frame, answer);
        if (result != 0) return result;
        if (answer.size() < 4) return TVErrors::kTimeout;
        if (status) *status = answer[1];
        skip = status ? 2 : 1;
    } else {
        frame.insert(frame.end(), bytes.begin(), bytes.begin() + std::min(bytes.size(), kFrameArea - 1));
        const int result = exchange(card, frame, answer);
        if (result != 0) return result;
        if (answer.empty()) return TVErrors::kTimeout;
        if (status) *status = answer[0];
        skip = status ? 1 : 0;
    }
    if (out) {
        out->clear();
        if (answer.size() > skip + 2) out->assign(answer.begin() + static_cast<std::ptrdiff_t>(skip), answer.end() - 2);
    }
    return 0;
}

int iso14APDU(int index, std::uint8_t cla, std::uint8_t ins, std::uint8_t p1, std::uint8_t p2,
              std::optional<std::span<const std::uint8_t>> data, Bytes* out, int* statusWord) {
    Bytes apdu{cla, ins, p1, p2};
    if (data) {
        const std::size_t n = std::min(data->size(), kMaxApduData);
        apdu.push_back(static_cast<std::uint8_t>(n));
        apdu.insert(apdu.end(), data->begin(), data->begin() + static_cast<std::ptrdiff_t>(n));
    }
    if (out) apdu.push_back(0x00);
    Bytes answer;
    if (iso14Transieve(index, apdu, &answer, nullptr) != 0 || answer.size() < 2) return TVErrors::kTimeout;
    if (statusWord) *statusWord = (answer[answer.size() - 2] << 8) | answer[answer.size() - 1];
    if (out) out->assign(answer.begin(), answer.end() - 2);
    return 0;
}

int mfSelect(int index, bool force) {
    const Card card = rfCard(index);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(card.uidLen), uuidSelected.size());
    if (!force && uuidSelectedLen == n && std::equal(card.uid.begin(), card.uid.begin() + n, uuidSelected.begin()))
        return 0;
    Bytes answer;
    const int result = exchange(card, withUid({0x93}, card), answer);
    if (result != 0) return result;
    isSelected = true;
    std::copy_n(card.uid.begin(), n, uuidSelected.begin());
    uuidSelectedLen = n;
    return 0;
}

int mfAuth(int index, char keyType, int block, std::span<const std::uint8_t> key) {
    const Card card = rfCard(index);
    Bytes frame =
        withUid({static_cast<std::uint8_t>(keyType == 'A' ? 0x60 : 0x61), static_cast<std::uint8_t>(block)}, card);
    frame.insert(frame.end(), key.begin(), key.begin() + std::min<std::size_t>(key.size(), 6));
    Bytes answer;
    return mfCommand(index, frame, answer);
}

int mfRead16(int index, int block, std::uint8_t out[16]) {
    Bytes answer;
    const int result = mfCommand(index, {0x30, static_cast<std::uint8_t>(block)}, answer);
    if (result != 0) return result;
    if (answer.size() < 16) {
        isSelected = false;
        return TVErrors::kTimeout;
    }
    std::copy_n(answer.begin(), 16, out);
    return 0;
}

int mfWrite16(int index, int block, std::span<const std::uint8_t> data) {
    Bytes frame{0xA0, static_cast<std::uint8_t>(block)};
    frame.insert(frame.end(), data.begin(), data.begin() + std::min<std::size_t>(data.size(), 16));
    Bytes answer;
    return mfCommand(index, frame, answer);
}

int mfWrite4(int index, int page, std::span<const std::uint8_t> data) {
    Bytes frame{0xA2, static_cast<std::uint8_t>(page)};
    frame.insert(frame.end(), data.begin(), data.begin() + std::min<std::size_t>(data.size(), 4));
    Bytes answer;
    return mfCommand(index, frame, answer);
}

bool iso14Selected() { return isSelected; }

void iso14Reset() {
    uuidSelected.fill(0);
    uuidSelectedLen = 0;
    isSelected = false;
    blockChain = 0;
}

}  // namespace rf
