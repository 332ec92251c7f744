#pragma once
// A simulated Varda/Omnira sled at the far end of the accessory streams. It
// reads the host's command packets with its own reader (SledWire.h),
// answers every command a host sends on connect, a barcode read and the
// encrypted head's commands (SledHead.h), sends barcode, button and swipe
// events, carries the frames of its RF reader chip to the card in its field,
// and misbehaves on request. Every command it receives goes into a log,
// key-load blocks cut after their key id and version.
//
// Threads: the sled answers on its link's far-end context; every public call
// may come from any thread. Delays are on the Dispatch clock.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/ExternalAccessory/AccessoryLink.h"
#include "Simulator/Sled/CardField.h"
#include "Simulator/Sled/SamModule.h"
#include "Simulator/Sled/SledHead.h"
#include "Simulator/Sled/SledModel.h"
#include "Simulator/Sled/SledWire.h"

namespace sim {

class ReaderChip;

// One command as the sled received it. `channel` and `code` are as the host
// means them (a one-channel sled's 0xE0 offset undone); `wireCode` is the
// byte on the wire.
struct SledCommand {
    int channel = 0;
    std::uint8_t code = 0;
    std::uint8_t wireCode = 0;
    std::uint8_t messageId = 0;
    std::vector<std::uint8_t> data;
};

// What the sled does instead of a normal reply.
enum class ReplyFault {
    Status,     // reply with `status` and `status2` and no data
    Late,       // the normal reply, `delay` later
    Missing,    // no reply at all
    Garbage,    // bytes with a wrong direction byte instead of the reply
    Split,      // the reply in `pieces` parts, `delay` apart
    Merged,     // the reply held back and sent with the next packet in one piece
    WrongCode,  // the reply carries the command code + 1
    Truncated,  // a reply packet whose payload holds only the status byte
    DropLink,   // the sled leaves (detach), `delay` later
};

struct FaultPlan {
    ReplyFault kind = ReplyFault::Missing;
    Dispatch::Duration delay = std::chrono::milliseconds(10);
    std::uint8_t status = 0;
    std::uint8_t status2 = 0;
    int pieces = 2;
};

// Compares the start of a command log with the commands a connect must send
// (expectedConnectCommands): nothing when they agree, else what differs.
std::optional<std::string> connectSequenceMismatch(const std::vector<SledCommand>& log,
                                                   const std::vector<ExpectedCommand>& expected);

class SledSimulator : public EA::AccessoryFarEnd, public std::enable_shared_from_this<SledSimulator> {
public:
    static std::shared_ptr<SledSimulator> create(SledConfig config = {});
    ~SledSimulator() override;

    const SledConfig& config() const { return config_; }
    const std::shared_ptr<EA::AccessoryLink>& link() const { return link_; }

    // Attach and detach the sled (and attach it again), now or later.
    void attach(Dispatch::Duration delay = Dispatch::Duration::zero());
    void detach(Dispatch::Duration delay = Dispatch::Duration::zero());
    bool attached() const;

    // Events. A barcode: the engine's type code and the barcode bytes, sent
    // whole, or in parts of at most `partSize` payload bytes `gap` apart.
    // A packet's length field has 16 bits: a barcode sent whole holds at most
    // kMaxBarcodeLength bytes, and a longer one is refused (false, nothing sent).
    static constexpr std::size_t kMaxBarcodeLength = kMaxPacketPayload - 3;
    bool scan(const std::string& data, std::uint8_t type = kEan13, Dispatch::Duration delay = {});
    void scanInParts(const std::string& data, std::uint8_t type, std::size_t partSize, Dispatch::Duration delay = {},
                     Dispatch::Duration gap = std::chrono::milliseconds(10));
    // A card swiped through the encrypted head: the texts it reads on tracks
    // 1 to 3, sentinels included ("" leaves a track out), sent as the
    // encrypted-stripe event on the stripe channel. Refused (false, nothing
    // sent) when a track holds a character outside printable ASCII or more
    // than SledHead::kMaxTrackLength of them.
    bool swipe(const std::array<std::string, 3>& tracks, Dispatch::Duration delay = {});
    // The head's key state: "id version" for each slot that holds a key, in
    // id order, joined by carriage returns (no key bytes).
    std::string headKeys() const;
    // The head's encryption setting (algorithm, key id).
    std::pair<int, int> headEncryption() const;

    // The scan button (button 0 unless told), in the firmware's own form.
    void button(bool pressed, Dispatch::Duration delay = {}, int number = 0);
    // Any event packet (channel as the host means it) or raw bytes. A payload
    // longer than kMaxPacketPayload is refused (false, nothing sent).
    bool sendEvent(int channel, std::uint8_t code, std::vector<std::uint8_t> payload, Dispatch::Duration delay = {});
    void sendRaw(int channel, std::vector<std::uint8_t> bytes, Dispatch::Duration delay = {});

    // Faults: the next `times` commands matching channel and code (nothing
    // matches any) get the fault instead of their normal reply; times < 0
    // keeps the fault for good. Faults are tried in the order given.
    void injectFault(std::optional<int> channel, std::optional<std::uint8_t> code, FaultPlan fault, int times = 1);
    void clearFaults();
    // The next `count` packets the sled sends go out together in one piece.
    void mergeNext(int count);
    // Fields of the identity reply (default: serial, manufacturer, name,
    // model, firmware revision).
    void setIdentityFields(std::optional<std::vector<std::string>> fields);

    std::vector<SledCommand> commandLog() const;
    void clearLog();
    // Packets dropped for a wrong first or direction byte.
    std::size_t malformedPackets() const;

    // What the host set.
    bool scanning() const;
    bool beep() const;
    int scanMode() const;
    int typeMode() const;

    static constexpr std::uint8_t kEan13 = 'B';  // the Opticon engine's code for EAN-13

    // RF cards (SledSimulator_RF.cpp). A card of a kind (CardField::kinds())
    // and UID enters the field, now or later; empty when it can, else what
    // is wrong (then nothing happens).
    std::string cardPresent(const std::string& kind, const std::vector<std::uint8_t>& uid,
                            Dispatch::Duration delay = {});
    void presentCard(std::unique_ptr<SimCard> card, Dispatch::Duration delay = {});
    void cardRemove(Dispatch::Duration delay = {});
    // The card in the field leaves after that many more card frames.
    void cardTear(int frames);
    // A card's whole memory; none for a UID no card has had.
    std::optional<std::vector<std::uint8_t>> cardMemory(const std::vector<std::uint8_t>& uid) const;
    // A look at the field and the reader chip, under the sled's lock.
    void withRf(const std::function<void(CardField&, ReaderChip*)>& look) const;
    // The model string from now on: the sled is unplugged and plugged in
    // again reporting it, with the reader chip and secure module its feature
    // codes name ("R6" RC663, "RF" PN544, "HD" the module).
    void setModel(const std::string& model);
    std::string model() const;
    // What the secure module was asked, in order; a silent module answers nothing.
    std::vector<SamModule::Request> samLog() const;
    void setSamSilent(bool silent);
    // Told of each request the module takes (under the sled's lock).
    void onSamRequest(std::function<void(const SamModule::Request&)> observer);

    // The far end.
    void received(const std::string& protocolString, std::span<const std::uint8_t> bytes) override;
    void sessionClosed(const std::string& protocolString) override;

private:
    explicit SledSimulator(SledConfig config);

    struct Armed {
        std::optional<int> channel;
        std::optional<std::uint8_t> code;
        FaultPlan fault;
        int times;
    };

    // Lock held.
    void handle(const std::string& protocol, const HostPacket& packet);
    std::optional<FaultPlan> takeFault(int channel, std::uint8_t code);
    std::vector<std::uint8_t> answer(int channel, std::uint8_t code, const std::vector<std::uint8_t>& data,
                                     std::uint8_t& status);

    void emit(int channel, std::vector<std::uint8_t> bytes, Dispatch::Duration delay = {});
    void emitNow(int channel, std::vector<std::uint8_t> bytes);
    std::string protocolFor(int channel) const;
    std::uint8_t wireCode(int channel, std::uint8_t code) const;
    // RF (lock held): the chip for the model, a chip frame, chip bytes to
    // the host (held back while a command is handled, so that they follow
    // its reply).
    void setUpRf();
    std::vector<std::uint8_t> rfFrame(const std::vector<std::uint8_t>& data, std::uint8_t& status);
    std::vector<std::uint8_t> samCommand(const std::vector<std::uint8_t>& data, std::uint8_t& status);
    void rfEmit(std::vector<std::uint8_t> chipBytes);
    void emitEvent(std::uint8_t code, std::vector<std::uint8_t> payload);
    void releaseRf();

    const SledConfig config_;
    const bool singleChannel_;
    const int fwVer_;
    std::shared_ptr<EA::AccessoryLink> link_;

    mutable std::mutex m_;
    HostPacketReader barReader_;
    HostPacketReader msrReader_;
    std::vector<SledCommand> log_;
    std::vector<Armed> faults_;
    std::optional<std::vector<std::string>> identity_;
    int mergeLeft_ = 0;
    std::string mergeProtocol_;
    std::vector<std::uint8_t> mergeBuffer_;
    std::uint8_t eventId_ = 0;

    bool scanning_ = false;
    int scanMode_ = 0;
    int typeMode_ = 0;
    bool beep_ = true;
    std::vector<std::uint8_t> enginePower_;
    std::vector<std::uint8_t> clock_ = {24, 1, 1, 0, 0, 0};
    int cardDataMode_ = 0;
    bool stripeEnabled_ = false;
    std::uint8_t buttonBits_ = 0;
    SledHead head_;

    std::string model_;  // the model string reported now
    CardField cards_;
    std::shared_ptr<ReaderChip> chip_;
    std::unique_ptr<SamModule> sam_;
    std::function<void(const SamModule::Request&)> samObserver_;
    bool holdRf_ = false;
    std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> heldRf_;  // events to follow the reply
    std::vector<std::uint8_t>* rfReply_ = nullptr;  // where answers go while they go in the reply
};

}  // namespace sim
