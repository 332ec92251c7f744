// The message id is shared by every reader object: headers written on many
// threads at once never take the same id.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "Quorvel/QVPacketBuilder.h"

TEST(QuorvelCommandId, ConcurrentHeadersTakeDistinctIds) {
    constexpr int kThreads = 8;
    constexpr int kEach = 4000;  // 32000 ids: no wrap within the test
    CommandID = 0;
    std::vector<std::vector<int>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&ids, t] {
            for (int i = 0; i < kEach; ++i) {
                IOBuffer b;
                InitIOBuffer(b);
                makeHeaderAVP(b, 0x8001);
                ids[t].push_back(b.data[2] << 8 | b.data[3]);
            }
        });
    }
    for (auto& th : threads) th.join();
    std::set<int> all;
    for (const auto& v : ids) all.insert(v.begin(), v.end());
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_EQ(CommandID.load(), kThreads * kEach);
}
