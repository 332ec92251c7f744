#include "tests/support/SledDeviceTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Platform/UIKit/UISimulation.h"
#include "Sources/Devices/DeviceManager.h"
#include "Sources/Frame/FMScriptsUtilities.h"
#include "Sources/Sled/cVardaOmnira.h"
#include "Tavrix/Library/comm/EAManager.h"
#include "Tavrix/Library/comm/Tavrix.h"

using Dispatch::Clock;

namespace sledtest {

bool waitFor(const std::function<bool()>& pred, Dispatch::Duration limit) {
    for (Dispatch::Duration t{}; t <= limit; t += 10ms) {
        Dispatch::drainMainQueue();
        if (pred() || Dispatch::runMainQueueUntil(pred, 1ms)) return true;
        Clock::advance(10ms);
    }
    Dispatch::drainMainQueue();
    return pred();
}

Timed onCaller(const std::function<Result()>& operation, Dispatch::Duration limit) {
    Timed out;
    std::atomic<bool> done{false};
    const auto start = Clock::now();
    std::thread caller([&] {
        out.result = operation();
        out.took = Clock::now() - start;
        done = true;
    });
    if (!waitFor([&] { return done.load(); }, limit)) {
        ADD_FAILURE() << "the call did not return";
        // A dialog still open is closed, so the thread can be joined.
        while (!done) {
            UIKit::UISimulation::tapButton();
            Dispatch::drainMainQueue();
            Clock::advance(100ms);
        }
    }
    caller.join();
    return out;
}

void tapDialogAfter(Dispatch::Duration delay) {
    Dispatch::Queue::main().after(delay, [] { UIKit::UISimulation::tapButton(); });
}

}  // namespace sledtest

using namespace sledtest;

void SledDeviceTest::SetUp() {
    DeviceTest::SetUp();
    cVardaOmnira::resetClassStateForTesting();
}

void SledDeviceTest::TearDown() {
    if (DeviceManager::shared().getConnectedDevice(kSled, true))
        onCaller([] { return DeviceManager::shared().disconnect(kSled); });
    DeviceManager::shared().resetForTesting();
    Tavrix::sharedDevice().disconnect();
    if (sled) {
        sled->detach();
        waitFor([] { return !EAManager::sharedManager().connected(); }, 5s);
        sled.reset();
    }
    Clock::advance(3s);  // the library's I/O thread winds down
    DeviceTest::TearDown();
}

void SledDeviceTest::attach(sim::SledConfig config) {
    sled = sim::SledSimulator::create(std::move(config));
    sled->attach();
    Dispatch::drainMainQueue();
}

std::shared_ptr<cVardaOmnira> SledDeviceTest::connectSled() {
    const Timed connected = onCaller([] { return DeviceManager::shared().connect(kSled); });
    EXPECT_EQ(connected.result, (Result{0, "0"}));
    return std::dynamic_pointer_cast<cVardaOmnira>(DeviceManager::shared().getConnectedDevice(kSled, true));
}

Result SledDeviceTest::read(const std::shared_ptr<cVardaOmnira>& device, ReadMode mode, ReadType type) {
    return onCaller([&] { return device->read(mode, type); }).result;
}

std::string SledDeviceTest::scriptURL(const std::string& script, const std::string& param) {
    return FileMakerScriptScheduler::scriptURL("fmp", {script, "Demo", param});
}
