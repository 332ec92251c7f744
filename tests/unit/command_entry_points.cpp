// The device-command entry points: parameter counts and kinds, and what
// reaches the device through the manager.
#include "tests/support/command_fixtures.h"

using namespace command_test;

namespace {
Plugin& plugin() { return Plugin::shared(); }
}  // namespace

TEST_F(CommandLayerTest, WrongCountsAndKindsAnswerWrongParametersAndTouchNoDevice) {
    const ContainerDict file = container(pngBytes());
    using Entry = Reply (Plugin::*)(const CommandDict&);
    const struct {
        const char* what;
        Entry entry;
        CommandDict dict;
    } cases[] = {
        {"connect none", &Plugin::connectWithParameters, params({})},
        {"connect two", &Plugin::connectWithParameters, params({"PRN-1", "x"})},
        {"connect container", &Plugin::connectWithParameters, params({file})},
        {"disconnect none", &Plugin::disconnectWithParameters, params({})},
        {"disconnect two", &Plugin::disconnectWithParameters, params({"PRN-1", "x"})},
        {"read none", &Plugin::readWithParameters, params({})},
        {"read four", &Plugin::readWithParameters, params({"PRN-1", "a", "b", "c"})},
        {"read container", &Plugin::readWithParameters, params({"PRN-1", file})},
        {"write two", &Plugin::writeWithParameters, params({"PRN-1", "rawData"})},
        {"write five", &Plugin::writeWithParameters, params({"PRN-1", "rawData", "v", "", "x"})},
        {"write lock container", &Plugin::writeWithParameters, params({"PRN-1", "rawData", "v", file})},
        {"printText one", &Plugin::printTextWithParameters, params({"PRN-1"})},
        {"printText container mode", &Plugin::printTextWithParameters, params({"PRN-1", "t", file})},
        {"printText four", &Plugin::printTextWithParameters, params({"PRN-1", "t", "", "x"})},
        {"printCode two", &Plugin::printCodeWithParameters, params({"PRN-1", "QR"})},
        {"printImage text", &Plugin::printImageWithParameters, params({"PRN-1", "picture.png"})},
        {"printImage not an image", &Plugin::printImageWithParameters, params({"PRN-1", container({1, 2, 3})})},
        {"printImage number", &Plugin::printImageWithParameters, params({"PRN-1", num(1)})},
        {"rawCommand one", &Plugin::sendRawCommandWithParameters, params({"PRN-1"})},
        {"scriptEvent three", &Plugin::setScriptEventWithParameters, params({"PRN-1", "onCardRead", "S"})},
        {"scriptEvent five", &Plugin::setScriptEventWithParameters, params({"PRN-1", "onCardRead", "S", "F", "x"})},
    };
    for (const auto& c : cases) EXPECT_EQ((plugin().*c.entry)(c.dict), wrong()) << c.what;
    // Nothing was connected or created on the way.
    EXPECT_TRUE(DeviceManager::shared().registeredNames().empty());
}

TEST_F(CommandLayerTest, ConnectAndDisconnectAnswerTheManagersPair) {
    EXPECT_EQ(plugin().connectWithParameters(params({"PRN-1"})), (Reply{0, "PRN-1:connect"}));
    EXPECT_EQ(plugin().connectWithParameters(params({"PRN-1"})), (Reply{-52, "Device is already connected"}));
    EXPECT_EQ(plugin().disconnectWithParameters(params({"PRN-1"})), (Reply{0, "PRN-1:disconnect"}));
    EXPECT_EQ(plugin().disconnectWithParameters(params({"PRN-1"})),
              (Reply{-56, "Device named: PRN-1 is not connected!"}));
    EXPECT_EQ(plugin().connectWithParameters(params({"nobody"})),
              (Reply{-56, "Device name: nobody is not available!"}));
}

TEST_F(CommandLayerTest, UnregisteredNamesAnswerInvalidDeviceName) {
    const Reply invalid{-56, "Error: Invalid device named: nobody!"};
    EXPECT_EQ(plugin().readWithParameters(params({"nobody"})), invalid);
    EXPECT_EQ(plugin().writeWithParameters(params({"nobody", "rawData", "v"})), invalid);
    EXPECT_EQ(plugin().printTextWithParameters(params({"nobody", "t"})), invalid);
    EXPECT_EQ(plugin().printCodeWithParameters(params({"nobody", "QR", "c"})), invalid);
    EXPECT_EQ(plugin().printImageWithParameters(params({"nobody", container(pngBytes())})), invalid);
    EXPECT_EQ(plugin().sendRawCommandWithParameters(params({"nobody", "W"})), invalid);
    EXPECT_EQ(plugin().setScriptEventWithParameters(params({"nobody", "", "S", "F"})), invalid);
    // Device names are exact: letter case counts.
    connect("PRN-1");
    EXPECT_EQ(plugin().readWithParameters(params({"prn-1"})), (Reply{-56, "Error: Invalid device named: prn-1!"}));
}

TEST_F(CommandLayerTest, ValuesReachTheDeviceInParameterOrder) {
    connect("PRN-1");
    const struct {
        const char* what;
        Reply reply;
        std::string expected;
    } cases[] = {
        // Read: absent mode is Single, absent type None; "" passes on as "" (None).
        {"read 1", plugin().readWithParameters(params({"PRN-1"})), "PRN-1:read|Single|"},
        {"read 2", plugin().readWithParameters(params({"PRN-1", "unique"})), "PRN-1:read|Unique|"},
        {"read 3", plugin().readWithParameters(params({"PRN-1", "Last", "Barcode"})), "PRN-1:read|Last|Barcode"},
        {"read empty mode", plugin().readWithParameters(params({"PRN-1", "", "Stripe"})), "PRN-1:read||Stripe"},
        {"write text", plugin().writeWithParameters(params({"PRN-1", "ndefText", "hello"})),
         "PRN-1:write|ndefText|text:hello|"},
        {"write lock", plugin().writeWithParameters(params({"PRN-1", "rawData", num(42), "lock"})),
         "PRN-1:write|rawData|text:42|lock"},
        {"write container",
         plugin().writeWithParameters(params({"PRN-1", "ndefMime", container({1, 2, 3}, "text/plain")})),
         "PRN-1:write|ndefMime|data:3:text/plain|"},
        {"printText 2", plugin().printTextWithParameters(params({"PRN-1", "Hi"})), "PRN-1:printText|Hi|false"},
        {"printText buffer", plugin().printTextWithParameters(params({"PRN-1", "Hi", "BUFFER"})),
         "PRN-1:printText|Hi|true"},
        {"printText empty mode", plugin().printTextWithParameters(params({"PRN-1", "Hi", ""})),
         "PRN-1:printText|Hi|false"},
        // The code type comes second in the call, first at the device.
        {"printCode", plugin().printCodeWithParameters(params({"PRN-1", "QR", "content"})),
         "PRN-1:printCode|content|QR"},
        {"printImage", plugin().printImageWithParameters(params({"PRN-1", container(pngBytes())})),
         "PRN-1:printImage|2x1"},
        {"raw", plugin().sendRawCommandWithParameters(params({"PRN-1", "W\r"})), "PRN-1:sendRawCommand|W\r"},
        {"event", plugin().setScriptEventWithParameters(params({"PRN-1", "onCardRead", "Script", "File"})),
         "PRN-1:setOnCardRead|Script|File"},
        {"event reset", plugin().setScriptEventWithParameters(params({"PRN-1", "", "Script", "File"})),
         "PRN-1:resetScriptEvents"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.reply, (Reply{0, c.expected})) << c.what;
}

TEST_F(CommandLayerTest, OptionErrorsOfTheManagerPassThrough) {
    connect("PRN-1");
    EXPECT_EQ(plugin().printTextWithParameters(params({"PRN-1", "Hi", "later"})),
              (Reply{-59, "Error: Invalid printMode: later!"}));
    EXPECT_EQ(plugin().readWithParameters(params({"PRN-1", "Write"})).error_code, -50);
    EXPECT_EQ(plugin().writeWithParameters(params({"PRN-1", "", "v"})), (Reply{-50, "Error: Invalid write option: !"}));
}

TEST_F(CommandLayerTest, AnOperationTheKindLacksAnswersNotSupported) {
    connect("QRF-1");
    EXPECT_EQ(plugin().printTextWithParameters(params({"QRF-1", "Hi"})),
              (Reply{-53, "Device QRF-1 doesn't support this function"}));
    EXPECT_EQ(plugin().readWithParameters(params({"QRF-1"})),
              (Reply{-53, "Device QRF-1 doesn't support this function"}));
}

TEST_F(CommandLayerTest, EntryPointsLeaveTheLastErrorAlone) {
    plugin().setLastError(-51, std::nullopt);
    EXPECT_EQ(plugin().last_error(), -51);
    EXPECT_EQ(plugin().last_error_message(), "");
    plugin().connectWithParameters(params({}));
    plugin().readWithParameters(params({"nobody"}));
    EXPECT_EQ(plugin().last_error(), -51);
    EXPECT_EQ(plugin().last_error_message(), "");
    plugin().setLastError(7, std::string("seven"));
    EXPECT_EQ(plugin().last_error(), 7);
    EXPECT_EQ(plugin().last_error_message(), "seven");
    EXPECT_EQ(&Plugin::shared(), &plugin());
    EXPECT_FALSE(plugin().inline_documentation());
}
