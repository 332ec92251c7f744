// The last error stays whole when it is written and read from several
// threads at once, and every thread gets the same shared instance.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Sources/Commands/Plugin.h"

TEST(PluginLastError, WritersAndReadersOnSeveralThreads) {
    std::vector<std::thread> threads;
    std::atomic<bool> torn{false};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &torn] {
            Plugin& plugin = Plugin::shared();
            for (int i = 0; i < 2000; ++i) {
                plugin.setLastError(-t, std::string(static_cast<size_t>(t) + 1, static_cast<char>('a' + t)));
                const std::string message = plugin.last_error_message();
                if (!message.empty() && message != std::string(message.size(), message[0])) torn = true;
                (void)plugin.last_error();
                if (&Plugin::shared() != &plugin) torn = true;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_FALSE(torn.load());
}
