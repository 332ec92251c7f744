#include "Tavrix/Library/rf/rc663.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>

#include "Platform/Dispatch/Dispatch.h"
#include "Tavrix/Library/misc/TVSerialQueue.h"
#include "Tavrix/Library/rf/felica.h"
#include "Tavrix/Library/rf/iso14443.h"
#include "Tavrix/Library/rf/iso15693.h"
#include "Tavrix/Library/rf/rf.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

enum Command : std::uint8_t {
    kStop = 0x01,
    kTransceive = 0x02,
    kResumeLoop = 0x03,
    kDetectCard = 0x05,
    kResumeDetection = 0x06,
    kTransmit = 0x09,
    kStart = 0x10,
    kIdentity = 0x11,
};

constexpr std::size_t kFrameHeader = 4;
constexpr std::uint8_t kEventBit = 0x80;
constexpr int kWaitMs = 1000;
constexpr int kRecentCardMs = 500;
constexpr int kHeldCardSleep = 200;
constexpr int kNewerFirmware = 259;
constexpr std::size_t kMaxDetectData = 31;

struct Answer {
    std::uint8_t status = 0;
    Bytes payload;
};

struct Driver {
    // Input side: the bytes of an incomplete frame and the answers taken so far.
    std::mutex m;
    RC663Input rxBuf;
    std::deque<Answer> answers;
    Dispatch::Semaphore answerSignal{0};
    // One exchange at a time (lock order in rf.h).
    Dispatch::Semaphore exchangeLock{1};

    std::atomic<int> kinds{0};
    std::atomic<int> sleepTimeout{0};
    std::atomic<int> identDevice{0};
    std::atomic<int> identVersion{0};

    // The card last held (card lock held while used).
    Bytes lastUID;
    std::int64_t lastUIDTime = 0;

    TVSerialQueue detections;
};

Driver& driver() {
    static Driver d;
    return d;
}

void putBE16(Bytes& out, int value) {
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

void emptyInput() {
    Driver& d = driver();
    std::lock_guard guard(d.m);
    d.rxBuf.clear();
    d.answers.clear();
}

int sendCommandTime(int protocol, std::uint8_t command, std::span<const std::uint8_t> data, int timeout, int waitMs,
                    Bytes* answer) {
    Driver& d = driver();
    if ((protocol == rf::kProtocolIso14443A || protocol == rf::kProtocolIso14443B) && !data.empty() && data[0] == 0x00)
        data = data.subspan(1);
    // The firmware's time-out form (the time-out before the data) belongs to
    // command 10 on newer firmware; nothing here sends command 10 today, so
    // every frame goes out in the plain form.
    const bool timeoutForm = command == 10 && protocol != 0 && d.identVersion >= kNewerFirmware;
    Bytes frame{static_cast<std::uint8_t>(protocol), command};
    putBE16(frame, static_cast<int>(data.size() + (timeoutForm ? 2 : 0)));
    if (timeoutForm) putBE16(frame, timeout);
    frame.insert(frame.end(), data.begin(), data.end());

    rf::SemaphoreLock exchange(d.exchangeLock);

    {
        // An answer still queued belongs to an earlier exchange.
        std::lock_guard guard(d.m);
        d.answers.clear();
        while (d.answerSignal.wait(Dispatch::Duration::zero())) {
        }
    }
    if (const int code = rf::rc663Write(frame); code != 0) return code;

    const auto deadline = Dispatch::Clock::now() + std::chrono::milliseconds(waitMs);
    Answer taken;
    const bool answered = rf::waitUntil(
        d.m, d.answerSignal,
        [&] {
            if (d.answers.empty()) return false;
            taken = std::move(d.answers.front());
            d.answers.pop_front();
            return true;
        },
        deadline);
    if (!answered) {
        emptyInput();
        return TVErrors::kTimeout;
    }
    if (taken.status != 0) return -static_cast<int>(taken.status);
    if (protocol == rf::kProtocolFelica) {
        // FeliCa answers start with their length byte.
        if (taken.payload.empty()) {
            emptyInput();
            return TVErrors::kTimeout;
        }
        taken.payload.erase(taken.payload.begin());
    }
    if (answer) *answer = std::move(taken.payload);
    return 0;
}

int sendCommand(int protocol, std::uint8_t command, std::span<const std::uint8_t> data, Bytes* answer = nullptr) {
    return sendCommandTime(protocol, command, data, 0, kWaitMs, answer);
}

int resumeLoop(std::span<const std::uint8_t> settings) { return sendCommand(0, kResumeLoop, settings); }

int resumeLoop(int kinds, int sleep) {
    Bytes settings;
    putBE16(settings, kinds);
    putBE16(settings, sleep);
    return resumeLoop(settings);
}

}  // namespace

bool rc663InitCard(int index, int protocol, const Bytes& p) {
    auto set = [&](const std::function<void(rf::Card&)>& change) { rf::rfUpdateCard(index, change); };
    switch (protocol) {
    case rf::kProtocolIso14443A:
        if (p.size() < 3) return false;
        set([&](rf::Card& c) {
            c.atqa = static_cast<std::uint16_t>((p[0] << 8) | p[1]);
            c.sak = p[2];
            c.setUid(std::span(p).subspan(3));
        });
        return rf::iso14InitCard(index);
    case rf::kProtocolIso14443B:
        if (p.size() < 5) return false;
        set([&](rf::Card& c) {
            c.type = rf::kCardIso14443B;
            c.setUid(std::span(p).subspan(1, 4));
        });
        return rf::iso14InitCard(index);
    case rf::kProtocolIso15693:
        if (p.size() < 3) return false;
        set([&](rf::Card& c) {
            c.type = rf::kCardIso15693;
            c.dsfid = p[1];
            c.setUid(std::span(p).subspan(2));
        });
        return rf::iso15InitCard(index);
    case rf::kProtocolFelica:
        if (p.size() < 18) return false;
        set([&](rf::Card& c) {
            c.type = rf::kCardFelica;
            c.setUid(std::span(p).subspan(2, 8));
            std::copy_n(p.begin() + 10, 8, c.felicaPMm.begin());
            if (p.size() >= 20) {
                c.felicaRequest = {p[18], p[19]};
                c.felicaRequestLen = 2;
            }
        });
        return rf::felicaInitCard(index);
    case rf::kProtocolStSri:
        if (p.size() < 8) return false;
        set([&](rf::Card& c) {
            c.type = rf::kCardStSri;
            c.setUid(std::span(p).subspan(0, 8));
        });
        return rf::stInitCard(index);
    case rf::kProtocolPicoPass:
        if (p.size() < 9) return false;
        set([&](rf::Card& c) {
            c.type = p[0] == 3 ? rf::kCardPicoPass15693 : rf::kCardPicoPass14443B;
            c.setUid(std::span(p).subspan(1, 8));
        });
        return true;
    default: return false;
    }
}

namespace {

// The device number and firmware version at the start of an answer.
bool takeIdentity(const Bytes& answer) {
    if (answer.size() < 4) return false;
    driver().identDevice = (answer[0] << 8) | answer[1];
    driver().identVersion = (answer[2] << 8) | answer[3];
    return true;
}

// A card-detection event, on the detection queue.
void cardDetected(int protocol, const Bytes& payload) {
    rf::RFCardLock lock;
    Driver& d = driver();
    const int index = rf::rfNextCardIndex();
    rf::rfUpdateCard(index, [&](rf::Card& c) {
        c = rf::Card{};
        c.protocol = protocol;
    });
    if (!rc663InitCard(index, protocol, payload)) {
        resumeLoop({});
        return;
    }
    const std::int64_t now = rf::rfGetTickCount();
    if (now - d.lastUIDTime > kRecentCardMs) d.lastUID.clear();
    const rf::Card card = rf::rfCard(index);
    const auto uid = card.uidBytes();
    if (!d.lastUID.empty() && std::equal(uid.begin(), uid.end(), d.lastUID.begin(), d.lastUID.end())) {
        // The card held a moment ago, seen again: not a new card.
        d.lastUIDTime = now;
        resumeLoop({});
        return;
    }
    rf::rfCardDetected(index);
    rf::rfAdvanceCardIndex();
}

}  // namespace

int rc663Init(int kinds, int sleepTimeout, int gain) {
    Driver& d = driver();
    d.kinds = kinds;
    d.sleepTimeout = sleepTimeout;
    emptyInput();
    d.identDevice = 0;
    d.identVersion = 0;
    d.lastUID.clear();
    rf::rfInit();
    rf::iso14Reset();
    rf::rfSetHooks([](int protocol, std::span<const std::uint8_t> frame, int timeout,
                      Bytes& answer) { return rc663Transceive(protocol, frame, timeout, answer); },
                   [](int protocol, std::span<const std::uint8_t> frame, Bytes& answer) {
                       return rc663Transmit(protocol, frame, answer);
                   });
    Bytes settings;
    putBE16(settings, kinds);
    putBE16(settings, sleepTimeout);
    putBE16(settings, gain);
    Bytes answer;
    if (const int code = sendCommand(0, kStart, settings, &answer); code != 0) return code;
    if (takeIdentity(answer)) return 0;
    int device = 0, version = 0;
    return rc663GetIdent(&device, &version);
}

int rc663GetIdent(int* device, int* version) {
    Driver& d = driver();
    if (d.identVersion == 0) {
        Bytes answer;
        if (const int code = sendCommand(0, kIdentity, {}, &answer); code != 0) return code;
        if (!takeIdentity(answer)) return TVErrors::kTimeout;
    }
    if (device) *device = d.identDevice;
    if (version) *version = d.identVersion;
    return 0;
}

int rc663Done() { return sendCommand(0, kStop, {}); }

int rc663Transceive(int protocol, std::span<const std::uint8_t> frame, int timeout, Bytes& answer) {
    return sendCommandTime(protocol, kTransceive, frame, timeout, kWaitMs, &answer);
}

int rc663Transmit(int protocol, std::span<const std::uint8_t> frame, Bytes& answer) {
    const std::uint8_t command = driver().identVersion >= kNewerFirmware ? kTransmit : kTransceive;
    return sendCommand(protocol, command, frame, &answer);
}

int rc663DetectCard(int kinds, std::span<const std::uint8_t> data, Bytes* out, int waitMs) {
    Bytes request{static_cast<std::uint8_t>(kinds & 0xFF)};
    request.insert(request.end(), data.begin(), data.begin() + std::min(data.size(), kMaxDetectData));
    Bytes answer;
    if (const int code = sendCommandTime(0, kDetectCard, request, 0, waitMs, &answer); code != 0) return code;
    rf::rfInit();
    const int protocol = rf::protocolOfKind(kinds);
    rf::rfUpdateCard(0, [&](rf::Card& c) { c.protocol = protocol; });
    if (!rc663InitCard(0, protocol, answer)) return TVErrors::kCommandFailed;
    if (out) *out = answer;
    return static_cast<int>(answer.size());
}

int rc663ResumeDetection() { return sendCommand(0, kResumeDetection, {}); }

int rc663ResumeLoop(int index) {
    Driver& d = driver();
    const rf::Card card = rf::rfCard(index);
    const std::int64_t now = rf::rfGetTickCount();
    if (d.lastUID.empty()) {
        const auto uid = card.uidBytes();
        d.lastUID.assign(uid.begin(), uid.end());
        d.lastUIDTime = now;
        const int kind = rf::kindOfProtocol(card.protocol, card.type);
        resumeLoop(kind != 0 ? kind : d.kinds.load(), kHeldCardSleep);
        return rf::kCardStillPresent;
    }
    if (now - d.lastUIDTime <= kRecentCardMs) return rf::kCardStillPresent;
    d.lastUID.clear();
    resumeLoop(d.kinds, d.sleepTimeout);
    return 0;
}

void RC663Input::feed(std::span<const std::uint8_t> bytes, std::vector<RC663Frame>& frames) {
    if (buffer_.size() + bytes.size() > kCapacity) buffer_.clear();
    if (bytes.size() > kCapacity) return;
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    while (buffer_.size() >= kFrameHeader) {
        const std::size_t length = (std::size_t(buffer_[2]) << 8) | buffer_[3];
        // A frame this buffer can never hold: the input resynchronises.
        if (length + kFrameHeader > kCapacity) {
            buffer_.clear();
            return;
        }
        if (buffer_.size() < length + kFrameHeader) return;
        const auto end = buffer_.begin() + static_cast<std::ptrdiff_t>(kFrameHeader + length);
        frames.push_back({buffer_[0], buffer_[1], Bytes(buffer_.begin() + kFrameHeader, end)});
        buffer_.erase(buffer_.begin(), end);
    }
}

void rc663DataAvailable(std::span<const std::uint8_t> bytes) {
    Driver& d = driver();
    std::vector<RC663Frame> frames;
    std::vector<RC663Frame> events;
    {
        std::lock_guard guard(d.m);
        d.rxBuf.feed(bytes, frames);
        for (RC663Frame& frame : frames) {
            if (frame.kind & kEventBit) {
                events.push_back(std::move(frame));
            } else {
                d.answers.push_back({frame.status, std::move(frame.payload)});
                d.answerSignal.signal();
            }
        }
    }
    for (RC663Frame& event : events)
        d.detections.async(
            [protocol = event.status, payload = std::move(event.payload)] { cardDetected(protocol, payload); });
}

int rc663IdentVersion() { return driver().identVersion; }

std::size_t rc663QueuedAnswers() {
    Driver& d = driver();
    std::lock_guard guard(d.m);
    return d.answers.size();
}

void rc663ResetForTesting() {
    Driver& d = driver();
    emptyInput();
    d.identDevice = 0;
    d.identVersion = 0;
    d.lastUID.clear();
    d.lastUIDTime = 0;
}
