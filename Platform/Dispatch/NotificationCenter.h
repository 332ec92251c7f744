#pragma once
// The notification center: named notifications posted to observers, each run
// on its queue (asynchronously) or on the posting thread.
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Dispatch/Dispatch.h"

namespace Dispatch {

struct Notification {
    std::string name;
    std::any object;
    std::map<std::string, std::string> userInfo;
};

class NotificationCenter {
public:
    using Token = std::uint64_t;
    using Observer = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // Observes notifications named `name` (every notification when empty).
    // With a queue the observer runs there (asynchronously), without one it
    // runs synchronously on the posting thread.
    Token addObserver(const std::string& name, std::optional<Queue> queue, Observer observer);
    void removeObserver(Token token);
    void post(const Notification& notification);
    void post(const std::string& name, std::any object = {}, std::map<std::string, std::string> userInfo = {});

private:
    NotificationCenter() = default;
    struct Impl;
    std::shared_ptr<Impl> impl();
};

}  // namespace Dispatch
