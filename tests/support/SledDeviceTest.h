#pragma once
// The fixture of the sled device tests: the sled device "VardaOmnira" against
// the simulated sled, attached through the accessory stand-in, on the virtual
// clock. A thread plays the host's calling thread (connect, reads and writes
// block it); the test thread is the main thread: it serves the main queue,
// steps the clock and taps the dialog.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "Platform/Dispatch/Dispatch.h"
#include "Simulator/Sled/SledSimulator.h"
#include "Sources/Commands/Result.h"
#include "Sources/Devices/DeviceOptions.h"
#include "tests/support/DeviceTest.h"

class cVardaOmnira;

namespace sledtest {

using namespace std::chrono_literals;

inline const std::string kSled = "VardaOmnira";

// Serves the main queue and steps the clock in 10 ms until `pred` holds or
// `limit` of virtual time has passed. Each step also serves the main queue
// for 1 ms of real time, so that a calling thread that has just been woken
// gets to run before the clock moves on.
bool waitFor(const std::function<bool()>& pred, Dispatch::Duration limit = 20s);

// Runs `operation` on a calling thread while the test thread serves the main
// queue and the clock; also answers the virtual time it took.
struct Timed {
    Result result;
    Dispatch::Duration took{};
};
Timed onCaller(const std::function<Result()>& operation, Dispatch::Duration limit = 30s);

// Taps the read dialog's button after a delay on the clock.
void tapDialogAfter(Dispatch::Duration delay);

}  // namespace sledtest

class SledDeviceTest : public DeviceTest {
protected:
    void SetUp() override;
    void TearDown() override;

    void attach(sim::SledConfig config = {});
    // Connects the sled through the manager, as Orvitane_Connect does.
    std::shared_ptr<cVardaOmnira> connectSled();
    Result read(const std::shared_ptr<cVardaOmnira>& device, ReadMode mode, ReadType type);
    static std::string scriptURL(const std::string& script, const std::string& param);

    std::shared_ptr<sim::SledSimulator> sled;
};
