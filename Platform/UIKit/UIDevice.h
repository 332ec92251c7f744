#pragma once
// Stand-in of the current device: the system version text ("13.0" unless
// set otherwise).
#include <string>

namespace UIKit {

class UIDevice {
public:
    static UIDevice& currentDevice();
    std::string systemVersion() const;
    void setSystemVersion(const std::string& version);
};

}  // namespace UIKit
