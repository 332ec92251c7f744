#pragma once
// Stand-in of the device's current locale (an ICU locale identifier such as
// "en_US" or "de_DE"); "en_US" unless set otherwise.
#include <string>

namespace Foundation {
std::string currentLocaleIdentifier();
void setCurrentLocaleIdentifier(const std::string& identifier);
}  // namespace Foundation
