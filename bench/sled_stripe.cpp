// A swipe from the simulated head's write to the stripe script's payload
// (real clock): the head encrypts the tracks under the session key, the
// library decodes the event (fetching the masked texts from the head), the
// device decrypts the block, makes the payment-card fields and schedules the
// script, which goes out as a script URL.
#include <benchmark/benchmark.h>

#include <atomic>

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/UIKit/UIApplication.h"
#include "Simulator/Sled/SledSimulator.h"
#include "Sources/Frame/FMScriptsUtilities.h"
#include "Sources/Sled/cVardaOmnira.h"
#include "Tavrix/Library/facade/Tavrix.h"

namespace {

struct State : TavrixDelegate {
    std::atomic<int> state{0};
    bool connectionState(int s) override {
        state = s;
        return true;
    }
};

void BM_SwipeToStripeScript(benchmark::State& state) {
    Dispatch::Clock::useReal();
    auto watcher = std::make_shared<State>();
    Tavrix& tavrix = Tavrix::sharedDevice();
    tavrix.addDelegate(watcher);
    auto sled = sim::SledSimulator::create();
    sled->attach();
    auto device = cVardaOmnira::init("VardaOmnira", DeviceType::VardaOmnira);
    tavrix.connect();
    if (!Dispatch::runMainQueueUntil([&] { return watcher->state == 2; }, std::chrono::seconds(10))) {
        state.SkipWithError("the sled did not connect");
        return;
    }
    const std::string key = "12345678901234567890123456789012";
    if (device->setLoadingKey(key, "first").code != 0 || device->setSessionKey(key).code != 0 ||
        device->setOnStripeRead("OnSwipe", "Demo").code != 0) {
        state.SkipWithError("the keys were not loaded");
        return;
    }
    std::atomic<int> scripts{0};
    auto& app = UIKit::UIApplication::sharedApplication();
    app.setOpenableSchemes({"fmp"});
    app.setOpenURLObserver([&](const std::string&) { ++scripts; });
    FileMakerScriptScheduler::install();  // as the plug-in's start-up does
    FileMakerScriptScheduler::setURLScheme("fmp");

    const std::array<std::string, 3> card = {"%B4111111111111111^DOE/JOHN^25121011234000?",
                                             ";4111111111111111=25121011234567890?", ""};
    for (auto _ : state) {
        const int before = scripts;
        sled->swipe(card);
        if (!Dispatch::runMainQueueUntil([&] { return scripts > before; }, std::chrono::seconds(5))) {
            state.SkipWithError("the stripe script did not run");
            break;
        }
    }
    FileMakerScriptScheduler::setURLScheme("");
    app.setOpenURLObserver(nullptr);
    device->disconnect();
    sled->detach();
    Dispatch::runMainQueueUntil([] { return false; }, std::chrono::milliseconds(100));
}
BENCHMARK(BM_SwipeToStripeScript)->Unit(benchmark::kMicrosecond);

}  // namespace
