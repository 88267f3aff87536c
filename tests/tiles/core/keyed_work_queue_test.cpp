// The workers' keyed queue: lowest id first, a queued id replaced, cancels of ids no longer
// queued handed back, and a worker woken by work, by stop and by its idle time.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tiles/core/keyed_work_queue.h"

namespace {

using Queue = KvGeoKeyedWorkQueue<std::string>;

TEST(KeyedWorkQueue, TakesLowestIdFirstReplacesQueuedIdsAndHandsBackCancelsItCannotDrop) {
    Queue queue;
    queue.enqueue({{5, "five"}, {2, "two"}, {9, "nine"}});
    queue.enqueue({{5, "five again"}});
    std::vector<int64_t> notQueued;
    queue.cancel({9, 7}, [&](int64_t id) { notQueued.push_back(id); });
    EXPECT_EQ(notQueued, std::vector<int64_t>{7});

    std::vector<std::pair<int64_t, std::string>> taken;
    int64_t id = 0;
    std::string request;
    ASSERT_TRUE(queue.next(id, request));
    taken.emplace_back(id, request);
    queue.enqueue({{1, "one"}, {3, "three"}});
    queue.takeWhile([&] { return taken.size() < 3; }, [&](int64_t i, std::string r) { taken.emplace_back(i, r); });
    const std::vector<std::pair<int64_t, std::string>> expected{{2, "two"}, {1, "one"}, {3, "three"}};
    EXPECT_EQ(taken, expected);
    const auto rest = queue.takeAll();
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest.at(5), "five again");
    EXPECT_TRUE(queue.takeAll().empty());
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

    Queue idle;
    std::atomic<int> idled{0};
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        woke = idle.waitForWork(1, [&] {
            if (++idled == 3) idle.enqueue({{4, "work"}});
        });
    });
    waiter.join();
    EXPECT_TRUE(woke) << "work came";
    EXPECT_EQ(idled.load(), 3);
    idle.stop();
    EXPECT_FALSE(idle.waitForWork(1, [] {})) << "stopped, with work queued";
}

}  // namespace
