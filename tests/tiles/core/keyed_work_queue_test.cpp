// The disk-cache worker's keyed queue: lowest id first, a queued id replaced, a cancelled one
// dropped, and a worker woken by work and by stop.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tiles/core/keyed_work_queue.h"

namespace {

using Queue = KvGeoKeyedWorkQueue<std::string>;

TEST(KeyedWorkQueue, TakesLowestIdFirstReplacesQueuedIdsAndDropsCancelledOnes) {
    Queue queue;
    queue.enqueue({{5, "five"}, {2, "two"}, {9, "nine"}});
    queue.enqueue({{5, "five again"}});
    queue.cancel({9, 7});

    std::vector<std::pair<int64_t, std::string>> taken;
    int64_t id = 0;
    std::string request;
    ASSERT_TRUE(queue.next(id, request));
    taken.emplace_back(id, request);
    queue.enqueue({{1, "one"}, {3, "three"}});
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(queue.next(id, request));
        taken.emplace_back(id, request);
    }
    const std::vector<std::pair<int64_t, std::string>> expected{
        {2, "two"}, {1, "one"}, {3, "three"}, {5, "five again"}};
    EXPECT_EQ(taken, expected);
    // Nothing left: a worker would wait, and stop ends the wait.
    queue.stop();
    EXPECT_FALSE(queue.next(id, request));
}

TEST(KeyedWorkQueue, AWaitingWorkerWakesForWorkAndForStop) {
    Queue queue;
    std::atomic<int> done{0};
    std::thread worker([&] {
        int64_t id = 0;
        std::string request;
        while (queue.next(id, request))
            if (id == 1 && request == "a") ++done;
    });
    queue.enqueue({{1, "a"}});
    for (int i = 0; i < 30000 && done.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    queue.stop();
    worker.join();
    EXPECT_TRUE(queue.stopped());
    EXPECT_EQ(done.load(), 1);
}

}  // namespace
