// The function handlers: Version, parameter conversion failures, results
// and the last error, the Get keep rule, the file name of SetScriptEvent,
// and failures that must not reach the host.
#include <gtest/gtest.h>

#include "Platform/Dispatch/Dispatch.h"
#include "Sources/Commands/Plugin.h"
#include "tests/support/FakeHost.h"

namespace {

enum : int16_t {
    kVersion = 1,
    kSetScriptEvent = 3,
    kSet = 4,
    kGet = 5,
    kRead = 6,
    kConnect = 7,
    kPrintText = 8,
    kRawCommand = 9,
    kDisconnect = 10,
    kPrintCode = 11,
    kPrintImage = 12,
    kWrite = 13
};

class FrameHandlers : public ::testing::Test {
protected:
    void SetUp() override {
        Dispatch::Clock::useVirtual();
        ASSERT_EQ(host.sendInit(57), 57);
    }
    void TearDown() override {
        fmx::HostFaults::clear();
        host.sendShutdown();
    }
    void expectLastError(long code, const std::string& message) {
        EXPECT_EQ(Plugin::shared().last_error(), code);
        EXPECT_EQ(Plugin::shared().last_error_message(), message);
    }
    FakeHost host;
};

}  // namespace

TEST_F(FrameHandlers, VersionTexts) {
    Plugin::shared().setLastError(-51, std::string("Device is not connected"));
    const std::pair<std::vector<fmx::Data>, std::string> cases[] = {
        {{}, "1.1"},
        {{fh::text("LONG")}, "Orvitane 1.1"},
        {{fh::text("long"), fh::text("x")}, "Orvitane 1.1"},
        {{fh::text("Platform")}, "iOS"},
        {{fh::text("autoupdate")}, "01010009"},
        {{fh::text("short")}, "1.1"},
        {{fh::text("")}, "1.1"},
        {{fh::text("version")}, "1.1"},
        {{fh::text(" long")}, "1.1"},
        {{fh::number(2)}, "1.1"},
        {{fh::date()}, "1.1"},
    };
    for (const auto& [parameters, answer] : cases) {
        EXPECT_EQ(host.call(kVersion, parameters), answer);
        EXPECT_EQ(host.lastAnswer(), 0);
        EXPECT_EQ(host.lastResult().GetNativeType(), fmx::Data::kDTText);
    }
    expectLastError(-51, "Device is not connected");
}

TEST_F(FrameHandlers, ParametersOfTypesNotTakenFailEveryFunction) {
    for (int16_t id : {kSetScriptEvent, kSet, kGet, kRead, kConnect, kPrintText, kRawCommand, kDisconnect, kPrintCode,
                       kPrintImage, kWrite}) {
        for (int32_t type : {fmx::Data::kDTDate, fmx::Data::kDTTime, fmx::Data::kDTTimeStamp}) {
            Plugin::shared().setLastError(0, std::string("No error"));
            EXPECT_EQ(host.call(id, {fh::text("PRN-1"), fh::ofType(type), fh::text("x")}), "?") << id;
            EXPECT_EQ(host.lastAnswer(), 0);
            expectLastError(-50, "Plug-in got wrong parameters");
        }
    }
    // A script step is served by its function's handler.
    Plugin::shared().setLastError(0, std::string("No error"));
    EXPECT_EQ(host.callStep(207, {fh::date()}), "?");
    expectLastError(-50, "Plug-in got wrong parameters");
}

TEST_F(FrameHandlers, ReadingTheLastErrorKeepsIt) {
    Plugin::shared().setLastError(-51, std::string("Device is not connected"));
    EXPECT_EQ(host.call(kGet, {fh::text("lastError")}), "-51");
    EXPECT_EQ(host.call(kGet, {fh::text("lastErrorMessage")}), "Device is not connected");
    EXPECT_EQ(host.call(kGet, {fh::text("lastError")}), "-51");
    expectLastError(-51, "Device is not connected");

    // Spelled otherwise, or with a second parameter, a successful Get resets it.
    EXPECT_EQ(host.call(kGet, {fh::text("LastError")}), "-51");
    expectLastError(0, "No error");
    Plugin::shared().setLastError(-51, std::string("Device is not connected"));
    EXPECT_EQ(host.call(kGet, {fh::text("lastError"), fh::text("x")}), "-51");
    expectLastError(0, "No error");
}

TEST_F(FrameHandlers, GetResultsAndFailures) {
    // A device selector without a device fails and records the failure.
    EXPECT_EQ(host.call(kGet, {fh::text("firmwareVersion"), fh::text("x")}), "?");
    EXPECT_EQ(Plugin::shared().last_error(), -56);
    // A success with an empty message answers the empty text and resets.
    EXPECT_EQ(host.call(kGet, {fh::text("connectedDevices")}), "");
    EXPECT_EQ(host.lastResult().GetNativeType(), fmx::Data::kDTText);
    expectLastError(0, "No error");
}

TEST_F(FrameHandlers, SuccessfulSetLeavesTheLastError) {
    Plugin::shared().setLastError(-51, std::string("Device is not connected"));
    EXPECT_EQ(host.call(kSet, {fh::text("urlScheme"), fh::text("fmp")}), "0");
    expectLastError(-51, "Device is not connected");
    EXPECT_EQ(host.call(kGet, {fh::text("urlScheme")}), "fmp");
    EXPECT_EQ(host.call(kSet, {fh::text("urlScheme"), fh::text("")}), "0");
}

TEST_F(FrameHandlers, SetScriptEventPassesTheDatabaseFileName) {
    // Three parameters arrive as four: the check passes and the manager
    // answers for the unknown device.
    EXPECT_EQ(host.call(kSetScriptEvent, {fh::text("nodevice"), fh::text("onBarcodeRead"), fh::text("On Scan")}), "?");
    EXPECT_EQ(Plugin::shared().last_error(), -56);
    EXPECT_EQ(host.evaluations(), 1);

    // The name goes after the last parameter, whatever their number: with
    // four of the user's own there are five, which the check refuses.
    EXPECT_EQ(host.call(kSetScriptEvent,
                        {fh::text("nodevice"), fh::text("onBarcodeRead"), fh::text("On Scan"), fh::text("extra")}),
              "?");
    EXPECT_EQ(Plugin::shared().last_error(), -50);
    EXPECT_EQ(host.evaluations(), 2);

    // The name is not looked up when the conversion fails.
    EXPECT_EQ(host.call(kSetScriptEvent, {fh::text("nodevice"), fh::date(), fh::text("s")}), "?");
    EXPECT_EQ(host.evaluations(), 2);
    EXPECT_EQ(Plugin::shared().last_error(), -50);

    // A name that cannot be evaluated is the empty text; the call goes on.
    host.setFileNameError(3);
    EXPECT_EQ(host.call(kSetScriptEvent, {fh::text("nodevice"), fh::text("onBarcodeRead"), fh::text("On Scan")}), "?");
    EXPECT_EQ(Plugin::shared().last_error(), -56);
}

TEST_F(FrameHandlers, HostFailuresEndAsAFailedCall) {
    for (int code : {1, 2}) {
        for (int16_t id : {kVersion, kGet, kConnect, kSetScriptEvent}) {
            Plugin::shared().setLastError(0, std::string("No error"));
            const std::vector<fmx::Data> parameters = {fh::text("lastError"), fh::text("x"), fh::text("y")};
            fmx::HostFaults::failNextCalls(code);
            EXPECT_EQ(host.call(id, parameters), "?") << id;
            EXPECT_EQ(host.lastAnswer(), 0);
            expectLastError(-80, "Unknown error");
        }
    }
}

TEST_F(FrameHandlers, AnUnreadableContainerFailsTheCall) {
    fmx::BinaryData image = fmx::BinaryData::fromFile("logo.png", std::vector<uint8_t>(100, 7));
    image.SetReadErrorForTest(100);
    Plugin::shared().setLastError(0, std::string("No error"));
    EXPECT_EQ(host.call(kPrintImage, {fh::text("PRN-1"), fh::container(image)}), "?");
    expectLastError(-50, "Plug-in got wrong parameters");
}

TEST_F(FrameHandlers, MalformedUTF8InAReplyIsReplaced) {
    Plugin::shared().setLastError(-80, std::string("bad \xFF\xC0 text\xE2\x82"));
    EXPECT_EQ(host.call(kGet, {fh::text("lastErrorMessage")}), "bad \uFFFD\uFFFD text\uFFFD");
}
