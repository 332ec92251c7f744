// The read dialog on the virtual clock: a thread plays the host's calling
// thread (it blocks in present()), the test thread is the main thread and
// plays the sled's events and the person in front of the screen.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "Platform/AudioToolbox/AudioServices.h"
#include "Platform/Dispatch/Dispatch.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/UIKit/UIAccessibility.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UISimulation.h"
#include "Platform/UIKit/UIWindow.h"
#include "Sources/Devices/ReadDialog.h"
#include "Sources/Devices/ReadDialogGUI.h"

using namespace std::chrono_literals;
using Dispatch::Clock;
using UIKit::CGRect;
using UIKit::UIDeviceOrientation;
namespace Sim = UIKit::UISimulation;

namespace {

// The same builder makes the scanned item and the expected one, so a comparison of payloads covers
// the type and the barcode type as well as the data.
PayloadItem barcode(const std::string& data) {
    return {{{"type", "barcode"}, {"data", data}, {"barcodeType", "EAN13"}}};
}

PayloadItem card(const std::string& data) {
    return {{{"type", "card"}, {"data", data}, {"deviceName", "VardaOmnira"}}};
}

std::shared_ptr<ReadDialogGUI> dialog() { return ReadDialog::readDialog(); }

// Being opened and being on screen are two states: ReadDialog::dialogOpened() can already be true
// while the presentation still waits on the main queue, and this helper is false until it has run.
bool dialogOnScreen() { return dialog()->presentingViewController() != nullptr; }

// Counted since the last resetPlayedSystemSounds(). SetUp calls that, so a test can compare with
// plain totals unless it resets the count itself, as the write test does for its two cases.
std::uint64_t vibrations() { return AudioToolbox::playedSystemSoundCount(AudioToolbox::kSystemSoundID_Vibrate); }

std::string description() { return dialog()->desc_label()->text(); }
// A missing title becomes an empty string here, and a missing image "(none)" below, so the
// comparison fails with a readable value instead of an access to an empty optional.
std::string buttonTitle() { return dialog()->button()->titleForState(UIKit::UIControlState::Normal).value_or(""); }
std::string iconName() { return dialog()->image_view()->imageName().value_or("(none)"); }

// Compares by identity with the buttons the simulated screen reports as tappable. The layout tests
// use it to show that the button can be reached, not merely that it exists.
bool buttonTappable() {
    for (const auto& b : Sim::tappableButtons())
        if (b == dialog()->button()) return true;
    return false;
}

// The host's calling thread: one present() call.
class Caller {
public:
    // The thread starts inside the initializer list and may run before the constructor body does.
    // It stores the outcome first and sets done_ last, so whoever sees done_ as true may read
    // outcome_.
    Caller(ReadMode mode, ReadType type)
        : thread_([this, mode, type] {
              outcome_ = ReadDialog::present(mode, type);
              done_ = true;
          }) {}
    // Destroying a std::thread that is still joinable ends the program, so a test that returns
    // early must join here. This join does not serve the main queue, which present() needs to make
    // progress; tests therefore close the dialog and call finish() first.
    ~Caller() {
        if (thread_.joinable()) thread_.join();
    }
    bool done() const { return done_; }
    // Serves the main queue until present() has answered.
    ReadDialog::Outcome finish() {
        // present() needs the main queue to be served while it blocks, so a plain join on this
        // thread would leave both waiting. The queue is pumped until done_ is set, and the join
        // after that merely collects the finished thread.
        EXPECT_TRUE(Dispatch::runMainQueueUntil([this] { return done_.load(); }, 5s));
        if (thread_.joinable()) thread_.join();
        return outcome_;
    }

private:
    // Declaration order matters: members are constructed from top to bottom, so done_ and outcome_
    // exist before thread_ starts the lambda that writes to them. Moving thread_ up would let the
    // lambda write to members not yet constructed.
    std::atomic<bool> done_{false};
    ReadDialog::Outcome outcome_;
    std::thread thread_;
};

// Serves the main queue until the dialog is on screen in `mode`.
void waitShown(ReadMode mode) {
    // The mode is checked too, so that a dialog still showing for another caller does not count.
    // ASSERT_TRUE needs a void function and on failure leaves this helper, not the test that
    // called it.
    ASSERT_TRUE(Dispatch::runMainQueueUntil([mode] { return dialogOnScreen() && dialog()->read_mode() == mode; }, 5s));
}

// Puts the process-wide state these tests share (clock, main queue, screen, application state,
// sound count) into a known condition before each test. Time then moves when the test calls
// Clock::advance(), which is why the checks can be exact to the millisecond.
class ReadDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Foundation::NSBundle::registerBundle(kPluginBundleIdentifier, ORVITANE_SOURCE_DIR "/Resources");
    }
    void SetUp() override {
        Clock::useVirtual();
        // Turns a guard report into a failure of the running test.
        Dispatch::setGuardHandler([](const char* what) { ADD_FAILURE() << "guard: " << what; });
        Dispatch::drainMainQueue();  // the test thread is the main thread
        Sim::resetScreen();
        // ReduceTransparencyGivesAPlainBlackBackdrop leaves this setting on, and
        // ResigningActiveClosesWithTheItemsSoFar leaves the application resigned. Both are put
        // back here, so the order of the tests does not matter.
        UIKit::setReduceTransparencyEnabled(false);
        UIKit::UIApplication::sharedApplication().resetApplicationState();
        AudioToolbox::resetPlayedSystemSounds();
    }
    void TearDown() override {
        // Checked before the pending blocks are discarded, so the check sees the state the test
        // itself left. The guard handler goes last and still reports what happens while
        // discarding.
        EXPECT_FALSE(dialogOnScreen()) << "a dialog was left open";
        Dispatch::discardPending();
        Dispatch::setGuardHandler(nullptr);
    }
    // Closes the open dialog with its button and answers present()'s items.
    Payload tapAndFinish(Caller& caller) {
        EXPECT_TRUE(Sim::tapButton());
        // The clock is virtual, so the slide-out ends when it is moved on; without this step
        // present() would not answer and finish() would run into its time limit.
        Clock::advance(200ms);  // the panel slides out
        auto outcome = caller.finish();
        // Closing with the button gives code 0 whether or not items were collected, so this holds
        // for a cancel as well.
        EXPECT_EQ(outcome.code, 0) << outcome.message;
        return outcome.items;
    }
};

// Single takes the first of three quick scans: one vibration, a count of 1, and the two later
// barcodes absent from the result.
TEST_F(ReadDialogTest, SingleKeepsTheFirstItemAndClosesAfterItsConfirmation) {
    Caller caller(ReadMode::Single, ReadType::Barcode);
    waitShown(ReadMode::Single);
    EXPECT_EQ(Sim::visibleTexts(),
              (std::vector<std::string>{"Ready to Read", "Cancel", "Read mode: Single\nItems read: 0"}));
    EXPECT_EQ(iconName(), "barcode_icon");

    ReadDialog::newItemScaned(barcode("4006381333931"));
    ReadDialog::newItemScaned(barcode("4006381333948"));
    ReadDialog::newItemScaned(barcode("4006381333955"));
    EXPECT_EQ(vibrations(), 1u);
    EXPECT_EQ(description(), "Read mode: Single\nItems read: 1");
    EXPECT_EQ(buttonTitle(), "Done");
    EXPECT_EQ(iconName(), "read_success");
    EXPECT_EQ(dialog()->border_view()->layer().borderColor,
              UIKit::UIColor::colorWithRGBA(11.0 / 255, 95.0 / 255, 254.0 / 255, 1));

    // 1 s confirmation, then 0.2 s of slide-out.
    Clock::advance(1199ms);
    // 1000 ms of confirmation and 200 ms of sliding make 1200 ms. At 1199 ms the dialog must still
    // be up and present() still blocked; the next millisecond releases it.
    EXPECT_TRUE(dialogOnScreen());
    EXPECT_FALSE(caller.done());
    Clock::advance(1ms);
    auto outcome = caller.finish();
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.items, (Payload{barcode("4006381333931")}));
    // The result stays readable after the dialog has closed and equals what present() answered.
    EXPECT_EQ(ReadDialog::result(), outcome.items);
    EXPECT_TRUE(UIKit::UIWindow::visibleWindows().empty()) << Sim::describeScreen();
}

// The items arrive as 1, 3, 2, so a result sorted by value would fail the last check.
TEST_F(ReadDialogTest, MultipleKeepsArrivalOrderRestartsTheTimerAndWaitsForTheButton) {
    Caller caller(ReadMode::Multiple, ReadType::Barcode);
    waitShown(ReadMode::Multiple);
    ReadDialog::newItemScaned(barcode("1"));
    Clock::advance(500ms);
    ReadDialog::newItemScaned(barcode("3"));
    Clock::advance(400ms);
    ReadDialog::newItemScaned(barcode("2"));
    EXPECT_EQ(description(), "Read mode: Multiple\nItems read: 3");
    EXPECT_EQ(vibrations(), 3u);

    // The success look lasts 1 s after the last item, not the first.
    Clock::advance(999ms);
    // The items came at 0, 500 and 900 ms, and the clock now stands at 1899 ms. A timer left from
    // the first item would have ended the success look at 1000 ms, one from the second at 1500 ms;
    // the restarted one ends it at 1900 ms.
    EXPECT_EQ(iconName(), "read_success");
    Clock::advance(1ms);
    EXPECT_EQ(iconName(), "barcode_icon");
    EXPECT_EQ(dialog()->border_view()->layer().borderColor, UIKit::UIColor::colorWithWhite(124.0 / 255, 1));
    EXPECT_EQ(buttonTitle(), "Done");
    EXPECT_EQ(description(), "Read mode: Multiple\nItems read: 3");

    // The timer in Multiple ends the success look and nothing more: long after it the dialog is
    // still open, until the button is tapped.
    Clock::advance(30s);
    EXPECT_TRUE(dialogOnScreen());
    EXPECT_EQ(tapAndFinish(caller), (Payload{barcode("1"), barcode("3"), barcode("2")}));
}

// Four scans leave two items. A duplicate neither vibrates nor raises the count, and the text kept
// is that of the first arrival, blanks included.
TEST_F(ReadDialogTest, UniqueIgnoresItemsAlreadyCollected) {
    Caller caller(ReadMode::Unique, ReadType::RFID);
    waitShown(ReadMode::Unique);
    EXPECT_EQ(iconName(), "rfid_icon");
    ReadDialog::newItemScaned(card("04 A1 B2"));
    ReadDialog::newItemScaned(card("04 A1 B2"));
    ReadDialog::newItemScaned(card("04A1B2"));  // differs only in blanks: the same
    ReadDialog::newItemScaned(card("04 C3 D4"));
    EXPECT_EQ(vibrations(), 2u);
    EXPECT_EQ(description(), "Read mode: Unique\nItems read: 2");
    EXPECT_EQ(tapAndFinish(caller), (Payload{card("04 A1 B2"), card("04 C3 D4")}));
}

// A cancel is no error: tapAndFinish() expects code 0, and the items are empty in the four modes,
// Write included. The Caller lives inside the loop body, so one thread has ended before the next
// mode starts.
TEST_F(ReadDialogTest, CancelBeforeAnythingArrivedAnswersNoItems) {
    for (ReadMode mode : {ReadMode::Single, ReadMode::Multiple, ReadMode::Unique, ReadMode::Write}) {
        SCOPED_TRACE(rawValue(mode));
        Caller caller(mode, ReadType::RFID);
        waitShown(mode);
        EXPECT_EQ(buttonTitle(), "Cancel");
        EXPECT_TRUE(tapAndFinish(caller).empty());
    }
}

TEST_F(ReadDialogTest, ResigningActiveClosesWithTheItemsSoFar) {
    Caller caller(ReadMode::Multiple, ReadType::Magnetic);
    waitShown(ReadMode::Multiple);
    EXPECT_EQ(iconName(), "mag_icon");
    ReadDialog::newItemScaned(barcode("a"));
    ReadDialog::newItemScaned(barcode("b"));
    // The close comes from the application's state, without a tap, yet it takes the same 200 ms
    // slide-out before present() answers.
    UIKit::UIApplication::sharedApplication().resignActive();
    Clock::advance(200ms);
    auto outcome = caller.finish();
    EXPECT_EQ(outcome.items, (Payload{barcode("a"), barcode("b")}));
}

// Success and failure run through the same steps and both close by themselves after 1000 + 200 ms.
// They differ in the vibrations (2 against 1), the text, and the icon, which goes to the success
// look or stays the RFID one.
TEST_F(ReadDialogTest, WriteShowsProgressAndResultThenCloses) {
    struct Case {
        int code;
        const char* message;
        std::uint64_t vibrations;
        const char* text;
        const char* icon;
    } cases[] = {
        {0, "Card written", 2, "Writing was successful!", "read_success"},
        {-40, "Card not supported", 1, "Writing failed!", "rfid_icon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // SetUp runs once for the whole test, so the count must be cleared for the second case;
        // otherwise its one vibration would be added to the two of the first.
        AudioToolbox::resetPlayedSystemSounds();
        Caller caller(ReadMode::Write, ReadType::RFID);
        waitShown(ReadMode::Write);
        EXPECT_EQ(Sim::visibleTexts(),
                  (std::vector<std::string>{"Ready to Write", "Cancel", "Please attach the card."}));
        ReadDialog::writeInProgress();
        EXPECT_EQ(description(), "Writing to the card...\nDo not remove card from RFID sensor!");
        ReadDialog::writeDone(c.code, c.message);
        EXPECT_EQ(vibrations(), c.vibrations);
        EXPECT_EQ(description(), c.text);
        EXPECT_EQ(iconName(), c.icon);
        EXPECT_EQ(buttonTitle(), "Done");
        Clock::advance(1199ms);
        EXPECT_TRUE(dialogOnScreen());
        Clock::advance(1ms);
        auto outcome = caller.finish();
        // A write answers one item that carries the code as text, here "0" or "-40", together with
        // the message as it was given to writeDone().
        EXPECT_EQ(outcome.items, (Payload{{{{"error_code", std::to_string(c.code)}, {"error_message", c.message}}}}));
    }
}

// Events that come with no dialog open must leave no trace: no vibration now, and a count of 0 and
// an empty answer from the dialog opened afterwards.
TEST_F(ReadDialogTest, EventsWithoutAnOpenDialogAreDropped) {
    ReadDialog::newItemScaned(barcode("early"));
    ReadDialog::writeInProgress();
    ReadDialog::writeDone(0, "early");
    EXPECT_EQ(vibrations(), 0u);
    Caller caller(ReadMode::Multiple, ReadType::Barcode);
    waitShown(ReadMode::Multiple);
    EXPECT_EQ(description(), "Read mode: Multiple\nItems read: 0");
    EXPECT_TRUE(tapAndFinish(caller).empty());
}

TEST_F(ReadDialogTest, TwoDialogsInARowEachAnswerTheirOwnItems) {
    {
        Caller first(ReadMode::Multiple, ReadType::Barcode);
        waitShown(ReadMode::Multiple);
        ReadDialog::newItemScaned(barcode("first-1"));
        ReadDialog::newItemScaned(barcode("first-2"));
        EXPECT_EQ(tapAndFinish(first), (Payload{barcode("first-1"), barcode("first-2")}));
    }
    Caller second(ReadMode::Multiple, ReadType::Barcode);
    waitShown(ReadMode::Multiple);
    // The count and the button title start over, so nothing collected by the first dialog shows in
    // the second, nor in its answer below.
    EXPECT_EQ(description(), "Read mode: Multiple\nItems read: 0");
    EXPECT_EQ(buttonTitle(), "Cancel");
    ReadDialog::newItemScaned(barcode("second"));
    EXPECT_EQ(tapAndFinish(second), (Payload{barcode("second")}));
}

// The application resigning active while no dialog is shown, just before the
// next dialog comes: that close belongs to no dialog and must not end the
// next one nor hand it the previous items.
TEST_F(ReadDialogTest, StaleCloseDoesNotEndTheNextDialog) {
    {
        Caller first(ReadMode::Multiple, ReadType::Barcode);
        waitShown(ReadMode::Multiple);
        ReadDialog::newItemScaned(barcode("first"));
        EXPECT_EQ(tapAndFinish(first), (Payload{barcode("first")}));
    }
    auto& app = UIKit::UIApplication::sharedApplication();
    app.resignActive();
    // Made active again before the second dialog opens, so a close seen afterwards could come from
    // nothing but the earlier resign.
    app.becomeActive();
    Caller second(ReadMode::Multiple, ReadType::Barcode);
    waitShown(ReadMode::Multiple);
    // Far longer than the 200 ms slide-out, so a stale close would have finished by now.
    Clock::advance(2s);
    EXPECT_TRUE(dialogOnScreen());
    EXPECT_FALSE(second.done());
    ReadDialog::newItemScaned(barcode("second"));
    EXPECT_EQ(tapAndFinish(second), (Payload{barcode("second")}));
}

// An item that reaches the dialog after present() has begun but before the
// dialog is on screen must not leave a timer behind: in Single such a timer
// would make the dialog ignore its real first item and close it empty.
TEST_F(ReadDialogTest, ItemBeforeTheDialogIsShownLeavesNoTimerBehind) {
    Caller caller(ReadMode::Single, ReadType::Barcode);
    // Measured on the real clock, because the virtual one stands still while this thread waits.
    // The loop yields without serving the main queue, and that keeps the presentation pending and
    // holds open the gap this test needs.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!ReadDialog::dialogOpened() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(ReadDialog::dialogOpened());
    ASSERT_FALSE(dialogOnScreen());  // its presentation waits on the main queue
    ReadDialog::newItemScaned(barcode("stale"));

    waitShown(ReadMode::Single);
    EXPECT_FALSE(dialog()->hasResetTimer());
    EXPECT_EQ(description(), "Read mode: Single\nItems read: 0");
    // Counted from the stale item at 0 ms, a timer it had started would fire at 1000 ms. The real
    // item comes at 900 ms, so its own timer fires at 1900 ms and the slide-out ends at 2100 ms.
    // The checks fall at 1400 ms, still open, and at 2100 ms, closed.
    Clock::advance(900ms);
    ReadDialog::newItemScaned(barcode("real"));
    EXPECT_EQ(description(), "Read mode: Single\nItems read: 1");
    Clock::advance(500ms);  // past where a stale timer would have closed it
    EXPECT_TRUE(dialogOnScreen());
    Clock::advance(700ms);
    EXPECT_EQ(caller.finish().items, (Payload{barcode("real")}));
}

// present() blocks its caller until the dialog closes, and the dialog is served by the main
// thread, so a call from there could not end. It is refused with a code and a message instead.
TEST_F(ReadDialogTest, PresentingFromTheMainThreadAnswersAtOnce) {
    auto outcome = ReadDialog::present(ReadMode::Single, ReadType::Barcode);
    EXPECT_EQ(outcome.code, -80);
    EXPECT_FALSE(outcome.message.empty());
    EXPECT_TRUE(outcome.items.empty());
    // Runs whatever the refused call might have queued, so the checks below would catch a dialog
    // that appears late.
    Dispatch::drainMainQueue();
    EXPECT_FALSE(dialogOnScreen());
    EXPECT_TRUE(UIKit::UIWindow::visibleWindows().empty());
}

TEST_F(ReadDialogTest, ASecondPresentWaitsForTheFirstDialogToClose) {
    Caller first(ReadMode::Multiple, ReadType::Barcode);
    waitShown(ReadMode::Multiple);
    Caller second(ReadMode::Single, ReadType::RFID);
    // The second caller gets no dialog of its own while the first is open.
    Dispatch::runMainQueueUntil([] { return false; }, 50ms);
    // The queue was served for 50 ms with a condition that stays false, giving the second call its
    // chance to show. The mode and the single window prove that it is still waiting.
    EXPECT_EQ(dialog()->read_mode(), ReadMode::Multiple);
    EXPECT_EQ(UIKit::UIWindow::visibleWindows().size(), 1u);
    ReadDialog::newItemScaned(barcode("first"));
    EXPECT_EQ(tapAndFinish(first), (Payload{barcode("first")}));

    waitShown(ReadMode::Single);
    EXPECT_EQ(description(), "Read mode: Single\nItems read: 0");
    ReadDialog::newItemScaned(card("04 11 22"));
    // One step covers the 1 s confirmation and the 0.2 s slide-out, as Single closes without a
    // tap.
    Clock::advance(1200ms);
    EXPECT_EQ(second.finish().items, (Payload{card("04 11 22")}));
}

TEST_F(ReadDialogTest, ShowsAboveTheHostAndGivesTheScreenBack) {
    // A visible key window stands in for the host application, so the test can see the key status
    // pass to the dialog's window and come back when it closes.
    auto host = std::make_shared<UIKit::UIWindow>(UIKit::UIScreen::mainScreen().bounds());
    host->makeKeyAndVisible();
    Caller caller(ReadMode::Multiple, ReadType::Barcode);
    waitShown(ReadMode::Multiple);
    auto windows = UIKit::UIWindow::visibleWindows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0], host);
    EXPECT_EQ(windows[1]->windowLevel(), UIKit::UIWindowLevelStatusBar + 1.0);
    EXPECT_TRUE(windows[1]->isKeyWindow());
    // Dark blur over the whole screen, the panel on top.
    auto root = dialog()->view();
    ASSERT_EQ(root->subviews().size(), 2u);
    EXPECT_EQ(root->subviews()[0], dialog()->blur_effect_view());
    EXPECT_EQ(dialog()->blur_effect_view()->effect().style, UIKit::UIBlurEffectStyle::Dark);
    EXPECT_EQ(dialog()->blur_effect_view()->frame(), CGRect(0, 0, 375, 667));
    EXPECT_EQ(root->backgroundColor(), UIKit::UIColor::clearColor());

    tapAndFinish(caller);
    EXPECT_EQ(UIKit::UIWindow::visibleWindows(), std::vector<std::shared_ptr<UIKit::UIWindow>>{host});
    EXPECT_TRUE(host->isKeyWindow());
    host->setHidden(true);
}

TEST_F(ReadDialogTest, ReduceTransparencyGivesAPlainBlackBackdrop) {
    UIKit::setReduceTransparencyEnabled(true);
    Caller caller(ReadMode::Multiple, ReadType::Barcode);
    waitShown(ReadMode::Multiple);
    auto root = dialog()->view();
    EXPECT_EQ(root->backgroundColor(), UIKit::UIColor::blackColor());
    // With transparency reduced there is no blur view, so the panel is the one subview and the
    // black background does the covering.
    ASSERT_EQ(root->subviews().size(), 1u);
    EXPECT_EQ(root->subviews()[0], dialog()->read_dialog_view());
    tapAndFinish(caller);
}

// The panel's parts in portrait on a 375 x 667 screen, worked out by hand
// from the layout rules: H = 667 / 100 * 55 = 366.85, the panel 10 points
// from the sides and the bottom.
TEST_F(ReadDialogTest, PanelLayoutInPortrait) {
    Caller caller(ReadMode::Multiple, ReadType::Barcode);
    waitShown(ReadMode::Multiple);
    auto panel = dialog()->read_dialog_view();
    // The expected values are decimal fractions such as 366.85 that binary floating point cannot
    // hold exactly, so they are compared within a small tolerance.
    const auto near = [](const CGRect& a, const CGRect& e) {
        return std::abs(a.x() - e.x()) < 1e-6 && std::abs(a.y() - e.y()) < 1e-6 &&
               std::abs(a.width() - e.width()) < 1e-6 && std::abs(a.height() - e.height()) < 1e-6;
    };
    // The top edge is 667 - 10 - 366.85 = 290.15 and the width 375 - 2 * 10 = 355.
    EXPECT_TRUE(near(panel->frame(), CGRect(10, 290.15, 355, 366.85)));
    // Slid in from just below the screen.
    EXPECT_NEAR(dialog()->before_animation_y(), 290.15 + 366.85 + 10, 1e-6);
    ASSERT_EQ(panel->subviews().size(), 5u);  // title, button, image, border, description
    EXPECT_TRUE(near(panel->subviews()[0]->frame(), CGRect(0, 31.18225, 355, 35.6795)));
    // The border is a square of 0.3 * H = 110.055, centred at (355 - 110.055) / 2 = 122.4725. The
    // image sits 20 points inside it, giving 110.055 - 40 = 70.055. The description fills the
    // space from the image's bottom, 108.044 + 70.055 = 178.099, down to the button at 275.85, so
    // its height is 97.751.
    EXPECT_TRUE(near(dialog()->button()->frame(), CGRect(31.95, 275.85, 291.1, 50)));
    EXPECT_TRUE(near(dialog()->border_view()->frame(), CGRect(122.4725, 88.044, 110.055, 110.055)));
    EXPECT_TRUE(near(dialog()->image_view()->frame(), CGRect(142.4725, 108.044, 70.055, 70.055)));
    EXPECT_TRUE(near(dialog()->desc_label()->frame(), CGRect(0, 178.099, 355, 97.751)));
    EXPECT_EQ(panel->subviews()[3], dialog()->border_view());  // the border lies above the image
    // Half of the border's side, 110.055 / 2, which makes it a circle.
    EXPECT_NEAR(dialog()->border_view()->layer().cornerRadius, 55.0275, 1e-6);
    EXPECT_EQ(dialog()->desc_label()->numberOfLines(), 2);
    tapAndFinish(caller);
}

// The panel's frame for screens and orientations, and its button on screen
// in every one of them. The last two are where the layout must fall back on
// the screen's bounds: a device held upside down while the interface stays
// in landscape, and a long screen in landscape.
TEST_F(ReadDialogTest, PanelIsPlacedFromTheScreenSoItsButtonIsOnScreen) {
    // In landscape the panel is centred, (667 - 355) / 2 = 156, and 667 / 2 = 333.5 high, so its
    // top is 375 - 10 - 333.5 = 31.5. On the long screen 812 / 2 = 406 would not fit, so the
    // height is 375 - 2 * 10 = 355 and the top 10; x is (812 - 355) / 2 = 228.5.
    struct Case {
        const char* name;
        UIKit::CGSize screen;
        // Applied in order, which matters for the upside-down case: the interface must have turned
        // to landscape first.
        std::vector<UIDeviceOrientation> turns;
        CGRect panel;
    } cases[] = {
        {"portrait", {375, 667}, {}, CGRect(10, 290.15, 355, 366.85)},
        {"landscape", {375, 667}, {UIDeviceOrientation::LandscapeLeft}, CGRect(156, 31.5, 355, 333.5)},
        {"lying flat", {375, 667}, {UIDeviceOrientation::FaceUp}, CGRect(10, 323.5, 355, 333.5)},
        {"upside down over landscape",
         {375, 667},
         {UIDeviceOrientation::LandscapeLeft, UIDeviceOrientation::PortraitUpsideDown},
         CGRect(10, 10, 355, 355)},
        {"long screen in landscape", {375, 812}, {UIDeviceOrientation::LandscapeRight}, CGRect(228.5, 10, 355, 355)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the screen size for this case before the turns; the previous dialog has been closed
        // by then.
        Sim::resetScreen(c.screen);
        for (auto turn : c.turns) Sim::rotate(turn);
        Caller caller(ReadMode::Multiple, ReadType::Barcode);
        waitShown(ReadMode::Multiple);
        const CGRect f = dialog()->read_dialog_view()->frame();
        EXPECT_NEAR(f.x(), c.panel.x(), 1e-6);
        EXPECT_NEAR(f.y(), c.panel.y(), 1e-6);
        EXPECT_NEAR(f.width(), c.panel.width(), 1e-6);
        EXPECT_NEAR(f.height(), c.panel.height(), 1e-6);
        EXPECT_TRUE(UIKit::UIScreen::mainScreen().bounds().contains(f));
        EXPECT_TRUE(buttonTappable()) << Sim::describeScreen();
        tapAndFinish(caller);
    }
}

TEST_F(ReadDialogTest, RotationRebuildsThePanelAndKeepsTheItems) {
    Caller caller(ReadMode::Multiple, ReadType::Barcode);
    waitShown(ReadMode::Multiple);
    ReadDialog::newItemScaned(barcode("1"));
    ReadDialog::newItemScaned(barcode("2"));
    // Holding the old panel keeps it alive, so its address cannot be reused for the new one and
    // its detachment can be checked below.
    auto before = dialog()->read_dialog_view();

    Sim::rotate(UIDeviceOrientation::LandscapeLeft);
    auto panel = dialog()->read_dialog_view();
    EXPECT_NE(panel, before);
    EXPECT_EQ(before->superview(), nullptr);
    EXPECT_EQ(dialog()->view()->subviews().size(), 2u);  // one backdrop, one panel
    EXPECT_EQ(dialog()->blur_effect_view()->frame(), CGRect(0, 0, 667, 375));
    EXPECT_NEAR(panel->frame().x(), 156, 1e-6);
    // The start of the slide is worked out anew for the turned screen: the sum is 375, its height.
    EXPECT_NEAR(dialog()->before_animation_y(), 31.5 + 333.5 + 10, 1e-6);
    EXPECT_EQ(description(), "Read mode: Multiple\nItems read: 2");
    EXPECT_EQ(buttonTitle(), "Done");
    // The clock has not moved since the second scan, so without the rebuild the success look would
    // still be showing.
    EXPECT_EQ(iconName(), "barcode_icon");  // the icon is rebuilt in its idle look
    EXPECT_TRUE(buttonTappable());

    Sim::rotate(UIDeviceOrientation::Portrait);
    EXPECT_TRUE(buttonTappable());
    // A scan after two rebuilds joins the two from before, which shows that the items are not tied
    // to the panel that was replaced.
    ReadDialog::newItemScaned(barcode("3"));
    EXPECT_EQ(tapAndFinish(caller), (Payload{barcode("1"), barcode("2"), barcode("3")}));
}

}  // namespace
