// The host entry point: init and its host versions, idle levels, shutdown,
// preferences and the identity texts.
#include <gtest/gtest.h>

#include "Platform/Dispatch/Dispatch.h"
#include "Sources/Frame/FMScriptsUtilities.h"
#include "Support/iOS_FMTemplate/iOS_FMTemplate.h"
#include "tests/support/FakeHost.h"

namespace {

const std::u16string kDescription =
    u"This Plug-In allows you to control Scales via BlueSnap Smart, Selvoran Printers, qRFmini, "
    u"iPhone NFC Reader and Varda/Omnira devices. Version 1.1";

class FrameEntry : public ::testing::Test {
protected:
    void SetUp() override { Dispatch::Clock::useVirtual(); }
    void TearDown() override {
        // Leave no queued script behind for the next test.
        host.sendInit(57);
        for (int i = 0; i < 100; ++i) host.sendIdle(0);
        host.sendShutdown();
    }

    // Queues a script call the way a device does, and lets the main queue
    // append it.
    void schedule(const std::string& script) {
        FileMakerScriptScheduler::scheduleScript(script, "Demo", "{}", 0);
        Dispatch::RunLoop::main().drain();
    }
    size_t started() const { return host.startedScripts().size(); }

    FakeHost host;
};

std::u16string upToZero(const std::vector<char16_t>& buffer) {
    return std::u16string(buffer.data(), std::find(buffer.begin(), buffer.end(), 0) - buffer.begin());
}

}  // namespace

TEST_F(FrameEntry, AcceptedHostVersions) {
    const std::pair<uint16_t, intptr_t> cases[] = {{0, -1},  {49, -1},  {50, 57},  {56, 57},
                                                   {57, 57}, {255, 57}, {256, -1}, {1000, -1}};
    for (const auto& [version, answer] : cases) {
        host.clearLog();
        EXPECT_EQ(host.sendInit(version), answer) << version;
        if (answer == -1) {
            EXPECT_TRUE(host.log().empty()) << version;
        }
        EXPECT_EQ(gPlugInInitialized, answer == 57) << version;
        host.sendShutdown();
        EXPECT_FALSE(gPlugInInitialized);
    }
}

TEST_F(FrameEntry, TheCallRecordIsKeptForTheMessage) {
    host.sendIdle(3);
    ASSERT_NE(gFMX_ExternCallPtr, nullptr);
    EXPECT_EQ(gFMX_ExternCallPtr->whichCall, kFMXT_Idle);
    EXPECT_EQ(gFMX_ExternCallPtr->parm1, 3);
}

TEST_F(FrameEntry, IdleDoesNothingAfterAFailedInit) {
    host.refuseFunction(4);
    ASSERT_EQ(host.sendInit(57), -2);
    EXPECT_FALSE(gPlugInInitialized);
    schedule("On Scan");
    host.sendIdle(0);
    host.sendIdle(1);
    EXPECT_EQ(started(), 0u);
    host.refuseFunction(4, 0);
}

TEST_F(FrameEntry, IdleLevelsZeroAndOneDeliverOneScriptEach) {
    ASSERT_EQ(host.sendInit(57), 57);
    schedule("first");
    schedule("second");
    schedule("third");
    for (uint8_t level : {2, 3, 4, 5, 200}) host.sendIdle(level);
    EXPECT_EQ(started(), 0u);
    host.sendIdle(1);
    ASSERT_EQ(started(), 1u);
    host.sendIdle(0);
    ASSERT_EQ(started(), 2u);
    const auto scripts = host.startedScripts();
    EXPECT_EQ(scripts[0].script, "first");
    EXPECT_EQ(scripts[0].file, "Demo");
    EXPECT_EQ(scripts[0].param, "{}");
    EXPECT_EQ(scripts[1].script, "second");
    host.sendIdle(0);
    host.sendIdle(0);
    EXPECT_EQ(started(), 3u);
}

// Through the entry point: the idle message whose script the host cannot
// build starts nothing, and the next idle message starts the next script.
TEST_F(FrameEntry, AnIdleWhoseScriptTheHostCannotBuildStartsNothingAndTheNextOneGoesOn) {
    ASSERT_EQ(host.sendInit(57), 57);
    for (int code : {1, 2}) {  // allocation failure, other host failure
        host.clearStartedScripts();
        schedule("Broken");
        schedule("Next");
        fmx::HostFaults::failNextCalls(code, 1);
        testing::internal::CaptureStderr();
        host.sendIdle(0);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(started(), 0u) << code;
        host.sendIdle(0);
        ASSERT_EQ(started(), 1u) << code;
        EXPECT_EQ(host.startedScripts()[0].script, "Next");
    }
    fmx::HostFaults::clear();
}

TEST_F(FrameEntry, ShutdownWithoutInitUnregistersEverything) {
    host.sendShutdown();
    const auto log = host.log();
    ASSERT_EQ(log.size(), 22u);  // 12 functions, 10 steps; the host's errors are ignored
    EXPECT_EQ(log.front().kind, FakeHost::Kind::UnregisterFunction);
    EXPECT_EQ(log.front().id, 13);
    EXPECT_EQ(log.back().kind, FakeHost::Kind::UnregisterFunction);
    EXPECT_EQ(log.back().id, 1);
}

TEST_F(FrameEntry, PreferencesAndUnknownMessages) {
    host.sendPreferences();
    EXPECT_FALSE(gPrefsOpen);
    const auto buffer = host.getString(128, 4);  // message still answers afterwards
    EXPECT_EQ(buffer[3], 0);
}

TEST_F(FrameEntry, IdentityTexts) {
    ASSERT_EQ(kDescription.size(), 145u);
    // The name, whole or cut to the buffer.
    auto name = host.getString(128, 64);
    EXPECT_EQ(upToZero(name), u"Orvitane");
    EXPECT_EQ(name[9], 0xAAAA);  // nothing beyond the zero unit
    auto cut = host.getString(128, 5);
    EXPECT_EQ(cut, (std::vector<char16_t>{u'O', u'r', u'v', u'i', 0}));
    auto none = host.getString(128, 0);
    EXPECT_TRUE(none.empty());

    // The description fills the whole buffer: the text, then zero units.
    auto description = host.getString(129, 256);
    EXPECT_EQ(std::u16string(description.data(), 145), kDescription);
    EXPECT_EQ(std::count(description.begin() + 145, description.end(), 0), 111);
    auto shortDescription = host.getString(129, 10);
    EXPECT_EQ(upToZero(shortDescription), kDescription.substr(0, 9));

    // The options: plug-in id and flags, twelve units in all.
    auto options = host.getString(131, 20);
    EXPECT_EQ(upToZero(options), u"ORVT1YnYYnn");
    EXPECT_EQ(options[11], 0);
    EXPECT_EQ(options[12], 0xAAAA);

    for (uint8_t id : {130, 132, 0, 255}) {
        auto untouched = host.getString(id, 16);
        EXPECT_EQ(untouched, std::vector<char16_t>(16, 0xAAAA)) << int(id);
    }
}
