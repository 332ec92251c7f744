/*
 * Keeps the upright screen size, the interface orientation and the physical orientation in one
 * process-wide state that UIScreen, itself without data, reads and writes under a mutex. Each call
 * locks for itself, so two calls in a row may see different states. The reduce-transparency flag
 * stands apart as an atomic.
 */
#include "Platform/UIKit/UIScreen.h"

#include <atomic>
#include <mutex>

#include "Platform/UIKit/UIAccessibility.h"

namespace UIKit {

namespace {

struct ScreenState {
    std::mutex m;
    CGSize portrait{375, 667};
    UIInterfaceOrientation interface = UIInterfaceOrientation::Portrait;
    UIDeviceOrientation device = UIDeviceOrientation::Portrait;
};

ScreenState& state() {
    static ScreenState* s = new ScreenState;
    return *s;
}

std::atomic<bool> gReduceTransparency{false};

}  // namespace

UIScreen& UIScreen::mainScreen() {
    static UIScreen* screen = new UIScreen;
    return *screen;
}

CGRect UIScreen::bounds() const {
    ScreenState& s = state();
    std::lock_guard<std::mutex> g(s.m);
    // The stored size stays upright and is swapped only here: 375 x 667 becomes 667 x 375 in
    // either landscape orientation, while upside down and Unknown read it unswapped.
    if (isLandscape(s.interface)) return CGRect(0, 0, s.portrait.height, s.portrait.width);
    return CGRect(0, 0, s.portrait.width, s.portrait.height);
}

UIInterfaceOrientation UIScreen::interfaceOrientation() const {
    ScreenState& s = state();
    std::lock_guard<std::mutex> g(s.m);
    return s.interface;
}

UIDeviceOrientation UIScreen::deviceOrientation() const {
    ScreenState& s = state();
    std::lock_guard<std::mutex> g(s.m);
    return s.device;
}

CGSize UIScreen::portraitSize() const {
    ScreenState& s = state();
    std::lock_guard<std::mutex> g(s.m);
    return s.portrait;
}

void UIScreen::setPortraitSize(CGSize size) {
    // Keeps the width the shorter side, which bounds() builds on: 667 x 375 is stored as 375 x
    // 667.
    if (size.width > size.height) std::swap(size.width, size.height);
    ScreenState& s = state();
    std::lock_guard<std::mutex> g(s.m);
    s.portrait = size;
}

void UIScreen::setInterfaceOrientation(UIInterfaceOrientation orientation) {
    ScreenState& s = state();
    std::lock_guard<std::mutex> g(s.m);
    // Changes what bounds() answers from now on; resizing the windows is left to
    // UISimulation::rotate.
    s.interface = orientation;
}

void UIScreen::setDeviceOrientation(UIDeviceOrientation orientation) {
    ScreenState& s = state();
    std::lock_guard<std::mutex> g(s.m);
    s.device = orientation;
}

UIDeviceOrientation currentDeviceOrientation() { return UIScreen::mainScreen().deviceOrientation(); }

bool UIAccessibilityIsReduceTransparencyEnabled() { return gReduceTransparency.load(); }
void setReduceTransparencyEnabled(bool enabled) { gReduceTransparency = enabled; }

}  // namespace UIKit
