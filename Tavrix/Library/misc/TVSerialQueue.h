#pragma once
// Work items run one at a time, in the order they were given, on the global
// queue: a serial queue without a thread of its own. Any thread may add work.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "Platform/Dispatch/Dispatch.h"

class TVSerialQueue {
public:
    TVSerialQueue() : state_(std::make_shared<State>()) {}

    void async(std::function<void()> work) {
        {
            std::lock_guard guard(state_->m);
            state_->items.push_back(std::move(work));
            if (state_->draining) return;
            state_->draining = true;
        }
        Dispatch::Queue::global().async([state = state_] { drain(*state); });
    }

private:
    struct State {
        std::mutex m;
        std::deque<std::function<void()>> items;
        bool draining = false;
    };

    static void drain(State& state) {
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard guard(state.m);
                if (state.items.empty()) {
                    state.draining = false;
                    return;
                }
                work = std::move(state.items.front());
                state.items.pop_front();
            }
            try {
                work();
            } catch (...) {
                // One failing item does not stop the queue.
            }
        }
    }

    std::shared_ptr<State> state_;
};
