#pragma once
// A simulated qRF mini UHF reader at the far end of the accessory streams.
// It reads the host's request packets with its own decoder (ReaderWire.h),
// answers the firmware-release and inventory requests from a scripted tag
// field, and misbehaves on request. Every request it decodes goes into a log.
//
// Threads: the reader answers on its link's far-end context; every public
// call may come from any thread. Delays are on the Dispatch clock.
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/ExternalAccessory/AccessoryLink.h"
#include "Simulator/Reader/ReaderWire.h"

namespace sim {

// The accessory the reader appears as, and how it answers.
struct ReaderConfig : EA::AccessoryInfo {
    ReaderConfig()
        : EA::AccessoryInfo{.name = "qRF mini",
                            .manufacturer = "Quorvel",
                            .modelNumber = "qRF mini",
                            .serialNumber = "QRF-0001",
                            .firmwareRevision = "2.1.0",
                            .hardwareRevision = "1.0",
                            .protocolStrings = {"com.quorvel.rfid.protocol"}} {}
    // Text of the firmware-release answer.
    std::string firmwareRelease = "qRF mini FW 2.1.0";
    // Logical source and read point written with every tag.
    std::string logicalSource = "Source_0";
    std::string readPoint = "Ant1";
    std::int16_t tagType = 1;
    // Largest inventory answer; tags that do not fit are left out of the
    // round (unless the reader sends its full field, see setFullField).
    std::size_t maxAnswerBytes = 10000;
};

// What the reader does instead of its normal answer.
enum class ReaderFault {
    Missing,    // no answer at all
    Late,       // the normal answer, `delay` later
    Split,      // the answer in `pieces` parts, `delay` apart
    Merged,     // the answer held back and sent with the next answer in one piece
    Malformed,  // a broken answer of the kind `malformed`
    DropLink,   // the reader leaves (detach), `delay` later, without answering
};

// Kinds of broken answers.
enum class Malformation {
    Garbage,              // bytes that are no packet (wrong marker and vendor)
    ShortAvpLength,       // an AVP whose length is below its 6-byte head
    ValuePastEnd,         // an AVP whose value runs past the packet's end
    HeaderLengthLonger,   // header total length larger than the bytes sent
    HeaderLengthShorter,  // header total length smaller than the bytes sent
    StringWithoutNul,     // a text AVP (source or firmware) without its NUL
    ZeroIdLength,         // a tag whose ID length is 0
    IdLengthPastValue,    // a tag whose ID length exceeds its ID value
    WrongCommand,         // the command AVP of the other command
};

struct ReaderFaultPlan {
    ReaderFault kind = ReaderFault::Missing;
    Dispatch::Duration delay = std::chrono::milliseconds(10);
    int pieces = 2;
    Malformation malformed = Malformation::Garbage;
};

// `count` distinct 12-byte EPCs in hexadecimal, numbered from `first` on
// (E2801160 and the number in 16 digits): a crowd for the tag field.
std::vector<std::string> numberedEpcs(int first, int count);

class ReaderSimulator : public EA::AccessoryFarEnd, public std::enable_shared_from_this<ReaderSimulator> {
public:
    static std::shared_ptr<ReaderSimulator> create(ReaderConfig config = {});
    ~ReaderSimulator() override;

    const ReaderConfig& config() const { return config_; }
    const std::shared_ptr<EA::AccessoryLink>& link() const { return link_; }

    // Attach and detach the reader (and attach it again), now or later.
    void attach(Dispatch::Duration delay = Dispatch::Duration::zero());
    void detach(Dispatch::Duration delay = Dispatch::Duration::zero());
    bool attached() const;

    // The tag field. Each listed EPC (hexadecimal, any letter case, an even
    // number of digits, 1 to 64 bytes) enters the field; an EPC listed twice
    // stands twice in every inventory round until it leaves. Leaving removes
    // every occurrence of each listed EPC. Answers false (and changes
    // nothing) when an EPC is not valid hexadecimal.
    bool tagsEnter(const std::vector<std::string>& epcs, Dispatch::Duration delay = {});
    bool tagsLeave(const std::vector<std::string>& epcs, Dispatch::Duration delay = {});
    void clearField();
    // The field as the next round reports it (EPCs in upper-case hex).
    std::vector<std::string> field() const;
    // On: every inventory answer carries every tag of the field, however
    // long it gets, as a reader with a full field does; an answer longer than
    // its 16-bit length field can say declares 65535 bytes. Off (the start):
    // tags past maxAnswerBytes are left out.
    void setFullField(bool on);

    // The reader ignores the next `requests` requests (any command).
    void silent(int requests);
    // The next `rounds` inventory answers carry `status` (not 0) and no tags.
    void failRounds(int rounds, std::int16_t status);
    // The next `times` requests of `command` (nothing: any command) get the
    // fault instead of the normal answer; times < 0 keeps it for good.
    // Faults are tried in the order given; silence comes first.
    void injectFault(std::optional<std::uint16_t> command, ReaderFaultPlan fault, int times = 1);
    void clearFaults();
    // Bytes sent as they are, now or later.
    void sendRaw(std::vector<std::uint8_t> bytes, Dispatch::Duration delay = {});

    // The latest requests decoded, oldest first (at most kLogLimit).
    static constexpr std::size_t kLogLimit = 10000;
    std::vector<ReaderRequest> requestLog() const;
    void clearLog();
    std::size_t inventoryRequests() const;
    std::size_t firmwareRequests() const;
    // Received bytes that were no request packet (skipped by the decoder).
    std::size_t malformedRequests() const;

    // The far end.
    void received(const std::string& protocolString, std::span<const std::uint8_t> bytes) override;
    void sessionClosed(const std::string& protocolString) override;

private:
    explicit ReaderSimulator(ReaderConfig config);

    struct Armed {
        std::optional<std::uint16_t> command;
        ReaderFaultPlan fault;
        int times;
    };

    // Lock held.
    void handle(const ReaderRequest& request);
    std::optional<ReaderFaultPlan> takeFault(std::uint16_t command);
    std::vector<std::uint8_t> answerFor(const ReaderRequest& request);
    std::vector<std::uint8_t> malformedAnswer(const ReaderRequest& request, Malformation kind);
    void emit(std::vector<std::uint8_t> bytes, Dispatch::Duration delay = {});

    const ReaderConfig config_;
    std::shared_ptr<EA::AccessoryLink> link_;

    mutable std::mutex m_;
    RequestDecoder decoder_;
    std::deque<ReaderRequest> log_;  // the latest kLogLimit requests
    std::vector<std::vector<std::uint8_t>> field_;
    std::vector<Armed> faults_;
    bool fullField_ = false;
    int silentLeft_ = 0;
    int failLeft_ = 0;
    std::int16_t failStatus_ = 0;
    std::vector<std::uint8_t> held_;  // a merged answer waiting for the next one
    std::size_t inventoryCount_ = 0;
    std::size_t firmwareCount_ = 0;
};

}  // namespace sim
