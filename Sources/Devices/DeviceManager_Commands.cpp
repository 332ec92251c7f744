// The commands that act on one device with options: each looks the device up
// (with reconnect), turns the option texts into cases in order, and forwards.
#include "Sources/Common/PluginErrors.h"
#include "Sources/Devices/DeviceManager.h"

namespace {

Result wrongOption(const std::string& what, const std::string& text) {
    return {PluginErrorsTable::Code(PluginErrors::kWrongParameters), "Error: Invalid " + what + ": " + text + "!"};
}

}  // namespace

Result DeviceManager::read(const std::string& device_name, const std::optional<std::string>& read_mode,
                           const std::optional<std::string>& read_type) {
    return withDevice(device_name, [&](Device& device) -> Result {
        ReadMode mode = ReadMode::Single;
        if (read_mode) {
            auto matched = matchOption(
                *read_mode, {ReadMode::Last, ReadMode::Single, ReadMode::Multiple, ReadMode::Unique, ReadMode::None});
            if (!matched) return wrongOption("read mode", *read_mode);
            mode = *matched;
        }
        ReadType type = ReadType::None;
        if (read_type) {
            auto matched =
                matchOption(*read_type, {ReadType::RFID, ReadType::Barcode, ReadType::Magnetic, ReadType::None});
            if (!matched) return wrongOption("read type", *read_type);
            type = *matched;
        }
        return device.read(mode, type);
    });
}

Result DeviceManager::write(const std::string& device_name, const std::string& write_type, const ConvertedValue& value,
                            const std::optional<std::string>& lock_option) {
    return withDevice(device_name, [&](Device& device) -> Result {
        auto type =
            matchOption(write_type, {WriteType::RawData, WriteType::NDEFText, WriteType::NDEFUri, WriteType::NDEFMime});
        if (!type) return wrongOption("write option", write_type);
        LockOptions lock = LockOptions::None;
        if (lock_option) {
            auto matched = matchOption(*lock_option, {LockOptions::None, LockOptions::Lock});
            if (!matched) return wrongOption("lock option", *lock_option);
            lock = *matched;
        }
        return device.write(*type, value, lock);
    });
}

Result DeviceManager::setScriptEvent(const std::string& device_name, const std::string& event_type,
                                     const std::string& script_name, const std::string& file_name) {
    return withDevice(device_name, [&](Device& device) -> Result {
        using E = ScriptEventTypes;
        auto event = matchOption(event_type, {E::removeAll, E::onWeightReceived, E::onDataReceived, E::onTagAttached,
                                              E::onTagDeattached, E::onBarcodeRead, E::onStripeRead, E::onCardRead});
        if (!event) return wrongOption("event type", event_type);
        switch (*event) {
        case E::removeAll: return device.resetScriptEvents();
        case E::onWeightReceived: return device.onWeightReceived(script_name, file_name);
        case E::onDataReceived: return device.onDataReceived(script_name, file_name);
        case E::onTagAttached: return device.setOnTagAttached(script_name, file_name);
        case E::onTagDeattached: return device.setOnTagDeattached(script_name, file_name);
        case E::onBarcodeRead: return device.setOnBarcodeRead(script_name, file_name);
        case E::onStripeRead: return device.setOnStripeRead(script_name, file_name);
        case E::onCardRead: return device.setOnCardRead(script_name, file_name);
        }
        return wrongOption("event type", event_type);
    });
}

Result DeviceManager::sendRawCommand(const std::string& device_name, const std::string& command) {
    return withDevice(device_name, [&](Device& device) { return device.sendRawCommand(command); });
}

Result DeviceManager::printText(const std::string& device_name, const std::string& text,
                                const std::string& print_mode) {
    return withDevice(device_name, [&](Device& device) -> Result {
        auto mode = matchOption(print_mode, {PrintMode::Default, PrintMode::Immediate, PrintMode::Buffer});
        if (!mode)
            return {PluginErrorsTable::Code(PluginErrors::kInvalidPrintMode),
                    "Error: Invalid printMode: " + print_mode + "!"};
        return device.printText(text, *mode == PrintMode::Buffer);
    });
}

Result DeviceManager::printCode(const std::string& device_name, const std::string& code_type, const std::string& code) {
    return withDevice(device_name, [&](Device& device) { return device.printCode(code, code_type); });
}

Result DeviceManager::printImage(const std::string& device_name, const ImagePtr& image) {
    return withDevice(device_name, [&](Device& device) { return device.printImage(image); });
}
