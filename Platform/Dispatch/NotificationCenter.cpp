/*
 * Keeps a table of observers and hands each posted notification to those whose name matches.
 * Posting copies the matching entries under the lock and calls them after releasing it, so an
 * observer may add, remove or post from inside its callback. Removal clears a flag that those
 * copies share, which is how it reaches a post already under way.
 */
#include "Platform/Dispatch/NotificationCenter.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace Dispatch {

struct NotificationCenter::Impl {
    struct Entry {
        std::string name;
        std::optional<Queue> queue;
        std::shared_ptr<Observer> observer;
        std::shared_ptr<std::atomic<bool>> alive;
    };
    std::mutex m;
    std::map<Token, Entry> entries;
    Token next = 1;
};

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never deleted, so the center stays usable while other statics are destroyed at exit.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

std::shared_ptr<NotificationCenter::Impl> NotificationCenter::impl() {
    static auto* i = new std::shared_ptr<Impl>(std::make_shared<Impl>());
    return *i;
}

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name, std::optional<Queue> queue,
                                                          Observer observer) {
    auto i = impl();
    std::lock_guard<std::mutex> g(i->m);
    Token token = i->next++;
    i->entries.emplace(token, Impl::Entry{name, std::move(queue), std::make_shared<Observer>(std::move(observer)),
                                          std::make_shared<std::atomic<bool>>(true)});
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    auto i = impl();
    std::lock_guard<std::mutex> g(i->m);
    auto it = i->entries.find(token);
    if (it == i->entries.end()) return;
    // A queued call that has not yet checked the flag is skipped; one already running is not
    // waited for.
    it->second.alive->store(false);
    i->entries.erase(it);
}

void NotificationCenter::post(const Notification& notification) {
    auto i = impl();
    std::vector<Impl::Entry> targets;
    {
        std::lock_guard<std::mutex> g(i->m);
        // Tokens rise with each registration, so observers 1, 2 and 3 are visited in that order.
        for (auto& [token, entry] : i->entries) {
            if (entry.name.empty() || entry.name == notification.name) targets.push_back(entry);
        }
    }
    for (auto& entry : targets) {
        if (entry.queue) {
            entry.queue->async([observer = entry.observer, alive = entry.alive, notification] {
                if (alive->load()) (*observer)(notification);
            });
        } else if (entry.alive->load()) {
            (*entry.observer)(notification);
        }
    }
}

void NotificationCenter::post(const std::string& name, std::any object, std::map<std::string, std::string> userInfo) {
    post(Notification{name, std::move(object), std::move(userInfo)});
}

}  // namespace Dispatch
