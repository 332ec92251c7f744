/*
 * Plays the printer's side of an accessory link. Incoming bytes are recorded, split into commands
 * by a reader per protocol, logged, and then either answered over the link or passed to the
 * renderer. Replies go through a list of armed faults that can drop, delay, cut or split them. One
 * mutex guards the state that host-side calls and the link's callbacks share; settle() waits
 * without it, because the pending reads need it to finish.
 */
#include "Simulator/Printer/PrinterSimulator.h"

#include <algorithm>

namespace sim {

namespace {

// The two limits act differently: a full log loses its oldest command, while the byte record is
// emptied whole when new bytes would take it past 16 MiB.
constexpr std::size_t kMaxLog = 100000;
constexpr std::size_t kMaxBytes = std::size_t(1) << 24;

// Bytes 0 and 1 of the full-status reply, which the host does not read.
constexpr std::uint8_t kStatusHead0 = 0x10, kStatusHead1 = 0x0F;

PrinterGeometry geometryOr(int id, bool dpi300, PrinterGeometry fallback) {
    auto g = geometryForId(id, dpi300);
    return g ? *g : fallback;
}

}  // namespace

// Built in two steps because weak_from_this() yields nothing until a shared_ptr owns the object,
// so the constructor can't make the link. The printer owns the link and hands it only a weak
// pointer to itself.
std::shared_ptr<PrinterSimulator> PrinterSimulator::create(PrinterConfig config) {
    std::shared_ptr<PrinterSimulator> printer(new PrinterSimulator(std::move(config)));
    printer->link_ = EA::AccessoryLink::create(printer->config_, printer->weak_from_this());
    return printer;
}

// The parameter is moved from first, so the later initializers read config_. That relies on
// config_ being declared before them.
PrinterSimulator::PrinterSimulator(PrinterConfig config)
    : config_(std::move(config)),
      renderer_(geometryOr(config_.printerId, config_.dpi300, PrinterGeometry{})),
      printerId_(config_.printerId),
      dpi300_(config_.dpi300),
      spoolTime_(config_.spoolTime) {
    features_[kFeatureBluetoothByte] |= std::uint8_t(1u << kFeatureBluetoothBit);
    if (dpi300_) features_[kFeature300dpiByte] |= std::uint8_t(1u << kFeature300dpiBit);
}

PrinterSimulator::~PrinterSimulator() = default;

void PrinterSimulator::attach(Dispatch::Duration delay) { link_->attach(delay); }
void PrinterSimulator::detach(Dispatch::Duration delay) { link_->detach(delay); }
bool PrinterSimulator::attached() const { return link_->attached(); }

// ---- model, status, features ----------------------------------------------------

bool PrinterSimulator::setModel(int printerId, bool dpi300) {
    std::lock_guard<std::mutex> g(m_);
    printerId_ = printerId;
    dpi300_ = dpi300;
    auto mask = std::uint8_t(1u << kFeature300dpiBit);
    // Only the 300-dpi bit changes; other feature bits, including those set through
    // setFeatureBytes, are kept.
    features_[kFeature300dpiByte] =
        dpi300 ? (features_[kFeature300dpiByte] | mask) : (features_[kFeature300dpiByte] & std::uint8_t(~mask));
    auto geometry = geometryForId(printerId, dpi300);
    // An id of no model is still stored and reported. Only the renderer's geometry stays as it
    // was, and geometry() falls back to it.
    if (geometry) renderer_.setGeometry(*geometry);
    return geometry.has_value();
}

int PrinterSimulator::printerId() const {
    std::lock_guard<std::mutex> g(m_);
    return printerId_;
}

PrinterGeometry PrinterSimulator::geometry() const {
    std::lock_guard<std::mutex> g(m_);
    return geometryOr(printerId_, dpi300_, renderer_.geometry());
}

bool PrinterSimulator::setStatusFlags(const std::string& names) {
    // The word is built aside and stored only after every name has been recognized, so a bad list
    // leaves the old flags whole.
    std::uint32_t word = 0;
    std::size_t start = 0;
    // The <= lets an empty string make one pass and end with word 0. In "StsNOPAPER\r\nStsNOCOVER"
    // the gap between \r and \n is an empty name and is skipped; the result is bits 0 and 9,
    // 0x201.
    while (start <= names.size()) {
        std::size_t end = names.find_first_of("\r\n", start);
        if (end == std::string::npos) end = names.size();
        std::string name = names.substr(start, end - start);
        if (!name.empty()) {
            auto bit = statusBit(name);
            if (!bit) return false;
            word |= 1u << *bit;
        }
        start = end + 1;
    }
    std::lock_guard<std::mutex> g(m_);
    status_ = word;
    return true;
}

bool PrinterSimulator::setStatusFlag(const std::string& name, bool on) {
    auto bit = statusBit(name);
    if (!bit) return false;
    std::lock_guard<std::mutex> g(m_);
    if (on) {
        status_ |= 1u << *bit;
    } else {
        status_ &= ~(1u << *bit);
    }
    return true;
}

void PrinterSimulator::setStatusWord(std::uint32_t word) {
    std::lock_guard<std::mutex> g(m_);
    status_ = word;
}

std::uint32_t PrinterSimulator::statusWord() const {
    std::lock_guard<std::mutex> g(m_);
    return statusWordLocked();
}

std::uint32_t PrinterSimulator::statusWordLocked() const {
    std::uint32_t word = status_;
    // Spooling is worked out from the deadline at each query and never written to status_, so
    // setting or clearing flags doesn't end a running spool period.
    if (Dispatch::Clock::now() < spoolUntil_) word |= kStsSpooling;
    return word;
}

void PrinterSimulator::setSpoolTime(Dispatch::Duration spool) {
    std::lock_guard<std::mutex> g(m_);
    // Applies to later pages; a deadline already set stays.
    spoolTime_ = spool;
}

void PrinterSimulator::setFeatureBytes(FeatureBytes bytes) {
    std::lock_guard<std::mutex> g(m_);
    features_ = bytes;
}

void PrinterSimulator::setFeaturesReply(std::optional<std::vector<std::uint8_t>> reply) {
    std::lock_guard<std::mutex> g(m_);
    featuresReply_ = std::move(reply);
}

std::vector<std::uint8_t> PrinterSimulator::featuresReply() const {
    // An override is sent exactly as given, with no count byte added or checked.
    if (featuresReply_) return *featuresReply_;
    // The count in the low four bits of byte 0 is the reply's length.
    std::vector<std::uint8_t> reply;
    // With six flag bytes the count is 7, itself included.
    reply.push_back(static_cast<std::uint8_t>(1 + features_.size()));
    for (std::uint8_t b : features_) reply.push_back(b);
    return reply;
}

// ---- faults -----------------------------------------------------------------------

void PrinterSimulator::injectFault(PrinterRequest request, PrinterFaultPlan fault, int times) {
    std::lock_guard<std::mutex> g(m_);
    faults_.push_back({request, fault, times});
}

void PrinterSimulator::clearFaults() {
    std::lock_guard<std::mutex> g(m_);
    faults_.clear();
    // Also cancels a pending dropAfterBytes; stalls and the write chunk limit belong to the link
    // and stay.
    dropAfter_.reset();
}

// The first armed fault that fits wins, so an Any entry placed early is used up before a more
// specific one behind it.
std::optional<PrinterFaultPlan> PrinterSimulator::takeFault(PrinterRequest request) {
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->request != PrinterRequest::Any && it->request != request) continue;
        // Copied out first, because erase would invalidate the entry.
        PrinterFaultPlan fault = it->fault;
        // Only positive counts run down; an entry armed with zero or less stays until
        // clearFaults().
        if (it->times > 0 && --it->times == 0) faults_.erase(it);
        return fault;
    }
    return std::nullopt;
}

void PrinterSimulator::stallWrites(bool stalled) { link_->setWritesStalled(stalled); }

void PrinterSimulator::stallWritesFor(Dispatch::Duration duration) {
    link_->setWritesStalled(true);
    // The delayed item holds the link weakly, so a waiting release doesn't keep the link alive
    // after the printer is gone.
    link_->run(
        [link = std::weak_ptr<EA::AccessoryLink>(link_)] {
            if (auto l = link.lock()) l->setWritesStalled(false);
        },
        duration);
}

void PrinterSimulator::setMaxWriteChunk(std::size_t bytes) { link_->setMaxWriteChunk(bytes); }
void PrinterSimulator::endStreams() { link_->endStreams(); }
void PrinterSimulator::failStreams() { link_->failStreams(); }

void PrinterSimulator::dropAfterBytes(std::uint64_t bytes, Dispatch::Duration delay) {
    std::lock_guard<std::mutex> g(m_);
    // Counts from now on and replaces any earlier limit.
    dropAfter_ = bytes;
    dropDelay_ = delay;
}

// ---- output -----------------------------------------------------------------------

void PrinterSimulator::settle() {
    // The far-end context runs its items in order: once this one has run,
    // everything written before it has been read.
    auto done = std::make_shared<Dispatch::Semaphore>(0);
    // The item shares ownership of the semaphore. Calling this on the far-end context would block
    // the very context that has to run the item.
    link_->run([done] { done->signal(); });
    done->wait();
}

Receipt PrinterSimulator::takeReceipt() {
    // Must come before the lock: received() takes m_, so settling with it held would never finish.
    settle();
    std::lock_guard<std::mutex> g(m_);
    return renderer_.take();
}

TextStyle PrinterSimulator::textStyle() const {
    std::lock_guard<std::mutex> g(m_);
    return renderer_.style();
}

int PrinterSimulator::codeTable() const {
    std::lock_guard<std::mutex> g(m_);
    return renderer_.codeTable();
}

std::vector<ReceivedCommand> PrinterSimulator::commandLog() const {
    std::lock_guard<std::mutex> g(m_);
    return {log_.begin(), log_.end()};
}

void PrinterSimulator::clearLog() {
    std::lock_guard<std::mutex> g(m_);
    log_.clear();
}

std::vector<std::uint8_t> PrinterSimulator::receivedBytes() const {
    std::lock_guard<std::mutex> g(m_);
    return bytes_;
}

void PrinterSimulator::clearReceived() {
    std::lock_guard<std::mutex> g(m_);
    bytes_.clear();
}

int PrinterSimulator::keepAlives() const {
    std::lock_guard<std::mutex> g(m_);
    return keepAlives_;
}

int PrinterSimulator::pagesPrinted() const {
    std::lock_guard<std::mutex> g(m_);
    return pages_;
}

// ---- incoming ---------------------------------------------------------------------

void PrinterSimulator::received(const std::string& protocolString, std::span<const std::uint8_t> bytes) {
    std::lock_guard<std::mutex> g(m_);
    if (dropAfter_) {
        // With a limit of 10, a chunk of 6 leaves 4; of a following chunk of 8 only the first 4
        // bytes are recorded and parsed, and the link is told to detach. The limit is then
        // cleared, so it fires once.
        if (bytes.size() >= *dropAfter_) {
            // The printer goes away in the middle of these bytes.
            bytes = bytes.first(static_cast<std::size_t>(*dropAfter_));
            dropAfter_.reset();
            link_->detach(dropDelay_);
        } else {
            *dropAfter_ -= bytes.size();
        }
    }
    if (bytes_.size() + bytes.size() > kMaxBytes) bytes_.clear();
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    // Each protocol has its own reader, made on first use, so a command split over several chunks
    // is completed from its own stream. Commands are handled in order with the lock still held.
    for (auto& command : readers_[protocolString].feed(bytes)) handle(protocolString, command);
}

void PrinterSimulator::sessionOpened(const std::string& protocolString) {
    std::lock_guard<std::mutex> g(m_);
    readers_[protocolString].reset();
}

void PrinterSimulator::sessionClosed(const std::string& protocolString) {
    // Half a command left from a closed session must not prefix the next one.
    std::lock_guard<std::mutex> g(m_);
    readers_[protocolString].reset();
}

// Logs every command first, including those that get no answer. Requests and keep-alives return
// inside the switch; everything else falls through to the renderer.
void PrinterSimulator::handle(const std::string& protocol, const PrinterCommand& command) {
    if (log_.size() >= kMaxLog) log_.pop_front();
    log_.push_back({protocol, command});
    switch (command.op) {
    case PrinterOp::KeepAlive: ++keepAlives_; return;
    case PrinterOp::Identify:
        if (command.arg == 0x01) {
            // One byte holds ids 0 to 254, since FF announces an extended id. Id 168 answers A8;
            // id 523 answers FF here and 02 0B to the extended request, high byte first.
            if (printerId_ >= 0 && printerId_ <= 254) {
                answer(protocol, PrinterRequest::Identify, {static_cast<std::uint8_t>(printerId_)});
            } else {
                answer(protocol, PrinterRequest::Identify, {0xFF});  // an extended id follows on GS I FF
            }
        } else if (command.arg == 0xFF) {
            answer(protocol, PrinterRequest::ExtendedIdentify,
                   {static_cast<std::uint8_t>((printerId_ >> 8) & 0xFF), static_cast<std::uint8_t>(printerId_ & 0xFF)});
        }
        return;
    case PrinterOp::Status:
        if (command.arg == 0x14) {
            std::uint32_t w = statusWordLocked();
            // The status word goes low byte first, unlike the extended id. With only spooling set
            // (0x400) the reply is 10 0F 00 04 00 00.
            answer(protocol, PrinterRequest::Status,
                   {kStatusHead0, kStatusHead1, static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
                    static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 24)});
        }
        return;
    case PrinterOp::Features: answer(protocol, PrinterRequest::Features, featuresReply()); return;
    default: break;
    }
    // A true result counts as a printed page and restarts the spool period from now rather than
    // adding to it: with 500 ms, pages at 0 and 300 ms spool until 800 ms.
    if (renderer_.apply(command)) {
        ++pages_;
        if (spoolTime_ > Dispatch::Duration::zero()) spoolUntil_ = Dispatch::Clock::now() + spoolTime_;
    }
}

// Sends a reply, or what an armed fault makes of it. Looking for the fault also uses up one of its
// times, so call this once per request.
void PrinterSimulator::answer(const std::string& protocol, PrinterRequest request, std::vector<std::uint8_t> reply) {
    auto fault = takeFault(request);
    if (!fault) {
        link_->send(protocol, std::move(reply));
        return;
    }
    switch (fault->kind) {
    case PrinterFault::Missing: break;
    case PrinterFault::Late: link_->send(protocol, std::move(reply), fault->delay); break;
    case PrinterFault::Short: {
        // Without a set length the last byte is cut, so a 6-byte status reply becomes 5 bytes. A
        // longer keep is capped at the full reply, and if nothing remains nothing is sent.
        std::size_t keep = fault->keep.value_or(reply.empty() ? 0 : reply.size() - 1);
        reply.resize(std::min(keep, reply.size()));
        if (!reply.empty()) link_->send(protocol, std::move(reply));
        break;
    }
    case PrinterFault::Split: {
        // Never more pieces than bytes; the inner max keeps the upper bound at 1 for an empty
        // reply, as clamp needs.
        int pieces = std::clamp(fault->pieces, 1, std::max(1, static_cast<int>(reply.size())));
        // Rounded up, so there can be fewer pieces than asked: 6 bytes in 4 pieces gives size 2
        // and three sends.
        std::size_t size = (reply.size() + static_cast<std::size_t>(pieces) - 1) / static_cast<std::size_t>(pieces);
        for (std::size_t i = 0; size > 0 && i * size < reply.size(); ++i) {
            std::size_t from = i * size;
            std::size_t to = std::min(reply.size(), from + size);
            std::vector<std::uint8_t> piece(reply.begin() + static_cast<std::ptrdiff_t>(from),
                                            reply.begin() + static_cast<std::ptrdiff_t>(to));
            // Delays count from now, not from the previous piece: 0, one delay, two delays.
            link_->send(protocol, std::move(piece), fault->delay * static_cast<int>(i));
        }
        break;
    }
    case PrinterFault::DropLink: link_->detach(fault->delay); break;
    }
}

}  // namespace sim
