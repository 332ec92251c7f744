// The script scheduler on the virtual clock: queuing on the main queue,
// delivery by URL and delivery on idle through the host's script-start
// callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/UIKit/UIApplication.h"
#include "Sources/Frame/FMScriptsUtilities.h"
#include "Support/iOS_FMTemplate/iOS_FMTemplate.h"

using namespace std::chrono_literals;
using Dispatch::Clock;
using S = FileMakerScriptScheduler;

namespace {

// What the host was asked to start, as the host's own UTF-16 units.
struct Started {
    std::u16string file, script, param;
    uint8_t control;
    int32_t paramType;
};

std::u16string asciiUnits(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::vector<Started> gStarted;
fmx::errcode gAnswer = 0;

fmx::errcode startScript(const fmx::Text* file, const fmx::Text* script, uint8_t control, const fmx::Data* param) {
    gStarted.push_back({file->units(), script->units(), param->GetAsText().units(), control, param->GetNativeType()});
    return gAnswer;
}

class Scheduler : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::useVirtual();
        Dispatch::drainMainQueue();
        record_.cStartScript = &startScript;
        record_.whichCall = kFMXT_Idle;
        gFMX_ExternCallPtr = &record_;
        gAnswer = 0;
        auto& app = UIKit::UIApplication::sharedApplication();
        app.setOpenableSchemes({});
        app.setOpenURLObserver([this](const std::string& url) { opened_.push_back(url); });
        S::setURLScheme("");
        S::startUp();
        // The queue lives for the process: empty what earlier tests left.
        Clock::advance(std::chrono::hours(24 * 400));
        for (;;) {
            gStarted.clear();
            S::performScheduledScripts();
            if (gStarted.empty()) break;
        }
        opened_.clear();
    }
    void TearDown() override {
        UIKit::UIApplication::sharedApplication().setOpenURLObserver(nullptr);
        fmx::HostFaults::clear();
        gFMX_ExternCallPtr = nullptr;
    }
    // One idle message; answers the scripts it started (zero or one).
    std::vector<Started> idle() {
        gStarted.clear();
        S::performScheduledScripts();
        return gStarted;
    }
    void schedule(const std::string& script, const std::string& file, const std::string& param, double delay = 0) {
        S::scheduleScript(script, file, param, delay);
    }
    void openScheme(const std::string& scheme) {
        UIKit::UIApplication::sharedApplication().setOpenableSchemes({scheme});
    }

    FMX_ExternCallStruct record_{};
    std::vector<std::string> opened_;
};

TEST_F(Scheduler, WithoutSchemeTheNextIdleStartsTheScript) {
    schedule("On Scan", "Inventory", R"({"data":"4006381333931"})");
    EXPECT_TRUE(idle().empty());  // not queued before the main queue ran
    Dispatch::drainMainQueue();
    EXPECT_TRUE(opened_.empty());
    auto started = idle();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].file, u"Inventory");
    EXPECT_EQ(started[0].script, u"On Scan");
    EXPECT_EQ(started[0].param, u"{\"data\":\"4006381333931\"}");
    EXPECT_EQ(started[0].control, 0);
    EXPECT_EQ(started[0].paramType, fmx::Data::kDTText);
    EXPECT_TRUE(idle().empty());  // delivered once
}

// Between the plug-in's shutdown and its next start-up nothing starts: a call
// scheduled meanwhile is dropped, one queued before waits for the start-up.
TEST_F(Scheduler, NothingStartsFromShutdownToTheNextStartUp) {
    schedule("Before", "Inventory", "{}");
    Dispatch::drainMainQueue();
    S::shutDown();
    S::setURLScheme("myapp");
    openScheme("myapp");
    schedule("After", "Inventory", "{}");
    Dispatch::drainMainQueue();
    EXPECT_TRUE(opened_.empty());
    EXPECT_TRUE(idle().empty());
    S::startUp();
    S::setURLScheme("");
    const auto started = idle();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].script, u"Before");
    EXPECT_TRUE(idle().empty());
}

TEST_F(Scheduler, OpensTheEncodedURLAndRemovesTheCall) {
    S::setURLScheme("myapp");
    openScheme("myapp");
    schedule("On Scan", "Inventory", R"({"data":"a&b=c","n":[1]})");
    Dispatch::drainMainQueue();
    ASSERT_EQ(opened_.size(), 1u);
    // Worked out by hand from RFC 3986's unreserved set.
    EXPECT_EQ(opened_[0],
              "myapp://~/Inventory.fmp12?script=On%20Scan&param="
              "%7B%22data%22%3A%22a%26b%3Dc%22%2C%22n%22%3A%5B1%5D%7D");
    // The parameter cannot end its field: the query has exactly two fields.
    const std::string query = opened_[0].substr(opened_[0].find('?') + 1);
    EXPECT_EQ(std::count(query.begin(), query.end(), '&'), 1);
    EXPECT_EQ(std::count(query.begin(), query.end(), '='), 2);
    EXPECT_TRUE(idle().empty());
}

TEST_F(Scheduler, EveryFieldIsPercentEncodedAsUTF8) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b/c?d#e+f&g=h", "a%20b%2Fc%3Fd%23e%2Bf%26g%3Dh"},
        {"%", "%25"},
        {"Größe", "Gr%C3%B6%C3%9Fe"},
        {"€", "%E2%82%AC"},
        {"\xF0\x9F\x93\xA6", "%F0%9F%93%A6"},  // U+1F4E6, four bytes
        {"", ""},
    };
    for (const auto& c : cases) {
        FileMakerScript call{c.in, c.in, c.in};
        EXPECT_EQ(S::scriptURL("x", call), "x://~/" + c.out + ".fmp12?script=" + c.out + "&param=" + c.out) << c.in;
    }
}

TEST_F(Scheduler, AURLThatCannotBeOpenedLeavesTheCallForTheIdlePath) {
    S::setURLScheme("myapp");  // set, but nothing handles it
    schedule("On Scan", "Inventory", "{}");
    Dispatch::drainMainQueue();
    EXPECT_TRUE(opened_.empty());
    auto started = idle();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].script, u"On Scan");
}

TEST_F(Scheduler, TheOldestCallGoesFirstWhenASchemeArrivesLater) {
    for (std::string n : {"1", "2", "3"}) schedule("S" + n, "F", n);
    Dispatch::drainMainQueue();
    EXPECT_TRUE(opened_.empty());
    S::setURLScheme("myapp");
    openScheme("myapp");
    schedule("S4", "F", "4");
    Dispatch::drainMainQueue();
    EXPECT_EQ(opened_, std::vector<std::string>{"myapp://~/F.fmp12?script=S1&param=1"});
    for (std::u16string n : {u"2", u"3", u"4"}) {
        auto started = idle();
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].script, u"S" + n);
    }
    EXPECT_TRUE(idle().empty());
}

TEST_F(Scheduler, TheEmptySchemeSwitchesURLDeliveryOff) {
    S::setURLScheme("myapp");
    EXPECT_EQ(S::getURLScheme(), "myapp");
    S::setURLScheme("");
    EXPECT_EQ(S::getURLScheme(), "");
    openScheme("myapp");
    schedule("S", "F", "p");
    Dispatch::drainMainQueue();
    EXPECT_TRUE(opened_.empty());
    EXPECT_EQ(idle().size(), 1u);
}

TEST_F(Scheduler, AHostErrorCodeIsLoggedAndTheCallDropped) {
    struct Case {
        fmx::errcode answer;
        const char* line;
    } cases[] = {
        {100, "Script call ended with error: 100\n"},
        {static_cast<fmx::errcode>(0xFFFD), "Script call ended with error: -3\n"},
    };
    for (const auto& c : cases) {
        schedule("First", "F", "");
        schedule("Second", "F", "");
        Dispatch::drainMainQueue();
        gAnswer = c.answer;
        testing::internal::CaptureStderr();
        auto first = idle();
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log, c.line);
        ASSERT_EQ(first.size(), 1u);
        gAnswer = 0;
        auto next = idle();
        ASSERT_EQ(next.size(), 1u);
        EXPECT_EQ(next[0].script, u"Second");  // not the failed one again
    }
}

TEST_F(Scheduler, ACallTheHostCannotBuildIsDroppedAndTheNextOneStillRuns) {
    for (int code : {1, 2}) {  // allocation failure, other host failure
        schedule("Broken", "F", "x");
        schedule("Next", "F", "y");
        Dispatch::drainMainQueue();
        fmx::HostFaults::failNextCalls(code, 1);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(idle().empty());
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("Script call dropped"), std::string::npos) << log;
        auto next = idle();
        ASSERT_EQ(next.size(), 1u);
        EXPECT_EQ(next[0].script, u"Next");
    }
}

TEST_F(Scheduler, WithoutAScriptStartCallbackTheCallStaysQueued) {
    schedule("S", "F", "p");
    Dispatch::drainMainQueue();
    record_.cStartScript = nullptr;
    S::performScheduledScripts();
    record_.cStartScript = &startScript;
    EXPECT_EQ(idle().size(), 1u);
}

TEST_F(Scheduler, NonASCIINamesReachTheHostUnchanged) {
    schedule("Scan ✓ Größe", "Lager 東京", "{\"w\":\"\xF0\x9F\x93\xA6 1,5 kg\"}");
    Dispatch::drainMainQueue();
    auto started = idle();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].script, u"Scan ✓ Größe");
    EXPECT_EQ(started[0].file, u"Lager 東京");
    EXPECT_EQ(started[0].param, u"{\"w\":\"\U0001F4E6 1,5 kg\"}");
}

TEST_F(Scheduler, FiveThousandCallsAreDeliveredOnePerIdleOldestFirst) {
    constexpr int kCalls = 5000;
    for (int i = 0; i < kCalls; ++i) schedule("S", "F", std::to_string(i));
    Dispatch::drainMainQueue();
    for (int i = 0; i < kCalls; ++i) {
        auto started = idle();
        ASSERT_EQ(started.size(), 1u) << i;
        ASSERT_EQ(started[0].param, asciiUnits(std::to_string(i))) << i;
    }
    EXPECT_TRUE(idle().empty());
}

// Past 10 000 queued calls each new one drops the oldest, with a line in
// the log; the rest are delivered as usual, oldest first.
TEST_F(Scheduler, TheQueueHoldsTenThousandCallsAndDropsTheOldest) {
    constexpr int kLimit = 10000, kMore = 3;
    for (int i = 0; i < kLimit + kMore; ++i)
        schedule(i < kMore ? "Old " + std::to_string(i) : "S", "F", std::to_string(i));
    testing::internal::CaptureStderr();
    Dispatch::drainMainQueue();
    const std::string log = testing::internal::GetCapturedStderr();
    std::string expected;
    for (int i = 0; i < kMore; ++i)
        expected +=
            "Script call dropped: 10000 calls are queued; the oldest, \"Old " + std::to_string(i) + "\", gives way\n";
    EXPECT_EQ(log, expected);
    for (int i = kMore; i < kLimit + kMore; ++i) {
        auto started = idle();
        ASSERT_EQ(started.size(), 1u) << i;
        ASSERT_EQ(started[0].param, asciiUnits(std::to_string(i))) << i;
    }
    EXPECT_TRUE(idle().empty());
}

TEST_F(Scheduler, ADelayedCallIsQueuedNoEarlierThanItsDelay) {
    S::setURLScheme("myapp");
    openScheme("myapp");
    schedule("Later", "F", "", 2.5);
    Dispatch::drainMainQueue();
    Clock::advance(2499ms);
    EXPECT_TRUE(opened_.empty());
    EXPECT_TRUE(idle().empty());  // not even queued yet
    Clock::advance(1ms);
    EXPECT_EQ(opened_, std::vector<std::string>{"myapp://~/F.fmp12?script=Later&param="});
}

TEST_F(Scheduler, OddDelaysAreClamped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double delay : {nan, -1.0, -inf, 0.0}) {  // the next turn of the main queue
        schedule("Now", "F", "", delay);
        Dispatch::drainMainQueue();
        EXPECT_EQ(idle().size(), 1u) << delay;
    }
    for (double delay : {1e300, inf, 9.3e9}) {  // far away, and no overflow on the way
        schedule("Never", "F", "", delay);
        Clock::advance(std::chrono::hours(24 * 30));
        EXPECT_TRUE(idle().empty()) << delay;
    }
}

TEST(SchedulerScheme, ValidSchemesFollowTheURIGrammar) {
    for (const char* ok : {"", "fmp", "FMP12", "a", "a+b-c.d", "x1"}) EXPECT_TRUE(S::isValidURLScheme(ok)) << ok;
    for (const char* bad : {"1abc", "+a", ".a", "my app", "my_app", "fmp:", "fmp://", "é", "a/b", " fmp", "fmp\n"})
        EXPECT_FALSE(S::isValidURLScheme(bad)) << bad;
    // The scheduler itself stores what it is given; checking is the caller's.
    S::setURLScheme("not a scheme");
    EXPECT_EQ(S::getURLScheme(), "not a scheme");
    S::setURLScheme("");
}

}  // namespace
