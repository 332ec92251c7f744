#include "Selvoran/Printers/LibraryLock.h"

#include <mutex>

namespace {

std::mutex slotLock;

std::shared_ptr<LibraryLock>& slot() {
    static std::shared_ptr<LibraryLock> lock = std::make_shared<LibraryLock>();
    return lock;
}

}  // namespace

std::shared_ptr<LibraryLock> LibraryLock::current() {
    std::lock_guard g(slotLock);
    return slot();
}

void LibraryLock::installFresh() {
    auto fresh = std::make_shared<LibraryLock>();
    std::lock_guard g(slotLock);
    slot() = std::move(fresh);
}
