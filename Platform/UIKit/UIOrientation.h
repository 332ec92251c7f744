#pragma once
// The device's physical orientation and the interface's orientation.
//
// On the phone the physical orientation is UIDevice's `orientation`; the
// stand-in keeps it with the screen (UIScreen.cpp), where the simulated
// rotation changes both together (UISimulation::rotate).
namespace UIKit {

enum class UIDeviceOrientation {
    Unknown,
    Portrait,
    PortraitUpsideDown,
    LandscapeLeft,
    LandscapeRight,
    FaceUp,
    FaceDown,
};

enum class UIInterfaceOrientation { Unknown, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

// The physical orientation of the device (not the interface's).
UIDeviceOrientation currentDeviceOrientation();

inline bool isPortrait(UIDeviceOrientation o) {
    return o == UIDeviceOrientation::Portrait || o == UIDeviceOrientation::PortraitUpsideDown;
}
inline bool isLandscape(UIInterfaceOrientation o) {
    return o == UIInterfaceOrientation::LandscapeLeft || o == UIInterfaceOrientation::LandscapeRight;
}

}  // namespace UIKit
