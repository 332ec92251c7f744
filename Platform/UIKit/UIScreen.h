#pragma once
// Stand-in of the main screen: its bounds in the interface's current
// orientation (the width and height swap when the interface turns between
// portrait and landscape), the interface orientation and the device's
// physical orientation.
//
// The setters are what the phone does by itself; tests and the host program
// normally go through UISimulation (rotate, resetScreen).
#include "Platform/UIKit/UIGeometry.h"
#include "Platform/UIKit/UIOrientation.h"

namespace UIKit {

class UIScreen {
public:
    static UIScreen& mainScreen();

    // The screen in points, origin 0 (375 x 667 in portrait unless set).
    CGRect bounds() const;
    UIInterfaceOrientation interfaceOrientation() const;
    UIDeviceOrientation deviceOrientation() const;

    // The screen's size held upright (width the shorter side).
    CGSize portraitSize() const;
    void setPortraitSize(CGSize size);
    void setInterfaceOrientation(UIInterfaceOrientation orientation);
    void setDeviceOrientation(UIDeviceOrientation orientation);

private:
    UIScreen() = default;
};

}  // namespace UIKit
