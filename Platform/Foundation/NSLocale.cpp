/*
 * Holds one process-wide identifier behind a mutex; the getter returns a copy made under the lock,
 * so a later set cannot change text a caller already has.
 */
#include "Platform/Foundation/NSLocale.h"

#include <mutex>

namespace Foundation {
namespace {
std::mutex& localeMutex() {
    static std::mutex m;
    return m;
}
std::string& localeSlot() {
    static std::string id = "en_US";
    return id;
}
}  // namespace

std::string currentLocaleIdentifier() {
    std::lock_guard lock(localeMutex());
    return localeSlot();
}

void setCurrentLocaleIdentifier(const std::string& identifier) {
    std::lock_guard lock(localeMutex());
    localeSlot() = identifier;
}
}  // namespace Foundation
