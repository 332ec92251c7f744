// Head commands from several threads at once (the key set-up on the calling
// thread, the masked texts on the main thread): the command layer lets one
// exchange through at a time, and each caller gets the reply to its own
// request, never another's.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Tavrix/Library/link/EmsrCommands.h"

namespace {

TEST(TavrixHeadLock, ExchangesDoNotOverlapAndKeepTheirOwnReplies) {
    static std::atomic<int> inFlight{0};
    static std::atomic<bool> overlapped{false};
    static const int owner = 0;
    static const bool registered = [] {
        // Answers a key-version request with the requested key id as the
        // version, after a pause in which another exchange could slip in.
        emsrSetCallbacks(&owner, [](std::span<const std::uint8_t> request, std::uint8_t* reply, std::size_t, int) {
            if (inFlight.fetch_add(1) != 0) overlapped = true;
            std::this_thread::yield();
            const std::uint8_t id = request.size() >= 6 ? request[5] : 0;
            const std::uint8_t answer[] = {0x51, 0x00, 0x00, 0x06, 0x28, id, 0x00, 0x00, 0x00, id};
            std::copy(std::begin(answer), std::end(answer), reply);
            inFlight.fetch_sub(1);
            return static_cast<int>(sizeof answer);
        });
        return true;
    }();
    ASSERT_TRUE(registered);

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 1; t <= 6; ++t)
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 300; ++i) {
                std::uint32_t version = 0;
                if (emsrGetKeyVersion(&owner, t, &version) != 0 || version != static_cast<std::uint32_t>(t)) ++wrong;
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_FALSE(overlapped);
}

}  // namespace
