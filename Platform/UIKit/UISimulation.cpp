/*
 * Plays the user against the live view tree: it finds the buttons that can be reached, fires their
 * actions, turns the screen and collects what is shown. Every query walks the visible windows
 * afresh from the highest down, so it reflects the tree at that moment. A rotation passes from the
 * device orientation to the interface orientation, then to the window frames and last to the view
 * controllers.
 */
#include "Platform/UIKit/UISimulation.h"

#include <atomic>

#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"

namespace UIKit::UISimulation {

namespace {

// How long the phone takes to turn its interface.
constexpr double kRotationDuration = 0.3;

std::atomic<bool> gUpsideDownAllowed{false};

// Front to back: later subviews lie above earlier ones.
void collectButtons(const std::shared_ptr<UIView>& view, std::vector<std::shared_ptr<UIButton>>& out) {
    const auto& subs = view->subviews();
    // Subviews go in before the view itself, since they lie above it: a button inside another
    // button is listed first.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) collectButtons(*it, out);
    if (auto button = std::dynamic_pointer_cast<UIButton>(view)) out.push_back(button);
}

void collectTexts(const std::shared_ptr<UIView>& view, std::vector<std::string>& out) {
    // Leaves out the whole subtree, as a hidden view hides its subviews too.
    if (view->isHidden()) return;
    if (auto label = std::dynamic_pointer_cast<UILabel>(view)) out.push_back(label->text());
    // A button without a title still adds an entry, an empty string.
    if (auto button = std::dynamic_pointer_cast<UIButton>(view))
        out.push_back(button->titleForState(UIControlState::Normal).value_or(""));
    for (const auto& sub : view->subviews()) collectTexts(sub, out);
}

std::vector<std::shared_ptr<UIWindow>> highestFirst() {
    auto windows = UIWindow::visibleWindows();
    // Reversing gives highest first because visibleWindows lists the lowest first.
    return {windows.rbegin(), windows.rend()};
}

std::optional<UIInterfaceOrientation> interfaceFor(UIDeviceOrientation o) {
    switch (o) {
    case UIDeviceOrientation::Portrait: return UIInterfaceOrientation::Portrait;
    case UIDeviceOrientation::PortraitUpsideDown:
        if (gUpsideDownAllowed.load()) return UIInterfaceOrientation::PortraitUpsideDown;
        return std::nullopt;
    // The interface turns the other way round from the device.
    case UIDeviceOrientation::LandscapeLeft: return UIInterfaceOrientation::LandscapeRight;
    case UIDeviceOrientation::LandscapeRight: return UIInterfaceOrientation::LandscapeLeft;
    // Face up, face down and unknown give no interface orientation, so rotate leaves the interface
    // as it is.
    default: return std::nullopt;
    }
}

}  // namespace

std::vector<std::shared_ptr<UIButton>> tappableButtons() {
    const CGRect screen = UIScreen::mainScreen().bounds();
    std::vector<std::shared_ptr<UIButton>> found;
    for (const auto& window : highestFirst()) {
        std::vector<std::shared_ptr<UIButton>> inWindow;
        collectButtons(window, inWindow);
        // The whole frame must fit: a button at x 300 and 100 wide ends at 400, past a 375 wide
        // screen, and is left out.
        for (const auto& button : inWindow)
            if (button->isVisibleOnScreen() && screen.contains(button->frameOnScreen())) found.push_back(button);
    }
    return found;
}

bool tap(const std::shared_ptr<UIButton>& button) {
    // The list is built again here, so a button hidden or moved since the caller found it is
    // refused. It also holds references, so an action may take the button out of the tree during
    // the tap.
    for (const auto& candidate : tappableButtons()) {
        if (candidate != button) continue;
        button->sendActionsForControlEvents(UIControlEvents::TouchDown);
        button->sendActionsForControlEvents(UIControlEvents::TouchUpInside);
        return true;
    }
    return false;
}

bool tapButton(const std::optional<std::string>& title) {
    for (const auto& button : tappableButtons()) {
        // An untitled button matches no requested title, not even an empty one.
        if (title && button->titleForState(UIControlState::Normal) != *title) continue;
        return tap(button);
    }
    return false;
}

void rotate(UIDeviceOrientation orientation) {
    UIScreen& screen = UIScreen::mainScreen();
    // Stored before the early return, so the physical orientation changes even when the interface
    // does not follow.
    screen.setDeviceOrientation(orientation);
    auto to = interfaceFor(orientation);
    if (!to || *to == screen.interfaceOrientation()) return;
    screen.setInterfaceOrientation(*to);
    // Read after the interface has turned, so the size is already swapped: from 375 x 667 a turn
    // to LandscapeLeft gives 667 x 375.
    const CGRect bounds = screen.bounds();
    for (const auto& window : UIWindow::visibleWindows()) {
        // The frame comes first, so the controllers find the window and its flexible subviews at
        // the new size.
        window->setFrame(bounds);
        for (const auto& controller : window->controllerChain())
            controller->willAnimateRotation(*to, kRotationDuration);
    }
}

void setUpsideDownAllowed(bool allowed) { gUpsideDownAllowed = allowed; }

// Resets only the screen's state and the upside-down permission; window frames are not touched and
// no controller is told.
void resetScreen(CGSize portraitSize) {
    UIScreen& screen = UIScreen::mainScreen();
    screen.setPortraitSize(portraitSize);
    screen.setInterfaceOrientation(UIInterfaceOrientation::Portrait);
    screen.setDeviceOrientation(UIDeviceOrientation::Portrait);
    gUpsideDownAllowed = false;
}

std::string describeScreen() {
    std::string out;
    for (const auto& window : highestFirst()) out += window->describe();
    return out;
}

std::vector<std::string> visibleTexts() {
    std::vector<std::string> texts;
    for (const auto& window : highestFirst()) collectTexts(window, texts);
    return texts;
}

}  // namespace UIKit::UISimulation
