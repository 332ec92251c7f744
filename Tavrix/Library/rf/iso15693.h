#pragma once
// The ISO 15693 card layer. Requests go in addressed mode at the high data
// rate: flags 0x22 (0x62 with the option flag), the command code, the card's
// UID as its record holds it, then the parameters. A card answer whose flags
// byte has its error bit set fails the command (-20).
//
// Functions answer 0 (or a length) or a negative code and are called with
// the card lock held (rf::RFCardLock).
#include <cstdint>
#include <span>
#include <vector>

namespace rf {

// Fills in a new card's AFI, DSFID, block size and block count.
bool iso15InitCard(int index);
int iso15GetSystemInformation(int index);
// Reads `*count` blocks from `firstBlock`, appending each block to `out`;
// succeeds only when every block was read. `*count` becomes the number read.
int iso15Read(int index, int firstBlock, int* count, std::vector<std::uint8_t>& out);
// Writes `*count` blocks of `data` from `firstBlock`; `*count` becomes the
// number written.
int iso15Write(int index, int firstBlock, int* count, std::span<const std::uint8_t> data);
int iso15LockBlock(int index, int block);
// One status byte per block into `out`; answers their number. More than 255
// blocks are asked in requests of equal size (256 as twice 128), since one
// answer for them all would not fit the RC663's input; the blocks must lie
// within block numbers 0 to 255 (else -9, nothing sent), and every answer
// must hold a status for each block it was asked for (else -6).
int iso15GetBlocksSecurityStatus(int index, int firstBlock, int count, std::vector<std::uint8_t>& out);

}  // namespace rf
