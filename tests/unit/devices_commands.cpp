// Commands with options, settings forwarding, and the base device's answers.
#include "tests/support/devices_test_kind.h"

namespace {

using namespace devices_test;

class DeviceCommandsTest : public DevicesTest {
protected:
    void SetUp() override {
        DevicesTest::SetUp();
        printers_ = std::make_unique<TestKind>(DeviceType::SelvoranPrinter);
        printers_->setPresent({"D1"});
        ASSERT_EQ(manager().connect("D1").code, 0);
        device_ = printers_->made()[0];
    }
    void TearDown() override {
        device_.reset();
        printers_.reset();
        DevicesTest::TearDown();
    }
    std::unique_ptr<TestKind> printers_;
    std::shared_ptr<RecordingDevice> device_;
};

using Opt = std::optional<std::string>;

TEST_F(DeviceCommandsTest, ReadOptions) {
    struct Case {
        Opt mode, type;
        Result expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, {0, "D1:read(Single,)"}},
        {"", std::nullopt, {0, "D1:read(,)"}},
        {"LAST", "rfidcard", {0, "D1:read(Last,RfidCard)"}},
        {"last", "BARCODE", {0, "D1:read(Last,Barcode)"}},
        {"multiple", "Stripe", {0, "D1:read(Multiple,Stripe)"}},
        {"Unique", "", {0, "D1:read(Unique,)"}},
        {"Write", std::nullopt, {-50, "Error: Invalid read mode: Write!"}},
        {" Single", std::nullopt, {-50, "Error: Invalid read mode:  Single!"}},
        {"Sngle", "nope", {-50, "Error: Invalid read mode: Sngle!"}},  // the mode is named first
        {"Single", "Rfid", {-50, "Error: Invalid read type: Rfid!"}},
        {"Single", "Magnetic", {-50, "Error: Invalid read type: Magnetic!"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(manager().read("D1", c.mode, c.type), c.expected)
            << c.mode.value_or("<none>") << " / " << c.type.value_or("<none>");
    }
}

TEST_F(DeviceCommandsTest, UnknownDeviceIsReportedBeforeOptions) {
    EXPECT_EQ(manager().read("d1", "bad", "bad"), (Result{-56, "Error: Invalid device named: d1!"}));
    EXPECT_EQ(manager().write("", "bad", std::string("x"), "bad"), (Result{-56, "Error: Invalid device named: !"}));
    EXPECT_EQ(manager().printText("X", "t", "bad"), (Result{-56, "Error: Invalid device named: X!"}));
    EXPECT_EQ(manager().setScriptEvent("X", "bad", "s", "f"), (Result{-56, "Error: Invalid device named: X!"}));
}

TEST_F(DeviceCommandsTest, DroppedDeviceIsReconnectedBeforeOptionsAreChecked) {
    device_->setConnected(false);
    EXPECT_EQ(manager().read("D1", "Write", std::nullopt), (Result{-50, "Error: Invalid read mode: Write!"}));
    EXPECT_EQ(device_->connectCalls(), 2);
    EXPECT_TRUE(device_->isConnected());

    device_->setConnected(false);
    device_->queueConnect({-51, "gone"});
    EXPECT_EQ(manager().read("D1", "Single", std::nullopt), (Result{-56, "Error: Invalid device named: D1!"}));
    EXPECT_EQ(device_->lastCall(), "");  // nothing reached the device
}

TEST_F(DeviceCommandsTest, WriteOptionsAndValue) {
    struct Case {
        std::string type;
        Opt lock;
        Result expected;
    };
    const std::vector<Case> cases = {
        {"rawData", std::nullopt, {0, "D1:write(rawData,)"}},
        {"NDEFTEXT", "", {0, "D1:write(ndefText,)"}},
        {"ndefuri", "LOCK", {0, "D1:write(ndefUri,lock)"}},
        {"ndefMime", "lock", {0, "D1:write(ndefMime,lock)"}},
        {"", std::nullopt, {-50, "Error: Invalid write option: !"}},
        {"ndef", "bad", {-50, "Error: Invalid write option: ndef!"}},
        {"rawData", "locked", {-50, "Error: Invalid lock option: locked!"}},
        {"rawData", " lock", {-50, "Error: Invalid lock option:  lock!"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(manager().write("D1", c.type, std::string("v"), c.lock), c.expected) << c.type;

    const ContainerDict container{std::vector<uint8_t>{0, 1, 2}, "image/png"};
    ASSERT_EQ(manager().write("D1", "rawData", container, std::nullopt).code, 0);
    EXPECT_EQ(std::get<ContainerDict>(device_->lastValue()), container);
}

TEST_F(DeviceCommandsTest, ScriptEvents) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "resetScriptEvents"},
        {"onWeightReceived", "onWeightReceived('S','F')"},
        {"ONDATARECEIVED", "onDataReceived('S','F')"},
        {"onTagAttach", "setOnTagAttached('S','F')"},
        {"ontagdetach", "setOnTagDeattached('S','F')"},
        {"onBarcodeRead", "setOnBarcodeRead('S','F')"},
        {"onStripeRead", "setOnStripeRead('S','F')"},
        {"ONCARDREAD", "setOnCardRead('S','F')"},
    };
    for (const auto& [event, call] : cases)
        EXPECT_EQ(manager().setScriptEvent("D1", event, "S", "F"), (Result{0, "D1:" + call})) << event;
    for (const char* bad : {"onTagAttached", "onTagDeattached", "onCard", " "})
        EXPECT_EQ(manager().setScriptEvent("D1", bad, "S", "F"),
                  (Result{-50, std::string("Error: Invalid event type: ") + bad + "!"}));
}

TEST_F(DeviceCommandsTest, PrintModesAndArgumentOrder) {
    EXPECT_EQ(manager().printText("D1", "hi", "").text, "D1:printText('hi',false)");
    EXPECT_EQ(manager().printText("D1", "hi", "Immediate").text, "D1:printText('hi',false)");
    EXPECT_EQ(manager().printText("D1", "hi", "Buffer").text, "D1:printText('hi',true)");
    EXPECT_EQ(manager().printText("D1", "hi", " buffer"), (Result{-59, "Error: Invalid printMode:  buffer!"}));
    EXPECT_EQ(manager().printCode("D1", "NoSuchType", "12345").text, "D1:printCode('12345','NoSuchType')");
    EXPECT_EQ(manager().sendRawCommand("D1", "W\r").text, "D1:sendRawCommand('W\r')");
    EXPECT_EQ(manager().printImage("D1", nullptr).text, "D1:printImage");
}

TEST_F(DeviceCommandsTest, SettingsReachTheOperationOfTheSameMeaning) {
    auto& m = manager();
    const Number n{7.5, false};
    const std::vector<std::pair<Result, std::string>> cases = {
        {m.getSoftwareVersion("D1"), "getSoftwareVersion"},
        {m.getFirmwareVersion("D1"), "getFirmwareVersion"},
        {m.getStatus("D1"), "getStatus"},
        {m.setLoadingKey("D1", "new", "old"), "setLoadingKey('new','old')"},
        {m.setSessionKey("D1", "k"), "setSessionKey('k')"},
        {m.getRandomKey("D1"), "getRandomKey"},
        {m.getNfcCardUid("D1"), "getNfcCardUid"},
        {m.resetQRFMini("D1"), "resetQRFMini"},
        {m.setReportDuplicates("D1", false), "setReportDuplicates(false)"},
        {m.getReportDuplicates("D1"), "getReportDuplicates"},
        {m.getScaleReadCommand("D1"), "getScaleReadCommand"},
        {m.getScaleWeightPattern("D1"), "getScaleWeightPattern"},
        {m.setScaleReadCommand("D1", " P "), "setScaleReadCommand(' P ')"},
        {m.setScaleWeightPattern("D1", "(\\d+)"), "setScaleWeightPattern('(\\d+)')"},
        {m.setBaudrate("D1", "9600"), "setBaudRate('9600')"},
        {m.getBarcode1dWidth("D1"), "getBarcode1dWidth"},
        {m.getBarcode2dWidth("D1"), "getBarcode2dWidth"},
        {m.getBarcodeHeight("D1"), "getBarcodeHeight"},
        {m.getBarcodeHri("D1"), "getBarcodeHri"},
        {m.getBarcodeAlignment("D1"), "getBarcodeAlignment"},
        {m.setBarcode1dWidth("D1", n), "setBarcode1dWidth(num:7.500000)"},
        {m.setBarcode2dWidth("D1", n), "setBarcode2dWidth(num:7.500000)"},
        {m.setBarcodeHeight("D1", n), "setBarcodeHeight(num:7.500000)"},
        {m.setBarcodeHri("D1", "Below"), "setBarcodeHri('Below')"},
        {m.setBarcodeAlignment("D1", "left"), "setBarcodeAlignment('left')"},
        {m.resetBarcodeSettings("D1"), "setBarcodeSettingsReset"},
        {m.setImageAlignment("D1", "Center"), "setImageAlignment('Center')"},
        {m.setImageScaling("D1", "fit"), "setImageScaling('fit')"},
        {m.setImageWidth("D1", n), "setImageWidth(num:7.500000)"},
        {m.resetImageSettings("D1"), "setImageSettingsReset"},
        {m.getImageAlignment("D1"), "getImageAlignment"},
        {m.getImageScaling("D1"), "getImageScaling"},
        {m.getImageWidth("D1"), "getImageWidth"},
        {m.setFontType("D1", "B"), "setFontType('B')"},
        {m.setFontWidth("D1", n), "setFontWidth(num:7.500000)"},
        {m.setFontHeight("D1", Number::fromBool(true)), "setFontHeight(bool:1.000000)"},
        {m.setFontSize("D1", n), "setFontSize(num:7.500000)"},
        {m.setFontAlignment("D1", "right"), "setFontAlignment('right')"},
        {m.setFontBold("D1", true), "setFontBold(true)"},
        {m.setFontItalic("D1", false), "setFontItalic(false)"},
        {m.setFontUnderline("D1", true), "setFontUnderline(true)"},
        {m.setFontReset("D1"), "setFontReset"},
        {m.getFontType("D1"), "getFontType"},
        {m.getFontWidth("D1"), "getFontWidth"},
        {m.getFontHeight("D1"), "getFontHeight"},
        {m.getFontSize("D1"), "getFontSize"},
        {m.getFontAlignment("D1"), "getFontAlignment"},
        {m.getFontBold("D1"), "getFontBold"},
        {m.getFontItalic("D1"), "getFontItalic"},
        {m.getFontUnderline("D1"), "getFontUnderline"},
    };
    for (const auto& [result, call] : cases) EXPECT_EQ(result, (Result{0, "D1:" + call}));
}

TEST_F(DeviceCommandsTest, SettingsOfUnknownOrUnreachableDevices) {
    EXPECT_EQ(manager().getFirmwareVersion("d1"), (Result{-56, "Error: Invalid device named: d1!"}));
    EXPECT_EQ(manager().setFontSize("", Number{12, false}), (Result{-56, "Error: Invalid device named: !"}));
    // A Get of a setting reconnects a dropped device; a failed reconnect keeps it registered.
    device_->setConnected(false);
    device_->queueConnect({-51, "absent"});
    EXPECT_EQ(manager().getStatus("D1"), (Result{-56, "Error: Invalid device named: D1!"}));
    EXPECT_EQ(manager().registeredNames(), std::vector<std::string>{"D1"});
    EXPECT_EQ(manager().getStatus("D1"), (Result{0, "D1:getStatus"}));
}

// A device that overrides nothing but its connection.
class BareDevice : public Device {
public:
    using Device::Device;
    Result connect() override {
        _connected = true;
        return {0, ""};
    }
};

TEST_F(DeviceCommandsTest, BaseDeviceAnswersNotSupportedWithItsName) {
    DeviceKind kind;
    kind.type = DeviceType::VardaOmnira;
    kind.getAvailableDevices = [] { return Result{0, ""}; };
    kind.create = [](const std::string& name, DeviceType t) { return std::make_shared<BareDevice>(name, t); };
    DeviceKinds::registerKind(kind);
    ASSERT_EQ(manager().connect("VardaOmnira").code, 0);

    const Result unsupported{-53, "Device VardaOmnira doesn't support this function"};
    EXPECT_EQ(manager().printText("VardaOmnira", "x", ""), unsupported);
    EXPECT_EQ(manager().getFontSize("VardaOmnira"), unsupported);
    EXPECT_EQ(manager().setScriptEvent("VardaOmnira", "onTagAttach", "s", "f"), unsupported);
    EXPECT_EQ(manager().setBaudrate("VardaOmnira", "9600"), unsupported);
    EXPECT_EQ(manager().disconnect("VardaOmnira"), unsupported);  // and it stays registered
    EXPECT_EQ(manager().registeredNames(), (std::vector<std::string>{"D1", "VardaOmnira"}));

    BareDevice bare("Ünïcode name", DeviceType::QRFMini);
    EXPECT_FALSE(bare.isConnected());
    EXPECT_EQ(bare.getRecentTags(Number{5, false}), (Result{-53, "Device Ünïcode name doesn't support this function"}));
    EXPECT_EQ(bare.write(WriteType::RawData, std::string("x"), LockOptions::Lock).code, -53);
}

}  // namespace
