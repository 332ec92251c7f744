#pragma once
// The core shared by the card layers and the reader-chip drivers: the card
// table, the transceive hooks the running chip driver installs, card type
// names, and the transport of chip bytes to the sled.
//
// Functions answer 0 (or a length) for success and a negative code of the
// library's error table (TVErrors) otherwise. The table and the hooks are
// guarded by a lock of their own; card exchanges are made one at a time under
// the card lock (RFCardLock), which the entry points of the RF layer take.
//
// Lock order, outermost first; a lock is only ever taken with those above it
// held, never the other way round:
//   1. the card lock (RFCardLock): taken at the RF layer's entry points only
//      (RFWrapper, VardaRF's card set-up, the facade's card operations, the
//      SAM link's requests, the RC663 detection queue); not reentrant.
//   2. the chip's exchange lock: the PN544's chip command lock, the RC663's
//      exchange lock; held for one exchange with the chip, its wait included.
//   3. the sled's command lock: each chip write is a sled command and takes
//      it for that command and its reply.
//   4. short leaf locks, held only to read or change their data, never while
//      taking another lock or waiting: the card table's, each chip's input
//      lock, the SAM receive buffer's, RFWrapper's session state.
// The chip's input (RFWrapper's serial queue) takes neither 1 nor 2, so it
// answers an exchange that waits with both held; the PN544's acknowledges go
// out from there without the chip lock.
//
// Inside the library every chip exchange already runs under the card lock, so
// the chip locks are not contended there. They stay because each chip
// driver's functions (pn544.h, rc663.h) are entry points of their own, called
// without the card lock by the drivers' tests (the input concurrency test runs
// two RC663 exchanges at once that way): the chip lock keeps a driver's frame
// counter, answer flags and answer queue whole whoever calls it. Uncontended,
// it costs one semaphore per exchange. Every other lock above guards data that
// two threads do reach (the input queue and the exchange that waits for it).
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "Platform/Dispatch/Dispatch.h"
#include "Tavrix/Library/misc/TVErrors.h"

namespace rf {

using Bytes = std::vector<std::uint8_t>;

// Card kinds: the detection mask given to the field start and the drivers.
enum Kind : int {
    kKindIso14443A = 1,
    kKindIso14443B = 2,
    kKindFelica = 4,
    kKindNfcIp1 = 8,
    kKindJewel = 16,
    kKindIso15693 = 32,
    kKindStSri = 64,
    kKindPicoPass14443B = 128,
    kKindPicoPass15693 = 256,
};

// Card protocol numbers: the first argument of every card exchange.
enum Protocol : int {
    kProtocolIso14443A = 1,
    kProtocolIso14443B = 2,
    kProtocolIso15693 = 3,
    kProtocolFelica = 4,
    kProtocolStSri = 5,
    kProtocolPicoPass = 6,
};

// Card types (rfGetCardTypeName gives their names).
enum CardType : int {
    kCardUnknown = 0,
    kCardMifareMini = 1,
    kCardMifareClassic1K = 2,
    kCardMifareClassic4K = 3,
    kCardMifareUltralight = 4,
    kCardMifareUltralightC = 5,
    kCardIso14443A = 6,
    kCardMifarePlus = 7,
    kCardIso15693 = 8,
    kCardMifareDesfire = 9,
    kCardIso14443B = 10,
    kCardFelica = 11,
    kCardStSri = 12,
    kCardEmvPayment = 13,
    kCardPicoPass15693 = 14,
    kCardPicoPass14443B = 15,
    kCardEPassport = 16,
};

// The kind bit a card of a protocol is detected under (PicoPass: the
// ISO 15693 form for type 14, else the ISO 14443-B form); 0 for none.
int kindOfProtocol(int protocol, int type);
// The protocol a single-kind detection mask finds; other masks unchanged.
int protocolOfKind(int kinds);

constexpr std::size_t kUidCapacity = 12;
constexpr std::size_t kAtsCapacity = 35;
constexpr std::size_t kAnswerCapacity = 2058;

// One record of the card table.
struct Card {
    std::uint8_t iso15WriteMode = 0;  // 1: ISO 15693 writes carry the option flag
    int protocol = 0;
    int type = kCardUnknown;
    std::array<std::uint8_t, kUidCapacity> uid{};
    int uidLen = 0;
    int memorySize = 0;
    std::uint16_t atqa = 0;
    std::uint16_t sak = 0;
    std::uint8_t afi = 0;
    std::uint8_t dsfid = 0;
    int blockSize = 0;
    int nBlocks = 0;
    bool atsRead = false;
    std::array<std::uint8_t, kAtsCapacity> ats{};
    int atsLen = 0;
    std::array<std::uint8_t, 8> felicaPMm{};
    std::array<std::uint8_t, 2> felicaRequest{};
    std::uint8_t felicaRequestLen = 0;

    std::span<const std::uint8_t> uidBytes() const { return {uid.data(), static_cast<std::size_t>(uidLen)}; }
    // Values longer than the fields are cut to them.
    void setUid(std::span<const std::uint8_t> bytes);
    void setAts(std::span<const std::uint8_t> bytes);
};

constexpr int kCardCount = 4;

// A removal test's answer while the card may still be there (0 once gone).
constexpr int kCardStillPresent = TVErrors::kInvalidCommand2;

// Empties the table (the next card takes record 0).
void rfInit();
// A copy of a record; an empty record for an index outside the table.
Card rfCard(int index);
// Changes a record in place (nothing for an index outside the table).
void rfUpdateCard(int index, const std::function<void(Card&)>& change);
// The record the next detected card takes, and moving past it (0-3, wrapping).
int rfNextCardIndex();
void rfAdvanceCardIndex();
const char* rfGetCardTypeName(int index);
const char* rfCardTypeName(int type);

// The running driver's hooks. Transceive: a card command and the card's
// answer. Transmit: sent without the normal answer handling.
using TransceiveHook =
    std::function<int(int protocol, std::span<const std::uint8_t> frame, int timeout, Bytes& answer)>;
using TransmitHook = std::function<int(int protocol, std::span<const std::uint8_t> frame, Bytes& answer)>;
void rfSetHooks(TransceiveHook transceive, TransmitHook transmit);
// 0 or a negative code; the answer (at most kAnswerCapacity bytes) in `answer`.
int rfCardTransceive(int protocol, std::span<const std::uint8_t> frame, Bytes& answer);
int rfCardTransmit(int protocol, std::span<const std::uint8_t> frame, Bytes& answer);

// A new card for the RF session's delegate.
void rfCardDetected(int index);

// Chip bytes to the sled through the RF session's transport.
int rc663Write(std::span<const std::uint8_t> bytes);
int pn544Write(std::span<const std::uint8_t> bytes);
int pn544Enable(bool on);

// A line on the library's log (standard error), for what a caller is not
// told otherwise.
void rfLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Time on the library's clock.
void rfSleep(int milliseconds);
std::int64_t rfGetTickCount();

// Holds a semaphore of count 1 as a lock for its lifetime. A semaphore, so
// that a thread waiting for it counts as waiting on the virtual clock of the
// tests; a wait the real-time guard ends is retried.
class SemaphoreLock {
public:
    explicit SemaphoreLock(Dispatch::Semaphore& semaphore) : semaphore_(semaphore) {
        while (!semaphore_.wait()) {
        }
    }
    ~SemaphoreLock() { semaphore_.signal(); }
    SemaphoreLock(const SemaphoreLock&) = delete;
    SemaphoreLock& operator=(const SemaphoreLock&) = delete;

private:
    Dispatch::Semaphore& semaphore_;
};

// Waits until `ready` holds, looked at under `m` now and after each signal
// of `wake`, or the deadline passes; answers whether it held.
bool waitUntil(std::mutex& m, Dispatch::Semaphore& wake, const std::function<bool()>& ready,
               Dispatch::Clock::time_point deadline);

// One card exchange sequence at a time, across every thread that reaches the
// card layers (card commands, the removal poll, card set-up, field start and
// stop). Not reentrant: taken only at the RF layer's entry points.
class RFCardLock {
public:
    RFCardLock();
    RFCardLock(const RFCardLock&) = delete;
    RFCardLock& operator=(const RFCardLock&) = delete;

private:
    SemaphoreLock lock_;
};

}  // namespace rf
