/*
 * Clears the process-wide device, script and URL state around a test, and compares the guard-trip
 * count read in SetUp with the one in TearDown.
 */
#include "tests/support/DeviceTest.h"

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/UIKit/UIApplication.h"
#include "Sources/Devices/DeviceKinds.h"
#include "Sources/Devices/DeviceManager.h"
#include "Sources/Frame/FMScriptsUtilities.h"

void DeviceTest::SetUpTestSuite() { Dispatch::Clock::useVirtual(); }

void DeviceTest::SetUp() {
    // The devices start scripts through the scheduler, as after the
    // plug-in's start-up.
    FileMakerScriptScheduler::install();
    Dispatch::drainMainQueue();
    // Read after the drain, so trips caused by work left over from an earlier test don't count
    // against this one.
    trips_ = Dispatch::guardTrips();
    DeviceManager::shared().resetForTesting();
    DeviceKinds::resetForTesting();
}

void DeviceTest::TearDown() {
    DeviceManager::shared().resetForTesting();
    FileMakerScriptScheduler::setURLScheme("");
    // The observer captures this, so it goes before the drain and before the fixture is destroyed.
    UIKit::UIApplication::sharedApplication().setOpenURLObserver(nullptr);
    Dispatch::drainMainQueue();
    EXPECT_EQ(Dispatch::guardTrips(), trips_) << "a wait was ended by the real-time guard";
}

void DeviceTest::recordScripts() {
    auto& app = UIKit::UIApplication::sharedApplication();
    app.setOpenableSchemes({"fmp"});
    app.setOpenURLObserver([this](const std::string& url) { urls.push_back(url); });
    FileMakerScriptScheduler::setURLScheme("fmp");
}
