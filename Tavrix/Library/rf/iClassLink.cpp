#include "Tavrix/Library/rf/iClassLink.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "Platform/Dispatch/Dispatch.h"
#include "Tavrix/Library/rf/BerTlv.h"
#include "Tavrix/Library/rf/VardaRF.h"
#include "Tavrix/Library/rf/rf.h"

namespace sam {

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kCoreNode = 0x01;
constexpr std::uint8_t kRfNode = 0x14;
constexpr std::uint8_t kApplicationNode = 0x44;
constexpr std::size_t kFraming = 8;  // six bytes before the payload, the status word after
constexpr Dispatch::Duration kAnswerWait = 2000ms;
constexpr std::uint16_t kRfExchangeFailed = 0x0020;
// The dispatcher's answers besides a payload length.
constexpr int kSamNoAnswer = TVErrors::kGeneralError;    // no answer in time
constexpr int kSamBadRequest = TVErrors::kGeneralError;  // an RF node answer not understood
constexpr int kSamStatusFailed = -2;                     // a status word other than 0x9000

struct Link {
    std::mutex m;
    Bytes rxBuf;
    Dispatch::Semaphore signal{0};
};

Link& link() {
    static Link l;
    return l;
}

Bytes nested(std::initializer_list<std::uint8_t> tags, const Bytes& inner) {
    Bytes value = inner;
    for (auto it = std::rbegin(tags); it != std::rend(tags); ++it) value = rf::berTlv(*it, value);
    return value;
}

int be(const Bytes& value, std::size_t from, std::size_t count) {
    int out = 0;
    for (std::size_t i = from; i < from + count && i < value.size(); ++i) out = (out << 8) | value[i];
    return out;
}

// The module asks for a card exchange: protocol (TLV 81, byte 1), command
// and parameter (TLV 85), time-out in microseconds (TLV 82), data (TLV 80).
void serveExchange(const std::vector<rf::Tlv>& request) {
    const rf::Tlv* data = rf::findTlv(request, 0x80);
    if (!data) return;
    const rf::Tlv* protocolTlv = rf::findTlv(request, 0x81);
    const rf::Tlv* commandTlv = rf::findTlv(request, 0x85);
    const rf::Tlv* timeoutTlv = rf::findTlv(request, 0x82);
    const int protocol = protocolTlv && protocolTlv->value.size() > 1 ? protocolTlv->value[1] : 2;
    const int command = commandTlv ? be(commandTlv->value, 0, 2) : 0;
    const int parameter = commandTlv && commandTlv->value.size() > 2 ? commandTlv->value[2] : 0;
    const int micros = timeoutTlv ? be(timeoutTlv->value, 0, timeoutTlv->value.size()) : 0;
    const int timeout = micros == 0 ? 0 : micros / 1000 + 1;
    Bytes answer;
    const int result = iClassRFCommand(protocol, command, parameter, data->value, answer, timeout);
    if (result < 0) hfCommandResponseRxData(nullptr, kRfExchangeFailed);
    else hfCommandResponseRxData(&answer, 0);
}

}  // namespace

Bytes frame(std::span<const std::uint8_t> payload) {
    const std::size_t length = payload.size() + 6;
    const auto lengthHigh = static_cast<std::uint8_t>(length >> 8);
    const auto lengthLow = static_cast<std::uint8_t>(length);
    const std::uint8_t head[] = {0xA0, 0xDA, 0x02, 0x63, 0x00, lengthHigh, lengthLow,
                                 0x44, 0x0A, 0x44, 0x00, 0x00, 0x00};
    Bytes out(sizeof head + payload.size() + 2, 0x00);
    std::copy(std::begin(head), std::end(head), out.begin());
    std::copy(payload.begin(), payload.end(), out.begin() + sizeof head);
    return out;
}

int iClassWrite(std::span<const std::uint8_t> bytes) {
    Bytes data{0x04};
    data.insert(data.end(), bytes.begin(),
                bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(bytes.size(), 1023)));
    LibError error;
    return VardaRF::shared()->iClassCommand(data, &error) ? 0 : TVErrors::kTimeout;
}

int iClassRFCommand(int, int command, int parameter, std::span<const std::uint8_t> data, Bytes& out, int timeout) {
    Bytes request{0xFF,
                  static_cast<std::uint8_t>(command >> 8),
                  static_cast<std::uint8_t>(command),
                  static_cast<std::uint8_t>(parameter),
                  static_cast<std::uint8_t>(timeout >> 8),
                  static_cast<std::uint8_t>(timeout)};
    request.insert(request.end(), data.begin(),
                   data.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(data.size(), 506)));
    rf::RFCardLock lock;
    const int result = rf::rfCardTransceive(rf::kProtocolPicoPass, request, out);
    return result < 0 ? result : static_cast<int>(out.size());
}

void iClassReset() {}

int cmdSend(std::span<const std::uint8_t> payload, Bytes* out, bool wait) {
    {
        std::lock_guard guard(link().m);
        link().rxBuf.clear();
    }
    if (const int sent = iClassWrite(frame(payload)); sent != 0) return sent;
    return wait ? dispatcher(out) : 0;
}

std::optional<int> handleAnswer(std::span<const std::uint8_t> answer, Bytes* out) {
    // Too short for its framing: not an answer.
    if (answer.size() < kFraming) return std::nullopt;
    if (answer[answer.size() - 2] != 0x90 || answer[answer.size() - 1] != 0x00) return kSamStatusFailed;
    const std::uint8_t node = answer[1];
    const Bytes payload(answer.begin() + 6, answer.end() - 2);
    const auto tlvs = rf::parseBerTlvs(payload);
    switch (node) {
    case kCoreNode: {
        if (!tlvs || tlvs->empty() || tlvs->front().tag != 0xA5) return std::nullopt;
        const auto inner = rf::parseBerTlvs(tlvs->front().value);
        if (!inner || inner->empty() || inner->front().tag != 0x82) return std::nullopt;
        iClassReset();
        if (out) *out = payload;
        return static_cast<int>(payload.size());
    }
    case kRfNode: {
        if (!tlvs || tlvs->empty() || tlvs->front().tag != 0xA1) return kSamBadRequest;
        const auto inner = rf::parseBerTlvs(tlvs->front().value);
        if (!inner || inner->empty()) return kSamBadRequest;
        if (inner->front().tag == 0xA1) {
            const auto request = rf::parseBerTlvs(inner->front().value);
            if (!request) return kSamBadRequest;
            serveExchange(*request);
        } else if (inner->front().tag == 0x82) {
            samResponseAcknowledge();
        }
        return std::nullopt;
    }
    case kApplicationNode:
        if (out) *out = payload;
        return static_cast<int>(payload.size());
    default: return std::nullopt;
    }
}

int dispatcher(Bytes* out) {
    Link& l = link();
    auto deadline = Dispatch::Clock::now() + kAnswerWait;
    for (;;) {
        Bytes answer;
        const auto taken = [&] {
            answer.swap(l.rxBuf);
            return !answer.empty();
        };
        if (!rf::waitUntil(l.m, l.signal, taken, deadline)) return kSamNoAnswer;
        deadline = Dispatch::Clock::now() + kAnswerWait;
        if (const std::optional<int> result = handleAnswer(answer, out)) return *result;
    }
}

Bytes serialNumberRequest() { return nested({0xA0}, rf::berTlv(0x96, Bytes{})); }

Bytes rfAnswerRequest(const Bytes* data, int status) {
    Bytes inner;
    if (data && !data->empty()) inner = rf::berTlv(0x80, *data);
    const Bytes code =
        rf::berTlv(0x81, Bytes{static_cast<std::uint8_t>(status >> 8), static_cast<std::uint8_t>(status)});
    inner.insert(inner.end(), code.begin(), code.end());
    return nested({0xBD, 0xA0, 0xA0}, inner);
}

Bytes acknowledgeRequest() { return nested({0xBD}, rf::berTlv(0x8A, Bytes{})); }

int samCommandGetSerialNumber(Bytes* out) { return cmdSend(serialNumberRequest(), out, true); }

int hfCommandResponseRxData(const Bytes* data, int status) {
    return cmdSend(rfAnswerRequest(data, status), nullptr, false);
}

int samResponseAcknowledge() { return cmdSend(acknowledgeRequest(), nullptr, false); }

void resetForTesting() {
    std::lock_guard guard(link().m);
    link().rxBuf.clear();
}

}  // namespace sam

void iClassDataAvailable(const std::uint8_t* bytes, std::size_t length) {
    sam::Link& l = sam::link();
    {
        std::lock_guard guard(l.m);
        // More than the buffer holds is refused.
        if (l.rxBuf.size() + length > sam::kReceiveCapacity) return;
        l.rxBuf.insert(l.rxBuf.end(), bytes, bytes + length);
    }
    l.signal.signal();
}
