/*
 * Plays the peripheral end of a Bluetooth LE serial link. Bytes from the central enter through
 * written(), which routes them by mode_ to the simulated scale or to the command interpreter;
 * replies leave through output(), which cuts them into notifications. mutex_ guards the
 * configuration, mode, rates, line splitters and logs. It is not recursive, so helpers marked as
 * holding it must be entered locked and must not call the public locking methods. Delayed work is
 * queued on link_ with a weak pointer and takes the lock itself when it runs. link_ is set in
 * start(), so objects are made through create().
 */
#include "Simulator/Adapter/AdapterSimulator.h"

#include <algorithm>

namespace sim {

using namespace adapter;

namespace {

std::string ending(LineEnding e) {
    switch (e) {
    case LineEnding::CRLF: return "\r\n";
    case LineEnding::CR: return "\r";
    case LineEnding::LF: return "\n";
    case LineEnding::None: return "";
    }
    // Reached only for a value outside the enumerators, which is then treated as CR LF.
    return "\r\n";
}

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace

// Construction and start() are separate steps because start() needs weak_from_this(), which is
// still empty inside the constructor, before a shared_ptr owns the object.
std::shared_ptr<AdapterSimulator> AdapterSimulator::create(AdapterConfig config) {
    auto adapter = std::make_shared<AdapterSimulator>(std::move(config));
    adapter->start();
    return adapter;
}

// Members are initialized in the order the class declares them: name_ is copied before `config` is
// moved from, and the three rates read the member config_, not the emptied parameter. Moving name_
// below config_ in the class would break this.
AdapterSimulator::AdapterSimulator(AdapterConfig config)
    : name_(config.name),
      writeUUID_(kWriteUUID),
      transmitUUID_(kTransmitUUID),
      modeUUID_(kModeUUID),
      config_(std::move(config)),
      baudRate_(config_.baudRate),
      pendingBaudRate_(config_.baudRate),
      savedBaudRate_(config_.baudRate) {}

AdapterSimulator::~AdapterSimulator() = default;

// Reads config_, so callers hold mutex_. The mode characteristic is simply left out of the table
// when it is configured as absent, while modeUUID_ itself stays valid for comparisons in
// written().
std::vector<CB::GattService> AdapterSimulator::gattTable() const {
    CB::GattService serial{CB::CBUUID(kServiceUUID), {}, true};
    serial.characteristics.push_back(
        {writeUUID_, CB::CBCharacteristicPropertyWrite | CB::CBCharacteristicPropertyWriteWithoutResponse});
    serial.characteristics.push_back({transmitUUID_, CB::CBCharacteristicPropertyNotify});
    if (config_.modeCharacteristic)
        serial.characteristics.push_back(
            {modeUUID_, CB::CBCharacteristicPropertyRead | CB::CBCharacteristicPropertyWrite});
    CB::GattService information{CB::CBUUID(kDeviceInformationUUID), {}, true};
    information.characteristics.push_back({CB::CBUUID(kManufacturerNameUUID), CB::CBCharacteristicPropertyRead});
    std::vector<CB::GattService> table;
    table.push_back(std::move(serial));
    table.push_back(std::move(information));
    return table;
}

// Runs once, from create(), before anyone else has the object. Methods that use link_ depend on it
// having run.
void AdapterSimulator::start() {
    CB::PeripheralInfo info;
    info.name = name_;
    info.advertisedServices.push_back(CB::CBUUID(kServiceUUID));
    {
        std::lock_guard lock(mutex_);
        info.services = gattTable();
    }
    // The link is handed a weak pointer because the adapter already owns the link; a shared one
    // held there would keep both alive.
    link_ = CB::PeripheralLink::create(std::move(info), weak_from_this());
    if (config_.advertise) link_->startAdvertising();
}

void AdapterSimulator::startAdvertising(Dispatch::Duration delay) { link_->startAdvertising(delay); }
void AdapterSimulator::stopAdvertising(Dispatch::Duration delay) { link_->stopAdvertising(delay); }

void AdapterSimulator::drop(Dispatch::Duration delay) {
    // The delay is copied under the lock, and the link is then called without it.
    Dispatch::Duration again;
    {
        std::lock_guard lock(mutex_);
        again = config_.readvertiseDelay;
    }
    // Silent first, so that the central cannot find it again at once.
    link_->stopAdvertising(delay);
    link_->dropLink(delay);
    // Both delays count from now, so they are added: a drop in 200 ms with a readvertise delay of
    // 1 s advertises again after 1200 ms.
    link_->startAdvertising(delay + again);
}

// ---- scale ----------------------------------------------------------------

void AdapterSimulator::setWeightLine(std::string text) {
    std::lock_guard lock(mutex_);
    config_.weightLine = std::move(text);
}

std::string AdapterSimulator::weightLine() const {
    std::lock_guard lock(mutex_);
    return config_.weightLine;
}

void AdapterSimulator::setReadCommand(std::string command) {
    std::lock_guard lock(mutex_);
    config_.readCommand = std::move(command);
}

void AdapterSimulator::setScaleSilent(bool silent) {
    std::lock_guard lock(mutex_);
    config_.scaleSilent = silent;
}

void AdapterSimulator::setLineEnding(LineEnding e) {
    std::lock_guard lock(mutex_);
    config_.lineEnding = e;
}

// Only the text is fixed at the time of the call. The line ending, the mode and any merging are
// looked up when the delay has passed, so a line pushed in stream mode is still discarded if the
// adapter is in command mode by then.
void AdapterSimulator::push(std::string text, Dispatch::Duration delay) {
    std::weak_ptr<AdapterSimulator> weak = weak_from_this();
    link_->run(
        [weak, text = std::move(text)] {
            if (auto self = weak.lock()) {
                std::lock_guard lock(self->mutex_);
                self->scaleSend(text, Dispatch::Duration::zero());
            }
        },
        delay);
}

void AdapterSimulator::setStreamRate(double hertz) {
    std::lock_guard lock(mutex_);
    // Each call starts a new generation, which makes the tick still queued by an earlier call
    // stale. Without this, changing the rate would leave two chains of ticks running side by side.
    const std::uint64_t generation = ++streamGeneration_;
    // Written as a test for greater than zero so that a NaN also ends up as 0 and stops the
    // stream.
    streamHertz_ = hertz > 0 ? hertz : 0;
    if (streamHertz_ == 0) return;
    // 50 Hz gives a period of 20 ms. Periods are not allowed below 1 ms, so rates above 1000 Hz
    // stream at 1000 Hz at most, although streamRate() still reports the requested value. The
    // first line goes out one period from now, not at once.
    auto period =
        std::max(Dispatch::durationFromSeconds(1.0 / streamHertz_), Dispatch::Duration(std::chrono::milliseconds(1)));
    std::weak_ptr<AdapterSimulator> weak = weak_from_this();
    link_->run(
        [weak, generation] {
            if (auto self = weak.lock()) self->streamTick(generation);
        },
        period);
}

double AdapterSimulator::streamRate() const {
    std::lock_guard lock(mutex_);
    return streamHertz_;
}

// One link of the chain begun by setStreamRate(): sends the line, then queues its own successor
// with the same generation. At most one tick of the current generation is therefore waiting at a
// time.
void AdapterSimulator::streamTick(std::uint64_t generation) {
    std::lock_guard lock(mutex_);
    if (generation != streamGeneration_ || streamHertz_ == 0) return;
    // The weight line is read afresh on each tick, so setWeightLine() shows from the next one. In
    // command mode scaleSend() discards the line but the ticks go on, and streaming resumes by
    // itself when stream mode returns.
    scaleSend(config_.weightLine, Dispatch::Duration::zero());
    auto period =
        std::max(Dispatch::durationFromSeconds(1.0 / streamHertz_), Dispatch::Duration(std::chrono::milliseconds(1)));
    std::weak_ptr<AdapterSimulator> weak = weak_from_this();
    link_->run(
        [weak, generation] {
            if (auto self = weak.lock()) self->streamTick(generation);
        },
        period);
}

// Holds mutex_.
void AdapterSimulator::scaleSend(const std::string& line, Dispatch::Duration delay) {
    if (mode_ == AdapterMode::Command) return;  // the adapter does not pass serial input on in command mode
    std::string full = line;
    full.append(ending(config_.lineEnding));
    // With mergeNextLines(2), the first line is stored and the counter drops to 1, so nothing is
    // sent; the second brings it to 0 and both go out as one piece. Lines discarded above in
    // command mode do not count.
    if (mergeLines_ > 0) {
        mergeBuffer_.append(full);
        if (--mergeLines_ > 0) return;
        // mergeBuffer_ already contains this line, so the swap takes the whole merged text; what
        // comes back is a duplicate and is cleared.
        full.swap(mergeBuffer_);
        mergeBuffer_.clear();
    }
    output(bytesOf(full), delay);
}

// Holds mutex_. Cuts the bytes into notifications and sends them.
void AdapterSimulator::output(std::vector<std::uint8_t> bytes, Dispatch::Duration delay) {
    // A chunk size of 0 means one notification for everything. The floor of 1 keeps the step above
    // zero even for empty input.
    const std::size_t size = config_.chunkSize == 0 ? std::max<std::size_t>(bytes.size(), 1) : config_.chunkSize;
    std::vector<std::vector<std::uint8_t>> pieces;
    // 45 bytes with a chunk size of 20 become pieces of 20, 20 and 5 bytes. Empty input gives no
    // pieces, so no notification is sent.
    for (std::size_t at = 0; at < bytes.size(); at += size)
        pieces.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + size)));
    const auto spacing = config_.chunkSpacing;
    std::weak_ptr<AdapterSimulator> weak = weak_from_this();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // Spacing counts from the first piece: with no delay and 10 ms spacing, three pieces are
        // due at 0, 10 and 20 ms.
        auto due = delay + spacing * static_cast<long>(i);
        // Pieces already due are sent within this call, under the caller's lock, so they go out
        // before anything the caller does next. Later pieces are queued and take the lock
        // themselves.
        if (due <= Dispatch::Duration::zero()) {
            // Logged first, since the next statement moves the piece away.
            logNotification(pieces[i]);
            link_->notify(transmitUUID_, std::move(pieces[i]));
            continue;
        }
        link_->run(
            [weak, piece = std::move(pieces[i])]() mutable {
                auto self = weak.lock();
                if (!self) return;
                std::lock_guard lock(self->mutex_);
                self->logNotification(piece);
                self->link_->notify(self->transmitUUID_, std::move(piece));
            },
            due);
    }
}

void AdapterSimulator::setChunkSize(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    config_.chunkSize = bytes;
}

void AdapterSimulator::setChunkSpacing(Dispatch::Duration spacing) {
    std::lock_guard lock(mutex_);
    config_.chunkSpacing = spacing;
}

// Starts a new count and empties the buffer, so lines held back by an unfinished merge are
// dropped, not sent. Passing 0 turns merging off.
void AdapterSimulator::mergeNextLines(std::size_t lines) {
    std::lock_guard lock(mutex_);
    mergeLines_ = lines;
    mergeBuffer_.clear();
}

// Goes around scaleSend() and output(): mode, line ending, merging and chunk size have no effect
// here. Even with no delay the notifications pass through link_->run(), unlike the direct path in
// output().
void AdapterSimulator::sendNotifications(std::vector<std::vector<std::uint8_t>> notifications, Dispatch::Duration delay,
                                         Dispatch::Duration spacing) {
    std::weak_ptr<AdapterSimulator> weak = weak_from_this();
    for (std::size_t i = 0; i < notifications.size(); ++i) {
        link_->run(
            [weak, piece = std::move(notifications[i])]() mutable {
                auto self = weak.lock();
                if (!self) return;
                std::lock_guard lock(self->mutex_);
                self->logNotification(piece);
                self->link_->notify(self->transmitUUID_, std::move(piece));
            },
            delay + spacing * static_cast<long>(i));
    }
}

// ---- faults ---------------------------------------------------------------

void AdapterSimulator::setModeCharacteristic(bool present) {
    // The table is built under the lock, from the new setting, and handed to the link after the
    // lock is released.
    std::vector<CB::GattService> table;
    {
        std::lock_guard lock(mutex_);
        config_.modeCharacteristic = present;
        table = gattTable();
    }
    link_->setServices(std::move(table));
}

void AdapterSimulator::setCommandAnswers(bool answer) {
    std::lock_guard lock(mutex_);
    commandAnswers_ = answer;
}

// ---- what the central writes ----------------------------------------------

void AdapterSimulator::written(const CB::CBUUID& characteristic, std::span<const std::uint8_t> bytes,
                               CB::CBCharacteristicWriteType type) {
    std::lock_guard lock(mutex_);
    // Recorded before anything is decided, so the log also holds writes that are ignored below,
    // such as a mode write of the wrong length.
    AdapterWrite record;
    record.at = Dispatch::Clock::now();
    record.target = characteristic == writeUUID_  ? AdapterWrite::Target::Write
                    : characteristic == modeUUID_ ? AdapterWrite::Target::Mode
                                                  : AdapterWrite::Target::Other;
    record.bytes.assign(bytes.begin(), bytes.end());
    record.type = type;
    writes_.push_back(std::move(record));

    if (characteristic == modeUUID_) {
        if (bytes.size() != 1) return;
        // Selecting the mode that is already active does nothing: no answer is sent and a
        // half-received line is kept. Bytes other than the two mode values are ignored too.
        if (bytes[0] == kCommandMode && mode_ != AdapterMode::Command) {
            mode_ = AdapterMode::Command;
            // Drops what is left of an earlier command session, so it cannot become the start of
            // the first new command.
            commandInput_.clear();
            answer(kAnswerEnterCommandMode);
        } else if (bytes[0] == kStreamMode && mode_ != AdapterMode::Stream) {
            answer(kAnswerLeaveCommandMode);
            mode_ = AdapterMode::Stream;
            scaleInput_.clear();
        }
        return;
    }
    if (characteristic != writeUUID_) return;
    if (mode_ == AdapterMode::Stream) scaleReceived(bytes);
    else commandReceived(bytes);
}

// Losing the central ends command mode and forgets a rate that was set but not saved. The rate in
// effect and the saved one stay as they are, and no reboot is counted.
void AdapterSimulator::centralDisconnected() {
    std::lock_guard lock(mutex_);
    mode_ = AdapterMode::Stream;
    commandInput_.clear();
    pendingBaudRate_ = savedBaudRate_;
}

// Holds mutex_.
void AdapterSimulator::scaleReceived(std::span<const std::uint8_t> bytes) {
    // feed() returns only finished lines; the tail of an unfinished one waits in scaleInput_ for
    // the next write.
    for (auto& line : scaleInput_.feed(bytes)) {
        scaleLines_.push_back(line);
        // The line is logged even when the scale is silent. The comparison with the read command
        // is exact, including case and blanks.
        if (config_.scaleSilent || line != config_.readCommand) continue;
        std::weak_ptr<AdapterSimulator> weak = weak_from_this();
        // The weight line is read when the answer is due, so a change made during answerDelay is
        // what gets sent. If command mode has begun by then, scaleSend() discards the answer.
        link_->run(
            [weak] {
                auto self = weak.lock();
                if (!self) return;
                std::lock_guard inner(self->mutex_);
                self->scaleSend(self->config_.weightLine, Dispatch::Duration::zero());
            },
            config_.answerDelay);
    }
}

// Holds mutex_.
void AdapterSimulator::commandReceived(std::span<const std::uint8_t> bytes) {
    // A reboot clears commandInput_ while this loop runs. The loop walks the vector feed()
    // returned, so that does not disturb it.
    for (auto& line : commandInput_.feed(bytes)) {
        // Empty lines are neither logged nor answered.
        if (line.empty()) continue;
        commands_.push_back(line);
        runCommand(line);
        if (mode_ != AdapterMode::Command) break;  // rebooting: the rest is lost
    }
}

// Holds mutex_.
void AdapterSimulator::runCommand(const std::string& line) {
    auto command = decodeCommand(line);
    switch (command.kind) {
    case CommandKind::SetBaudRate:
        // Only the pending rate changes here. Starting from 9600, "set ua b 57600" sets pending,
        // "save" copies it to saved, and "reboot" puts it into effect. Without the save, the
        // reboot returns pending to 9600.
        pendingBaudRate_ = command.baudRate;
        answer(kAnswerOk);
        break;
    case CommandKind::Save:
        savedBaudRate_ = pendingBaudRate_;
        answer(kAnswerOk);
        break;
    case CommandKind::Reboot:
        // Answered first, because reboot() switches the state and schedules the loss of the link.
        answer(kAnswerRebooting);
        reboot();
        break;
    case CommandKind::Invalid: answer(kAnswerError); break;
    }
}

// Holds mutex_.
void AdapterSimulator::answer(const char* text) {
    // Commands still take effect when answers are off, as callers change the state themselves.
    // Answers go straight to output(), since scaleSend() would discard them in command mode.
    if (!commandAnswers_) return;
    std::string full = text;
    // Fixed to CR LF; the configured line ending applies to the scale only.
    full.append("\r\n");
    output(bytesOf(full), Dispatch::Duration::zero());
}

// Holds mutex_.
void AdapterSimulator::reboot() {
    // The state changes at once, but the link lives on for rebootDelay. Writes that arrive in that
    // time are handled in stream mode and reach the scale.
    ++reboots_;
    mode_ = AdapterMode::Stream;
    baudRate_ = savedBaudRate_;
    pendingBaudRate_ = savedBaudRate_;
    scaleInput_.clear();
    commandInput_.clear();
    // With the defaults, advertising stops and the link drops after 50 ms, and advertising starts
    // again after 1050 ms.
    link_->stopAdvertising(config_.rebootDelay);
    link_->dropLink(config_.rebootDelay);
    link_->startAdvertising(config_.rebootDelay + config_.readvertiseDelay);
}

// ---- state and logs -------------------------------------------------------

AdapterMode AdapterSimulator::mode() const {
    std::lock_guard lock(mutex_);
    return mode_;
}

std::uint32_t AdapterSimulator::baudRate() const {
    std::lock_guard lock(mutex_);
    return baudRate_;
}

std::uint32_t AdapterSimulator::savedBaudRate() const {
    std::lock_guard lock(mutex_);
    return savedBaudRate_;
}

std::size_t AdapterSimulator::reboots() const {
    std::lock_guard lock(mutex_);
    return reboots_;
}

// Returns a copy made under the lock, so the caller's list does not change as more writes arrive.
// The other log getters do the same.
std::vector<AdapterWrite> AdapterSimulator::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

std::vector<std::string> AdapterSimulator::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

std::vector<std::string> AdapterSimulator::scaleLines() const {
    std::lock_guard lock(mutex_);
    return scaleLines_;
}

std::vector<std::vector<std::uint8_t>> AdapterSimulator::notifications() const {
    std::lock_guard lock(mutex_);
    return {notifications_.begin(), notifications_.end()};
}

void AdapterSimulator::logNotification(const std::vector<std::uint8_t>& piece) {
    notifications_.push_back(piece);
    // One entry is added per call, so removing one is enough to stay within the limit.
    if (notifications_.size() > kNotificationLogLimit) notifications_.pop_front();
}

// Empties the logs only. The reboot count, the mode and any half-received lines are kept.
void AdapterSimulator::clearLogs() {
    std::lock_guard lock(mutex_);
    writes_.clear();
    commands_.clear();
    scaleLines_.clear();
    notifications_.clear();
}

}  // namespace sim
