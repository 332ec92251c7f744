// The packet link of the sled component: the command writer, the reply wait
// and the splitter's routing of incoming packets.
#include <algorithm>

#include "Tavrix/Library/link/EAManager.h"
#include "Tavrix/Library/link/EAStream.h"
#include "Tavrix/Library/link/TVUNICommRunLoop.h"
#include "Tavrix/Library/link/Varda.h"
#include "Tavrix/Library/misc/TVSleep.h"
#include "Tavrix/Library/misc/TVUNIGlobals.h"

namespace {

using namespace std::chrono_literals;
constexpr std::size_t kUpdaterPieceSize = 127;

// Releases the command lock when the exchange ends, however it ends.
class CommandLockHold {
public:
    explicit CommandLockHold(Dispatch::Semaphore& lock) : lock_(lock) {}
    ~CommandLockHold() { release(); }
    void release() {
        if (held_) {
            held_ = false;
            lock_.signal();
        }
    }

private:
    Dispatch::Semaphore& lock_;
    bool held_ = true;
};

}  // namespace

std::optional<Varda::Bytes> Varda::sendCommand(int channel, std::uint8_t command, std::span<const std::uint8_t> data,
                                               bool forced, LibError* error) {
    using namespace VardaPacket;
    if (!cmdLock_.wait(30s)) {
        setLibError(error, TVUNIGlobals::makeError(TVErrors::kTimeout, "Failed aquiring command lock"));
        return std::nullopt;
    }
    CommandLockHold hold(cmdLock_);
    if (connstate_ != TVConnState::Connected) {
        setLibError(error, TVUNIGlobals::makeError(TVErrors::kTimeout, "Device not connected"));
        return std::nullopt;
    }
    if (!forced && firmwareUpdate_) {
        setLibError(error, TVUNIGlobals::makeError(TVErrors::kCommandFailed,
                                                   "Firmware update is in progress, command rejected"));
        return std::nullopt;
    }
    if (data.size() + kHeaderSize >= kMaxPacketSize + 1) {
        setLibError(error, TVUNIGlobals::makeError(TVErrors::kInvalidParameter, "Input length is too big"));
        return std::nullopt;
    }
    const Address address = outgoing(nChannels_, channel, command);

    // While it lives the link stores the reply to this command; it stops when
    // the exchange ends, however it ends, and before the command lock is let go.
    class AwaitingReply {
    public:
        AwaitingReply(Varda& varda, std::uint8_t code) : varda_(varda) {
            std::lock_guard guard(varda_.replyLock_);
            varda_.cmdLen_ = 0;
            varda_.awaitingReply_ = true;
            varda_.awaitedCode_ = code;
        }
        ~AwaitingReply() {
            std::lock_guard guard(varda_.replyLock_);
            varda_.awaitingReply_ = false;
        }
        AwaitingReply(const AwaitingReply&) = delete;
        AwaitingReply& operator=(const AwaitingReply&) = delete;

    private:
        Varda& varda_;
    };

    enum class LinkFailure { None, Send, Lost };
    LinkFailure failure = LinkFailure::None;
    std::shared_ptr<EAStream> stream;
    try {
        const std::size_t length = buildCommand(txBuffer_.data(), address.code, messageId_++, data);
        // Forget the wake-ups of earlier replies and state changes.
        while (replySignal_.wait(Dispatch::Duration::zero())) {
        }
        {
            AwaitingReply awaiting(*this, address.code);
            stream = eaStream();
            if (!stream || !writePacket(stream, address.channel, txBuffer_.data(), length)) {
                failure = LinkFailure::Send;
            } else if (commWaitData(kHeaderSize, kResponseTimeoutSeconds_, stream) < kHeaderSize) {
                failure = LinkFailure::Lost;
            } else {
                // Copy the reply out while no late packet can replace it.
                std::lock_guard guard(replyLock_);
                const std::size_t n = declaredLength(cmdBuffer_.data());
                // A reply too short for its two status bytes is malformed.
                if (cmdLen_ < n + kHeaderSize || n < 2) {
                    setLibError(error, TVUNIGlobals::makeError(TVErrors::kTimeout,
                                                               "Wrong packet length received: channel=%d, command=%02x",
                                                               address.channel, address.code));
                    return std::nullopt;
                }
                if (cmdBuffer_[3] != address.code) {
                    setLibError(error, TVUNIGlobals::makeError(
                                           TVErrors::kTimeout,
                                           "Wrong command received: channel=%d. Expected: %02x but received: %02x",
                                           address.channel, address.code, cmdBuffer_[3]));
                    return std::nullopt;
                }
                if (auto status = statusError(cmdBuffer_[6], cmdBuffer_[7], address.channel, address.code)) {
                    setLibError(error, std::move(*status));
                    return std::nullopt;
                }
                return Bytes(cmdBuffer_.begin() + 8, cmdBuffer_.begin() + static_cast<std::ptrdiff_t>(n + kHeaderSize));
            }
        }
    } catch (...) {
        setLibError(error, TVUNIGlobals::makeError(TVErrors::kGeneralError, "Unknown error occured"));
        return std::nullopt;
    }
    // The reply never came: the link starts over, after the command lock is
    // let go. Not when the connection the command went out on has gone with
    // its accessory, or another has taken its place (the sled unplugged, and
    // maybe plugged back already): that close is the component's loss of the
    // sled, and the recovery would close and shut out the sled now attached.
    hold.release();
    if (!linkGone(stream)) recoverLink();
    setLibError(
        error, TVUNIGlobals::makeError(TVErrors::kTimeout,
                                       failure == LinkFailure::Send ? "Timeout sending data: channel=%d, command=%02x"
                                                                    : "Command response lost: channel=%d, command=%02x",
                                       address.channel, address.code));
    return std::nullopt;
}

bool Varda::writePacket(const std::shared_ptr<EAStream>& stream, int channel, const std::uint8_t* packet,
                        std::size_t length) {
    if (!lamVarda_) return stream->write(channel, packet, length);
    for (std::size_t offset = 0; offset < length; offset += kUpdaterPieceSize) {
        if (offset > 0) tvSleep(50ms);
        const std::size_t piece = std::min(kUpdaterPieceSize, length - offset);
        if (!stream->write(channel, packet + offset, piece)) return false;
    }
    return true;
}

bool Varda::linkGone(const std::shared_ptr<EAStream>& stream) const {
    if (!stream) return false;
    if (eaStream() != stream) return true;
    const auto accessory = stream->eaAccessory();
    return !accessory || !accessory->isConnected();
}

void Varda::recoverLink() {
    disconnect();
    setConnState(TVConnState::Connecting);
    const auto name = deviceName();
    EAManager::sharedManager().setDisabledAccessory(name.value_or(""));
}

std::size_t Varda::commWaitData(std::size_t count, double seconds) { return commWaitData(count, seconds, eaStream()); }

std::size_t Varda::commWaitData(std::size_t count, double seconds, const std::shared_ptr<EAStream>& stream) {
    if (count < 1) return 0;
    auto held = [this] {
        std::lock_guard guard(replyLock_);
        return cmdLen_;
    };
    if (held() >= count) return count;
    const auto start = Dispatch::Clock::now();
    const auto limit = Dispatch::durationFromSeconds(seconds);
    for (;;) {
        const auto elapsed = Dispatch::Clock::now() - start;
        if (elapsed > limit) return std::min(count, held());
        // Once the command's stream has closed, or another connection has
        // taken its place (a sled plugged back at once, connected again), the
        // reply can no longer come.
        if (connstate_ != TVConnState::Connected || !stream || eaStream() != stream || !stream->isOpen()) return 0;
        if (held() >= count) return count;
        // A stored reply signals at once; the slice bounds how late a closed
        // stream is noticed.
        replySignal_.wait(std::min<Dispatch::Duration>(10ms, limit - elapsed + 1ns));
    }
}

static_assert(VardaPacketSplitter::kMaxChannels >= EAStream::kMaxChannels,
              "the splitter keeps a drop count for every channel the stream reads");

std::size_t Varda::accessoryData(int channel, const std::uint8_t* buffer, std::size_t length) {
    if (joinResetRequested_.exchange(false)) splitter_.reset();
    return splitter_.accessoryData(channel, buffer, length, nChannels_, *this);
}

void Varda::onEvent(Bytes event) {
    auto self = sharedPointer();
    Dispatch::Queue::main().async([self, event = std::move(event)]() mutable { self->processData(event); });
}

void Varda::onReply(std::span<const std::uint8_t> packet) {
    {
        std::lock_guard guard(replyLock_);
        // Only a command waiting for its reply takes one, and a reply to that
        // command is not replaced by a later packet before it is copied out.
        if (!awaitingReply_) return;
        if (cmdLen_ >= VardaPacket::kHeaderSize && cmdBuffer_[3] == awaitedCode_) return;
        std::copy(packet.begin(), packet.end(), cmdBuffer_.begin());
        cmdLen_ = packet.size();
    }
    replySignal_.signal();
}

void Varda::setChipReceiver(std::shared_ptr<VardaChipReceiver> receiver) {
    std::lock_guard guard(receiverLock_);
    chipReceiver_ = std::move(receiver);
}

std::shared_ptr<VardaChipReceiver> Varda::chipReceiver() const {
    std::lock_guard guard(receiverLock_);
    return chipReceiver_;
}

void Varda::onRfData(Bytes data) {
    // The RF layer parses chip input off this thread, in arrival order.
    if (const auto receiver = chipReceiver()) receiver->chipData(std::move(data));
}

void Varda::onSamData(std::span<const std::uint8_t> data) {
    std::copy(data.begin(), data.end(), samBuffer_.begin());
    if (const auto receiver = chipReceiver()) receiver->samData(samBuffer_.data(), data.size());
}
