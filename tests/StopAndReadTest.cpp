// A stop asked for at any moment ends the run promptly, whatever it reads;
// and a file is read for what it holds, whatever its size says.
#include "ImportFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorlix;
using namespace std::chrono_literals;

namespace {
class StopAndRead : public ImportFixture {
protected:
    // Runs the import on a second thread, asks it to stop after `delay`, and
    // returns how it ended. `unblock` frees a run that ignored the stop, so
    // that a failing test fails instead of hanging.
    RunOutcome CancelAfter(std::chrono::milliseconds delay, const ImportRequest& request,
                           const std::function<void()>& unblock)
    {
        auto running = std::async(std::launch::async, [&] { return run.Run(request); });
        std::this_thread::sleep_for(delay);
        run.Cancel();
        if (running.wait_for(5s) != std::future_status::ready) {
            ADD_FAILURE() << "the run did not stop within 5 s of Cancel";
            unblock();
        }
        return running.get();
    }

    ImportRequest Files(std::vector<std::string> files)
    {
        ImportRequest request;
        request.FFiles = std::move(files);
        return request;
    }

    // Ends any wait on `fifo` by connecting a writer and leaving at once.
    static void WriteNothingTo(const std::string& fifo) { ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)); }
};

// Puts `fd` in the place of the standard input for the lifetime of the object.
class StandardInputFrom {
public:
    explicit StandardInputFrom(int fd)
        : FSaved(::dup(STDIN_FILENO))
    {
        ::dup2(fd, STDIN_FILENO);
    }
    ~StandardInputFrom()
    {
        ::dup2(FSaved, STDIN_FILENO);
        ::close(FSaved);
    }
    StandardInputFrom(const StandardInputFrom&) = delete;
    StandardInputFrom& operator=(const StandardInputFrom&) = delete;

private:
    int FSaved;
};
} // namespace

TEST_F(StopAndRead, CancelEndsAWalkOfEmptyFiles)
{
    for (int i = 0; i < 2000; ++i) dir.Write("empty/f" + std::to_string(i), "");
    run.Cancel();
    EXPECT_EQ(ImportFolder(dir / "empty"), RunOutcome::Stopped);
    EXPECT_EQ(run.FileCount(), 0);
}

TEST_F(StopAndRead, CancelEndsAListOfEmptyFiles)
{
    run.Cancel();
    EXPECT_EQ(ImportFiles({dir.Write("a", ""), dir.Write("b", "")}), RunOutcome::Stopped);
    EXPECT_EQ(run.FileCount(), 0);
}

TEST_F(StopAndRead, PauseHoldsAWalkOfEmptyFiles)
{
    for (int i = 0; i < 2000; ++i) dir.Write("empty/f" + std::to_string(i), "");
    run.SetPaused(true);
    auto running = std::async(std::launch::async, [&] { return ImportFolder(dir / "empty"); });
    EXPECT_EQ(running.wait_for(200ms), std::future_status::timeout);
    EXPECT_EQ(run.FileCount(), 0);
    run.SetPaused(false);
    EXPECT_EQ(running.get(), RunOutcome::Finished);
    EXPECT_EQ(run.FileCount(), 2000);
}

TEST_F(StopAndRead, CancelEndsTheWaitForAFifoWithoutWriter)
{
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(CancelAfter(100ms, Files({fifo}), [&] { WriteNothingTo(fifo); }), RunOutcome::Stopped);
    EXPECT_EQ(run.FileCount(), 0);
}

TEST_F(StopAndRead, CancelEndsTheWaitForASilentWriter)
{
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK); // lets the writer open without waiting
    const int writer = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "said@early.org ", 15), 15);
    ::close(reader);
    int open = writer;
    const auto unblock = [&] { ::close(std::exchange(open, -1)); };
    EXPECT_EQ(CancelAfter(100ms, Files({fifo}), unblock), RunOutcome::Stopped);
    EXPECT_EQ(Items(good), (std::vector<std::string>{"said@early.org"}));
    if (open >= 0) ::close(open);
}

TEST_F(StopAndRead, CancelReachesTheRunAfterEveryRequest)
{
    // However many times it is asked, and at whatever moment, a stop is never lost.
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (int round = 0; round < 20; ++round) {
        AddressList roundGood;
        AddressList roundBad;
        ImportRun roundRun(roundGood, roundBad);
        auto running = std::async(std::launch::async, [&] { return roundRun.Run(Files({fifo})); });
        std::this_thread::sleep_for(std::chrono::microseconds(round * 500));
        roundRun.Cancel();
        if (running.wait_for(5s) != std::future_status::ready) {
            ADD_FAILURE() << "round " << round << " did not stop";
            WriteNothingTo(fifo);
        }
        EXPECT_EQ(running.get(), RunOutcome::Stopped) << round;
    }
}

TEST_F(StopAndRead, FileReportingSizeZeroIsReadToItsEnd)
{
    // Files under /proc report size 0 and still hold text: a thread's name is one.
    char saved[16] = {};
    ASSERT_EQ(::pthread_getname_np(::pthread_self(), saved, sizeof saved), 0);
    ASSERT_EQ(::pthread_setname_np(::pthread_self(), "me@proc.example"), 0);
    const std::string comm = "/proc/self/task/" + std::to_string(::gettid()) + "/comm";
    struct stat st {};
    ASSERT_EQ(::stat(comm.c_str(), &st), 0);
    ASSERT_EQ(st.st_size, 0);
    const RunOutcome outcome = ImportFiles({comm});
    ::pthread_setname_np(::pthread_self(), saved);
    EXPECT_EQ(outcome, RunOutcome::Finished);
    EXPECT_EQ(Items(good), (std::vector<std::string>{"me@proc.example"}));
    EXPECT_EQ(run.FileCount(), 1);
}

TEST_F(StopAndRead, RegularFileIsReadNoFurtherThanItReachedWhenOpened)
{
    // The run holds after its first read; the file grows meanwhile. Neither
    // the address at the old end nor anything after it may change.
    const std::string path = dir.Write("growing.txt", std::string(300 * 1024, ' ') + "end@limit.example");
    run.SetPaused(true);
    auto running = std::async(std::launch::async, [&] { return ImportFiles({path}); });
    while (run.BytesRead() == 0) std::this_thread::sleep_for(1ms);
    {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << "x late@grow.example\n";
    }
    run.SetPaused(false);
    EXPECT_EQ(running.get(), RunOutcome::Finished);
    EXPECT_EQ(Items(good), (std::vector<std::string>{"end@limit.example"}));
    EXPECT_EQ(run.BytesRead(), 300 * 1024 + 17);
}

TEST_F(StopAndRead, StandardInputIsReadFromWhereItStands)
{
    const std::string path = dir.Write("input.txt", "first@line.org\nsecond@line.org\n");
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char firstLine[15];
    ASSERT_EQ(::read(fd, firstLine, sizeof firstLine), 15); // what the caller consumed before
    {
        StandardInputFrom input(fd);
        EXPECT_EQ(ImportFiles({"-"}), RunOutcome::Finished);
    }
    ::close(fd);
    EXPECT_EQ(Items(good), (std::vector<std::string>{"second@line.org"}));
    EXPECT_EQ(run.SourceName(), kStandardInputShown);
}

TEST_F(StopAndRead, StandardInputPipeIsReadAndLeftOpen)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "piped@stdin.org", 15), 15);
    ::close(ends[1]);
    {
        StandardInputFrom input(ends[0]);
        EXPECT_EQ(ImportFiles({"-"}), RunOutcome::Finished);
        EXPECT_EQ(::fcntl(STDIN_FILENO, F_GETFD), 0) << "the standard input stays open";
    }
    ::close(ends[0]);
    EXPECT_EQ(Items(good), (std::vector<std::string>{"piped@stdin.org"}));
    EXPECT_EQ(run.FileCount(), 1);
}

// Standard input is one stream: named twice, it is read once, where it is
// first named, however many readers share the run; named again it adds no file.
TEST(StandardInputNamedTwice, IsReadOnceInItsFirstPlace)
{
    TempDir dir;
    const std::string between = dir.Write("between.txt", "file@between.example\n");
    for (const std::size_t readers : {1, 4}) {
        SCOPED_TRACE(readers);
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        const std::string piped = "piped@stdin.example\n";
        ASSERT_EQ(::write(ends[1], piped.data(), piped.size()), static_cast<ssize_t>(piped.size()));
        ::close(ends[1]);
        AddressList good;
        AddressList bad;
        ImportRun run(good, bad);
        ImportRequest request;
        request.FFiles = {"-", between, "-"};
        request.FThreads = readers;
        {
            StandardInputFrom input(ends[0]);
            EXPECT_EQ(run.Run(request), RunOutcome::Finished);
        }
        ::close(ends[0]);
        EXPECT_EQ(Items(good), (std::vector<std::string>{"piped@stdin.example", "file@between.example"}));
        EXPECT_EQ(run.FileCount(), 2);
    }
}

// A slow pipe, read deeply or not: the bytes that came of it show as they
// come (the addresses too, when no kind is to be told from its head first),
// even before the 64 KiB a deep read sniffs a file's kind from, and a stop
// then keeps them, read as the text they are.
TEST(SlowPipe, WhatCameIsCountedAndKeptOnAStop)
{
    for (const bool deep : {false, true}) {
        SCOPED_TRACE(deep);
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        const std::string lines = "first@slow.example\nsecond@slow.example\n";
        ASSERT_EQ(::write(ends[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
        AddressList good;
        AddressList bad;
        ImportRun run(good, bad);
        ImportRequest request;
        request.FFiles = {"-"};
        request.FDeepRead = deep;
        StandardInputFrom input(ends[0]);
        auto running = std::async(std::launch::async, [&] { return run.Run(request); });
        // The writer stays silent from here on; a run that never counts
        // what came is ended by the pipe's close, and fails below.
        const auto giveUp = std::chrono::steady_clock::now() + 20s;
        const auto counted = [&] {
            // A deep read tells a file's kind from its head: nothing is filed before it is whole.
            return run.BytesRead() == static_cast<std::int64_t>(lines.size()) && (deep || run.GoodCount() == 2);
        };
        while (!counted() && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
        EXPECT_TRUE(counted()) << "counted while the writer was silent";
        run.Cancel();
        ::close(ends[1]);
        EXPECT_EQ(running.get(), RunOutcome::Stopped);
        ::close(ends[0]);
        EXPECT_EQ(Items(good), (std::vector<std::string>{"first@slow.example", "second@slow.example"}));
    }
}

// A file cut short while it is read (a log rotated, a mailbox compacted)
// gives what it still held, and is told as changed while read, never as
// read whole.
TEST(FileThatShrinks, IsToldChangedWhileRead)
{
    for (const bool deep : {false, true}) {
        SCOPED_TRACE(deep);
        TempDir dir;
        std::string text;
        while (text.size() < (4u << 20)) text += "From a@b Mon Jan  4 10:00:00 2027\nFrom: user" + std::to_string(text.size()) + "@shrink.example\n\nbody\n\n";
        const std::string path = dir.Write("box.mbox", text);
        AddressList good;
        AddressList bad;
        ImportRun run(good, bad);
        ImportRequest request;
        request.FFiles = {path};
        request.FThreads = 1;
        request.FDeepRead = deep;
        run.SetPaused(true);
        auto running = std::async(std::launch::async, [&] { return run.Run(request); });
        run.WaitUntilHeld();
        ASSERT_EQ(::truncate(path.c_str(), 1 << 20), 0);
        run.SetPaused(false);
        EXPECT_EQ(running.get(), RunOutcome::Finished);
        EXPECT_EQ(run.SkippedCount(SkipReason::Changed, LossOf::Itself), 1);
        EXPECT_GT(good.Count(), 0u);
    }
}
