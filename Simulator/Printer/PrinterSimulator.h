#pragma once
// A simulated Selvoran receipt printer at the far end of the accessory
// streams. It reads what the host sends with its own reader
// (PrinterWire.h), answers identification, full-status and feature
// requests, counts keep-alives, prints text and raster pages onto its paper
// (ReceiptRenderer.h) and misbehaves on request. Every command it receives
// goes into a log.
//
// Threads: the printer reads and answers on its link's far-end context;
// every public call may come from any thread but that context. Delays are
// on the Dispatch clock.
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/ExternalAccessory/AccessoryLink.h"
#include "Simulator/Printer/PrinterModels.h"
#include "Simulator/Printer/PrinterWire.h"
#include "Simulator/Printer/Receipt.h"
#include "Simulator/Printer/ReceiptRenderer.h"

namespace sim {

// The accessory the printer appears as, and how it behaves.
struct PrinterConfig : EA::AccessoryInfo {
    PrinterConfig()
        : EA::AccessoryInfo{.name = "Selvoran Printer",
                            .manufacturer = "SELVORAN",
                            .modelNumber = "LX3380H",
                            .serialNumber = "PRN-0001",
                            .firmwareRevision = "1.00",
                            .hardwareRevision = "1.0",
                            .protocolStrings = {"com.selvoran.printer"}} {}
    // The id the printer identifies as (any 16-bit value, also ids of no model).
    int printerId = 168;
    // A 300-dpi mechanism: sets the feature flag and, on the models that
    // have that variant, their 300-dpi geometry.
    bool dpi300 = false;
    // How long the printer reports spooling after each raster page.
    Dispatch::Duration spoolTime = std::chrono::milliseconds(500);
};

// The requests the printer answers.
enum class PrinterRequest {
    Identify,          // GS I 1
    ExtendedIdentify,  // GS I FF
    Status,            // DLE EOT 20
    Features,          // FS DD 01 FF 00
    Any,
};

// What the printer does instead of its normal answer.
enum class PrinterFault {
    Missing,   // no answer
    Late,      // the answer, `delay` later
    Short,     // only the first `keep` bytes of the answer (default: all but the last)
    Split,     // the answer in `pieces` parts, `delay` apart
    DropLink,  // the printer leaves (detach), `delay` later, without answering
};

struct PrinterFaultPlan {
    PrinterFault kind = PrinterFault::Missing;
    Dispatch::Duration delay = std::chrono::milliseconds(10);
    std::optional<std::size_t> keep;
    int pieces = 2;
};

// One command as the printer received it, with the protocol it came on.
struct ReceivedCommand {
    std::string protocol;
    PrinterCommand command;
};

class PrinterSimulator : public EA::AccessoryFarEnd, public std::enable_shared_from_this<PrinterSimulator> {
public:
    static std::shared_ptr<PrinterSimulator> create(PrinterConfig config = {});
    ~PrinterSimulator() override;

    const PrinterConfig& config() const { return config_; }
    const std::shared_ptr<EA::AccessoryLink>& link() const { return link_; }

    // Attach and detach the printer (and attach it again), now or later.
    void attach(Dispatch::Duration delay = Dispatch::Duration::zero());
    void detach(Dispatch::Duration delay = Dispatch::Duration::zero());
    bool attached() const;

    // The model: the id the printer identifies as from now on. Answers
    // whether the id is one of the model table; the paper takes the model's
    // width and resolution (an id of no model keeps the present ones).
    bool setModel(int printerId, bool dpi300 = false);
    int printerId() const;
    PrinterGeometry geometry() const;

    // Status flags by name ("StsNOPAPER" ...; letter case ignored), separated
    // by "\r" or "\n"; "" clears them all. A list with an unknown name
    // changes nothing and answers false.
    bool setStatusFlags(const std::string& names);
    bool setStatusFlag(const std::string& name, bool on);
    // Any bits of the status word, the 17 the host ignores included.
    void setStatusWord(std::uint32_t word);
    // The word the printer reports now (spooling after a page included).
    std::uint32_t statusWord() const;
    void setSpoolTime(Dispatch::Duration spool);

    // The feature reply: flag bytes 1 to 6 (byte 0 is the count), or, with
    // `reply`, those exact bytes.
    void setFeatureBytes(FeatureBytes bytes);
    void setFeaturesReply(std::optional<std::vector<std::uint8_t>> reply);

    // Answer faults: the next `times` requests of the kind get the fault
    // (times < 0: for good). Faults are tried in the order given.
    void injectFault(PrinterRequest request, PrinterFaultPlan fault, int times = 1);
    void clearFaults();
    // Write faults: while stalled the host's writes find no space; partial
    // writes take at most `bytes` per write (0: no limit).
    void stallWrites(bool stalled);
    void stallWritesFor(Dispatch::Duration duration);
    void setMaxWriteChunk(std::size_t bytes);
    // Link faults: end or fail the open streams (the printer stays
    // attached); leave once `bytes` more bytes have come in.
    void endStreams();
    void failStreams();
    void dropAfterBytes(std::uint64_t bytes, Dispatch::Duration delay = Dispatch::Duration::zero());

    // Waits until every byte written to the printer so far has been read.
    void settle();
    // What was printed since the last take (the paper torn off), after
    // settle(). Settings and a line not yet ended stay.
    Receipt takeReceipt();
    // Settings in force (after settle()).
    TextStyle textStyle() const;
    int codeTable() const;

    std::vector<ReceivedCommand> commandLog() const;
    void clearLog();
    std::vector<std::uint8_t> receivedBytes() const;
    void clearReceived();
    int keepAlives() const;
    int pagesPrinted() const;

    // The far end.
    void received(const std::string& protocolString, std::span<const std::uint8_t> bytes) override;
    void sessionOpened(const std::string& protocolString) override;
    void sessionClosed(const std::string& protocolString) override;

private:
    explicit PrinterSimulator(PrinterConfig config);

    struct Armed {
        PrinterRequest request;
        PrinterFaultPlan fault;
        int times;
    };

    // Lock held.
    void handle(const std::string& protocol, const PrinterCommand& command);
    void answer(const std::string& protocol, PrinterRequest request, std::vector<std::uint8_t> reply);
    std::optional<PrinterFaultPlan> takeFault(PrinterRequest request);
    std::vector<std::uint8_t> featuresReply() const;
    std::uint32_t statusWordLocked() const;

    const PrinterConfig config_;
    std::shared_ptr<EA::AccessoryLink> link_;

    mutable std::mutex m_;
    std::map<std::string, CommandReader> readers_;
    ReceiptRenderer renderer_;
    int printerId_;
    bool dpi300_;
    std::uint32_t status_ = 0;
    Dispatch::Duration spoolTime_;
    Dispatch::Clock::time_point spoolUntil_{};
    FeatureBytes features_{};
    std::optional<std::vector<std::uint8_t>> featuresReply_;
    std::vector<Armed> faults_;
    std::optional<std::uint64_t> dropAfter_;
    Dispatch::Duration dropDelay_{};
    std::deque<ReceivedCommand> log_;
    std::vector<std::uint8_t> bytes_;
    int keepAlives_ = 0;
    int pages_ = 0;
};

}  // namespace sim
