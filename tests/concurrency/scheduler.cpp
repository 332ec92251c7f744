// Scheduling from many threads while the main queue delivers by URL and
// another thread sends idle messages: every call reaches the host exactly
// once, by one path or the other.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/UIKit/UIApplication.h"
#include "Sources/Frame/FMScriptsUtilities.h"
#include "Support/iOS_FMTemplate/iOS_FMTemplate.h"

using namespace std::chrono_literals;

namespace {

std::mutex gMutex;
std::map<std::string, int> gDelivered;  // parameter -> deliveries
std::atomic<int> gTotal{0};

void delivered(const std::string& param) {
    std::lock_guard<std::mutex> g(gMutex);
    ++gDelivered[param];
    gTotal.fetch_add(1);
}

fmx::errcode startScript(const fmx::Text*, const fmx::Text*, uint8_t, const fmx::Data* param) {
    const auto& units = param->GetAsText().units();
    delivered(std::string(units.begin(), units.end()));  // the ids are ASCII
    return 0;
}

TEST(SchedulerThreads, EveryCallIsDeliveredExactlyOnce) {
    {
        // Each run counts afresh (--gtest_repeat runs it again in one process).
        std::lock_guard<std::mutex> g(gMutex);
        gDelivered.clear();
        gTotal = 0;
    }
    Dispatch::Clock::useVirtual();
    Dispatch::drainMainQueue();  // this thread serves the main queue

    auto& app = UIKit::UIApplication::sharedApplication();
    app.setOpenURLObserver([](const std::string& url) {
        delivered(url.substr(url.rfind("&param=") + 7));  // digits and "-" need no decoding
    });
    FileMakerScriptScheduler::setURLScheme("myapp");

    static FMX_ExternCallStruct record{};
    record.cStartScript = &startScript;
    gFMX_ExternCallPtr = &record;

    constexpr int kThreads = 6, kEach = 400, kCalls = kThreads * kEach;
    std::atomic<bool> stop{false};

    // The idle thread, and a thread that keeps turning URL opening on and
    // off so both deliveries compete for the head.
    std::thread idler([&] {
        while (!stop.load()) FileMakerScriptScheduler::performScheduledScripts();
    });
    std::thread toggler([&] {
        bool on = false;
        while (!stop.load()) {
            app.setOpenableSchemes(on ? std::set<std::string>{"myapp"} : std::set<std::string>{});
            on = !on;
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([t] {
            for (int i = 0; i < kEach; ++i)
                FileMakerScriptScheduler::scheduleScript("S", "F", std::to_string(t) + "-" + std::to_string(i), 0);
        });
    }
    for (auto& p : producers) p.join();
    EXPECT_TRUE(Dispatch::runMainQueueUntil([&] { return gTotal.load() >= kCalls; }, 60s));
    stop = true;
    idler.join();
    toggler.join();
    Dispatch::drainMainQueue();
    FileMakerScriptScheduler::performScheduledScripts();  // nothing may be left

    std::lock_guard<std::mutex> g(gMutex);
    EXPECT_EQ(gTotal.load(), kCalls);
    EXPECT_EQ(gDelivered.size(), static_cast<size_t>(kCalls));
    for (const auto& [param, count] : gDelivered) EXPECT_EQ(count, 1) << param;

    app.setOpenURLObserver(nullptr);
    app.setOpenableSchemes({});
    FileMakerScriptScheduler::setURLScheme("");
    gFMX_ExternCallPtr = nullptr;
}

}  // namespace
