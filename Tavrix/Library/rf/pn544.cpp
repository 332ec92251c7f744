#include "Tavrix/Library/rf/pn544.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

#include "Platform/Dispatch/Dispatch.h"
#include "Tavrix/Library/rf/felica.h"
#include "Tavrix/Library/rf/iso14443.h"
#include "Tavrix/Library/rf/iso15693.h"
#include "Tavrix/Library/rf/rf.h"
#include "Tavrix/Library/rf/rfCrc.h"

namespace pn544 {

namespace {

using namespace std::chrono_literals;

// Host and chip gates.
constexpr std::uint8_t kHostGate = 0x20;
constexpr std::uint8_t kHostController = 0x00;
constexpr std::uint8_t kSystemManagementGate = 0x90;
constexpr std::uint8_t kReaderAGate = 0x13;
constexpr std::uint8_t kReaderBGate = 0x11;
constexpr std::uint8_t kReaderFGate = 0x14;
constexpr std::uint8_t kNfcInitiatorGate = 0x30;
constexpr std::uint8_t kJewelGate = 0x15;
constexpr std::uint8_t kIso15Gate = 0x12;
constexpr std::uint8_t kPollingLoopGate = 0x94;

// Registers of the chip (system management gate, 3-byte addresses).
constexpr std::uint32_t kStartupRegister1 = 0x009C31;  // both written 0 by the start-up
constexpr std::uint32_t kStartupRegister2 = 0x009C32;
constexpr std::uint32_t kFelicaRequestCodeRegister = 0x009F9A;
constexpr std::uint32_t kFelicaSystemCodeHighRegister = 0x009F9B;
constexpr std::uint32_t kFelicaSystemCodeLowRegister = 0x009F9C;
// MIFARE keys: 6 bytes each, 12 bytes apart by key number, A and B apart.
constexpr std::uint32_t kMifareKeyARegisters = 0x009F38;
constexpr std::uint32_t kMifareKeyBRegisters = 0x009F3E;
constexpr std::uint32_t kMifareKeyStride = 12;

// Gate parameters (registry entries), read after a discovery or set at start-up.
constexpr std::uint8_t kAUidParam = 0x02;
constexpr std::uint8_t kASakParam = 0x03;
constexpr std::uint8_t kAAtqaParam = 0x04;
constexpr std::uint8_t kAStartParam = 0x10;  // set to 0 at start-up
constexpr std::uint8_t kBUidParam = 0x02;
constexpr std::uint8_t kBAttribParam = 0x03;
constexpr std::uint8_t kBAtqbParam = 0x04;           // kept in the card's ATQA field
constexpr std::uint8_t kBStartParam = 0x02;          // set to 0 at start-up
constexpr std::uint8_t kIso15InventoryParam = 0x01;  // [flags, DSFID,] UID
constexpr std::uint8_t kFelicaIdmParam = 0x04;
constexpr std::uint8_t kFelicaPmmParam = 0x05;
constexpr std::uint8_t kNfcInitiatorStartParam = 0x01;  // set to 0x09 at start-up
constexpr std::uint8_t kPollingReadersParam = 0x06;     // the readers the loop polls
constexpr std::uint8_t kPollingSleepParam = 0x08;       // the loop's pause between polls

// Reader gate commands carrying card frames.
constexpr std::uint8_t kReaderExchange = 0x20;  // ISO 15693, FeliCa and raw ISO 14443-3 frames
constexpr std::uint8_t kAExchange = 0x21;       // a type A frame as it is
constexpr std::uint8_t kAExchangeTail = 0x22;   // a type A frame without its first byte
constexpr std::uint8_t kASelect = 0x32;         // a type A select
// First bytes of the card frames of type A (pn544CardTransceive).
constexpr std::uint8_t kFrameSelect = 0x93;   // select, cascade level 1
constexpr std::uint8_t kFrameRaw = 0x00;      // a raw ISO 14443-3 exchange follows
constexpr std::uint8_t kFrameKeyLoad = 0x01;  // key number, key type, 6 key bytes
constexpr std::uint8_t kFrameTail = 0x02;     // sent without this byte
// Options of a raw exchange (kReaderExchange followed by these).
constexpr std::uint8_t kRawExchangeOptions[] = {0x05, 0x00};

// HCI answer codes (ETSI TS 102 622) and the library codes they give.
enum : std::uint8_t {
    kAnyOk = 0x00,
    kAnyNotConnected = 0x01,
    kAnyCommandParameterUnknown = 0x02,
    kAnyNok = 0x03,
    kAdminNoPipesAvailable = 0x04,
    kAnyRegistryParameterUnknown = 0x05,
    kAnyPipeNotOpened = 0x06,
    kAnyCommandNotSupported = 0x07,
    kAnyInhibited = 0x08,
    kAnyTimeout = 0x09,
    kAnyRegistryAccessDenied = 0x0A,
    kAnyPipeAccessDenied = 0x0B,
};

constexpr int kNoPipe = -1;  // not created yet, or no reader for the protocol

constexpr std::uint8_t kRset = 0xF9;
constexpr Dispatch::Duration kAnswerWait = 10010ms;  // 1001 pauses of 10 ms
// Longer than the bytes of a whole frame take to come (128 bytes at the
// chip's 115 200 baud take 11 ms): a partial frame older than this is cut off.
constexpr Dispatch::Duration kWholeFrameTime = 20ms;

// A message arriving in fragments on one pipe.
struct Incoming {
    bool active = false;    // fragments of it are arriving
    bool keep = false;      // an answer or a command
    bool overflow = false;  // it did not fit the answer buffer
    Bytes bytes;
};

struct Driver {
    // Input side, shared with the waiting exchange.
    std::mutex m;
    Bytes readBuf;
    Dispatch::Clock::time_point lastInput{};  // when the last input byte came
    std::array<Incoming, 128> incoming;       // by pipe
    Bytes dataBuf;
    bool dataReady = false;
    bool packetReady = false;
    int packetResponse = 0;
    Dispatch::Semaphore signal{0};

    // The chip command lock: one exchange at a time (lock order in rf.h).
    Dispatch::Semaphore commandLock{1};
    int frameCounterI = 0;

    std::atomic<int> supported{0};
    std::atomic<int> sysmgmtPipe{kNoPipe}, aPipe{kNoPipe}, bPipe{kNoPipe}, fPipe{kNoPipe}, nfcPipe{kNoPipe},
        jewelPipe{kNoPipe}, iso15Pipe{kNoPipe}, pollingPipe{kNoPipe};
    int felicaRequestCode = -1;  // -1: not set
    int felicaSystemCode = -1;

    // Called with `m` held.
    void dropIncomingMessages() {
        for (Incoming& in : incoming) {
            in.active = false;
            in.bytes.clear();
        }
    }
};

Driver& driver() {
    static Driver d;
    return d;
}

class CommandLock : public rf::SemaphoreLock {
public:
    CommandLock() : rf::SemaphoreLock(driver().commandLock) {}
};

void signalInput() { driver().signal.signal(); }

// Waits until `ready` holds (checked under the input lock) or the deadline passes.
bool waitFor(const std::function<bool(Driver&)>& ready, Dispatch::Clock::time_point deadline) {
    Driver& d = driver();
    return rf::waitUntil(
        d.m, d.signal, [&] { return ready(d); }, deadline);
}

int pipeOrMissing(int pipe) { return pipe < 0 ? TVErrors::kNoSuchResource : pipe; }

int setParameter(int pipe, std::uint8_t parameter, std::initializer_list<std::uint8_t> value) {
    Bytes message{kSetParameter, parameter};
    message.insert(message.end(), value);
    return sendCommandTimeout(pipe, message, true, 0, nullptr);
}

int registerWrite(std::uint32_t address, std::uint8_t value) {
    const Bytes message{kRegisterWrite, static_cast<std::uint8_t>(address >> 16),
                        static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address), value};
    return sendCommandTimeout(driver().sysmgmtPipe, message, true, 0, nullptr);
}

int sendEvent(int pipe, std::uint8_t event) { return sendCommandTimeout(pipe, Bytes{event}, false, 100, nullptr); }

// The protocol of a reader pipe; 0 for any other.
int protocolOfPipe(int pipe) {
    Driver& d = driver();
    if (pipe == d.aPipe) return rf::kProtocolIso14443A;
    if (pipe == d.bPipe) return rf::kProtocolIso14443B;
    if (pipe == d.iso15Pipe) return rf::kProtocolIso15693;
    if (pipe == d.fPipe) return rf::kProtocolFelica;
    return 0;
}

void sendAcknowledge(std::uint8_t ns) {
    const Bytes ack = llcFrame(static_cast<std::uint8_t>(0xC0 + ns), {});
    rf::pn544Write(ack);
}

}  // namespace

Bytes llcFrame(std::uint8_t header, std::span<const std::uint8_t> body) {
    Bytes frame;
    frame.reserve(body.size() + 4);
    frame.push_back(static_cast<std::uint8_t>(1 + body.size() + 2));
    frame.push_back(header);
    frame.insert(frame.end(), body.begin(), body.end());
    const std::uint16_t crc = rf::crcX25(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

std::vector<Bytes> iFrames(int pipe, std::span<const std::uint8_t> message, int& ns) {
    std::vector<Bytes> frames;
    std::size_t at = 0;
    do {
        const std::size_t n = std::min(kFragment, message.size() - at);
        const bool last = at + n == message.size();
        Bytes body{static_cast<std::uint8_t>((pipe & 0x7F) | (last ? 0x80 : 0x00))};
        body.insert(body.end(), message.begin() + static_cast<std::ptrdiff_t>(at),
                    message.begin() + static_cast<std::ptrdiff_t>(at + n));
        frames.push_back(llcFrame(static_cast<std::uint8_t>(0x80 + (ns << 3) + 0x01), body));
        ns = (ns + 1) & 7;
        at += n;
    } while (at < message.size());
    return frames;
}

int answerCode(std::uint8_t code) {
    switch (code) {
    case kAnyOk: return TVErrors::kSuccess;
    case kAnyNotConnected: return TVErrors::kOpenError;
    case kAnyCommandParameterUnknown: return TVErrors::kInvalidParameter;
    case kAnyNok: return TVErrors::kCommandFailed;
    case kAdminNoPipesAvailable: return TVErrors::kNoMoreItems;
    case kAnyRegistryParameterUnknown: return TVErrors::kNoSuchResource;
    case kAnyPipeNotOpened: return TVErrors::kOpenError;
    case kAnyCommandNotSupported: return TVErrors::kInvalidCommand;
    case kAnyInhibited: return TVErrors::kGeneralError;
    case kAnyTimeout: return TVErrors::kTimeout;
    case kAnyRegistryAccessDenied:
    case kAnyPipeAccessDenied: return TVErrors::kPermissionDenied;
    default: return TVErrors::kGeneralError;
    }
}

int sendCommandTimeout(int pipe, std::span<const std::uint8_t> message, bool wait, int timeout, Bytes* answer) {
    if (pipe < 0) return TVErrors::kNoSuchResource;
    CommandLock lock;
    Driver& d = driver();
    {
        std::lock_guard guard(d.m);
        d.packetReady = false;
        d.dataReady = false;
        d.dataBuf.clear();
        d.dropIncomingMessages();
    }
    auto failed = [&](int code) {
        std::lock_guard guard(d.m);
        d.dataBuf.clear();
        return code;
    };
    for (const Bytes& frame : iFrames(pipe, message, d.frameCounterI))
        if (rf::pn544Write(frame) != 0) return failed(TVErrors::kTimeout);
    if (wait) {
        if (!waitFor([](Driver& s) { return s.dataReady && !s.dataBuf.empty(); }, Dispatch::Clock::now() + kAnswerWait))
            return failed(TVErrors::kTimeout);
        std::lock_guard guard(d.m);
        // The answer code is the message header's low 6 bits.
        const int result = answerCode(d.dataBuf[0] & 0x3F);
        if (answer) answer->assign(d.dataBuf.begin() + 1, d.dataBuf.end());
        if (result != 0) d.dataBuf.clear();
        return result;
    }
    if (timeout < -9) return failed(TVErrors::kTimeout);
    const auto limit = std::chrono::milliseconds((timeout / 10 + 1) * 10);
    if (!waitFor([](Driver& s) { return s.packetReady; }, Dispatch::Clock::now() + limit))
        return failed(TVErrors::kTimeout);
    std::lock_guard guard(d.m);
    return d.packetResponse;
}

int pn544CreatePipe(std::uint8_t sourceGate, std::uint8_t chipGate) {
    Bytes answer;
    const int result =
        sendCommandTimeout(kAdminPipe, Bytes{kCreatePipe, sourceGate, kHostController, chipGate}, true, 0, &answer);
    if (result != 0) return result;
    if (answer.size() < 5) return TVErrors::kTimeout;
    const int pipe = answer[4];
    // The HCP header carries 7 bits of pipe number.
    if (pipe > 0x7F) return TVErrors::kNoMoreItems;
    if (const int opened = sendCommandTimeout(pipe, Bytes{kOpenPipe}, true, 0, nullptr); opened != 0) return opened;
    return pipe;
}

int pn544GetParam(int pipe, std::uint8_t parameter, Bytes& out) {
    const int result = sendCommandTimeout(pipe, Bytes{kGetParameter, parameter}, true, 0, &out);
    return result != 0 ? result : static_cast<int>(out.size());
}

int pn544GetParamInt(int pipe, std::uint8_t parameter, int& out) {
    Bytes value;
    const int result = pn544GetParam(pipe, parameter, value);
    if (result < 0) return result;
    out = 0;
    for (std::uint8_t b : value) out = (out << 8) | b;
    return result;
}

int pn544Init(int enable, int kinds, int sleepTimeout) {
    Driver& d = driver();
    {
        CommandLock lock;
        d.frameCounterI = 0;
        d.supported = kinds;
        rf::rfInit();
        rf::iso14Reset();
        rf::rfSetHooks([](int protocol, std::span<const std::uint8_t> frame, int,
                          Bytes& answer) { return pn544CardTransceive(protocol, frame, answer); },
                       [](int protocol, std::span<const std::uint8_t> frame, Bytes& answer) {
                           return pn544CardTransceive(protocol, frame, answer);
                       });
        for (auto* pipe :
             {&d.sysmgmtPipe, &d.aPipe, &d.bPipe, &d.fPipe, &d.nfcPipe, &d.jewelPipe, &d.iso15Pipe, &d.pollingPipe})
            *pipe = kNoPipe;
    }
    if (const int code = rf::pn544Enable(true); code != 0) return code;
    {
        // What the chip sent before is no part of the new link.
        std::lock_guard guard(d.m);
        d.readBuf.clear();
        d.dropIncomingMessages();
    }
    // Link reset, window size 4 without selective reject.
    for (int i = 0; i < 2; ++i) rf::pn544Write(llcFrame(kRset, Bytes{0x04, 0x00}));
    rf::rfSleep(100);

    if (int code = sendCommandTimeout(kAdminPipe, Bytes{kOpenPipe}, true, 0, nullptr); code != 0) return code;
    sendCommandTimeout(kAdminPipe, Bytes{kClearAllPipes}, true, 0, nullptr);
    if (int code = sendCommandTimeout(kAdminPipe, Bytes{kOpenPipe}, true, 0, nullptr); code != 0) return code;
    if (int code = sendCommandTimeout(0, Bytes{kOpenPipe}, true, 0, nullptr); code != 0) return code;
    const int sysmgmt = pn544CreatePipe(kHostGate, kSystemManagementGate);
    if (sysmgmt < 0) return sysmgmt;
    d.sysmgmtPipe = sysmgmt;
    registerWrite(kStartupRegister1, 0x00);
    registerWrite(kStartupRegister2, 0x00);
    if (enable == 0) return 0;

    struct Reader {
        int kind;
        std::uint8_t source, gate;
        std::atomic<int>* pipe;
    };
    const Reader readers[] = {
        {rf::kKindIso14443A, kHostGate, kReaderAGate, &d.aPipe},
        {rf::kKindIso14443B, kHostGate, kReaderBGate, &d.bPipe},
        {rf::kKindFelica, kHostGate, kReaderFGate, &d.fPipe},
        {rf::kKindNfcIp1, kHostGate, kNfcInitiatorGate, &d.nfcPipe},
        {rf::kKindJewel, kJewelGate, kJewelGate, &d.jewelPipe},
        {rf::kKindIso15693, kIso15Gate, kIso15Gate, &d.iso15Pipe},
    };
    for (const Reader& r : readers) {
        if (!(kinds & r.kind)) continue;
        if (r.kind == rf::kKindFelica) {
            if (d.felicaRequestCode >= 0)
                registerWrite(kFelicaRequestCodeRegister, static_cast<std::uint8_t>(d.felicaRequestCode));
            if (d.felicaSystemCode >= 0) {
                registerWrite(kFelicaSystemCodeHighRegister, static_cast<std::uint8_t>(d.felicaSystemCode >> 8));
                registerWrite(kFelicaSystemCodeLowRegister, static_cast<std::uint8_t>(d.felicaSystemCode));
            }
        }
        const int pipe = pn544CreatePipe(r.source, r.gate);
        if (pipe < 0) return pipe;
        *r.pipe = pipe;
        if (r.kind == rf::kKindNfcIp1)
            if (int code = setParameter(pipe, kNfcInitiatorStartParam, {0x09}); code != 0) return code;
    }
    const int polling = pn544CreatePipe(kHostGate, kPollingLoopGate);
    if (polling < 0) return polling;
    d.pollingPipe = polling;
    const int sleepMs = sleepTimeout * 1000;
    if (int code = setParameter(polling, kPollingSleepParam,
                                {static_cast<std::uint8_t>(sleepMs / 12288), static_cast<std::uint8_t>(sleepMs / 48)});
        code != 0)
        return code;
    if (kinds & rf::kKindIso14443A) setParameter(d.aPipe, kAStartParam, {0x00});
    if (kinds & rf::kKindIso14443B) setParameter(d.bPipe, kBStartParam, {0x00});
    for (const Reader& r : readers)
        if (kinds & r.kind) sendEvent(*r.pipe, kEventReaderRequested);
    const int loop = 0x80 + ((kinds & rf::kKindFelica) ? 0x0C : 0x00) + (kinds & 3) +
                     ((kinds & rf::kKindIso15693) ? 16 : 0) + ((kinds & rf::kKindNfcIp1) ? 32 : 0);
    const int result = setParameter(polling, kPollingReadersParam, {static_cast<std::uint8_t>(loop)});
    return result < 0 ? result : 0;
}

void pn544Close() {
    CommandLock lock;
    rf::pn544Enable(false);
}

int mfRaw(int protocol, std::span<const std::uint8_t> bytes, Bytes& answer) {
    const auto sent = bytes.subspan(0, std::min<std::size_t>(bytes.size(), 29));
    Bytes message{kReaderExchange, kRawExchangeOptions[0], kRawExchangeOptions[1]};
    message.insert(message.end(), sent.begin(), sent.end());
    const std::uint16_t crc = rf::crcA(sent);
    message.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    message.push_back(static_cast<std::uint8_t>(crc >> 8));
    const int result = sendCommandTimeout(pipeOrMissing(pipeOfProtocol(protocol)), message, true, 0, &answer);
    if (result != 0) return result;
    if (answer.empty() || answer[0] != 0) return TVErrors::kCommandFailed;
    answer.erase(answer.begin());
    return 0;
}

int pn544CardTransceive(int protocol, std::span<const std::uint8_t> frame, Bytes& answer) {
    Driver& d = driver();
    answer.clear();
    if (frame.empty()) return TVErrors::kInvalidParameter;
    auto onPipe = [&](int pipe, std::initializer_list<std::uint8_t> head, std::span<const std::uint8_t> rest) {
        Bytes message(head);
        message.insert(message.end(), rest.begin(), rest.end());
        return sendCommandTimeout(pipeOrMissing(pipe), message, true, 0, &answer);
    };
    switch (protocol) {
    case rf::kProtocolIso14443A:
        switch (frame[0]) {
        case kFrameSelect: return onPipe(d.aPipe, {kASelect}, frame.subspan(1));
        case kFrameRaw: return mfRaw(protocol, frame.subspan(1), answer);
        case kFrameKeyLoad: {
            // Key load: key number, key type, 6 key bytes into the chip's registers.
            if (frame.size() < 9) return TVErrors::kInvalidParameter;
            const std::uint32_t base =
                (frame[2] == 'B' ? kMifareKeyBRegisters : kMifareKeyARegisters) + frame[1] * kMifareKeyStride;
            int result = 0;
            for (std::uint32_t i = 0; i < 6 && result == 0; ++i) result = registerWrite(base + i, frame[3 + i]);
            return result;
        }
        case kFrameTail: return onPipe(d.aPipe, {kAExchangeTail}, frame.subspan(1));
        default: return onPipe(d.aPipe, {kAExchange}, frame);
        }
    case rf::kProtocolIso14443B: return onPipe(d.bPipe, {}, frame);
    case rf::kProtocolIso15693: return onPipe(d.iso15Pipe, {kReaderExchange}, frame);
    case rf::kProtocolFelica: {
        const int result = onPipe(d.fPipe, {kReaderExchange, kRawExchangeOptions[0], kRawExchangeOptions[1]}, frame);
        if (result != 0) return result;
        if (answer.size() < 2) return TVErrors::kTimeout;
        answer.erase(answer.begin(), answer.begin() + 2);
        return 0;
    }
    default: return onPipe(0, {}, frame);
    }
}

int pipeOfProtocol(int protocol) {
    Driver& d = driver();
    switch (protocol) {
    case rf::kProtocolIso14443A: return d.aPipe;
    case rf::kProtocolIso14443B: return d.bPipe;
    case rf::kProtocolIso15693: return d.iso15Pipe;
    case rf::kProtocolFelica: return d.fPipe;
    default: return kNoPipe;
    }
}

bool pn544InitCard(int index) {
    Driver& d = driver();
    const rf::Card card = rf::rfCard(index);
    const int kinds = d.supported;
    Bytes uid;
    switch (card.protocol) {
    case rf::kProtocolIso14443A: {
        if (!(kinds & rf::kKindIso14443A)) return false;
        int atqa = 0, sak = 0;
        if (pn544GetParam(d.aPipe, kAUidParam, uid) <= 0) return false;
        if (pn544GetParamInt(d.aPipe, kAAtqaParam, atqa) < 0 || pn544GetParamInt(d.aPipe, kASakParam, sak) < 0)
            return false;
        rf::rfUpdateCard(index, [&](rf::Card& c) {
            c.setUid(uid);
            c.atqa = static_cast<std::uint16_t>(atqa);
            c.sak = static_cast<std::uint16_t>(sak);
            c.type = rf::kCardUnknown;
            c.memorySize = 0;
        });
        rf::iso14InitCard(index);
        break;
    }
    case rf::kProtocolIso14443B: {
        if (!(kinds & rf::kKindIso14443B)) return false;
        int atqb = 0, attrib = 0;
        if (pn544GetParam(d.bPipe, kBUidParam, uid) <= 0) return false;
        if (pn544GetParamInt(d.bPipe, kBAtqbParam, atqb) < 0 || pn544GetParamInt(d.bPipe, kBAttribParam, attrib) < 0)
            return false;
        rf::rfUpdateCard(index, [&](rf::Card& c) {
            c.setUid(uid);
            c.atqa = static_cast<std::uint16_t>(atqb);
        });
        break;
    }
    case rf::kProtocolIso15693:
        if (!(kinds & rf::kKindIso15693)) return false;
        if (pn544GetParam(d.iso15Pipe, kIso15InventoryParam, uid) <= 0) return false;
        // The inventory answer's flags and DSFID come before the UID.
        if (uid.size() == 10) uid.erase(uid.begin(), uid.begin() + 2);
        rf::rfUpdateCard(index, [&](rf::Card& c) {
            c.setUid(uid);
            c.type = rf::kCardIso15693;
        });
        if (!rf::iso15InitCard(index)) return false;
        break;
    case rf::kProtocolFelica: {
        if (!(kinds & rf::kKindFelica)) return false;
        Bytes pmm;
        if (pn544GetParam(d.fPipe, kFelicaIdmParam, uid) <= 0) return false;
        pn544GetParam(d.fPipe, kFelicaPmmParam, pmm);
        rf::rfUpdateCard(index, [&](rf::Card& c) {
            c.setUid(uid);
            std::copy_n(pmm.begin(), std::min(pmm.size(), c.felicaPMm.size()), c.felicaPMm.begin());
            c.type = rf::kCardFelica;
            c.blockSize = 16;
        });
        break;
    }
    default: return false;
    }
    return rf::rfCard(index).type != rf::kCardUnknown;
}

void pn544ResumeLoopCommand(int index) { sendEvent(pipeOfProtocol(rf::rfCard(index).protocol), kEventRestartPolling); }

int pn544ResumeLoop(int index) {
    const rf::Card card = rf::rfCard(index);
    bool present = false;
    Bytes answer;
    switch (card.protocol) {
    case rf::kProtocolIso14443A:
        if (card.type == rf::kCardMifareDesfire && card.atsRead) {
            // Select-application blocks with both block numbers.
            present = rf::rfCardTransceive(card.protocol, Bytes{0x02, 0x5A, 0x00, 0x00, 0x00}, answer) == 0 ||
                      rf::rfCardTransceive(card.protocol, Bytes{0x03, 0x5A, 0x00, 0x00, 0x00}, answer) == 0;
        } else {
            present = rf::mfSelect(index, true) == 0;
        }
        break;
    case rf::kProtocolIso14443B: present = rf::mfSelect(index, true) == 0; break;
    case rf::kProtocolIso15693: present = rf::iso15GetSystemInformation(index) == 0; break;
    case rf::kProtocolFelica: {
        int count = 1;
        Bytes block;
        present = rf::felicaRead(index, 0x0900, 0, &count, block) != TVErrors::kTimeout;
        break;
    }
    default: break;
    }
    if (present) return rf::kCardStillPresent;
    pn544ResumeLoopCommand(index);
    return 0;
}

namespace {

// Takes the whole frames at the front of the input buffer (under the input lock).
void takeFrames(Driver& d, std::vector<std::uint8_t>& acks, std::vector<int>& discovered) {
    while (!d.readBuf.empty()) {
        const std::size_t length = d.readBuf[0];
        if (length == 0 || length > kReadCapacity - 1) {
            d.readBuf.clear();
            return;
        }
        if (d.readBuf.size() <= length) return;
        const Bytes frame(d.readBuf.begin(), d.readBuf.begin() + static_cast<std::ptrdiff_t>(length + 1));
        d.readBuf.erase(d.readBuf.begin(), d.readBuf.begin() + static_cast<std::ptrdiff_t>(length + 1));
        if (length < 3) continue;  // no room for a header and its CRC
        const std::uint16_t crc = rf::crcX25(std::span(frame).first(length - 1));
        if (frame[length - 1] != (crc & 0xFF) || frame[length] != (crc >> 8)) {
            d.readBuf.clear();
            return;
        }
        const std::uint8_t header = frame[1];
        if ((header & 0xE0) == 0xC0) {
            d.packetResponse = (header & 0x18) ? TVErrors::kCommandFailed : 0;
            d.packetReady = true;
            signalInput();
            continue;
        }
        if ((header & 0xC0) != 0x80) continue;  // U-frames
        acks.push_back(static_cast<std::uint8_t>((header >> 3) & 7));
        if (length < 4) continue;
        const std::uint8_t hcp = frame[2];
        const int pipe = hcp & 0x7F;
        const bool last = hcp & 0x80;
        const std::span<const std::uint8_t> part(frame.data() + 3, length - 4);
        // Messages are reassembled per pipe; events leave the answer alone.
        Incoming& in = d.incoming[static_cast<std::size_t>(pipe)];
        if (!in.active) {
            if (part.empty()) continue;
            const int type = part[0] >> 6;
            in.active = true;
            in.keep = type == 0 || type == 2;
            in.overflow = false;
            in.bytes.clear();
            if (type == 1 && last && (part[0] & 0x3F) == kEventTargetDiscovered) discovered.push_back(pipe);
        }
        if (in.keep && !in.overflow) {
            if (in.bytes.size() + part.size() > kDataCapacity) {
                in.overflow = true;
                in.bytes.clear();
            } else {
                in.bytes.insert(in.bytes.end(), part.begin(), part.end());
            }
        }
        if (!last) continue;
        if (in.keep && !in.overflow) {
            d.dataBuf = std::move(in.bytes);
            d.dataReady = true;
            signalInput();
        }
        in.active = false;
        in.bytes.clear();
    }
}

}  // namespace

std::size_t pn544DataAvailable(std::span<const std::uint8_t> bytes) {
    Driver& d = driver();
    std::vector<std::uint8_t> acks;
    std::vector<int> discovered;  // pipes
    {
        std::lock_guard guard(d.m);
        if (!bytes.empty()) {
            // New bytes after a pause: a partial frame held was cut off (one
            // still arriving stays), so the answer or event after it is taken.
            const auto now = Dispatch::Clock::now();
            if (!d.readBuf.empty() && now - d.lastInput > kWholeFrameTime) d.readBuf.clear();
            d.lastInput = now;
        }
        // A piece longer than the buffer goes in as it makes room: every whole
        // frame of it is taken.
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t n = std::min(kReadCapacity - d.readBuf.size(), bytes.size() - at);
            d.readBuf.insert(d.readBuf.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                             bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
            at += n;
            takeFrames(d, acks, discovered);
            // A full buffer holds a whole frame, or a length no frame has.
            if (d.readBuf.size() >= kReadCapacity) d.readBuf.clear();
        }
    }
    for (std::uint8_t ns : acks) sendAcknowledge(ns);
    for (int pipe : discovered) {
        const int index = rf::rfNextCardIndex();
        const int protocol = protocolOfPipe(pipe);
        rf::rfUpdateCard(index, [&](rf::Card& c) {
            c = rf::Card{};
            c.protocol = protocol;
        });
        rf::rfCardDetected(index);
        rf::rfAdvanceCardIndex();
    }
    return bytes.size();
}

void pn544ResetForTesting() {
    Driver& d = driver();
    std::lock_guard guard(d.m);
    d.readBuf.clear();
    d.dataBuf.clear();
    d.dropIncomingMessages();
    d.dataReady = d.packetReady = false;
}

}  // namespace pn544
