/*
 * Drives ImportRun directly over clipboard text, files and a pipe, and checks the lists and
 * counters it leaves. The fixture's run shares its two lists with further runs made inside a test,
 * which shows what a later import adds. Since a run imports only once, each further import needs a
 * new ImportRun. The pause and cancel tests execute the run on a worker thread and control it from
 * the test's own thread, joining the worker before they read its final results.
 */
#include "ImportFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vorlix;
using namespace std::chrono_literals;

namespace {
class ImportRunTest : public ImportFixture {
protected:
    // A file of `lines` lines, each holding one new good address.
    std::string WriteLargeFile(std::size_t lines)
    {
        std::string text;
        for (std::size_t i = 0; i < lines; ++i) {
            const std::string number = std::to_string(i);
            text.append("line ").append(number).append(" u").append(number).append("@big.example\n");
        }
        return dir.Write("large.txt", text);
    }
};
} // namespace

TEST_F(ImportRunTest, FilesEachCandidateOnceIntoItsList)
{
    ImportRequest request;
    request.FSource = ImportSource::isClipboard;
    request.FClipboardText = "x@y.org, bad@, x@y.org; @ x@y.org bad@ z@w.net";
    run.Run(request);
    EXPECT_EQ(Items(good), (std::vector<std::string>{"x@y.org", "z@w.net"}));
    EXPECT_EQ(Items(bad), (std::vector<std::string>{"bad@", "@"}));
    EXPECT_EQ(run.GoodCount(), 2);
    EXPECT_EQ(run.BadCount(), 2);
}

TEST_F(ImportRunTest, ClipboardTextIsOneText)
{
    ImportRequest request;
    request.FSource = ImportSource::isClipboard;
    request.FClipboardText = "first@a.bc\r\nsecond@d.ef\n@";
    EXPECT_EQ(run.Run(request), RunOutcome::Finished);
    EXPECT_EQ(Items(good), (std::vector<std::string>{"first@a.bc", "second@d.ef"}));
    // Two good addresses and the lone @ in the bad list make three.
    EXPECT_EQ(run.NewCount(), 3);
    EXPECT_EQ(run.FileCount(), 0);
    EXPECT_EQ(run.SourceName(), kClipboardSource);
}

TEST_F(ImportRunTest, SecondImportOfTheSameSourceAddsNothing)
{
    const std::string file = dir.Write("a.txt", "a@b.cd e@f.gh @\n");
    EXPECT_EQ(ImportFiles({file}), RunOutcome::Finished);
    EXPECT_EQ(run.NewCount(), 3);
    ImportRun again(good, bad);
    ImportRequest request;
    request.FFiles = {file};
    again.Run(request);
    EXPECT_EQ(again.NewCount(), 0);
    EXPECT_EQ(good.Count(), 2u);
}

TEST_F(ImportRunTest, CountsReadFilesOnlyAndSkipsMissingOnes)
{
    const std::string empty = dir.Write("empty.txt", "");
    const std::string full = dir.Write("sub/full.txt", "in@full.txt");
    // The missing file comes first to show that it does not end the run. The empty one counts as
    // read, which gives two files, and the source name left at the end is the bare name of the
    // last file.
    EXPECT_EQ(ImportFiles({dir / "missing.txt", empty, full}), RunOutcome::Finished);
    EXPECT_EQ(run.FileCount(), 2);
    EXPECT_EQ(Items(good), (std::vector<std::string>{"in@full.txt"}));
    EXPECT_EQ(run.SourceName(), "full.txt");
}

TEST_F(ImportRunTest, AddressStraddlingTwoReadsIsFound)
{
    // The offsets lie around 262,144 and its double. At 262,140 that position falls after "stra",
    // at 262,144 the address starts right on it, at 262,149 just past it, and at 524,287 the
    // double falls after the first letter.
    for (std::size_t offset : {262'140u, 262'144u, 262'149u, 524'287u}) {
        std::string text(offset, ' ');
        text += "straddle" + std::to_string(offset) + "@two.reads.org tail";
        ImportRun once(good, bad);
        ImportRequest request;
        request.FFiles = {dir.Write("straddle.txt", text)};
        once.Run(request);
        EXPECT_TRUE(good.IsInList("straddle" + std::to_string(offset) + "@two.reads.org")) << offset;
    }
}

TEST_F(ImportRunTest, ARunImportsOnce)
{
    ImportFiles({dir.Write("a.txt", "a@b.cd")});
    // The second call throws before anything of b.txt is filed, so the list still holds only the
    // first import's address.
    EXPECT_THROW(ImportFiles({dir.Write("b.txt", "e@f.gh")}), std::logic_error);
    EXPECT_EQ(Items(good), std::vector<std::string>{"a@b.cd"});
}

TEST_F(ImportRunTest, LongLineWithoutBreakIsReadWhole)
{
    std::string text;
    // The 200,000 words form one line of about 3.5 million bytes.
    for (int i = 0; i < 200'000; ++i) text.append("w").append(std::to_string(i)).append("@long.line ");
    ImportFiles({dir.Write("long.txt", text)});
    ASSERT_EQ(good.Count(), 200'000u);
    EXPECT_EQ(good.At(199'999), "w199999@long.line");
}

TEST_F(ImportRunTest, StandardInputStyleStreamIsRead)
{
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe for writing blocks until a reader opens it, so the writer needs its own
    // thread. The stream closes when the lambda ends, which gives the reader its end of input.
    std::thread writer([&] {
        std::ofstream out(fifo, std::ios::binary);
        out << "piped@stream.org\n";
    });
    ImportFiles({fifo});
    writer.join();
    EXPECT_EQ(Items(good), (std::vector<std::string>{"piped@stream.org"}));
    EXPECT_EQ(run.FileCount(), 1);
}

TEST_F(ImportRunTest, PauseHoldsTheRunAndResumeFinishesIt)
{
    const std::string file = WriteLargeFile(400'000);
    // Pausing before the thread starts means the run cannot finish before the pause is seen.
    run.SetPaused(true);
    std::thread worker([&] { ImportFiles({file}); });
    // The run holds at its first check point, with all it read before filed.
    run.WaitUntilHeld();
    const std::int64_t heldAt = run.GoodCount();
    EXPECT_LT(heldAt, 400'000);
    EXPECT_TRUE(run.Held());
    EXPECT_EQ(run.GoodCount(), heldAt);
    run.SetPaused(false);
    worker.join();
    EXPECT_EQ(run.GoodCount(), 400'000);
    EXPECT_EQ(run.FileCount(), 1);
}

TEST_F(ImportRunTest, CancelWhilePausedStopsAndKeepsWhatWasFound)
{
    const std::string file = WriteLargeFile(400'000);
    run.SetPaused(true);
    RunOutcome outcome = RunOutcome::Finished;
    std::thread worker([&] { outcome = ImportFiles({file, file}); });
    run.WaitUntilHeld();
    // Cancel is called without resuming, so the join returns only because a cancel also releases a
    // held run.
    run.Cancel();
    worker.join();
    EXPECT_EQ(outcome, RunOutcome::Stopped);
    // The first of the two files was not read to its end, so it is not counted, yet its addresses
    // found so far stay.
    EXPECT_EQ(run.FileCount(), 0);
    EXPECT_GT(good.Count(), 0u);
    EXPECT_LT(good.Count(), 400'000u);
    EXPECT_EQ(run.NewCount(), static_cast<std::int64_t>(good.Count()));
    for (std::size_t i = 0; i < good.Count(); ++i) ASSERT_EQ(good.At(i), "u" + std::to_string(i) + "@big.example");
}

TEST_F(ImportRunTest, CancelDuringARunEndsItAndTheNextImportStartsClean)
{
    const std::string file = WriteLargeFile(400'000);
    // The file is given eight times so that work is very likely left when the cancel comes. Only
    // its first reading can add addresses.
    std::thread worker([&] { ImportFiles({file, file, file, file, file, file, file, file}); });
    while (run.GoodCount() == 0) std::this_thread::yield();
    run.Cancel();
    worker.join();
    EXPECT_LT(run.FileCount(), 8);

    ImportRun next(good, bad);
    // FSource keeps its default here, and the run reads the files.
    ImportRequest request;
    request.FFiles = {file, dir.Write("more.txt", "fresh@start.org")};
    EXPECT_EQ(next.Run(request), RunOutcome::Finished);
    EXPECT_EQ(next.FileCount(), 2);
    // However many addresses the cancelled run had filed, the new one completes them to 400,000
    // and then adds the one from more.txt at index 400,000.
    EXPECT_EQ(good.Count(), 400'001u);
    EXPECT_EQ(good.At(400'000), "fresh@start.org");
}
