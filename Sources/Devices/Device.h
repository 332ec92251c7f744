#pragma once
// Base class of every device object. Each operation answers a result pair;
// the base answers every one with kDeviceNotSupported and the text
// "Device <name> doesn't support this function". Device classes override
// what their hardware supports.
#include <atomic>
#include <memory>
#include <string>

#include "Sources/Common/Result.h"
#include "Sources/Common/Value.h"
#include "Sources/Devices/DeviceOptions.h"

class Device {
public:
    Device(std::string name, DeviceType device_type);
    Device() = delete;
    virtual ~Device() = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // The factory: a new, not connected device of that type under that name,
    // made by the registered kind of that type (DeviceKinds.h), or none: for
    // All, for a kind not registered, and for the phone's reader on a system
    // before 11.0.0.
    static std::shared_ptr<Device> initDevice(const std::string& name, DeviceType device_type);

    const std::string& name() const { return _name; }
    DeviceType deviceType() const { return _device_type; }
    bool isConnected() const { return _connected.load(); }

    virtual Result connect();
    virtual Result disconnect();
    virtual Result getFirmwareVersion();
    virtual Result getSoftwareVersion();
    virtual Result getStatus();
    virtual Result resetQRFMini();
    virtual Result setReportDuplicates(bool report_duplicates);
    virtual Result getReportDuplicates();
    virtual Result getRecentTags(const Number& seconds);
    // value: a text or a container dictionary, as the command layer passes it.
    virtual Result write(WriteType write_type, const ConvertedValue& value, LockOptions lock);
    virtual Result read(ReadMode read_mode, ReadType read_type);
    virtual Result getScaleReadCommand();
    virtual Result getScaleWeightPattern();
    virtual Result setScaleReadCommand(const std::string& read_command);
    virtual Result setScaleWeightPattern(const std::string& regex);
    virtual Result setBaudRate(const std::string& baud_rate);
    virtual Result sendRawCommand(const std::string& command);
    virtual Result resetScriptEvents();
    virtual Result onWeightReceived(const std::string& script_name, const std::string& file_name);
    virtual Result onDataReceived(const std::string& script_name, const std::string& file_name);
    virtual Result setOnTagAttached(const std::string& script_name, const std::string& file_name);
    virtual Result setOnTagDeattached(const std::string& script_name, const std::string& file_name);
    virtual Result setOnBarcodeRead(const std::string& script_name, const std::string& file_name);
    virtual Result setOnStripeRead(const std::string& script_name, const std::string& file_name);
    virtual Result setOnCardRead(const std::string& script_name, const std::string& file_name);
    virtual Result printText(const std::string& text, bool buffer_only);
    virtual Result printCode(const std::string& code, const std::string& code_type);
    virtual Result printImage(const ImagePtr& image);
    virtual Result getFontType();
    virtual Result getFontSize();
    virtual Result getFontWidth();
    virtual Result getFontHeight();
    virtual Result getFontAlignment();
    virtual Result getFontBold();
    virtual Result getFontItalic();
    virtual Result getFontUnderline();
    virtual Result setFontType(const std::string& type);
    virtual Result setFontSize(const Number& size);
    virtual Result setFontWidth(const Number& width);
    virtual Result setFontHeight(const Number& height);
    virtual Result setFontAlignment(const std::string& alignment);
    virtual Result setFontBold(bool bold);
    virtual Result setFontItalic(bool italic);
    virtual Result setFontUnderline(bool underline);
    virtual Result setFontReset();
    virtual Result getImageAlignment();
    virtual Result getImageScaling();
    virtual Result getImageWidth();
    virtual Result setImageScaling(const std::string& scaling);
    virtual Result setImageWidth(const Number& width);
    virtual Result setImageAlignment(const std::string& alignment);
    virtual Result setImageSettingsReset();
    virtual Result getBarcode1dWidth();
    virtual Result getBarcode2dWidth();
    virtual Result getBarcodeHeight();
    virtual Result getBarcodeHri();
    virtual Result getBarcodeAlignment();
    virtual Result setBarcode1dWidth(const Number& width);
    virtual Result setBarcode2dWidth(const Number& width);
    virtual Result setBarcodeHeight(const Number& height);
    virtual Result setBarcodeHri(const std::string& hri);
    virtual Result setBarcodeAlignment(const std::string& alignment);
    virtual Result setBarcodeSettingsReset();
    virtual Result getRandomKey();
    virtual Result getNfcCardUid();
    virtual Result setLoadingKey(const std::string& new_key, const std::string& old_key);
    virtual Result setSessionKey(const std::string& loading_key);

protected:
    // Written by the device classes (also from their connection callbacks on
    // other threads), read by the manager: atomic.
    std::atomic<bool> _connected{false};
    const std::string _name;
    const DeviceType _device_type;

    Result notSupported() const;
};
