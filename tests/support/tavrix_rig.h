#pragma once
// A simulated sled attached to the accessory stand-in, the sled library's
// facade, and a delegate that records what the facade tells it. On the
// virtual clock: waits step the clock in 10 ms steps while serving the main
// queue on the test thread (the main thread of these tests).
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Dispatch/Dispatch.h"
#include "Simulator/Sled/SledSimulator.h"
#include "Tavrix/Library/facade/Tavrix.h"
#include "Tavrix/Library/link/EAManager.h"
#include "Tavrix/Library/link/Varda.h"

namespace tavrix_test {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

struct Recorder : TavrixDelegate {
    mutable std::mutex m;
    std::vector<int> states;
    std::vector<std::pair<std::string, int>> barcodes;  // text ("<none>" when absent), type
    std::vector<std::pair<char, int>> buttons;          // 'P' or 'R', button
    std::vector<std::pair<int, int>> features;

    bool connectionState(int s) override {
        std::lock_guard g(m);
        states.push_back(s);
        return true;
    }
    bool barcodeData(const Text& t, int type) override {
        std::lock_guard g(m);
        barcodes.emplace_back(t.value_or("<none>"), type);
        return true;
    }
    bool deviceButtonPressed(int b) override {
        std::lock_guard g(m);
        buttons.emplace_back('P', b);
        return true;
    }
    bool deviceButtonReleased(int b) override {
        std::lock_guard g(m);
        buttons.emplace_back('R', b);
        return true;
    }
    bool deviceFeatureSupported(int f, int v) override {
        std::lock_guard g(m);
        features.emplace_back(f, v);
        return true;
    }
    int lastState() const {
        std::lock_guard g(m);
        return states.empty() ? -1 : states.back();
    }
    std::size_t barcodeCount() const {
        std::lock_guard g(m);
        return barcodes.size();
    }
};

// Serves the main queue and steps the clock until `pred` holds or `limit`
// of virtual time has passed.
inline bool waitFor(const std::function<bool()>& pred, Dispatch::Duration limit = 20s) {
    for (Dispatch::Duration t{}; t <= limit; t += 10ms) {
        Dispatch::drainMainQueue();
        if (pred()) return true;
        Dispatch::Clock::advance(10ms);
    }
    Dispatch::drainMainQueue();
    return pred();
}

class SledRig : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Dispatch::Clock::useVirtual(); }

    void SetUp() override {
        Dispatch::drainMainQueue();
        tripsAtStart = Dispatch::guardTrips();
        recorder = std::make_shared<Recorder>();
        Tavrix::sharedDevice().addDelegate(recorder);
    }

    void TearDown() override {
        Tavrix::sharedDevice().disconnect();
        if (sled) {
            sled->detach();
            waitFor([] { return !EAManager::sharedManager().connected(); }, 5s);
            sled.reset();
        }
        waitFor([] { return Varda::sharedDevice().connstate() == TVConnState::Disconnected; }, 1s);
        Dispatch::Clock::advance(3s);  // the I/O thread winds down
        Dispatch::drainMainQueue();
        EXPECT_EQ(Dispatch::guardTrips(), tripsAtStart) << "a wait was ended by the real-time guard";
    }

    void attach(sim::SledConfig config = {}) {
        sled = sim::SledSimulator::create(std::move(config));
        sled->attach();
        waitFor([] { return !EAManager::sharedManager().discoveryInProgress(); }, 1s);
    }

    // Connects and waits until the delegate heard the connected state.
    bool connect() {
        const std::size_t before = recorder->states.size();
        Tavrix::sharedDevice().connect();
        const bool ok = waitFor([&] {
            std::lock_guard g(recorder->m);
            for (std::size_t i = before; i < recorder->states.size(); ++i)
                if (recorder->states[i] == 2) return true;
            return false;
        });
        if (!ok) {
            std::string log;
            if (sled)
                for (const auto& c : sled->commandLog()) log += std::to_string(c.code) + " ";
            ADD_FAILURE() << "connect: sled state " << toInt(Varda::sharedDevice().connstate()) << ", connections "
                          << EAManager::sharedManager().devices().size() << ", pass running "
                          << EAManager::sharedManager().discoveryInProgress() << ", commands " << log;
        }
        return ok;
    }

    std::shared_ptr<sim::SledSimulator> sled;
    std::shared_ptr<Recorder> recorder;
    std::uint64_t tripsAtStart = 0;
};

}  // namespace tavrix_test
