// The hand-over between two threads: order kept, memory bounded, and no wait
// that Cancel, Close or a wait's own idle work cannot end.
#include "core/base/BoundedChannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace vorlix;
using namespace std::chrono_literals;

namespace {
// Each item weighs one unit, so no more than four can be queued and the sender must wait whenever
// the receiver falls behind. Close comes after the last Send, yet what is still queued has to
// arrive: Receive answers nullopt, which ends the loop, only once the channel is drained.
TEST(BoundedChannel, ItemsArriveInOrderThenTheCloseEndsTheReceiving)
{
    BoundedChannel<int> channel(4);
    std::thread sender([&] {
        for (int i = 0; i < 1000; ++i) ASSERT_TRUE(channel.Send(i, 1));
        channel.Close();
    });
    std::vector<int> got;
    while (auto item = channel.Receive()) got.push_back(*item);
    sender.join();
    ASSERT_EQ(got.size(), 1000u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)], i);
}

TEST(BoundedChannel, ASenderWaitsForRoomAndAHeavyItemGoesIntoAnEmptyChannel)
{
    BoundedChannel<std::string> channel(10);
    // The weight is what the caller says it is, not the length of the string: "a" counts as 6 of
    // the 10 units.
    ASSERT_TRUE(channel.Send("a", 6));
    auto second = std::async(std::launch::async, [&] { return channel.Send("b", 6); });
    EXPECT_EQ(second.wait_for(100ms), std::future_status::timeout); // 12 units do not fit in 10
    EXPECT_EQ(channel.Receive(), "a");
    EXPECT_TRUE(second.get());
    EXPECT_EQ(channel.Receive(), "b");
    // A weight of 100 could never fit under a limit of 10, so an empty channel has to take it, or
    // Send would wait for ever.
    EXPECT_TRUE(channel.Send("heavier than the whole channel", 100));
    EXPECT_EQ(channel.TryReceive(), "heavier than the whole channel");
    EXPECT_EQ(channel.TryReceive(), std::nullopt);
}

TEST(BoundedChannel, CancelEndsTheWaitsOfBothSides)
{
    // Two channels are needed because one cannot be full and empty at once: the first holds up a
    // sender, the second a receiver.
    BoundedChannel<int> full(1);
    ASSERT_TRUE(full.Send(1, 1));
    BoundedChannel<int> empty(1);
    auto sending = std::async(std::launch::async, [&] { return full.Send(2, 1); });
    auto receiving = std::async(std::launch::async, [&] { return empty.Receive(); });
    // The pause lets both threads get into their waits. Should one be late, the results are the
    // same, since Cancel lasts.
    std::this_thread::sleep_for(50ms);
    full.Cancel();
    empty.Cancel();
    EXPECT_FALSE(sending.get());
    EXPECT_EQ(receiving.get(), std::nullopt);
    EXPECT_FALSE(full.Send(3, 1));
    EXPECT_EQ(full.TryReceive(), std::nullopt); // what was queued does not go through either
}

TEST(BoundedChannel, ANudgeRunsTheWaitsIdleAtOnceAndItsAnswerCanEndTheWait)
{
    BoundedChannel<int> channel(1);
    ASSERT_TRUE(channel.Send(1, 1));
    std::atomic<int> idles{0};
    // With a timer of an hour, only nudges can run the idle work here. It answers true at the
    // first run (1 < 2) and false at the second.
    const BoundedChannel<int>::Waiting waiting{[&] { return ++idles < 2; }, 1h};
    auto sending = std::async(std::launch::async, [&] { return channel.Send(2, 1, &waiting); });
    channel.Nudge();
    while (idles.load() < 1) std::this_thread::sleep_for(1ms);
    // Held back until the first idle has run, so that the two nudges cannot fall together.
    channel.Nudge();
    EXPECT_FALSE(sending.get()); // the second idle said no
    EXPECT_EQ(idles.load(), 2);
    // A wait ended by its idle work leaves the queue as it was, unlike Cancel: item 1 is still
    // there and the refused 2 is not.
    EXPECT_EQ(channel.TryReceive(), 1);
    EXPECT_EQ(channel.TryReceive(), std::nullopt);
}

TEST(BoundedChannel, ANudgeBeforeTheWaitIsNotLost)
{
    BoundedChannel<int> channel(1);
    channel.Nudge();
    int idles = 0;
    // The first run already answers false (1 > 1), so a remembered nudge ends the wait at once; a
    // lost one would leave it to the hour's timer.
    const BoundedChannel<int>::Waiting waiting{[&] { return ++idles > 1; }, 1h};
    EXPECT_EQ(channel.Receive(&waiting), std::nullopt);
    EXPECT_EQ(idles, 1);
}

TEST(BoundedChannel, AWaitsIdleRunsOnItsTimerToo)
{
    BoundedChannel<int> channel(1);
    int idles = 0;
    // Nobody sends or nudges, so the timer alone drives the idle work: true, true, then false at
    // the third run.
    const BoundedChannel<int>::Waiting waiting{[&] { return ++idles < 3; }, 5ms};
    EXPECT_EQ(channel.Receive(&waiting), std::nullopt);
    EXPECT_EQ(idles, 3);
}
// Each item wakes one waiting receiver, and every item reaches one: several
// readers waiting at once, with and without idle work, all get theirs.
TEST(BoundedChannel, EveryWaitingReceiverGetsAnItem)
{
    BoundedChannel<int> channel(2);
    const BoundedChannel<int>::Waiting waiting{[] { return true; }, std::chrono::milliseconds(1000)};
    std::atomic<int> waitingNow{0};
    std::vector<std::future<std::optional<int>>> receivers;
    for (int i = 0; i < 8; ++i) {
        // `i` is captured by value because the loop goes on changing it while the threads start.
        receivers.push_back(std::async(std::launch::async, [&, i] {
            ++waitingNow;
            return channel.Receive(i % 2 == 0 ? &waiting : nullptr);
        }));
    }
    while (waitingNow < 8) std::this_thread::yield();
    int sum = 0;
    for (int item = 1; item <= 8; ++item) ASSERT_TRUE(channel.Send(item, 1));
    for (auto& receiver : receivers) {
        const std::optional<int> got = receiver.get();
        ASSERT_TRUE(got.has_value());
        sum += *got;
    }
    // 1 + 2 + ... + 8 = 36. Which receiver gets which item is left open.
    EXPECT_EQ(sum, 36);
}

} // namespace
