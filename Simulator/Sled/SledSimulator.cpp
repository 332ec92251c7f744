#include "Simulator/Sled/SledSimulator.h"

#include <algorithm>

namespace sim {

namespace {

// Reply status bytes.
constexpr std::uint8_t kStatusOk = 0;
constexpr std::uint8_t kStatusInvalidCommand = 4;

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// What the log keeps of a command: all of it, but of a head key-load packet
// (0x51 0x2B) only the head header and the block's first 7 bytes (sub-command,
// encrypted or plain, key id, version), never the key.
std::vector<std::uint8_t> loggedData(int channel, std::uint8_t code, const std::vector<std::uint8_t>& data) {
    constexpr std::size_t kKept = 4 + 7;
    const bool head = channel == 0 && (code == 0x21 || code == 0x3E);
    if (head && data.size() > kKept && data[0] == 0x51 && data[4] == 0x2B)
        return std::vector<std::uint8_t>(data.begin(), data.begin() + kKept);
    return data;
}

}  // namespace

std::optional<std::string> connectSequenceMismatch(const std::vector<SledCommand>& log,
                                                   const std::vector<ExpectedCommand>& expected) {
    auto describe = [](int channel, int code, const std::vector<std::uint8_t>& data) {
        std::string text = "channel " + std::to_string(channel) + " code " + std::to_string(code) + " data";
        for (auto b : data) {
            text += ' ';
            text += std::to_string(b);
        }
        return text;
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& e = expected[i];
        if (i >= log.size()) return "command " + std::to_string(i) + " missing: " + describe(e.channel, e.code, e.data);
        const auto& c = log[i];
        bool dataMatches = e.dataIsPrefix ? (c.data.size() >= e.data.size() &&
                                             std::equal(e.data.begin(), e.data.end(), c.data.begin()))
                                          : c.data == e.data;
        if (c.channel != e.channel || c.code != e.code || !dataMatches)
            return "command " + std::to_string(i) + ": expected " + describe(e.channel, e.code, e.data) + ", got " +
                   describe(c.channel, c.code, c.data);
    }
    return std::nullopt;
}

std::shared_ptr<SledSimulator> SledSimulator::create(SledConfig config) {
    std::shared_ptr<SledSimulator> sled(new SledSimulator(std::move(config)));
    EA::AccessoryInfo info = sled->config_;
    if (!sled->config_.firmwareOnAccessory) info.firmwareRevision.clear();
    sled->link_ = EA::AccessoryLink::create(std::move(info), sled->weak_from_this());
    sled->setUpRf();
    return sled;
}

SledSimulator::SledSimulator(SledConfig config)
    : config_(std::move(config)),
      singleChannel_(singleChannel(config_)),
      fwVer_(firmwareNumber(config_.firmwareRevision)),
      head_(config_.headFirmware, config_.headDefaultKey),
      model_(config_.modelNumber) {}

SledSimulator::~SledSimulator() = default;

void SledSimulator::attach(Dispatch::Duration delay) { link_->attach(delay); }
void SledSimulator::detach(Dispatch::Duration delay) { link_->detach(delay); }
bool SledSimulator::attached() const { return link_->attached(); }

// ---- events -------------------------------------------------------------------

bool SledSimulator::scan(const std::string& data, std::uint8_t type, Dispatch::Duration delay) {
    std::vector<std::uint8_t> payload{0x00, 0x00, type};
    payload.insert(payload.end(), data.begin(), data.end());
    return sendEvent(0, 0x05, std::move(payload), delay);
}

void SledSimulator::scanInParts(const std::string& data, std::uint8_t type, std::size_t partSize,
                                Dispatch::Duration delay, Dispatch::Duration gap) {
    // The parts carry the whole event payload (status bytes, type, barcode)
    // cut in pieces: first 0x26, further 0x27, last 0x28.
    std::vector<std::uint8_t> payload{0x00, 0x00, type};
    payload.insert(payload.end(), data.begin(), data.end());
    if (partSize == 0) partSize = 1;
    std::size_t count = (payload.size() + partSize - 1) / partSize;
    if (count < 2) count = 2;  // a first and a last part at least
    partSize = (payload.size() + count - 1) / count;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t from = std::min(payload.size(), i * partSize);
        std::size_t to = std::min(payload.size(), from + partSize);
        std::uint8_t code = i == 0 ? 0x26 : (i + 1 == count ? 0x28 : 0x27);
        sendEvent(0, code, {payload.begin() + from, payload.begin() + to}, delay + gap * static_cast<int>(i));
    }
}

bool SledSimulator::swipe(const std::array<std::string, 3>& tracks, Dispatch::Duration delay) {
    for (const std::string& track : tracks) {
        if (track.size() > SledHead::kMaxTrackLength) return false;
        for (char c : track)
            if (c < 0x20 || c > 0x7E) return false;
    }
    auto work = [weak = weak_from_this(), tracks] {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard<std::mutex> g(self->m_);
        auto payload = self->head_.swipe(tracks);
        self->emitNow(1, sledPacket(self->wireCode(1, 0x05), self->eventId_++, payload));
    };
    if (delay <= Dispatch::Duration::zero()) {
        work();
    } else {
        link_->run(std::move(work), delay);
    }
    return true;
}

std::string SledSimulator::headKeys() const {
    std::lock_guard<std::mutex> g(m_);
    std::string text;
    for (const auto& [id, version] : head_.keyVersions()) {
        if (!text.empty()) text += '\r';
        text += std::to_string(id);
        text += ' ';
        text += std::to_string(version);
    }
    return text;
}

std::pair<int, int> SledSimulator::headEncryption() const {
    std::lock_guard<std::mutex> g(m_);
    return {head_.algorithm(), head_.keyID()};
}

void SledSimulator::button(bool pressed, Dispatch::Duration delay, int number) {
    number = std::clamp(number, 0, 7);
    std::uint8_t state;
    {
        std::lock_guard<std::mutex> g(m_);
        if (fwVer_ > 5054) {
            // Newer firmware: button number in the upper bits, bit 0 pressed.
            state = static_cast<std::uint8_t>((number << 1) | (pressed ? 1 : 0));
        } else {
            // Older firmware: one bit per button, the set of buttons held.
            if (pressed) {
                buttonBits_ |= std::uint8_t(1u << number);
            } else {
                buttonBits_ &= std::uint8_t(~(1u << number));
            }
            state = buttonBits_;
        }
    }
    sendEvent(0, 0x06, {0x00, 0x00, state}, delay);
}

bool SledSimulator::sendEvent(int channel, std::uint8_t code, std::vector<std::uint8_t> payload,
                              Dispatch::Duration delay) {
    if (payload.size() > kMaxPacketPayload) return false;
    auto work = [weak = weak_from_this(), channel, code, payload = std::move(payload)] {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard<std::mutex> g(self->m_);
        self->emitNow(channel, sledPacket(self->wireCode(channel, code), self->eventId_++, payload));
    };
    if (delay <= Dispatch::Duration::zero()) {
        work();
    } else {
        link_->run(std::move(work), delay);
    }
    return true;
}

void SledSimulator::sendRaw(int channel, std::vector<std::uint8_t> bytes, Dispatch::Duration delay) {
    auto work = [weak = weak_from_this(), channel, bytes = std::move(bytes)] {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard<std::mutex> g(self->m_);
        self->emitNow(channel, bytes);
    };
    if (delay <= Dispatch::Duration::zero()) {
        work();
    } else {
        link_->run(std::move(work), delay);
    }
}

// ---- faults and log -------------------------------------------------------------

void SledSimulator::injectFault(std::optional<int> channel, std::optional<std::uint8_t> code, FaultPlan fault,
                                int times) {
    std::lock_guard<std::mutex> g(m_);
    faults_.push_back({channel, code, fault, times});
}

void SledSimulator::clearFaults() {
    std::lock_guard<std::mutex> g(m_);
    faults_.clear();
}

void SledSimulator::mergeNext(int count) {
    std::lock_guard<std::mutex> g(m_);
    mergeLeft_ = std::max(count, 0);
    mergeBuffer_.clear();
}

void SledSimulator::setIdentityFields(std::optional<std::vector<std::string>> fields) {
    std::lock_guard<std::mutex> g(m_);
    identity_ = std::move(fields);
}

std::vector<SledCommand> SledSimulator::commandLog() const {
    std::lock_guard<std::mutex> g(m_);
    return log_;
}

void SledSimulator::clearLog() {
    std::lock_guard<std::mutex> g(m_);
    log_.clear();
}

std::size_t SledSimulator::malformedPackets() const {
    std::lock_guard<std::mutex> g(m_);
    return barReader_.malformed() + msrReader_.malformed();
}

bool SledSimulator::scanning() const {
    std::lock_guard<std::mutex> g(m_);
    return scanning_;
}

bool SledSimulator::beep() const {
    std::lock_guard<std::mutex> g(m_);
    return beep_;
}

int SledSimulator::scanMode() const {
    std::lock_guard<std::mutex> g(m_);
    return scanMode_;
}

int SledSimulator::typeMode() const {
    std::lock_guard<std::mutex> g(m_);
    return typeMode_;
}

std::optional<FaultPlan> SledSimulator::takeFault(int channel, std::uint8_t code) {
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->channel && *it->channel != channel) continue;
        if (it->code && *it->code != code) continue;
        FaultPlan fault = it->fault;
        if (it->times > 0 && --it->times == 0) faults_.erase(it);
        return fault;
    }
    return std::nullopt;
}

// ---- incoming -----------------------------------------------------------------

void SledSimulator::received(const std::string& protocolString, std::span<const std::uint8_t> bytes) {
    std::lock_guard<std::mutex> g(m_);
    HostPacketReader* reader = nullptr;
    if (protocolString == kSledBarProtocol) reader = &barReader_;
    if (protocolString == kSledMsrProtocol) reader = &msrReader_;
    if (!reader) return;
    for (const auto& packet : reader->feed(bytes)) handle(protocolString, packet);
}

void SledSimulator::sessionClosed(const std::string& protocolString) {
    // Half a packet left from a closed session must not prefix the next one.
    std::lock_guard<std::mutex> g(m_);
    if (protocolString == kSledBarProtocol) barReader_ = HostPacketReader{};
    if (protocolString == kSledMsrProtocol) msrReader_ = HostPacketReader{};
}

std::string SledSimulator::protocolFor(int channel) const {
    if (channel == 1 && !singleChannel_) return kSledMsrProtocol;
    return kSledBarProtocol;
}

std::uint8_t SledSimulator::wireCode(int channel, std::uint8_t code) const {
    if (channel == 1 && singleChannel_) return static_cast<std::uint8_t>(code + kOneChannelOffset);
    return code;
}

void SledSimulator::handle(const std::string& protocol, const HostPacket& packet) {
    int channel = protocol == kSledMsrProtocol ? 1 : 0;
    std::uint8_t code = packet.code;
    if (singleChannel_ && channel == 0 && code >= 0xE0 && code <= 0xEF) {
        channel = 1;
        code = static_cast<std::uint8_t>(code - kOneChannelOffset);
    }
    log_.push_back({channel, code, packet.code, packet.messageId, loggedData(channel, code, packet.data)});

    holdRf_ = true;
    std::uint8_t status = kStatusOk;
    std::vector<std::uint8_t> data = answer(channel, code, packet.data, status);
    auto fault = takeFault(channel, code);
    std::uint8_t replyCode = packet.code;
    if (!fault) {
        emitNow(channel, sledReply(replyCode, packet.messageId, status, 0, data));
        releaseRf();
        return;
    }
    switch (fault->kind) {
    case ReplyFault::Status:
        emitNow(channel, sledReply(replyCode, packet.messageId, fault->status, fault->status2, {}));
        break;
    case ReplyFault::Late: emit(channel, sledReply(replyCode, packet.messageId, status, 0, data), fault->delay); break;
    case ReplyFault::Missing: break;
    case ReplyFault::Garbage:
        emitNow(channel, {0x00, 0x00, 0x02, replyCode, 0x55, packet.messageId, 0xAA, 0xAA});
        break;
    case ReplyFault::Split: {
        auto reply = sledReply(replyCode, packet.messageId, status, 0, data);
        int pieces = std::clamp(fault->pieces, 1, static_cast<int>(reply.size()));
        std::size_t size = (reply.size() + pieces - 1) / pieces;
        for (int i = 0; i * size < reply.size(); ++i) {
            std::size_t from = i * size;
            std::size_t to = std::min(reply.size(), from + size);
            emit(channel, {reply.begin() + from, reply.begin() + to}, fault->delay * i);
        }
        break;
    }
    case ReplyFault::Merged:
        mergeLeft_ = 2;
        mergeBuffer_.clear();
        emitNow(channel, sledReply(replyCode, packet.messageId, status, 0, data));
        break;
    case ReplyFault::WrongCode:
        emitNow(channel, sledReply(static_cast<std::uint8_t>(replyCode + 1), packet.messageId, status, 0, data));
        break;
    case ReplyFault::Truncated:
        emitNow(channel, sledPacket(replyCode, packet.messageId, std::vector<std::uint8_t>{status}));
        break;
    case ReplyFault::DropLink: link_->detach(fault->delay); break;
    }
    releaseRf();
}

// The normal reply data of a command, and its status.
std::vector<std::uint8_t> SledSimulator::answer(int channel, std::uint8_t code, const std::vector<std::uint8_t>& data,
                                                std::uint8_t& status) {
    auto arg = [&](std::size_t i) -> int { return i < data.size() ? data[i] : -1; };
    if (channel == 1) {
        switch (code) {
        case 0x00:  // enable the stripe reader
            stripeEnabled_ = true;
            return {};
        case 0x04:  // card-data mode: echoes the mode
            if (data.size() < 2) break;
            cardDataMode_ = data[1];
            return {data[1]};
        }
        status = kStatusInvalidCommand;
        return {};
    }
    switch (code) {
    case 0x01:  // system: identity, clock
        if (arg(0) == 0x05) {
            std::vector<std::string> fields = identity_.value_or(std::vector<std::string>{
                config_.serialNumber, config_.manufacturer, config_.name, model_, config_.firmwareRevision});
            std::string text;
            for (std::size_t i = 0; i < fields.size(); ++i) text += (i ? "|" : "") + fields[i];
            return bytesOf(text);
        }
        if (arg(0) == 0x04) return clock_;
        if (arg(0) == 0x03 && data.size() >= 7) {
            clock_.assign(data.begin() + 1, data.begin() + 7);
            return {};
        }
        break;
    case 0x03: scanning_ = true; return {};
    case 0x04: scanning_ = false; return {};
    case 0x09:
        if (data.size() < 2) break;
        scanMode_ = data[1];
        return {};
    case 0x0B:  // beep: byte 0 of the reply is the enabled flag
        if (data.size() < 2) break;
        beep_ = data[1] != 0;
        return {static_cast<std::uint8_t>(beep_ ? 1 : 0)};
    case 0x15:
        if (data.size() < 2) break;
        typeMode_ = data[1];
        return {data[1]};
    case 0x18: enginePower_ = data; return {};
    case 0x21:  // encrypted head, and the emulated one
    case 0x3E: return head_.answer(data);
    case 0x23:  // engine init string
        return {};
    case 0x20:  // reader-chip frame, and its newer form
    case 0x39: return rfFrame(data, status);
    case 0x3C:  // the secure module
        return samCommand(data, status);
    case 0x3A:  // settings: 01 04 is the auto-off time, 4 bytes big-endian
        if (arg(0) == 0x01 && arg(1) == 0x04) {
            auto s = config_.autoOffSeconds;
            return {std::uint8_t(s >> 24), std::uint8_t(s >> 16), std::uint8_t(s >> 8), std::uint8_t(s)};
        }
        break;
    default: status = kStatusInvalidCommand; return {};
    }
    status = 3;  // invalid argument
    return {};
}

// ---- outgoing -----------------------------------------------------------------

void SledSimulator::emit(int channel, std::vector<std::uint8_t> bytes, Dispatch::Duration delay) {
    if (delay <= Dispatch::Duration::zero()) {
        emitNow(channel, std::move(bytes));
        return;
    }
    link_->run(
        [weak = weak_from_this(), channel, bytes = std::move(bytes)] {
            auto self = weak.lock();
            if (!self) return;
            std::lock_guard<std::mutex> g(self->m_);
            self->emitNow(channel, bytes);
        },
        delay);
}

void SledSimulator::emitNow(int channel, std::vector<std::uint8_t> bytes) {
    std::string protocol = protocolFor(channel);
    if (mergeLeft_ > 0) {
        // Packets of different channels cannot share a piece: the held ones go first.
        if (!mergeBuffer_.empty() && protocol != mergeProtocol_) {
            link_->send(mergeProtocol_, std::move(mergeBuffer_));
            mergeBuffer_.clear();
        }
        mergeProtocol_ = protocol;
        mergeBuffer_.insert(mergeBuffer_.end(), bytes.begin(), bytes.end());
        if (--mergeLeft_ > 0) return;
        bytes = std::move(mergeBuffer_);
        mergeBuffer_.clear();
    }
    link_->send(protocol, std::move(bytes));
}

}  // namespace sim
