// The adapter device's data: notifications into lines and readings, reads,
// raw commands, the scale's read command and weight pattern, event scripts.
#include <syslog.h>

#include <chrono>
#include <memory>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "Sources/Adapter/BlueSnapSmart.h"
#include "Sources/Common/PluginErrors.h"
#include "Sources/Common/ScriptStarter.h"

namespace {

// Counted from when read starts to wait, so time the command spends queued on the main queue uses
// it up too.
constexpr auto kReadTimeout = std::chrono::seconds(5);

const Result kDone{0, "0"};

// Empty text means "not set" for the settings below; storing nullopt lets the users test one
// condition, and the getters turn it back into "".
std::optional<std::string> unlessEmpty(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// The CR LF is added here, so callers pass the bare command: "P" goes out as the three bytes 50 0D
// 0A (hex).
std::vector<std::uint8_t> commandBytes(const std::string& command) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(command.size() + 2);
    for (char c : command) bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.push_back('\r');
    bytes.push_back('\n');
    return bytes;
}

// Compiles only to learn whether ICU accepts the pattern; the compiled object is freed on return
// and the text is what gets stored.
bool compilesAsPattern(const std::string& regex) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(regex), 0, parseError, status));
    return U_SUCCESS(status) && compiled != nullptr;
}

}  // namespace

void BlueSnapSmart::peripheralDidUpdateValue(const std::shared_ptr<CB::CBPeripheral>& /*peripheral*/,
                                             const std::shared_ptr<CB::CBCharacteristic>& characteristic,
                                             const std::optional<CB::CBError>& /*error*/) {
    {
        // The guard ends before the lines are handled, because handleLine takes _lock itself.
        // configurationAnswered, in contrast, runs with it held.
        std::lock_guard lock(_lock);
        if (!_commands_queue.empty()) {
            // In command mode every notification is the adapter's answer;
            // its content is not looked at.
            configurationAnswered();
            return;
        }
    }
    if (!characteristic) return;
    const std::optional<std::vector<std::uint8_t>> value = characteristic->value();
    if (!value) return;

    // A notification can complete no line, one or several: "12.5" gives none, and a following "
    // kg\r\n" then gives "12.5 kg".
    const BlueSnapSmartLineBuffer::Outcome outcome = _received_data_buffer.append(*value);
    if (outcome.overflowed)
        syslog(LOG_NOTICE, "BlueSnap Smart %s: a line longer than %zu bytes was dropped", _name.c_str(),
               BlueSnapSmartLineBuffer::kMaxLineBytes);
    for (const std::string& line : outcome.lines) handleLine(line);
}

// Copies the pattern under the lock and matches without it, so that a slow match does not hold up
// other threads that need the device's fields.
void BlueSnapSmart::handleLine(const std::string& line) {
    std::optional<std::string> pattern;
    {
        std::lock_guard lock(_lock);
        pattern = _regex;
    }
    const BlueSnapSmartReading reading = readingFromLine(line, pattern);
    const std::string response = lineResponsePayload(reading);

    std::shared_ptr<PendingRead> waiting;
    {
        std::lock_guard lock(_lock);
        // Stored for each line, whether or not a read waits, since ReadMode::Last answers from
        // here.
        _read_response = response;
        // The move empties the slot, so a second line in the same notification cannot signal this
        // read again; it only replaces _read_response.
        waiting = std::move(_read_semaphore);
    }
    scheduleScriptEventIfConfigured(reading.kind, reading.data);
    // One waiting read is answered per line, with that line.
    if (waiting) {
        // The payload must be set before the signal: the reader takes it without the lock as soon
        // as its wait returns.
        waiting->payload = response;
        waiting->semaphore.signal();
    }
}

// The reading's kind picks which pair of script and file applies. The names are copied under the
// lock and the script is scheduled after it is released.
void BlueSnapSmart::scheduleScriptEventIfConfigured(const std::string& type, const std::string& data) {
    std::optional<std::string> script;
    std::optional<std::string> file;
    {
        std::lock_guard lock(_lock);
        if (type == "weight") {
            script = _on_weight_received_script_name;
            file = _on_weight_received_file_name;
        } else if (type == "rawData") {
            script = _on_data_received_script_name;
            file = _on_data_received_file_name;
        }
    }
    // Both names are needed, so an empty script or file name switches the event off.
    if (!script || !file) return;
    const std::string param = scriptParameterPayload(_name, BlueSnapSmartReading{type, data});
    ScriptStarter::installed().scheduleScript(*script, *file, param, 0);
}

// Last returns the stored response at once; Single sends the read command and blocks until
// handleLine hands over the next line or the timeout passes. Both the command and the lines go
// through the main queue, so a Single read must be called from another thread.
Result BlueSnapSmart::read(ReadMode read_mode, ReadType read_type) {
    if (read_type != ReadType::None) return PluginErrorsTable::Value(PluginErrors::kWrongParameters);
    if (configurationPending()) return PluginErrorsTable::Value(PluginErrors::kScaleIsInConfigMode);
    if (read_mode != ReadMode::Single && read_mode != ReadMode::Last) {
        std::string message = "Device \"BlueSnap Smart\" does not support \"";
        message.append(rawValue(read_mode));
        message.append("\" read mode.");
        return {PluginErrorsTable::Code(PluginErrors::kInvalidReadMode), message};
    }

    std::optional<std::string> command;
    {
        std::lock_guard lock(_lock);
        if (read_mode == ReadMode::Last) return {0, _read_response};
        command = _read_command;
    }
    // Without a read command nothing could prompt the scale, so the call fails at once instead of
    // waiting out the timeout.
    if (!command) return PluginErrorsTable::Value(PluginErrors::kScaleNotConfigured);

    // The read is in place before its command goes out, so that the line
    // answering it cannot be missed.
    auto pending = std::make_shared<PendingRead>();
    {
        std::lock_guard lock(_lock);
        _read_semaphore = pending;
    }
    // The weak pointer keeps a queued command from prolonging the device's life. The send's result
    // is not passed back: if it is refused and no line arrives, the caller gets the timeout error.
    std::weak_ptr<BlueSnapSmart> weak = weak_from_this();
    Dispatch::Queue::main().async([weak, command = *command] {
        if (auto self = weak.lock()) self->sendRawCommand(command);
    });
    if (!pending->semaphore.wait(kReadTimeout)) {
        std::lock_guard lock(_lock);
        // Cleared only if the slot still holds this read; by now a line may have emptied it or a
        // later read may have taken it.
        if (_read_semaphore == pending) _read_semaphore.reset();
        return PluginErrorsTable::Value(PluginErrors::kTimeOutError);
    }
    return {0, pending->payload};
}

// Refused during a baud-rate change, when the adapter would take the text as one of its own
// commands and the reply would count as a configuration answer.
Result BlueSnapSmart::sendRawCommand(const std::string& command) {
    if (configurationPending()) return PluginErrorsTable::Value(PluginErrors::kScaleIsInConfigMode);
    return sendDataToDevice(commandBytes(command));
}

// An unset command is reported as success with empty text, not as an error.
Result BlueSnapSmart::getScaleReadCommand() {
    std::lock_guard lock(_lock);
    return {0, _read_command.value_or("")};
}

Result BlueSnapSmart::getScaleWeightPattern() {
    std::lock_guard lock(_lock);
    return {0, _regex.value_or("")};
}

Result BlueSnapSmart::setScaleReadCommand(const std::string& read_command) {
    std::lock_guard lock(_lock);
    _read_command = unlessEmpty(read_command);
    return kDone;
}

// The pattern is checked before anything is stored, so a rejected one leaves the former pattern in
// force. Empty text skips the check and removes the pattern, after which lines become "rawData"
// readings.
Result BlueSnapSmart::setScaleWeightPattern(const std::string& regex) {
    if (!regex.empty() && !compilesAsPattern(regex)) return PluginErrorsTable::Value(PluginErrors::kScaleInvalidRegex);
    std::lock_guard lock(_lock);
    _regex = unlessEmpty(regex);
    return kDone;
}

// Clears both events together; a single one is cleared by registering it with empty names.
Result BlueSnapSmart::resetScriptEvents() {
    std::lock_guard lock(_lock);
    _on_weight_received_script_name.reset();
    _on_weight_received_file_name.reset();
    _on_data_received_script_name.reset();
    _on_data_received_file_name.reset();
    return kDone;
}

// Replaces the former registration as a whole; the new names apply from the next "weight" reading
// that looks them up.
Result BlueSnapSmart::onWeightReceived(const std::string& script_name, const std::string& file_name) {
    std::lock_guard lock(_lock);
    _on_weight_received_script_name = unlessEmpty(script_name);
    _on_weight_received_file_name = unlessEmpty(file_name);
    return kDone;
}

// Covers lines that gave no weight, which includes every line while no pattern is set.
Result BlueSnapSmart::onDataReceived(const std::string& script_name, const std::string& file_name) {
    std::lock_guard lock(_lock);
    _on_data_received_script_name = unlessEmpty(script_name);
    _on_data_received_file_name = unlessEmpty(file_name);
    return kDone;
}
