#pragma once
// The sled rig with an RF field: a delegate that records the cards the
// facade reports and their removals, the field started for a sled model, and
// cards presented until the facade reports them. On the virtual clock.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Simulator/Sled/ReaderChip.h"
#include "Tavrix/Library/rf/TVRFCardInfo.h"
#include "tests/support/tavrix_rig.h"

namespace tavrix_test {

struct CardRecorder : TavrixDelegate {
    mutable std::mutex m;
    std::vector<TVRFCardInfo> detected;
    std::vector<int> removed;
    bool rfCardDetected(int, const TVRFCardInfo& info) override {
        std::lock_guard g(m);
        detected.push_back(info);
        return true;
    }
    bool rfCardRemoved(int index) override {
        std::lock_guard g(m);
        removed.push_back(index);
        return true;
    }
    std::size_t detections() const {
        std::lock_guard g(m);
        return detected.size();
    }
    std::size_t removals() const {
        std::lock_guard g(m);
        return removed.size();
    }
    TVRFCardInfo last() const {
        std::lock_guard g(m);
        return detected.empty() ? TVRFCardInfo{} : detected.back();
    }
};

// Runs `work` on the global queue while this thread serves the main queue
// and moves the clock; answers the virtual time it took. Each step of the
// clock waits until the work is blocked in one of the library's waits (the
// chip drivers pause on the clock), so the time-outs it measures come out
// whole however loaded the machine is, and no real time is spent waiting.
inline Dispatch::Duration onThread(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    const auto start = Dispatch::Clock::now();
    Dispatch::Duration took{};
    Dispatch::Queue::global().async([&] {
        work();
        took = Dispatch::Clock::now() - start;
        done = true;
    });
    for (int i = 0; i < 3000 && !done; ++i) {
        Dispatch::drainMainQueue();
        if (!done) Dispatch::Clock::advance(10ms);
    }
    // The work holds this frame's variables: it ends before they do.
    while (!done) Dispatch::runMainQueueUntil([&] { return done.load(); }, 100ms);
    return took;
}

class RfSledRig : public SledRig {
protected:
    void SetUp() override {
        SledRig::SetUp();
        cards = std::make_shared<CardRecorder>();
        Tavrix::sharedDevice().addDelegate(cards);
    }

    void TearDown() override {
        Tavrix::sharedDevice().rfClose(nullptr);
        waitFor([] { return !Tavrix::sharedDevice().removalPollRunning(); }, 12s);
        SledRig::TearDown();
    }

    // A connected sled of that model.
    void attachModel(const std::string& model) {
        sim::SledConfig config;
        config.modelNumber = model;
        attach(std::move(config));
        ASSERT_TRUE(connect());
    }

    // The field started for those card kinds, as from the host's calling thread.
    bool startField(int kinds) {
        bool ok = false;
        onThread([&] { ok = Tavrix::sharedDevice().rfInit(kinds, nullptr); });
        return ok;
    }

    // Presents a card and waits until the facade reports it.
    TVRFCardInfo present(const std::string& kind, const Bytes& uid, Dispatch::Duration limit = 3s) {
        const std::size_t before = cards->detections();
        EXPECT_EQ(sled->cardPresent(kind, uid), "");
        EXPECT_TRUE(waitFor([&] { return cards->detections() > before; }, limit)) << kind << " not detected";
        return cards->detections() > before ? cards->last() : TVRFCardInfo{};
    }

    std::vector<sim::ChipFrame> chipLog() const {
        std::vector<sim::ChipFrame> log;
        sled->withRf([&](sim::CardField&, sim::ReaderChip* chip) { log = chip->log(); });
        return log;
    }

    std::shared_ptr<CardRecorder> cards;
};

}  // namespace tavrix_test
