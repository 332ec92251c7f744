// The interface through which the devices and the command layer start
// scripts: a stand-in that drops every call until the plug-in's start-up,
// the frame's scheduler from then on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "Platform/Dispatch/Dispatch.h"
#include "Sources/Common/ScriptStarter.h"
#include "Sources/Frame/FMScriptsUtilities.h"
#include "tests/support/FakeHost.h"

using namespace std::chrono_literals;

// One test in its own program: nothing may have installed the scheduler
// before it.
TEST(ScriptStarter, ThePlugInsStartUpInstallsTheScheduler) {
    Dispatch::Clock::useVirtual();
    FakeHost host;

    // Before the start-up: the scheduler's scheme is not seen, and a call is
    // dropped with a message instead of being queued.
    FileMakerScriptScheduler::setURLScheme("fmp");
    EXPECT_EQ(ScriptStarter::installed().getURLScheme(), "");
    testing::internal::CaptureStderr();
    ScriptStarter::installed().scheduleScript("Early", "Demo", "{}", 0);
    Dispatch::drainMainQueue();
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::HasSubstr("Script call dropped: no script scheduler is installed"));
    FileMakerScriptScheduler::setURLScheme("");

    ASSERT_EQ(host.sendInit(57), 57);
    ScriptStarter::installed().setURLScheme("fmp");
    EXPECT_EQ(FileMakerScriptScheduler::getURLScheme(), "fmp");
    ScriptStarter::installed().setURLScheme("");
    EXPECT_EQ(ScriptStarter::installed().getURLScheme(), "");

    // A call with a delay is queued once the delay has passed, and the host
    // starts it on the next idle message.
    ScriptStarter::installed().scheduleScript("On Scan", "Demo", "{\"a\":1}", 2.0);
    Dispatch::drainMainQueue();
    Dispatch::Clock::advance(1999ms);
    Dispatch::drainMainQueue();
    host.sendIdle(0);
    EXPECT_TRUE(host.startedScripts().empty());
    Dispatch::Clock::advance(1ms);
    Dispatch::drainMainQueue();
    host.sendIdle(0);
    ASSERT_EQ(host.startedScripts().size(), 1u);  // "Early" never reached the queue
    EXPECT_EQ(host.startedScripts()[0].script, "On Scan");
    EXPECT_EQ(host.startedScripts()[0].file, "Demo");
    EXPECT_EQ(host.startedScripts()[0].param, "{\"a\":1}");
    host.sendShutdown();
}
