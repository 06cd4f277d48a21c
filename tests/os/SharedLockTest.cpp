// The host build's reader-writer lock: a waiting writer goes before readers that come after
// it, as with an SRWLOCK. A lock that prefers readers lets getters copying in a loop hold the
// worker off for ever.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Threads.h"

namespace torvexa::os {
namespace {

using std::chrono::milliseconds;

TEST(SharedLock, AWaitingWriterGoesBeforeLaterReaders) {
    SharedLock lock;
    std::atomic<int> order{0};
    std::atomic<int> writerAt{0}, laterReaderAt{0};
    lock.lockShared();  // the first reader holds the lock throughout

    std::thread writer([&] {
        lock.lockExclusive();
        writerAt = ++order;
        lock.unlockExclusive();
    });
    std::this_thread::sleep_for(milliseconds(100));  // the writer is waiting by now
    std::thread laterReader([&] {
        lock.lockShared();
        laterReaderAt = ++order;
        lock.unlockShared();
    });
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(0, laterReaderAt.load()) << "a reader went past the waiting writer";

    lock.unlockShared();
    writer.join();
    laterReader.join();
    EXPECT_EQ(1, writerAt.load());
    EXPECT_EQ(2, laterReaderAt.load());
}

TEST(SharedLock, ReadersShareAndWritersExclude) {
    SharedLock lock;
    std::atomic<bool> secondReaderIn{false};
    lock.lockShared();
    std::thread reader([&] {
        lock.lockShared();  // must not wait for the first reader
        secondReaderIn = true;
        lock.unlockShared();
    });
    reader.join();
    EXPECT_TRUE(secondReaderIn.load());
    lock.unlockShared();

    int counter = 0;
    std::thread writers[4];
    for (auto& w : writers) {
        w = std::thread([&] {
            for (int i = 0; i < 10000; ++i) {
                ExclusiveGuard guard(lock);
                ++counter;
            }
        });
    }
    for (auto& w : writers)
        w.join();
    EXPECT_EQ(40000, counter);
}

}  // namespace
}  // namespace torvexa::os
