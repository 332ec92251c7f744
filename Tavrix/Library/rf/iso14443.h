#pragma once
// The ISO 14443 card layer: classification of a newly detected card, ISO
// 14443-B activation, the ISO 14443-4 block exchange and APDUs, and the MIFARE
// select, authentication, read and write commands.
//
// Frames go to the card through rfCardTransceive with the card's protocol. A
// frame whose first byte is 0x00 is a raw ISO 14443-3 frame; one that starts
// with 0x93 is a select. Functions answer 0 or a negative code and are called
// with the card lock held (rf::RFCardLock).
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace rf {

// Sets the card type (and memory size) of a new card from its SAK and ATQA;
// false when an ISO 14443-B card refuses its ATTRIB.
bool iso14InitCard(int index);
int iso14Attrib(int index, std::uint8_t p1, std::uint8_t p2, std::uint8_t p3, std::uint8_t p4);
// The card's ATS, requested once per card record.
int iso14GetATS(int index, std::vector<std::uint8_t>* out);
// One ISO 14443-4 block exchange (raw when the card has no ATS).
int iso14Transieve(int index, std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>* out, int* status);
int iso14APDU(int index, std::uint8_t cla, std::uint8_t ins, std::uint8_t p1, std::uint8_t p2,
              std::optional<std::span<const std::uint8_t>> data, std::vector<std::uint8_t>* out, int* statusWord);

int mfSelect(int index, bool force);
int mfAuth(int index, char keyType, int block, std::span<const std::uint8_t> key);
int mfRead16(int index, int block, std::uint8_t out[16]);
int mfWrite16(int index, int block, std::span<const std::uint8_t> data);
int mfWrite4(int index, int page, std::span<const std::uint8_t> data);

// Whether the last command left a card selected.
bool iso14Selected();
// Forgets the selected card (a new session).
void iso14Reset();

}  // namespace rf
