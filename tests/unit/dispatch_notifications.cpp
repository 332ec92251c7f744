/*
 * Checks that a posted notification reaches observers by name, either at once on the posting
 * thread or later on the queue they gave. One post from a second thread separates the two paths:
 * the direct observer has run by the time the thread ends, while the queued one waits for the main
 * queue to be drained. Removal is then tested against a delivery already queued.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/Dispatch/NotificationCenter.h"

using Dispatch::NotificationCenter;
using Dispatch::Queue;

namespace {

TEST(NotificationCenter, DeliversByNameSynchronouslyOrOnTheGivenQueue) {
    Dispatch::Clock::useVirtual();
    auto& center = NotificationCenter::defaultCenter();
    std::vector<std::string> direct, queued, all;
    std::thread::id directThread, queuedThread;
    auto a = center.addObserver("connect", std::nullopt, [&](const Dispatch::Notification& n) {
        directThread = std::this_thread::get_id();
        direct.push_back(n.userInfo.at("name"));
    });
    auto b = center.addObserver("connect", Queue::main(), [&](const Dispatch::Notification& n) {
        queuedThread = std::this_thread::get_id();
        queued.push_back(std::any_cast<std::string>(n.object));
    });
    // An empty name observes every notification, whatever its name.
    auto c = center.addObserver("", std::nullopt, [&](const Dispatch::Notification& n) { all.push_back(n.name); });

    std::thread poster([&] {
        center.post("connect", std::string("sled"), {{"name", "SLD-1"}});
        center.post("disconnect");
    });
    // The join puts the poster's writes to the plain vectors before the reads below.
    poster.join();
    EXPECT_EQ(direct, std::vector<std::string>{"SLD-1"});
    EXPECT_NE(directThread, std::this_thread::get_id());  // ran on the poster
    EXPECT_TRUE(queued.empty());                          // waits for the main queue
    EXPECT_EQ(all, (std::vector<std::string>{"connect", "disconnect"}));

    Dispatch::drainMainQueue();
    EXPECT_EQ(queued, std::vector<std::string>{"sled"});
    EXPECT_EQ(queuedThread, std::this_thread::get_id());

    // An observer removed while its delivery is still queued gets nothing.
    center.post("connect", std::string("again"), {{"name", "x"}});
    center.removeObserver(b);
    Dispatch::drainMainQueue();
    EXPECT_EQ(queued.size(), 1u);
    center.removeObserver(a);
    center.removeObserver(c);
    center.post("connect", std::string("none"), {{"name", "y"}});
    // The second entry is "again", delivered directly before the observer was removed.
    EXPECT_EQ(direct.size(), 2u);
}

}  // namespace
