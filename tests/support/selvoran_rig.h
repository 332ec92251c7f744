#pragma once
// A small printer at the far end of the accessory stand-in, and a main
// thread that runs the library's calls. The printer answers the
// identification (GS I 1, GS I FF), full-status (DLE EOT 20) and features
// requests from settable replies and records every byte it receives.
//
// Tests run on the virtual clock: library calls go to the main queue, served
// by a thread of the fixture, while the test thread advances the clock in
// 10 ms steps until the call is done.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/ExternalAccessory/ExternalAccessory.h"
#include "Selvoran/Other/Selvoran.h"
#include "Selvoran/Printers/SelvoranPrinterBase.h"

namespace selvoran_test {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct FakePrinter : EA::AccessoryFarEnd, std::enable_shared_from_this<FakePrinter> {
    std::shared_ptr<EA::AccessoryLink> link;
    std::string protocol;

    mutable std::mutex m;
    Bytes received_;                   // everything written to the printer
    std::vector<std::size_t> chunks_;  // size of each write as taken
    Bytes idReply = {168};             // answer to GS I 1 (empty: none)
    Bytes idFFReply;                   // answer to GS I FF
    std::optional<Bytes> statusReply = Bytes{0, 0, 0, 0, 0, 0};
    Dispatch::Duration statusDelay{};
    std::optional<Bytes> featuresReply;  // none: no answer
    int featureRequests = 0;
    int statusRequests = 0;
    int sessionsOpened = 0;
    int sessionsClosed = 0;
    std::function<void()> onStatus;  // runs on the far-end context, before the answer goes
    Bytes tail_;                     // last bytes, to spot requests

    static std::shared_ptr<FakePrinter> attach(std::string manufacturer = "SELVORAN",
                                               std::vector<std::string> protocols = {"com.selvoran.printer"},
                                               std::string serial = "PRN-0001") {
        auto p = std::make_shared<FakePrinter>();
        p->protocol = protocols.empty() ? "" : protocols.front();
        EA::AccessoryInfo info;
        info.name = "Printer";
        info.manufacturer = std::move(manufacturer);
        info.modelNumber = "M1";
        info.serialNumber = std::move(serial);
        info.firmwareRevision = "1.0";
        info.hardwareRevision = "1.0";
        info.protocolStrings = std::move(protocols);
        p->link = EA::AccessoryLink::create(info, p);
        p->link->attach();
        return p;
    }

    void sessionOpened(const std::string& proto) override {
        std::lock_guard g(m);
        protocol = proto;
        ++sessionsOpened;
    }
    void sessionClosed(const std::string&) override {
        std::lock_guard g(m);
        ++sessionsClosed;
    }

    void received(const std::string& proto, std::span<const std::uint8_t> bytes) override {
        std::vector<std::pair<Bytes, Dispatch::Duration>> replies;
        std::function<void()> hook;
        {
            std::lock_guard g(m);
            received_.insert(received_.end(), bytes.begin(), bytes.end());
            chunks_.push_back(bytes.size());
            for (std::uint8_t b : bytes) {
                tail_.push_back(b);
                if (tail_.size() > 5) tail_.erase(tail_.begin());
                auto ends = [&](std::initializer_list<std::uint8_t> seq) {
                    if (tail_.size() < seq.size()) return false;
                    return std::equal(seq.begin(), seq.end(), tail_.end() - static_cast<long>(seq.size()));
                };
                if (ends({0x1D, 0x49, 0x01})) {
                    if (!idReply.empty()) replies.emplace_back(idReply, Dispatch::Duration{});
                } else if (ends({0x1D, 0x49, 0xFF})) {
                    if (!idFFReply.empty()) replies.emplace_back(idFFReply, Dispatch::Duration{});
                } else if (ends({0x10, 0x04, 0x14})) {
                    ++statusRequests;
                    if (statusReply) replies.emplace_back(*statusReply, statusDelay);
                    hook = onStatus;
                } else if (ends({0x1C, 0xDD, 0x01, 0xFF, 0x00})) {
                    ++featureRequests;
                    if (featuresReply) replies.emplace_back(*featuresReply, Dispatch::Duration{});
                }
            }
        }
        // The hook acts on the request before its answer leaves: the host,
        // which goes on as soon as the answer is in, sees what it did.
        if (hook) hook();
        for (auto& [reply, delay] : replies) link->send(proto, reply, delay);
    }

    Bytes log() const {
        std::lock_guard g(m);
        return received_;
    }
    void clearLog() {
        std::lock_guard g(m);
        received_.clear();
        chunks_.clear();
    }
    std::vector<std::size_t> chunks() const {
        std::lock_guard g(m);
        return chunks_;
    }
    template <class T>
    T get(T FakePrinter::*field) const {
        std::lock_guard g(m);
        return this->*field;
    }
    template <class T>
    void set(T FakePrinter::*field, T value) {
        std::lock_guard g(m);
        this->*field = std::move(value);
    }
};

// The status request and its bytes, as the printer receives them.
inline const Bytes kStatusRequest = {0x10, 0x04, 0x14};

class PrinterRig : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Dispatch::Clock::useVirtual(); }

    void SetUp() override {
        tripsAtStart = Dispatch::guardTrips();
        mainThread = std::thread([] { Dispatch::runMainQueue(); });
        // Wait until the thread serves the main queue.
        std::atomic<bool> up{false};
        Dispatch::Queue::main().async([&] { up = true; });
        while (!up) std::this_thread::yield();
    }

    void TearDown() override {
        onMain([this] {
            if (printer) printer->Close(nullptr);
            return 0;
        });
        printer.reset();
        if (fake) fake->link->detach();
        advance(1s);
        fake.reset();
        Dispatch::stopMainQueue();
        mainThread.join();
        Dispatch::discardPending();
        EXPECT_EQ(Dispatch::guardTrips(), tripsAtStart) << "a wait was ended by the real-time guard";
    }

    // Advances the virtual clock in 10 ms steps.
    static void advance(Dispatch::Duration d) {
        for (Dispatch::Duration t{}; t < d; t += 10ms) Dispatch::Clock::advance(10ms);
    }

    // Runs `work` on the main queue and steps the clock until it is done;
    // `took` receives the virtual time it needed.
    template <class F>
    auto onMain(F work, Dispatch::Duration limit = 200s, Dispatch::Duration* took = nullptr) -> decltype(work()) {
        using R = decltype(work());
        std::optional<R> result;
        std::atomic<bool> done{false};
        const auto start = Dispatch::Clock::now();
        Dispatch::Queue::main().async([&] {
            result = work();
            done = true;
        });
        for (Dispatch::Duration t{}; !done && t < limit; t += 10ms) Dispatch::Clock::advance(10ms);
        // A last look without moving the clock, in real time.
        for (int i = 0; i < 2000 && !done; ++i) std::this_thread::sleep_for(1ms);
        EXPECT_TRUE(done) << "the library call did not return";
        if (took) *took = Dispatch::Clock::now() - start;
        if (!done) std::abort();  // `work` still refers to this frame
        return *result;
    }

    // Steps the clock until `pred` holds or `limit` has passed.
    static bool advanceUntil(const std::function<bool()>& pred, Dispatch::Duration limit = 60s) {
        for (Dispatch::Duration t{}; t < limit; t += 10ms) {
            if (pred()) return true;
            Dispatch::Clock::advance(10ms);
        }
        return pred();
    }

    // Starts `work` on the main queue without waiting for it; `done` turns
    // true when it has run. The caller keeps what `work` refers to alive
    // until then.
    static std::shared_ptr<std::atomic<bool>> startOnMain(std::function<void()> work) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        Dispatch::Queue::main().async([work = std::move(work), done] {
            work();
            *done = true;
        });
        return done;
    }

    std::shared_ptr<SelvoranPrinter> connect(SelvoranLibError* error = nullptr) {
        auto acc = fake->link->accessory();
        return onMain([&] { return Selvoran().GetPrinterDriverBT(acc, error); });
    }

    std::shared_ptr<FakePrinter> fake;
    std::shared_ptr<SelvoranPrinter> printer;
    std::thread mainThread;
    std::uint64_t tripsAtStart = 0;
};

}  // namespace selvoran_test
