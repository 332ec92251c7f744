/*
 * Keeps one system version text for the whole process behind a mutex; it lives outside the device
 * object, and readers get a copy made under the lock.
 */
#include "Platform/UIKit/UIDevice.h"

#include <mutex>

namespace UIKit {

namespace {
std::mutex gMutex;
std::string& version() {
    static std::string* v = new std::string("13.0");
    return *v;
}
}  // namespace

UIDevice& UIDevice::currentDevice() {
    static UIDevice* device = new UIDevice;
    return *device;
}

std::string UIDevice::systemVersion() const {
    std::lock_guard<std::mutex> g(gMutex);
    return version();
}

void UIDevice::setSystemVersion(const std::string& v) {
    std::lock_guard<std::mutex> g(gMutex);
    version() = v;
}

}  // namespace UIKit
