#pragma once
// Stand-in of the application object: opening URLs. Which schemes can be
// opened is set by whoever plays the phone (the host program, a test), and
// every opened URL is reported to an observer instead of leaving the app.
//
// The application's life cycle: whoever plays the person (a test, the host
// program) makes it resign active, go to the background and come back. Each
// change is posted through Dispatch::NotificationCenter::defaultCenter() on
// the main thread, synchronously, with the notification names below and a
// UIApplication* as the object.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace UIKit {

class UIWindow;

inline constexpr const char* UIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* UIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* UIApplicationDidEnterBackgroundNotification =
    "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* UIApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";

enum class UIApplicationState { Active, Inactive, Background };

class UIApplication {
public:
    static UIApplication& sharedApplication();

    // True when the URL parses and its scheme is one of the openable schemes.
    bool canOpenURL(const std::string& url) const;
    // Opens the URL (reports it to the observer); answers false when it
    // cannot be opened.
    bool openURL(const std::string& url);

    void setOpenableSchemes(std::set<std::string> schemes);
    void setOpenURLObserver(std::function<void(const std::string&)> observer);

    // Life cycle (UIApplicationLifecycle.cpp). The application starts
    // active. Each change runs on the main thread (called elsewhere, it is
    // queued on the main queue) and does nothing when the application is
    // already in that state.
    UIApplicationState applicationState() const;
    // Active to inactive (a call comes in, the notification centre is
    // pulled down): will-resign-active.
    void resignActive();
    // To the background, resigning active first when active:
    // did-enter-background.
    void enterBackground();
    // Background to inactive: will-enter-foreground.
    void enterForeground();
    // To active, entering the foreground first when in the background:
    // did-become-active.
    void becomeActive();
    // Active again without notifications (between tests).
    void resetApplicationState();

    // The visible windows, lowest first, and the key window (UIWindow.h).
    std::vector<std::shared_ptr<UIWindow>> windows() const;
    std::shared_ptr<UIWindow> keyWindow() const;
};

}  // namespace UIKit
