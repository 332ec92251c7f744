#include "Tavrix/Library/rf/rf.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "Tavrix/Library/misc/TVSleep.h"
#include "Tavrix/Library/rf/RFWrapper.h"

namespace rf {

namespace {

constexpr std::array<const char*, 17> kCardNames = {
    "Unknown",    "Mifare Mini", "Mifare Classic 1K", "Mifare Classic 4K", "Mifare Ultralight", "Mifare Ultralight C",
    "ISO 14443A", "Mifare Plus", "ISO 15693",         "Mifare Desfire",    "ISO 14443B",        "FeliCa",
    "ST SRI",     "EMV Payment", "PicoPass 15693",    "PicoPass 14443B",   "E-Passport",
};

struct Core {
    std::mutex m;
    std::array<Card, kCardCount> cards{};
    int nCards = 0;
    TransceiveHook transceive;
    TransmitHook transmit;
};

Core& core() {
    static Core c;
    return c;
}

Dispatch::Semaphore& cardLock() {
    static Dispatch::Semaphore lock(1);
    return lock;
}

bool validIndex(int index) { return index >= 0 && index < kCardCount; }

void capAnswer(Bytes& answer) {
    if (answer.size() > kAnswerCapacity) answer.resize(kAnswerCapacity);
}

}  // namespace

int kindOfProtocol(int protocol, int type) {
    switch (protocol) {
    case kProtocolIso14443A: return kKindIso14443A;
    case kProtocolIso14443B: return kKindIso14443B;
    case kProtocolIso15693: return kKindIso15693;
    case kProtocolFelica: return kKindFelica;
    case kProtocolStSri: return kKindStSri;
    case kProtocolPicoPass: return type == kCardPicoPass15693 ? kKindPicoPass15693 : kKindPicoPass14443B;
    default: return 0;
    }
}

int protocolOfKind(int kinds) {
    switch (kinds) {
    case kKindIso14443A: return kProtocolIso14443A;
    case kKindIso14443B: return kProtocolIso14443B;
    case kKindFelica: return kProtocolFelica;
    case kKindIso15693: return kProtocolIso15693;
    case kKindStSri: return kProtocolStSri;
    case kKindPicoPass14443B:
    case kKindPicoPass15693: return kProtocolPicoPass;
    default: return kinds;
    }
}

void Card::setUid(std::span<const std::uint8_t> bytes) {
    const std::size_t n = std::min(bytes.size(), uid.size());
    uid.fill(0);
    std::copy_n(bytes.begin(), n, uid.begin());
    uidLen = static_cast<int>(n);
}

void Card::setAts(std::span<const std::uint8_t> bytes) {
    const std::size_t n = std::min(bytes.size(), ats.size());
    ats.fill(0);
    std::copy_n(bytes.begin(), n, ats.begin());
    atsLen = static_cast<int>(n);
}

void rfInit() {
    Core& c = core();
    std::lock_guard guard(c.m);
    c.cards.fill(Card{});
    c.nCards = 0;
}

Card rfCard(int index) {
    if (!validIndex(index)) return {};
    Core& c = core();
    std::lock_guard guard(c.m);
    return c.cards[static_cast<std::size_t>(index)];
}

void rfUpdateCard(int index, const std::function<void(Card&)>& change) {
    if (!validIndex(index)) return;
    Core& c = core();
    std::lock_guard guard(c.m);
    change(c.cards[static_cast<std::size_t>(index)]);
}

int rfNextCardIndex() {
    Core& c = core();
    std::lock_guard guard(c.m);
    return c.nCards;
}

void rfAdvanceCardIndex() {
    Core& c = core();
    std::lock_guard guard(c.m);
    c.nCards = (c.nCards + 1) % kCardCount;
}

const char* rfCardTypeName(int type) {
    if (type < 0 || type >= static_cast<int>(kCardNames.size())) return kCardNames[0];
    return kCardNames[static_cast<std::size_t>(type)];
}

const char* rfGetCardTypeName(int index) { return rfCardTypeName(rfCard(index).type); }

void rfSetHooks(TransceiveHook transceive, TransmitHook transmit) {
    Core& c = core();
    std::lock_guard guard(c.m);
    c.transceive = std::move(transceive);
    c.transmit = std::move(transmit);
}

namespace {

// Calls the hook the running driver installed (-7 without one).
template <typename Hook, typename... Args>
int callHook(Hook Core::*slot, Bytes& answer, Args&&... args) {
    Hook hook;
    {
        Core& c = core();
        std::lock_guard guard(c.m);
        hook = c.*slot;
    }
    answer.clear();
    if (!hook) return TVErrors::kUnsupported;
    const int result = hook(std::forward<Args>(args)..., answer);
    capAnswer(answer);
    return result;
}

}  // namespace

int rfCardTransceive(int protocol, std::span<const std::uint8_t> frame, Bytes& answer) {
    return callHook(&Core::transceive, answer, protocol, frame, 0);
}

int rfCardTransmit(int protocol, std::span<const std::uint8_t> frame, Bytes& answer) {
    return callHook(&Core::transmit, answer, protocol, frame);
}

void rfCardDetected(int index) {
    if (auto delegate = RFWrapper::delegate()) delegate->rfCardDetected(index);
}

int rc663Write(std::span<const std::uint8_t> bytes) {
    auto transport = RFWrapper::commDelegate();
    return transport ? transport->rc663Write(bytes) : TVErrors::kUnsupported;
}

int pn544Write(std::span<const std::uint8_t> bytes) {
    auto transport = RFWrapper::commDelegate();
    return transport ? transport->pn544Write(bytes) : TVErrors::kUnsupported;
}

int pn544Enable(bool on) {
    auto transport = RFWrapper::commDelegate();
    return transport ? transport->pn544Enable(on) : TVErrors::kUnsupported;
}

void rfLog(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::fputs("Sled library: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
}

void rfSleep(int milliseconds) { tvSleep(std::chrono::milliseconds(milliseconds)); }

std::int64_t rfGetTickCount() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Dispatch::Clock::now().time_since_epoch()).count();
}

bool waitUntil(std::mutex& m, Dispatch::Semaphore& wake, const std::function<bool()>& ready,
               Dispatch::Clock::time_point deadline) {
    for (;;) {
        {
            std::lock_guard guard(m);
            if (ready()) return true;
        }
        const auto now = Dispatch::Clock::now();
        if (now >= deadline) return false;
        wake.wait(deadline - now);
    }
}

RFCardLock::RFCardLock() : lock_(cardLock()) {}

}  // namespace rf
