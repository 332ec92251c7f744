// The adapter device's baud-rate configuration.
//
// setBaudRate queues the three configuration commands and writes the mode
// byte (command mode) with response; while they are pending a second one is
// refused (-13). Once the adapter has confirmed the mode
// byte, each of its answers (a notification) releases the next command,
// which goes out after a pause of 1 s; "reboot" ends with the adapter
// restarting in stream mode. Commands go out only while the adapter is known
// to be in command mode on the current link: a lost link, the radio going
// off or a disconnect drops what is left, and so does the adapter's silence
// for kConfigurationTimeout, so that reads cannot be held off for ever.
#include <syslog.h>

#include <chrono>

#include "Sources/Adapter/BlueSnapSmart.h"
#include "Sources/Adapter/BlueSnapSmartConfiguration.h"
#include "Sources/Common/PluginErrors.h"

namespace {

constexpr auto kCommandPause = std::chrono::seconds(1);

}  // namespace

bool BlueSnapSmart::configurationPending() const {
    std::lock_guard lock(_lock);
    return !_commands_queue.empty();
}

Result BlueSnapSmart::setBaudRate(const std::string& baud_rate) {
    if (!BlueSnapSmartConfiguration::isSupportedBaudRate(baud_rate))
        return PluginErrorsTable::Value(PluginErrors::kUnknownError);

    std::shared_ptr<CB::CBPeripheral> peripheral;
    std::shared_ptr<CB::CBCharacteristic> mode;
    {
        std::lock_guard lock(_lock);
        peripheral = _connected_peripheral;
        mode = _mode_characteristic;
        // Nothing is queued that could not be started: without a link the
        // adapter would never answer, and reads would wait for nothing.
        if (!peripheral || !mode || peripheral->state() != CB::CBPeripheralState::Connected)
            return PluginErrorsTable::Value(PluginErrors::kSendRawDataFailed);
        // One configuration at a time: a second one queued behind the first
        // would be lost in the first one's reboot.
        if (!_commands_queue.empty()) return PluginErrorsTable::Value(PluginErrors::kScaleIsInConfigMode);
        _command_mode_confirmed = false;
        _answer_waiting = false;
        for (auto& command : BlueSnapSmartConfiguration::baudRateCommands(baud_rate))
            _commands_queue.push_back(std::move(command));
        armConfigurationWatchdog();
    }
    std::vector<std::uint8_t> modeByte;
    modeByte.push_back(static_cast<std::uint8_t>(_command_mode));
    peripheral->writeValue(modeByte, mode, CB::CBCharacteristicWriteType::WithResponse);
    return PluginErrorsTable::Value(PluginErrors::kNoError);
}

void BlueSnapSmart::peripheralDidWriteValue(const std::shared_ptr<CB::CBPeripheral>& /*peripheral*/,
                                            const std::shared_ptr<CB::CBCharacteristic>& characteristic,
                                            const std::optional<CB::CBError>& error) {
    std::lock_guard lock(_lock);
    if (_commands_queue.empty() || !characteristic || characteristic != _mode_characteristic) return;
    if (error) {
        endConfiguration("the adapter refused command mode");
        return;
    }
    _command_mode_confirmed = true;
    armConfigurationWatchdog();
    scheduleNextCommand();
}

void BlueSnapSmart::configurationAnswered() {
    _answer_waiting = true;
    armConfigurationWatchdog();
    scheduleNextCommand();
}

void BlueSnapSmart::scheduleNextCommand() {
    if (!_command_mode_confirmed || !_answer_waiting || _send_scheduled || _commands_queue.empty()) return;
    _answer_waiting = false;
    _send_scheduled = true;
    std::weak_ptr<BlueSnapSmart> weak = weak_from_this();
    Dispatch::Queue::main().after(kCommandPause, [weak] {
        if (auto self = weak.lock()) self->sendNextCommand();
    });
}

void BlueSnapSmart::sendNextCommand() {
    std::shared_ptr<CB::CBPeripheral> peripheral;
    std::shared_ptr<CB::CBCharacteristic> characteristic;
    std::vector<std::uint8_t> command;
    {
        std::lock_guard lock(_lock);
        _send_scheduled = false;
        // Ended meanwhile (lost link, silence, disconnect): nothing to send.
        if (_commands_queue.empty() || !_command_mode_confirmed) return;
        command = std::move(_commands_queue.front());
        _commands_queue.pop_front();
        peripheral = _connected_peripheral;
        characteristic = _writable_characteristic;
        // Only an answer after this command releases the next one.
        _answer_waiting = false;
        if (_commands_queue.empty()) _configuration_watchdog.cancel();
        else armConfigurationWatchdog();
    }
    if (peripheral && characteristic)
        peripheral->writeValue(command, characteristic, CB::CBCharacteristicWriteType::WithResponse);
}

void BlueSnapSmart::armConfigurationWatchdog() {
    _configuration_watchdog.cancel();
    std::weak_ptr<BlueSnapSmart> weak = weak_from_this();
    _configuration_watchdog = Dispatch::Queue::main().after(kConfigurationTimeout, [weak] {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard lock(self->_lock);
        if (!self->_commands_queue.empty()) self->endConfiguration("the adapter did not answer for 10 s");
    });
}

void BlueSnapSmart::endConfiguration(const char* why) {
    syslog(LOG_NOTICE, "BlueSnap Smart %s: %s; %zu configuration command(s) dropped", _name.c_str(), why,
           _commands_queue.size());
    _commands_queue.clear();
    _command_mode_confirmed = false;
    _answer_waiting = false;
    _configuration_watchdog.cancel();
}
