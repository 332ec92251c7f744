// The UIKit stand-in's views, windows, controllers, screen and application
// life cycle, and the system sound counter.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Platform/AudioToolbox/AudioServices.h"
#include "Platform/Dispatch/Dispatch.h"
#include "Platform/Dispatch/NotificationCenter.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImageNamed.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UISimulation.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"

using namespace std::chrono_literals;
using namespace UIKit;
namespace Sim = UIKit::UISimulation;

namespace {

// Puts the shared clock, queue, screen and application into a known state before each test, and
// clears away windows and queued work afterwards.
class UIKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Virtual time moves only when a test advances it, so the animation test can check the
        // exact millisecond of completion.
        Dispatch::Clock::useVirtual();
        // Leftover work runs before the two resets, so whatever it changes on the screen or in the
        // application is wiped by them.
        Dispatch::drainMainQueue();
        Sim::resetScreen();
        UIApplication::sharedApplication().resetApplicationState();
    }
    void TearDown() override {
        // A window left visible would turn up in the next test's visibleWindows(), which the
        // stacking test compares as an exact list.
        for (const auto& w : UIWindow::visibleWindows()) w->setHidden(true);
        // Pending work is dropped, not run: its callbacks may refer to locals of the test that has
        // just ended.
        Dispatch::discardPending();
    }
    // The window takes the screen's bounds at the time of the call, and the root controller is set
    // before the window is shown.
    std::shared_ptr<UIWindow> shownWindow(std::shared_ptr<UIViewController> root) {
        auto window = std::make_shared<UIWindow>(UIScreen::mainScreen().bounds());
        window->setRootViewController(std::move(root));
        window->makeKeyAndVisible();
        return window;
    }
};

// Records the callbacks it gets.
class Recorder : public UIViewController {
public:
    using UIViewController::UIViewController;
    void viewDidLoad() override { calls.push_back("load"); }
    void viewWillAppear(bool) override { calls.push_back("willAppear"); }
    void viewDidAppear(bool) override { calls.push_back("didAppear"); }
    void viewDidDisappear(bool) override { calls.push_back("didDisappear"); }
    // Records the view's width at the moment of the call, so the entry shows whether the resize
    // came before or after it. std::to_string prints six decimals, hence "rotate 667.000000".
    void willAnimateRotation(UIInterfaceOrientation, double) override {
        calls.push_back("rotate " + std::to_string(view()->frame().width()));
    }
    std::vector<std::string> calls;
};

TEST_F(UIKitTest, OnlyAButtonAPersonCanSeeWhollyOnScreenCanBeTapped) {
    auto window = shownWindow(std::make_shared<UIViewController>());
    auto root = window->rootViewController()->view();
    // One counter serves all three buttons, so a total of 1 also shows that the refused taps ran
    // no handler.
    int taps = 0;
    auto make = [&](CGRect frame) {
        auto b = std::make_shared<UIButton>(frame);
        b->addTarget(UIControlEvents::TouchUpInside, [&taps] { ++taps; });
        root->addSubview(b);
        return b;
    };
    // The bottom edge is at 600 + 50 = 650, within the 667-point height.
    auto inside = make(CGRect(10, 600, 100, 50));
    auto below = make(CGRect(10, 640, 100, 50));  // bottom edge at 690 > 667
    auto hidden = make(CGRect(10, 10, 100, 50));
    hidden->setHidden(true);

    EXPECT_FALSE(Sim::tap(below));
    EXPECT_FALSE(Sim::tap(hidden));
    EXPECT_TRUE(Sim::tap(inside));
    EXPECT_EQ(taps, 1);
    // The button's own hidden flag stays false here; hiding its window is enough to make the tap
    // fail.
    window->setHidden(true);
    EXPECT_FALSE(Sim::tap(inside));
    EXPECT_EQ(taps, 1);
}

TEST_F(UIKitTest, WindowsStackByLevelAndTheKeyPassesOnWhenOneIsHidden) {
    auto host = shownWindow(std::make_shared<UIViewController>());
    auto overlay = std::make_shared<UIWindow>(UIScreen::mainScreen().bounds());
    // One above the status bar level keeps this window last in the list, even though another is
    // shown after it.
    overlay->setWindowLevel(UIWindowLevelStatusBar + 1);
    overlay->makeKeyAndVisible();
    auto plain = shownWindow(std::make_shared<UIViewController>());  // later, but lower
    // The list runs from bottom to top: by level first, then, for equal levels, in the order
    // shown.
    EXPECT_EQ(UIWindow::visibleWindows(), (std::vector<std::shared_ptr<UIWindow>>{host, plain, overlay}));
    // With this one hidden and the overlay made key again, host is the only window left to take
    // the key when the overlay goes.
    plain->setHidden(true);
    overlay->makeKeyAndVisible();
    overlay->setHidden(true);
    EXPECT_EQ(UIApplication::sharedApplication().keyWindow(), host);
}

TEST_F(UIKitTest, PresentationRunsTheAppearanceCallbacksAndDismissReturns) {
    auto window = shownWindow(std::make_shared<UIViewController>());
    auto presented = std::make_shared<Recorder>();
    EXPECT_TRUE(window->rootViewController()->presentViewController(presented, false, nullptr));
    // The clock is not advanced, so an unanimated presentation has to finish its callbacks before
    // it returns.
    EXPECT_EQ(presented->calls, (std::vector<std::string>{"load", "willAppear", "didAppear"}));
    // The presented view goes straight into the window, not inside the root controller's view.
    EXPECT_EQ(presented->view()->superview(), window);
    EXPECT_EQ(presented->view()->frame(), window->bounds());
    // Already presented: refused; a controller outside any window cannot present.
    EXPECT_FALSE(window->rootViewController()->presentViewController(presented, false, nullptr));
    EXPECT_FALSE(std::make_shared<UIViewController>()->presentViewController(std::make_shared<UIViewController>(),
                                                                             false, nullptr));

    // Dismissing itself goes through its presenter.
    EXPECT_TRUE(presented->dismissViewControllerAnimated(false, nullptr));
    EXPECT_EQ(presented->calls.back(), "didDisappear");
    EXPECT_EQ(presented->view()->superview(), nullptr);
    EXPECT_EQ(window->rootViewController()->presentedViewController(), nullptr);
    // The link to the presenter is gone by now, so a second dismissal has nothing to undo and
    // reports false.
    EXPECT_FALSE(presented->dismissViewControllerAnimated(false, nullptr));
}

TEST_F(UIKitTest, RotationSwapsTheBoundsResizesWindowsAndTellsControllers) {
    auto root = std::make_shared<Recorder>();
    auto window = shownWindow(root);
    // Drops the load and appearance entries from showing the window, leaving only what the
    // rotation adds.
    root->calls.clear();

    Sim::rotate(UIDeviceOrientation::LandscapeLeft);
    EXPECT_EQ(UIScreen::mainScreen().bounds(), CGRect(0, 0, 667, 375));
    EXPECT_EQ(window->frame(), CGRect(0, 0, 667, 375));
    EXPECT_EQ(root->calls, std::vector<std::string>{"rotate 667.000000"});  // views resized first

    // Not an interface turn: only the physical orientation changes.
    for (auto o : {UIDeviceOrientation::FaceUp, UIDeviceOrientation::PortraitUpsideDown}) {
        // On the second pass the device is upside down while the interface stays in landscape, so
        // the two orientations can differ.
        Sim::rotate(o);
        EXPECT_EQ(currentDeviceOrientation(), o);
        EXPECT_EQ(UIScreen::mainScreen().bounds(), CGRect(0, 0, 667, 375));
    }
    EXPECT_EQ(root->calls.size(), 1u);
    Sim::setUpsideDownAllowed(true);
    // The device already reports this orientation from the loop above. The turn must still take
    // effect now that it is allowed, so it cannot be skipped merely because the physical
    // orientation is unchanged.
    Sim::rotate(UIDeviceOrientation::PortraitUpsideDown);
    EXPECT_EQ(UIScreen::mainScreen().bounds(), CGRect(0, 0, 375, 667));
    EXPECT_EQ(root->calls.size(), 2u);
}

TEST_F(UIKitTest, NibsAndImagesComeFromTheBundle) {
    // The path is joined by literal concatenation, so the macro has to expand to a string literal.
    const std::string resources = ORVITANE_SOURCE_DIR "/Resources";
    auto bundle = std::make_shared<Foundation::NSBundle>("test.bundle", resources);

    UIViewController fromNib(std::string("ReadDialogGUI"), bundle);
    auto view = fromNib.view();
    EXPECT_EQ(view->backgroundColor(), UIColor::whiteColor());
    EXPECT_EQ(view->autoresizingMask(), unsigned(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight));
    // Construction succeeds even for an unknown nib; the nib is looked up when view() is first
    // called, and that is where the exception comes from.
    UIViewController missing(std::string("NoSuchNib"), bundle);
    EXPECT_THROW(missing.view(), std::runtime_error);
    UIViewController plain;
    EXPECT_EQ(plain.view()->frame(), UIScreen::mainScreen().bounds());

    for (const char* name : {"rfid_icon", "barcode_icon", "mag_icon", "read_success"}) {
        auto image = UIImageNamed(name, bundle.get());
        ASSERT_NE(image, nullptr) << name;
        EXPECT_EQ(image->width(), 32);
        EXPECT_EQ(UIImageNameOf(image.get()), name);
        // Comparing shared pointers compares addresses, so the second lookup must return the very
        // same object, not an equal copy.
        EXPECT_EQ(UIImageNamed(name, bundle.get()), image);  // cached
    }
    EXPECT_EQ(UIImageNamed("no_such_icon", bundle.get()), nullptr);
    // This name was loaded a moment ago, yet without a bundle the result is null: a cached image
    // must not be found by name alone.
    EXPECT_EQ(UIImageNamed("rfid_icon", nullptr), nullptr);
    // The path leads back into the same directory, to an icon name that loads above, so it is the
    // ".." that gets it refused.
    EXPECT_EQ(bundle->pathForResource("../Resources/rfid_icon", "png"), std::nullopt);
    EXPECT_EQ(bundle->pathForResource("..", ""), std::nullopt);
}

TEST_F(UIKitTest, LifeCyclePostsEachNotificationOnceInOrder) {
    std::vector<std::string> posted;
    auto& center = Dispatch::NotificationCenter::defaultCenter();
    // The empty name with no object receives every notification, so the handler keeps those whose
    // name starts with "UIApplication"; rfind with position 0 matches only at the start.
    auto token = center.addObserver("", std::nullopt, [&](const Dispatch::Notification& n) {
        if (n.name.rfind("UIApplication", 0) == 0) posted.push_back(n.name);
    });
    auto& app = UIApplication::sharedApplication();
    app.enterBackground();
    // Already in the background, so this adds nothing. The calls post 2, 0, 2, 1 and 1
    // notifications in turn, six in all.
    app.enterBackground();
    EXPECT_EQ(app.applicationState(), UIApplicationState::Background);
    app.becomeActive();
    app.resignActive();
    app.becomeActive();
    // The handler refers to the local vector, so it must be removed before the test ends.
    center.removeObserver(token);
    EXPECT_EQ(posted, (std::vector<std::string>{
                          UIApplicationWillResignActiveNotification,
                          UIApplicationDidEnterBackgroundNotification,
                          UIApplicationWillEnterForegroundNotification,
                          UIApplicationDidBecomeActiveNotification,
                          UIApplicationWillResignActiveNotification,
                          UIApplicationDidBecomeActiveNotification,
                      }));
}

TEST_F(UIKitTest, AnimationsTakeTheirFinalValuesAtOnceAndCompleteOnTheClock) {
    auto view = std::make_shared<UIView>(CGRect(0, 100, 10, 10));
    bool finished = false;
    // The 0.2 s duration and 0.1 s delay put completion at 300 ms: still pending after 299 ms,
    // done 1 ms later.
    UIView::animateWithDuration(
        0.2, 0.1, UIViewAnimationCurve::EaseOut, [&] { view->setFrame(CGRect(0, 0, 10, 10)); },
        [&](bool f) { finished = f; });
    // Read before the clock moves: the frame already holds its final value during the delay, while
    // the animation still counts as in flight.
    EXPECT_EQ(view->frame().y(), 0);
    EXPECT_EQ(UIView::animationsInFlight(), 1);
    Dispatch::Clock::advance(299ms);
    EXPECT_FALSE(finished);
    Dispatch::Clock::advance(1ms);
    EXPECT_TRUE(finished);
    EXPECT_EQ(UIView::animationsInFlight(), 0);
}

TEST(AudioServices, CountsEachSystemSound) {
    // The counts outlive a single test and this one does not use the fixture, so it clears them
    // itself to make the totals exact.
    AudioToolbox::resetPlayedSystemSounds();
    AudioToolbox::AudioServicesPlaySystemSound(AudioToolbox::kSystemSoundID_Vibrate);
    AudioToolbox::AudioServicesPlaySystemSound(AudioToolbox::kSystemSoundID_Vibrate);
    AudioToolbox::AudioServicesPlaySystemSound(1005);
    EXPECT_EQ(AudioToolbox::kSystemSoundID_Vibrate, 4095u);
    // Counts are kept per sound ID: two vibrations and one 1005 give 2 and 1, not a shared 3.
    EXPECT_EQ(AudioToolbox::playedSystemSoundCount(AudioToolbox::kSystemSoundID_Vibrate), 2u);
    EXPECT_EQ(AudioToolbox::playedSystemSoundCount(1005), 1u);
}

}  // namespace
