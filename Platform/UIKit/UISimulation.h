#pragma once
// The person holding the phone: taps what is on screen, turns the device,
// and reads back what the screen shows. (Leaving and returning to the
// application is on UIApplication.)
//
// Main thread only, like the views; a test serving the main queue calls
// these directly, the host program queues them on the main queue.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIGeometry.h"
#include "Platform/UIKit/UIOrientation.h"

namespace UIKit::UISimulation {

// Buttons a person could tap: visible and wholly on screen, the highest
// window's first, in each window the frontmost first.
std::vector<std::shared_ptr<UIButton>> tappableButtons();
// A touch that begins and ends inside the button, when a person could tap it
// (see tappableButtons). Answers whether the tap happened.
bool tap(const std::shared_ptr<UIButton>& button);
// Taps the first tappable button, or the first whose normal title is
// `title`. False when there is none.
bool tapButton(const std::optional<std::string>& title = std::nullopt);

// Turns the device to `orientation`. The interface follows to portrait and
// to both landscape orientations, and to portrait upside down only when
// allowed (an iPhone application does not allow it by default); face up,
// face down and unknown change only the physical orientation. When the
// interface turns, the screen's bounds swap as needed, every visible window
// takes the new bounds and the controllers shown in it get
// willAnimateRotation.
void rotate(UIDeviceOrientation orientation);
void setUpsideDownAllowed(bool allowed);

// Back to an upright screen of `portraitSize` (default 375 x 667), device
// and interface in portrait, upside down not allowed.
void resetScreen(CGSize portraitSize = {375, 667});

// What is on screen: every visible window from the highest down, as an
// indented tree of views with their frames, texts, image names and titles.
std::string describeScreen();

// The texts a person reads on screen (labels and button titles), highest
// window first, in tree order.
std::vector<std::string> visibleTexts();

}  // namespace UIKit::UISimulation
