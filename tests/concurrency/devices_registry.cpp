// The registry under concurrent use: connects, disconnects, lookups and
// listings from several threads while another flips devices' connection
// state, as device callbacks do. Run under ThreadSanitizer too.
#include "tests/support/devices_test_kind.h"

#include <chrono>
#include <future>
#include <set>
#include <thread>

namespace {

using namespace devices_test;

class DeviceRegistryConcurrency : public DevicesTest {};

TEST_F(DeviceRegistryConcurrency, ConnectDisconnectAndLookupsDoNotRace) {
    TestKind printers(DeviceType::SelvoranPrinter);
    const std::vector<std::string> names = {"N0", "N1", "N2", "N3"};
    printers.setPresent(names);

    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    constexpr int kIterations = 2000;

    auto worker = [&](int seed) {
        for (int i = 0; i < kIterations; ++i) {
            const std::string& name = names[(seed + i) % names.size()];
            Result r;
            switch ((seed * 7 + i) % 6) {
            case 0: r = manager().connect(name); break;
            case 1: r = manager().disconnect(name); break;
            case 2: r = manager().getStatus(name); break;
            case 3: r = manager().getConnectedDevices(""); break;
            case 4: r = manager().getBluetoothDevices(""); break;
            case 5: r = manager().read(name, "Single", std::nullopt); break;
            }
            // Every answer is one the manager documents for these calls.
            if (r.code != 0 && r.code != -52 && r.code != -56) ++unexpected;
        }
    };
    auto flipper = [&] {
        int i = 0;
        while (!stop) {
            auto found = manager().getConnectedDevice(names[i++ % names.size()], true);
            if (auto device = std::dynamic_pointer_cast<RecordingDevice>(found))
                device->setConnected(!device->isConnected());
            std::this_thread::yield();
        }
    };

    auto run = std::async(std::launch::async, [&] {
        std::thread flip(flipper);
        std::vector<std::thread> workers;
        for (int seed = 0; seed < 4; ++seed) workers.emplace_back(worker, seed);
        for (auto& w : workers) w.join();
        stop = true;
        flip.join();
    });
    // A lock held across a device call would deadlock here instead of finishing.
    if (run.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "registry operations did not finish within 60 s";
        std::abort();
    }
    run.get();

    EXPECT_EQ(unexpected.load(), 0);
    const std::vector<std::string> registered = manager().registeredNames();
    EXPECT_EQ(std::set<std::string>(registered.begin(), registered.end()).size(), registered.size())
        << "a name was registered twice";
}

TEST_F(DeviceRegistryConcurrency, SimultaneousConnectsOfOneNameRegisterOneDevice) {
    TestKind printers(DeviceType::SelvoranPrinter);
    printers.setPresent({"SAME"});
    for (int round = 0; round < 50; ++round) {
        std::vector<std::future<Result>> answers;
        for (int t = 0; t < 4; ++t)
            answers.push_back(std::async(std::launch::async, [&] { return manager().connect("SAME"); }));
        int succeeded = 0;
        for (auto& a : answers) {
            ASSERT_EQ(a.wait_for(std::chrono::seconds(30)), std::future_status::ready);
            const Result r = a.get();
            // A loser finds the name registered, or no longer offered by the
            // listing (which leaves registered names out).
            if (r.code == 0) {
                ++succeeded;
            } else {
                EXPECT_TRUE(r == (Result{-52, "Device is already connected"}) ||
                            r == (Result{-56, "Device name: SAME is not available!"}))
                    << r.code << " " << r.text;
            }
        }
        EXPECT_EQ(succeeded, 1);
        EXPECT_EQ(manager().registeredNames(), std::vector<std::string>{"SAME"});
        // The losers' devices were disconnected again.
        for (const auto& device : printers.made()) {
            if (manager().getConnectedDevice("SAME", true) != device) {
                EXPECT_FALSE(device->isConnected());
            }
        }
        ASSERT_EQ(manager().disconnect("SAME").code, 0);
    }
}

}  // namespace
