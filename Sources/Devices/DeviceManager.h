#pragma once
// The registry of connected devices and the one entry for every device
// command and setting: finds the device by its exact name (reconnecting a
// registered device that dropped), parses option texts and forwards.
//
// The registry is touched from the host's calling thread and from device
// callbacks, so it is guarded by a lock; the lock is never held while a
// device operation, a listing or a factory runs (those may wait on the main
// queue, and listings look names up again).
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Sources/Common/Result.h"
#include "Sources/Common/Value.h"
#include "Sources/Devices/Device.h"

class DeviceManager {
public:
    static DeviceManager& shared();

    // The first registered device with exactly this name. With
    // connect_disconnect false a device that is not connected is reconnected
    // first, and nothing is answered when that fails.
    std::shared_ptr<Device> getConnectedDevice(const std::string& device_name, bool connect_disconnect = false);

    std::optional<DeviceType> getDeviceType(const std::string& device_name);

    Result connect(const std::string& device_name);
    Result disconnect(const std::string& device_name);
    Result read(const std::string& device_name, const std::optional<std::string>& read_mode,
                const std::optional<std::string>& read_type);
    // value: a text or a container dictionary, passed on unchanged.
    Result write(const std::string& device_name, const std::string& write_type, const ConvertedValue& value,
                 const std::optional<std::string>& lock_option);
    Result sendRawCommand(const std::string& device_name, const std::string& command);
    Result setScriptEvent(const std::string& device_name, const std::string& event_type, const std::string& script_name,
                          const std::string& file_name);
    Result printText(const std::string& device_name, const std::string& text, const std::string& print_mode);
    Result printCode(const std::string& device_name, const std::string& code_type, const std::string& code);
    Result printImage(const std::string& device_name, const ImagePtr& image);

    Result getConnectedDevices(const std::string& device_type);
    Result getBluetoothDevices(const std::string& device_type);

    Result getFirmwareVersion(const std::string& device_name);
    Result getSoftwareVersion(const std::string& device_name);
    Result getStatus(const std::string& device_name);
    Result getFontType(const std::string& device_name);
    Result getFontWidth(const std::string& device_name);
    Result getFontHeight(const std::string& device_name);
    Result getFontSize(const std::string& device_name);
    Result getFontAlignment(const std::string& device_name);
    Result getFontBold(const std::string& device_name);
    Result getFontItalic(const std::string& device_name);
    Result getFontUnderline(const std::string& device_name);
    Result getImageAlignment(const std::string& device_name);
    Result getImageScaling(const std::string& device_name);
    Result getImageWidth(const std::string& device_name);
    Result getBarcode1dWidth(const std::string& device_name);
    Result getBarcode2dWidth(const std::string& device_name);
    Result getBarcodeHeight(const std::string& device_name);
    Result getBarcodeHri(const std::string& device_name);
    Result getBarcodeAlignment(const std::string& device_name);
    Result getReportDuplicates(const std::string& device_name);
    Result getRandomKey(const std::string& device_name);
    Result getNfcCardUid(const std::string& device_name);
    Result getScaleReadCommand(const std::string& device_name);
    Result getScaleWeightPattern(const std::string& device_name);

    Result setFontType(const std::string& device_name, const std::string& type);
    Result setFontAlignment(const std::string& device_name, const std::string& alignment);
    Result setFontWidth(const std::string& device_name, const Number& width);
    Result setFontHeight(const std::string& device_name, const Number& height);
    Result setFontSize(const std::string& device_name, const Number& size);
    Result setFontBold(const std::string& device_name, bool bold);
    Result setFontItalic(const std::string& device_name, bool italic);
    Result setFontUnderline(const std::string& device_name, bool underline);
    Result setFontReset(const std::string& device_name);
    Result setImageAlignment(const std::string& device_name, const std::string& alignment);
    Result setImageScaling(const std::string& device_name, const std::string& scaling);
    Result setImageWidth(const std::string& device_name, const Number& width);
    Result resetImageSettings(const std::string& device_name);
    Result setBarcode1dWidth(const std::string& device_name, const Number& width);
    Result setBarcode2dWidth(const std::string& device_name, const Number& width);
    Result setBarcodeHeight(const std::string& device_name, const Number& height);
    Result setBarcodeHri(const std::string& device_name, const std::string& hri);
    Result setBarcodeAlignment(const std::string& device_name, const std::string& alignment);
    Result resetBarcodeSettings(const std::string& device_name);
    Result setReportDuplicates(const std::string& device_name, bool report_duplicates);
    Result resetQRFMini(const std::string& device_name);
    Result setBaudrate(const std::string& device_name, const std::string& baud_rate);
    Result setScaleReadCommand(const std::string& device_name, const std::string& read_command);
    Result setScaleWeightPattern(const std::string& device_name, const std::string& regex);
    Result setSessionKey(const std::string& device_name, const std::string& loading_key);
    Result setLoadingKey(const std::string& device_name, const std::string& new_key, const std::string& old_key);

    // The names of the registered devices, in order of registration.
    std::vector<std::string> registeredNames() const;

    // Empties the registry without disconnecting anything (for tests).
    void resetForTesting();

private:
    DeviceManager() = default;

    // The registered devices, in order of registration, copied out of the lock.
    std::vector<std::shared_ptr<Device>> registrySnapshot() const;
    // Appends the device unless a device of its name is registered meanwhile;
    // whether it was appended.
    bool registerDevice(const std::shared_ptr<Device>& device);
    // Removes that very device, if it is registered.
    void unregisterDevice(const std::shared_ptr<Device>& device);
    // The first candidate whose text equals the option text, both lower-cased;
    // nothing is trimmed.
    template <typename E>
    static std::optional<E> matchOption(const std::string& text, std::initializer_list<E> candidates) {
        const std::string lowered = lowercasedText(text);
        for (E candidate : candidates)
            if (textsCanonicallyEqual(lowercasedText(rawValue(candidate)), lowered)) return candidate;
        return std::nullopt;
    }
    // The DeviceType a listing's type text names, letter case ignored ("" is
    // All), or none.
    static std::optional<DeviceType> matchDeviceTypeText(const std::string& text);
    // (-56, "Error: Invalid device named: <name>!")
    static Result invalidDeviceNamed(const std::string& device_name);
    // Looks the device up with reconnect and runs operation on it, or answers
    // invalidDeviceNamed.
    template <typename Operation>
    Result withDevice(const std::string& device_name, Operation&& operation) {
        std::shared_ptr<Device> device = getConnectedDevice(device_name, false);
        if (!device) return invalidDeviceNamed(device_name);
        return operation(*device);
    }

    mutable std::mutex mutex_;  // guards the registry
    std::vector<std::shared_ptr<Device>> registry_;
};
