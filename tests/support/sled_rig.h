#pragma once
// The sled device "VardaOmnira" against the simulated sled, attached through
// the accessory stand-in, on the virtual clock. A global-queue item plays the
// host's calling thread (connect and read block it); the test thread is the
// main thread: it serves the main queue, steps the clock and taps the dialog.
#include <gtest/gtest.h>

#include "tests/support/DeviceTest.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UISimulation.h"
#include "Simulator/Sled/SledSimulator.h"
#include "Sources/Devices/DeviceKinds.h"
#include "Sources/Devices/DeviceManager.h"
#include "Sources/Devices/ReadDialog.h"
#include "Sources/Frame/FMScriptsUtilities.h"
#include "Sources/Sled/cVardaOmnira.h"
#include "Sources/Sled/cVardaOmniraDelegate.h"
#include "Tavrix/Library/facade/Tavrix.h"
#include "Tavrix/Library/link/EAManager.h"

namespace sled_test {

using namespace std::chrono_literals;
using Dispatch::Clock;

inline const std::string kSled = "VardaOmnira";

// Serves the main queue and steps the clock in 10 ms until `pred` holds or
// `limit` of virtual time has passed. Each step of the clock settles first:
// the calling thread (a global-queue item, see onCaller) has run until it
// blocks in one of the library's waits, so no real time is spent waiting.
inline bool waitFor(const std::function<bool()>& pred, Dispatch::Duration limit = 20s) {
    for (Dispatch::Duration t{}; t <= limit; t += 10ms) {
        Dispatch::drainMainQueue();
        if (pred()) return true;
        Clock::advance(10ms);
    }
    Dispatch::drainMainQueue();
    return pred();
}

// Runs `operation` as the host's calling thread would (on the global queue,
// so that the clock sees it run and block) while the test thread serves the
// main queue and the clock; also answers the virtual time it took.
struct Timed {
    Result result;
    Dispatch::Duration took{};
};
inline Timed onCaller(const std::function<Result()>& operation, Dispatch::Duration limit = 30s) {
    Timed out;
    std::atomic<bool> done{false};
    const auto start = Clock::now();
    Dispatch::Queue::global().async([&] {
        out.result = operation();
        out.took = Clock::now() - start;
        done = true;
    });
    if (!waitFor([&] { return done.load(); }, limit)) {
        ADD_FAILURE() << "the call did not return";
        // A dialog still open is closed, so that the call ends before the
        // variables it holds do.
        while (!done) {
            UIKit::UISimulation::tapButton();
            Dispatch::drainMainQueue();
            Clock::advance(100ms);
        }
    }
    return out;
}

// The "data" of every dictionary of a JSON payload, item by item.
inline std::vector<std::string> barcodesIn(const std::string& payload) {
    std::vector<std::string> data;
    for (const auto& item : nlohmann::json::parse(payload))
        for (const auto& dictionary : item) data.push_back(dictionary.value("data", "<none>"));
    return data;
}

inline void tapDialogAfter(Dispatch::Duration delay) {
    Dispatch::Queue::main().after(delay, [] { UIKit::UISimulation::tapButton(); });
}

class SledDevice : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        cVardaOmnira::resetClassStateForTesting();
    }

    void TearDown() override {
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

    void attach() {
        sled = sim::SledSimulator::create();
        sled->attach();
        Dispatch::drainMainQueue();
    }

    // Connects the sled through the manager, as Orvitane_Connect does.
    std::shared_ptr<cVardaOmnira> connectSled() {
        const Timed connected = onCaller([] { return DeviceManager::shared().connect(kSled); });
        EXPECT_EQ(connected.result, (Result{0, "0"}));
        return std::dynamic_pointer_cast<cVardaOmnira>(DeviceManager::shared().getConnectedDevice(kSled, true));
    }

    Result read(const std::shared_ptr<cVardaOmnira>& device, ReadMode mode, ReadType type) {
        return onCaller([&] { return device->read(mode, type); }).result;
    }

    static std::string scriptURL(const std::string& script, const std::string& param) {
        return FileMakerScriptScheduler::scriptURL("fmp", {script, "Demo", param});
    }

    std::shared_ptr<sim::SledSimulator> sled;
};

}  // namespace sled_test
