// The application's life cycle and its windows.
#include <atomic>

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/Dispatch/NotificationCenter.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIWindow.h"

namespace UIKit {

namespace {

// Atomic because applicationState() may read it on any thread while the main thread changes it.
std::atomic<UIApplicationState> gState{UIApplicationState::Active};

// The any holds exactly a UIApplication*, so receivers must cast to that type.
void post(UIApplication* app, const char* name) {
    Dispatch::NotificationCenter::defaultCenter().post(name, std::any(app));
}

// Runs the change on the main thread: inline there, queued from elsewhere.
void onMain(std::function<void()> change) {
    if (Dispatch::isMainThread()) change();
    else Dispatch::Queue::main().async(std::move(change));
}

void toInactiveFromActive(UIApplication* app) {
    if (gState.load() != UIApplicationState::Active) return;
    // Stored before posting, so observers that ask for the state already see the new one.
    gState = UIApplicationState::Inactive;
    post(app, UIApplicationWillResignActiveNotification);
}

void toInactiveFromBackground(UIApplication* app) {
    if (gState.load() != UIApplicationState::Background) return;
    gState = UIApplicationState::Inactive;
    post(app, UIApplicationWillEnterForegroundNotification);
}

}  // namespace

UIApplicationState UIApplication::applicationState() const { return gState.load(); }

// Called off the main thread, this returns once the change is queued, so the state may still be
// the old one.
void UIApplication::resignActive() {
    onMain([this] { toInactiveFromActive(this); });
}

void UIApplication::enterBackground() {
    onMain([this] {
        toInactiveFromActive(this);
        // Stops when already in the background, and also when an observer of the resign
        // notification has changed the state meanwhile.
        if (gState.load() != UIApplicationState::Inactive) return;
        gState = UIApplicationState::Background;
        post(this, UIApplicationDidEnterBackgroundNotification);
    });
}

void UIApplication::enterForeground() {
    onMain([this] { toInactiveFromBackground(this); });
}

void UIApplication::becomeActive() {
    onMain([this] {
        // From the background this gives two steps, Background to Inactive to Active, with a
        // notification for each; from Inactive it does nothing and only the second step runs.
        toInactiveFromBackground(this);
        if (gState.load() != UIApplicationState::Inactive) return;
        gState = UIApplicationState::Active;
        post(this, UIApplicationDidBecomeActiveNotification);
    });
}

// Takes effect at once on the calling thread, bypassing the main queue; changes already queued
// still run afterwards.
void UIApplication::resetApplicationState() { gState = UIApplicationState::Active; }

std::vector<std::shared_ptr<UIWindow>> UIApplication::windows() const { return UIWindow::visibleWindows(); }

std::shared_ptr<UIWindow> UIApplication::keyWindow() const { return UIWindow::keyWindow(); }

}  // namespace UIKit
