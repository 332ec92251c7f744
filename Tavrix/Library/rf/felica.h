#pragma once
// FeliCa and ST SRI cards: the set-up of a detected card, FeliCa's raw
// command exchange and its block read (Read Without Encryption). Called with
// the card lock held (rf::RFCardLock).
#include <cstdint>
#include <span>
#include <vector>

namespace rf {

bool felicaInitCard(int index);
bool stInitCard(int index);

// A length byte, the command, the card's IDm and the parameters (at most 254
// bytes in all). `out` receives the answer's response code and data, without
// the IDm.
int felicaRawCommand(int index, std::uint8_t command, std::span<const std::uint8_t> parameters,
                     std::vector<std::uint8_t>* out);
// `*count` blocks of one service from `firstBlock`: the blocks' data into
// `out`, their number into `*count`. Up to 3 tries while the card does not
// answer.
int felicaRead(int index, int serviceCode, int firstBlock, int* count, std::vector<std::uint8_t>& out);

}  // namespace rf
