/*
 * Plays a scripted RFID reader behind an accessory link: request bytes come in, and answers built
 * from a settable list of tags go out. Received bytes pass through the decoder into the log, then
 * to a handler that counts them, applies silence or an armed fault, builds the answer and sends it
 * over the link, at once or delayed. The setters may be called from other threads while this runs,
 * so one mutex guards the field, faults, log and counters. The private helpers of the answer path
 * expect that mutex to be held already and don't take it themselves.
 */
#include "Simulator/Reader/ReaderSimulator.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <unordered_set>

namespace sim {

namespace {

// The two commands that get an answer with content; for other commands the answer holds the echoed
// command and an error status.
constexpr std::uint16_t kInventory = 19;
constexpr std::uint16_t kFirmware = 124;
// AVP types of the answers.
constexpr std::uint16_t kCommand = 1;
constexpr std::uint16_t kStatus = 2;
constexpr std::uint16_t kIdLength = 15;
constexpr std::uint16_t kTimestamp = 16;
constexpr std::uint16_t kTagId = 17;
constexpr std::uint16_t kTagType = 18;
constexpr std::uint16_t kReadPoint = 34;
constexpr std::uint16_t kFirmwareText = 92;
constexpr std::uint16_t kLogicalSource = 251;
// Status of an answer to a command the reader does not know.
constexpr std::int16_t kStatusUnknownCommand = 1;
// The EPC a broken tag answer carries when the field is empty.
const std::vector<std::uint8_t> kStandInEpc = {0xE2, 0x00, 0x34, 0x12, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};

// Accepts 1 to 64 bytes, that is 2 to 128 digits in pairs, and answers nothing for an empty,
// odd-length or non-hex string. "2F" gives 2 * 16 + 15 = 47.
std::optional<std::vector<std::uint8_t>> epcFromHex(const std::string& hex) {
    if (hex.empty() || hex.size() % 2 != 0 || hex.size() > 128) return std::nullopt;
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            // tolower is undefined for negative values, which a plain char can hold, hence the
            // cast to unsigned char first.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        const int hi = digit(hex[i]);
        const int lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return out;
}

std::string hexOf(const std::vector<std::uint8_t>& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// Eight bytes: whole seconds, then the remaining microseconds, both as 32-bit words with the high
// byte first. A clock reading of 5000002 microseconds becomes 00 00 00 05 00 00 00 02.
std::vector<std::uint8_t> timestampValue() {
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(Dispatch::Clock::now().time_since_epoch()).count();
    const auto seconds = static_cast<std::uint32_t>(us / 1000000);
    const auto micros = static_cast<std::uint32_t>(us % 1000000);
    std::vector<std::uint8_t> v;
    for (std::uint32_t word : {seconds, micros})
        for (int shift = 24; shift >= 0; shift -= 8) v.push_back(static_cast<std::uint8_t>(word >> shift));
    return v;
}

// How one tag is written; the defaults give a sound tag.
struct TagShape {
    bool sourceNul = true;
    // When set, this is written as the ID length in place of the EPC's real size; the EPC bytes
    // themselves stay unchanged.
    std::optional<std::int16_t> idLength;
};

// Keep this in step with tagSize, which predicts the bytes written here; an AVP added in one place
// only would make the size limit of inventory answers wrong.
void writeTag(AnswerWriter& w, const ReaderConfig& c, const std::vector<std::uint8_t>& epc, TagShape shape = {}) {
    w.text(kLogicalSource, c.logicalSource, shape.sourceNul);
    w.text(kReadPoint, c.readPoint);
    w.bytes(kTimestamp, timestampValue());
    w.u16(kTagType, static_cast<std::uint16_t>(c.tagType));
    w.u16(kIdLength, static_cast<std::uint16_t>(shape.idLength.value_or(static_cast<std::int16_t>(epc.size()))));
    w.bytes(kTagId, epc);
}

// Bytes one tag takes in an answer.
std::size_t tagSize(const ReaderConfig& c, std::size_t epcSize) {
    // A text takes a 6-byte head, its characters and a NUL; the timestamp takes 6 + 8 and the two
    // 16-bit values 6 + 2 each. With the default source and read point and a 12-byte EPC that is
    // 15 + 11 + 14 + 8 + 8 + 18 = 74 bytes.
    return (6 + c.logicalSource.size() + 1) + (6 + c.readPoint.size() + 1) + 14 + 8 + 8 + (6 + epcSize);
}

}  // namespace

std::vector<std::string> numberedEpcs(int first, int count) {
    std::vector<std::string> epcs;
    for (int i = first; i < first + count; ++i) {
        // Eight fixed digits, sixteen for the number and the terminating NUL fill the 25
        // characters exactly.
        char hex[25];
        std::snprintf(hex, sizeof hex, "E2801160%016X", static_cast<unsigned>(i));
        epcs.push_back(hex);
    }
    return epcs;
}

// Creation takes two steps because weak_from_this yields a usable pointer only once a shared_ptr
// owns the object, so the constructor could not set up the link. The constructor is private, which
// keeps callers on this path and also rules out make_shared.
std::shared_ptr<ReaderSimulator> ReaderSimulator::create(ReaderConfig config) {
    std::shared_ptr<ReaderSimulator> reader(new ReaderSimulator(std::move(config)));
    reader->link_ = EA::AccessoryLink::create(reader->config_, reader->weak_from_this());
    return reader;
}

ReaderSimulator::ReaderSimulator(ReaderConfig config) : config_(std::move(config)) {}
ReaderSimulator::~ReaderSimulator() = default;

void ReaderSimulator::attach(Dispatch::Duration delay) { link_->attach(delay); }
void ReaderSimulator::detach(Dispatch::Duration delay) { link_->detach(delay); }
bool ReaderSimulator::attached() const { return link_->attached(); }

// ---- tag field ----------------------------------------------------------------

bool ReaderSimulator::tagsEnter(const std::vector<std::string>& epcs, Dispatch::Duration delay) {
    // The whole list is decoded before anything is changed, so one bad EPC leaves the field as it
    // was.
    std::vector<std::vector<std::uint8_t>> tags;
    for (const auto& hex : epcs) {
        auto epc = epcFromHex(hex);
        if (!epc) return false;
        tags.push_back(std::move(*epc));
    }
    // The work may run after the reader is gone, so it holds a weak pointer and does nothing if
    // locking that fails.
    auto work = [weak = weak_from_this(), tags = std::move(tags)] {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard g(self->m_);
        for (const auto& t : tags) self->field_.push_back(t);
    };
    // Without a delay the change is made on the caller's thread and is visible on return. With a
    // delay, true says only that the list was valid; the field changes later.
    if (delay <= Dispatch::Duration::zero()) {
        work();
    } else {
        link_->run(std::move(work), delay);
    }
    return true;
}

bool ReaderSimulator::tagsLeave(const std::vector<std::string>& epcs, Dispatch::Duration delay) {
    // A set, so that a crowd leaves in one pass over the field: the poll
    // waits for this lock, and a tag-by-tag erase of thousands of tags held
    // it for seconds in a sanitizer build.
    std::unordered_set<std::string> leaving;
    for (const auto& hex : epcs) {
        auto epc = epcFromHex(hex);
        if (!epc) return false;
        // The bytes are kept as a std::string because the standard library hashes strings but not
        // byte vectors; zero bytes inside an EPC are kept.
        leaving.emplace(epc->begin(), epc->end());
    }
    auto work = [weak = weak_from_this(), leaving = std::move(leaving)] {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard g(self->m_);
        auto& f = self->field_;
        // The remaining tags keep their order, which decides who gets into an answer of limited
        // size.
        f.erase(std::remove_if(f.begin(), f.end(),
                               [&](const auto& t) { return leaving.contains(std::string(t.begin(), t.end())); }),
                f.end());
    };
    if (delay <= Dispatch::Duration::zero()) {
        work();
    } else {
        link_->run(std::move(work), delay);
    }
    return true;
}

void ReaderSimulator::setFullField(bool on) {
    std::lock_guard g(m_);
    fullField_ = on;
}

void ReaderSimulator::clearField() {
    std::lock_guard g(m_);
    field_.clear();
}

std::vector<std::string> ReaderSimulator::field() const {
    std::lock_guard g(m_);
    std::vector<std::string> out;
    for (const auto& t : field_) out.push_back(hexOf(t));
    return out;
}

// ---- faults and log -------------------------------------------------------------

void ReaderSimulator::silent(int requests) {
    std::lock_guard g(m_);
    // Replaces what was left of an earlier call instead of adding to it; zero or a negative number
    // ends the silence.
    silentLeft_ = std::max(0, requests);
}

void ReaderSimulator::failRounds(int rounds, std::int16_t status) {
    std::lock_guard g(m_);
    failLeft_ = std::max(0, rounds);
    failStatus_ = status;
}

void ReaderSimulator::injectFault(std::optional<std::uint16_t> command, ReaderFaultPlan fault, int times) {
    std::lock_guard g(m_);
    // Goes to the back of the list, so an earlier entry that matches the same command is used up
    // first.
    faults_.push_back({command, fault, times});
}

void ReaderSimulator::clearFaults() {
    std::lock_guard g(m_);
    faults_.clear();
    silentLeft_ = 0;
    failLeft_ = 0;
    // A merged answer still waiting is dropped, not sent. The tag field, the full-field setting
    // and the request counters are left alone.
    held_.clear();
}

void ReaderSimulator::sendRaw(std::vector<std::uint8_t> bytes, Dispatch::Duration delay) {
    // Bypasses the log, faults and held answers. No lock is needed: the configuration is const and
    // the link is set once, in create.
    link_->send(config_.protocolStrings.empty() ? std::string() : config_.protocolStrings.front(), std::move(bytes),
                delay);
}

std::vector<ReaderRequest> ReaderSimulator::requestLog() const {
    std::lock_guard g(m_);
    return {log_.begin(), log_.end()};
}

void ReaderSimulator::clearLog() {
    std::lock_guard g(m_);
    // The inventory and firmware counters are separate from the log and keep their values.
    log_.clear();
}

std::size_t ReaderSimulator::inventoryRequests() const {
    std::lock_guard g(m_);
    return inventoryCount_;
}

std::size_t ReaderSimulator::firmwareRequests() const {
    std::lock_guard g(m_);
    return firmwareCount_;
}

std::size_t ReaderSimulator::malformedRequests() const {
    std::lock_guard g(m_);
    return decoder_.skippedBytes();
}

// ---- the far end ----------------------------------------------------------------

void ReaderSimulator::received(const std::string& protocolString, std::span<const std::uint8_t> bytes) {
    // Only the first configured protocol string is served; bytes on another one are ignored before
    // they can reach the decoder.
    if (config_.protocolStrings.empty() || protocolString != config_.protocolStrings.front()) return;
    // Held while the requests are decoded and answered. std::mutex is not recursive, so nothing
    // called from here on this thread may use a public method that locks.
    std::lock_guard g(m_);
    for (auto& request : decoder_.feed(bytes)) {
        // Logged before handling, so requests that are ill-formed, silenced or hit by a fault
        // appear in the log too.
        log_.push_back(request);
        if (log_.size() > kLogLimit) log_.pop_front();
        handle(request);
    }
}

void ReaderSimulator::sessionClosed(const std::string& /*protocolString*/) {
    // A new session starts a new byte stream.
    std::lock_guard g(m_);
    decoder_.reset();
    // Otherwise an answer held back in the old session would be sent in front of the first answer
    // of the new one. Armed faults and silence outlast the session.
    held_.clear();
}

// Finds the first armed entry for this command, or for any command, and uses up one of its times.
// With times = 2 the first match leaves 1 and the second removes the entry; a negative count is
// never lowered, so the entry stays.
std::optional<ReaderFaultPlan> ReaderSimulator::takeFault(std::uint16_t command) {
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->command && *it->command != command) continue;
        // Copied before the erase below, which destroys the entry.
        ReaderFaultPlan plan = it->fault;
        if (it->times > 0 && --it->times == 0) faults_.erase(it);
        return plan;
    }
    return std::nullopt;
}

void ReaderSimulator::handle(const ReaderRequest& request) {
    if (!request.wellFormed) return;  // the reader ignores what it cannot read
    // Counted before silence and faults are looked at, so unanswered requests are included, while
    // ill-formed ones are not.
    if (request.command == kInventory) ++inventoryCount_;
    if (request.command == kFirmware) ++firmwareCount_;
    // Silence returns before takeFault, so an ignored request uses up no armed fault.
    if (silentLeft_ > 0) {
        --silentLeft_;
        return;
    }
    auto fault = takeFault(request.command);
    if (fault && fault->kind == ReaderFault::Missing) return;
    if (fault && fault->kind == ReaderFault::DropLink) {
        link_->detach(fault->delay);
        return;
    }
    std::vector<std::uint8_t> answer = fault && fault->kind == ReaderFault::Malformed
                                           ? malformedAnswer(request, fault->malformed)
                                           : answerFor(request);
    if (fault && fault->kind == ReaderFault::Merged) {
        // Appended, not assigned: several merged faults in a row pile up until an answer of
        // another kind goes out.
        for (std::uint8_t b : answer) held_.push_back(b);
        return;
    }
    // The held bytes go first, so answers keep the order of their requests. The joined bytes are
    // then sent as the current fault says, which may still delay or split them.
    if (!held_.empty()) {
        std::vector<std::uint8_t> merged = std::move(held_);
        held_.clear();
        for (std::uint8_t b : answer) merged.push_back(b);
        answer = std::move(merged);
    }
    if (!fault || fault->kind == ReaderFault::Malformed) {
        emit(std::move(answer));
    } else if (fault->kind == ReaderFault::Late) {
        emit(std::move(answer), fault->delay);
    } else if (fault->kind == ReaderFault::Split) {
        // At least one piece, which also keeps the division below from dividing by zero.
        const std::size_t pieces = static_cast<std::size_t>(std::max(1, fault->pieces));
        // Rounded up, so the last piece may be shorter: 100 bytes in 3 pieces give 34, 34 and 32,
        // sent after 0, 1 and 2 delays. Short answers can yield fewer pieces than asked for: 5
        // bytes in 4 pieces give 2, 2 and 1.
        const std::size_t part = (answer.size() + pieces - 1) / pieces;
        for (std::size_t i = 0, from = 0; from < answer.size(); ++i, from += part) {
            const std::size_t to = std::min(answer.size(), from + part);
            std::vector<std::uint8_t> piece;
            for (std::size_t k = from; k < to; ++k) piece.push_back(answer[k]);
            emit(std::move(piece), fault->delay * static_cast<int>(i));
        }
    }
}

// Builds the regular answer, carrying the request's message ID and command. It is also the base
// for some malformed answers, and those use up a failed round in the same way.
std::vector<std::uint8_t> ReaderSimulator::answerFor(const ReaderRequest& request) {
    AnswerWriter w(request.messageId);
    w.u16(kCommand, request.command);
    if (request.command == kFirmware) {
        w.text(kFirmwareText, config_.firmwareRelease);
        return w.finish();
    }
    if (request.command != kInventory) {
        w.u16(kStatus, static_cast<std::uint16_t>(kStatusUnknownCommand));
        return w.finish();
    }
    if (failLeft_ > 0) {
        --failLeft_;
        w.u16(kStatus, static_cast<std::uint16_t>(failStatus_));
        return w.finish();
    }
    // Room kept for the status that closes the answer: a 6-byte head and a 2-byte value.
    const std::size_t statusSize = 8;
    for (const auto& epc : field_) {
        // The first tag that does not fit ends the round; shorter tags behind it are not tried. An
        // unchanged field therefore reports the same leading tags every time.
        if (!fullField_ && w.size() + tagSize(config_, epc.size()) + statusSize > config_.maxAnswerBytes) break;
        writeTag(w, config_, epc);
    }
    w.u16(kStatus, 0);
    constexpr std::size_t kLargestLength = 0xFFFF;
    if (w.size() > kLargestLength) return w.finish(static_cast<std::uint16_t>(kLargestLength));
    return w.finish();
}

std::vector<std::uint8_t> ReaderSimulator::malformedAnswer(const ReaderRequest& request, Malformation kind) {
    const bool inventory = request.command == kInventory;
    // A reference into the field, valid because the caller holds the lock and nothing below
    // changes the field.
    const std::vector<std::uint8_t>& epc = field_.empty() ? kStandInEpc : field_.front();
    AnswerWriter w(request.messageId);
    switch (kind) {
    case Malformation::Garbage: return {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    case Malformation::ShortAvpLength: {
        w.u16(kCommand, request.command);
        const std::uint8_t filler[2] = {0, 0};
        // Declares a length of 4, less than the 6 bytes of the AVP's own head.
        w.rawAvp(4, inventory ? kLogicalSource : kFirmwareText, filler);
        return w.finish();
    }
    case Malformation::ValuePastEnd: {
        w.u16(kCommand, request.command);
        const std::uint8_t value[4] = {'a', 'b', 'c', 0};
        // Declares 60 bytes where head and value make 10, and comes last, so the stated length
        // reaches 50 bytes beyond the packet.
        w.rawAvp(60, inventory ? kLogicalSource : kFirmwareText, value);
        return w.finish();
    }
    case Malformation::HeaderLengthLonger:
    case Malformation::HeaderLengthShorter: {
        std::vector<std::uint8_t> answer = answerFor(request);
        // Only the declared length is changed; the bytes stay complete. An answer of 100 bytes
        // claims 105 or 99.
        const std::uint16_t length = static_cast<std::uint16_t>(
            kind == Malformation::HeaderLengthLonger ? answer.size() + 5 : answer.size() - 1);
        // The total length sits in header bytes 8 and 9, high byte first.
        answer[8] = static_cast<std::uint8_t>(length >> 8);
        answer[9] = static_cast<std::uint8_t>(length);
        return answer;
    }
    case Malformation::StringWithoutNul:
        w.u16(kCommand, request.command);
        if (inventory) {
            // Only the logical source loses its NUL; the read point of the same tag is written as
            // usual.
            writeTag(w, config_, epc, TagShape{false, std::nullopt});
            w.u16(kStatus, 0);
        } else {
            w.text(kFirmwareText, config_.firmwareRelease, false);
        }
        return w.finish();
    case Malformation::ZeroIdLength:
    case Malformation::IdLengthPastValue: {
        w.u16(kCommand, request.command);
        // For a 12-byte EPC the tag claims an ID of 0 or 16 bytes, while all 12 bytes are still
        // sent.
        const auto length = static_cast<std::int16_t>(kind == Malformation::ZeroIdLength ? 0 : epc.size() + 4);
        writeTag(w, config_, epc, TagShape{true, length});
        w.u16(kStatus, 0);
        return w.finish();
    }
    case Malformation::WrongCommand: {
        // The copy keeps the message ID, so the answer still matches the request and only its
        // command and content belong to the other one. Any command but inventory is answered as an
        // inventory.
        ReaderRequest other = request;
        other.command = inventory ? kFirmware : kInventory;
        return answerFor(other);
    }
    }
    // Reached only by a value outside the enumeration, as the switch handles each named kind; emit
    // sends nothing for an empty answer.
    return {};
}

void ReaderSimulator::emit(std::vector<std::uint8_t> bytes, Dispatch::Duration delay) {
    // Without a protocol string there is no stream to send on.
    if (bytes.empty() || config_.protocolStrings.empty()) return;
    link_->send(config_.protocolStrings.front(), std::move(bytes), delay);
}

}  // namespace sim
