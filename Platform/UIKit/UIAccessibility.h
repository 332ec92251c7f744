#pragma once
// The user's accessibility settings that the plug-in reads.
namespace UIKit {

// The "Reduce Transparency" setting (off unless set).
bool UIAccessibilityIsReduceTransparencyEnabled();
void setReduceTransparencyEnabled(bool enabled);

}  // namespace UIKit
