#pragma once
// Fixtures of the command-layer tests: command dictionaries, a PNG file, and
// a device that answers every operation with a description of the call it
// got, registered in the manager as a device kind of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/UIKit/UIImage.h"
#include "Sources/Commands/Plugin.h"
#include "Sources/Common/Value.h"
#include "Sources/Devices/Device.h"
#include "Sources/Devices/DeviceKinds.h"
#include "Sources/Devices/DeviceManager.h"
#include "Sources/Frame/FMScriptsUtilities.h"

namespace command_test {

// A command dictionary with the values at positions 0, 1, ...
inline CommandDict params(std::initializer_list<Value> values) {
    CommandDict dict;
    long i = 0;
    for (const Value& v : values) dict.emplace(paramKey(i++), v);
    return dict;
}

inline Number num(double v) { return Number{v, false}; }
inline Number boolean(bool b) { return Number::fromBool(b); }

// A 2x1 RGBA PNG (red, green), written with zlib by hand.
inline std::vector<uint8_t> pngBytes() {
    return {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
            0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0xf4, 0x22, 0x7f, 0x8a, 0x00, 0x00, 0x00,
            0x0e, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x04, 0x01, 0x10, 0xf8, 0x03,
            0xfd, 0x4e, 0x95, 0xc1, 0x6f, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
}

inline ContainerDict container(std::vector<uint8_t> bytes, std::string mime = "image/png") {
    return ContainerDict{std::move(bytes), std::move(mime)};
}

inline std::string describe(const Number& n) {
    std::ostringstream s;
    s << (n.is_boolean ? "b" : "n") << n.value;
    return s.str();
}
inline std::string describe(bool b) { return b ? "true" : "false"; }

// Answers every operation with (0, "operation|argument|..."), so a test sees
// which operation the manager reached and with what.
class RecordingDevice : public Device {
public:
    using Device::Device;

    Result connect() override {
        _connected = true;
        return ok("connect");
    }
    Result disconnect() override {
        _connected = false;
        return ok("disconnect");
    }
    Result getFirmwareVersion() override { return ok("getFirmwareVersion"); }
    Result getSoftwareVersion() override { return ok("getSoftwareVersion"); }
    Result getStatus() override { return ok("getStatus"); }
    Result resetQRFMini() override { return ok("resetQRFMini"); }
    Result setReportDuplicates(bool b) override { return ok("setReportDuplicates", describe(b)); }
    Result getReportDuplicates() override { return ok("getReportDuplicates"); }
    Result write(WriteType t, const ConvertedValue& v, LockOptions l) override {
        std::string value;
        if (auto* text = std::get_if<std::string>(&v)) value = "text:" + *text;
        else if (auto* c = std::get_if<ContainerDict>(&v))
            value = "data:" + std::to_string(c->data ? c->data->size() : 0) + ":" + c->mime_type.value_or("-");
        else value = "other";
        return ok("write", rawValue(t), value, rawValue(l));
    }
    Result read(ReadMode m, ReadType t) override { return ok("read", rawValue(m), rawValue(t)); }
    Result getScaleReadCommand() override { return ok("getScaleReadCommand"); }
    Result getScaleWeightPattern() override { return ok("getScaleWeightPattern"); }
    Result setScaleReadCommand(const std::string& s) override { return ok("setScaleReadCommand", s); }
    Result setScaleWeightPattern(const std::string& s) override { return ok("setScaleWeightPattern", s); }
    Result setBaudRate(const std::string& s) override { return ok("setBaudRate", s); }
    Result sendRawCommand(const std::string& s) override { return ok("sendRawCommand", s); }
    Result resetScriptEvents() override { return ok("resetScriptEvents"); }
    Result onWeightReceived(const std::string& s, const std::string& f) override {
        return ok("onWeightReceived", s, f);
    }
    Result onDataReceived(const std::string& s, const std::string& f) override { return ok("onDataReceived", s, f); }
    Result setOnTagAttached(const std::string& s, const std::string& f) override {
        return ok("setOnTagAttached", s, f);
    }
    Result setOnTagDeattached(const std::string& s, const std::string& f) override {
        return ok("setOnTagDeattached", s, f);
    }
    Result setOnBarcodeRead(const std::string& s, const std::string& f) override {
        return ok("setOnBarcodeRead", s, f);
    }
    Result setOnStripeRead(const std::string& s, const std::string& f) override { return ok("setOnStripeRead", s, f); }
    Result setOnCardRead(const std::string& s, const std::string& f) override { return ok("setOnCardRead", s, f); }
    Result printText(const std::string& t, bool b) override { return ok("printText", t, describe(b)); }
    Result printCode(const std::string& c, const std::string& t) override { return ok("printCode", c, t); }
    Result printImage(const ImagePtr& image) override {
        return ok("printImage",
                  image ? std::to_string(image->width()) + "x" + std::to_string(image->height()) : "none");
    }
    Result getFontType() override { return ok("getFontType"); }
    Result getFontSize() override { return ok("getFontSize"); }
    Result getFontWidth() override { return ok("getFontWidth"); }
    Result getFontHeight() override { return ok("getFontHeight"); }
    Result getFontAlignment() override { return ok("getFontAlignment"); }
    Result getFontBold() override { return ok("getFontBold"); }
    Result getFontItalic() override { return ok("getFontItalic"); }
    Result getFontUnderline() override { return ok("getFontUnderline"); }
    Result setFontType(const std::string& s) override { return ok("setFontType", s); }
    Result setFontSize(const Number& n) override { return ok("setFontSize", describe(n)); }
    Result setFontWidth(const Number& n) override { return ok("setFontWidth", describe(n)); }
    Result setFontHeight(const Number& n) override { return ok("setFontHeight", describe(n)); }
    Result setFontAlignment(const std::string& s) override { return ok("setFontAlignment", s); }
    Result setFontBold(bool b) override { return ok("setFontBold", describe(b)); }
    Result setFontItalic(bool b) override { return ok("setFontItalic", describe(b)); }
    Result setFontUnderline(bool b) override { return ok("setFontUnderline", describe(b)); }
    Result setFontReset() override { return ok("setFontReset"); }
    Result getImageAlignment() override { return ok("getImageAlignment"); }
    Result getImageScaling() override { return ok("getImageScaling"); }
    Result getImageWidth() override { return ok("getImageWidth"); }
    Result setImageScaling(const std::string& s) override { return ok("setImageScaling", s); }
    Result setImageWidth(const Number& n) override { return ok("setImageWidth", describe(n)); }
    Result setImageAlignment(const std::string& s) override { return ok("setImageAlignment", s); }
    Result setImageSettingsReset() override { return ok("setImageSettingsReset"); }
    Result getBarcode1dWidth() override { return ok("getBarcode1dWidth"); }
    Result getBarcode2dWidth() override { return ok("getBarcode2dWidth"); }
    Result getBarcodeHeight() override { return ok("getBarcodeHeight"); }
    Result getBarcodeHri() override { return ok("getBarcodeHri"); }
    Result getBarcodeAlignment() override { return ok("getBarcodeAlignment"); }
    Result setBarcode1dWidth(const Number& n) override { return ok("setBarcode1dWidth", describe(n)); }
    Result setBarcode2dWidth(const Number& n) override { return ok("setBarcode2dWidth", describe(n)); }
    Result setBarcodeHeight(const Number& n) override { return ok("setBarcodeHeight", describe(n)); }
    Result setBarcodeHri(const std::string& s) override { return ok("setBarcodeHri", s); }
    Result setBarcodeAlignment(const std::string& s) override { return ok("setBarcodeAlignment", s); }
    Result setBarcodeSettingsReset() override { return ok("setBarcodeSettingsReset"); }
    Result getRandomKey() override { return ok("getRandomKey"); }
    Result getNfcCardUid() override { return ok("getNfcCardUid"); }
    Result setLoadingKey(const std::string& n, const std::string& o) override { return ok("setLoadingKey", n, o); }
    Result setSessionKey(const std::string& k) override { return ok("setSessionKey", k); }

private:
    template <typename... Args>
    Result ok(const std::string& operation, const Args&... args) {
        std::string text = name() + ":" + operation;
        ((text += "|" + std::string(args)), ...);
        return Result{0, text};
    }
};

// A device that supports nothing but connecting: every other operation
// answers through the Device base.
class BareDevice : public Device {
public:
    using Device::Device;
    Result connect() override {
        _connected = true;
        return Result{0, "connected"};
    }
    Result disconnect() override {
        _connected = false;
        return Result{0, "disconnected"};
    }
};

// The printer kind lists "PRN-1" (a RecordingDevice), the UHF reader kind
// "QRF-1" (a BareDevice). Both are connected through the command layer.
class CommandLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileMakerScriptScheduler::install();  // as the plug-in's start-up does
        DeviceManager::shared().resetForTesting();
        DeviceKinds::resetForTesting();
        // The real Bluetooth finder scans for 5 s on every listing.
        DeviceKinds::unregisterKind(DeviceType::BlueSnapSmart);
        DeviceKinds::registerKind(DeviceKind{DeviceType::SelvoranPrinter,
                                             [] {
                                                 return Result{0, "PRN-1"};
                                             },
                                             [](const std::string& name, DeviceType type) -> std::shared_ptr<Device> {
                                                 return std::make_shared<RecordingDevice>(name, type);
                                             }});
        DeviceKinds::registerKind(DeviceKind{DeviceType::QRFMini,
                                             [] {
                                                 return Result{0, "QRF-1"};
                                             },
                                             [](const std::string& name, DeviceType type) -> std::shared_ptr<Device> {
                                                 return std::make_shared<BareDevice>(name, type);
                                             }});
        Plugin::shared().setLastError(0, std::string("No error"));
    }
    void TearDown() override {
        DeviceManager::shared().resetForTesting();
        DeviceKinds::resetForTesting();
    }

    void connect(const std::string& name) {
        ASSERT_EQ(Plugin::shared().connectWithParameters(params({name})).error_code, 0) << name;
    }

    static const Reply& wrong() {
        static const Reply r{-50, "Plug-in got wrong parameters"};
        return r;
    }
};

}  // namespace command_test
