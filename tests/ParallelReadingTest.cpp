// Several readers at once give exactly the lists one reader gives: the same
// addresses in the same order, each with the same count and the same source
// of first meeting; and a stop or a pause reaches every reader.
#include "ImportFixture.h"

#include "TestText.h"
#include "core/decode/DeepRead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <random>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

using namespace vorlix;
using namespace std::chrono_literals;

namespace {
std::string Shown(const Filed& filed)
{
    return filed.item + " (" + std::to_string(filed.times) + ", " + filed.source + ")";
}

// Where two lists first differ, for the failure message; empty when they do not.
std::string FirstDifference(const std::vector<Filed>& one, const std::vector<Filed>& other)
{
    const auto [mine, theirs] = std::mismatch(one.begin(), one.end(), other.begin(), other.end());
    if (mine == one.end() && theirs == other.end()) return {};
    return "at " + std::to_string(mine - one.begin()) + ": " + (mine == one.end() ? "nothing" : Shown(*mine)) +
           " against " + (theirs == other.end() ? "nothing" : Shown(*theirs));
}

// What a run gave: both lists whole, and what it counted.
struct Outcome {
    std::vector<Filed> good;
    std::vector<Filed> bad;
    std::int64_t files;
    std::int64_t bytes;
    std::vector<std::string> unread;
};

// A tree whose files share most of their addresses, so that a file read out
// of turn changes which file an address was first met in and the order of
// the lists: small files, empty ones, files of several batches, a DOS file
// that ends early, an address that straddles two reads, mail in base64.
void WriteTree(const TempDir& dir)
{
    std::mt19937 random(2026);
    const auto address = [&](int spread) {
        const int n = static_cast<int>(random() % static_cast<unsigned>(spread));
        return n % 11 == 0 ? "broken" + std::to_string(n) + "@" : "person" + std::to_string(n) + "@example.org";
    };
    for (int i = 0; i < 300; ++i) {
        std::string text;
        const int size = i % 50 == 7 ? 200'000 : static_cast<int>(random() % 40);
        for (int a = 0; a < size; ++a) text += address(i % 3 == 0 ? 400 : 4000) + (a % 7 == 0 ? "\r\n" : " ");
        if (i % 60 == 13) text += "\x1A after@the-end.org";
        const std::string folder = "part" + std::to_string(i % 7) + "/sub" + std::to_string(i % 3);
        dir.Write(folder + "/file" + std::to_string(i), i % 25 == 4 ? "" : text);
    }
    dir.Write("part3/straddles", std::string(256 * 1024 - 5, ' ') + "long.name@straddle.example.org");
    dir.Write("part4/mail.eml", "From: sender@mail.example.org\r\nContent-Type: text/plain\r\n"
                                "Content-Transfer-Encoding: base64\r\n\r\n"
                                "cGVyc29uMUBleGFtcGxlLm9yZyBpbi1iYXNlNjRAbWFpbC5leGFtcGxlLm9yZw==\r\n");
    dir.Write("part5/wide.txt", "\xFF\xFE" + Utf16Le("wide@utf16.example.org person2@example.org"));
}

Outcome Import(const ImportRequest& request)
{
    AddressList good;
    AddressList bad;
    ImportRun run(good, bad);
    EXPECT_EQ(run.Run(request), RunOutcome::Finished);
    return {Contents(good), Contents(bad), run.FileCount(), run.BytesRead(), run.Unread().FirstPaths(UnreadReason::NotFound)};
}

struct Readers {
    unsigned threads;
    bool deep;
};

class ParallelReading : public testing::TestWithParam<Readers> {
protected:
    TempDir dir;
};
} // namespace

TEST_P(ParallelReading, GivesTheListsOneReaderGives)
{
    WriteTree(dir);
    ImportRequest request;
    request.FSource = ImportSource::isFiles;
    request.FDeepRead = GetParam().deep;
    // A folder, then files named one by one, with paths that do not exist between them.
    request.FFiles = {dir / "part1", dir / "missing1", dir / "part0/sub0/file0", dir / "part6", dir / "missing2",
                      dir / "part3/straddles", dir.Path(), dir / "missing3", dir / "missing4"};
    request.FThreads = 1;
    const Outcome alone = Import(request);
    request.FThreads = GetParam().threads;
    const Outcome together = Import(request);
    ASSERT_GT(alone.good.size(), 1000U);
    ASSERT_GT(alone.bad.size(), 100U);
    EXPECT_EQ(FirstDifference(alone.good, together.good), "");
    EXPECT_EQ(FirstDifference(alone.bad, together.bad), "");
    EXPECT_EQ(alone.files, together.files);
    EXPECT_EQ(alone.bytes, together.bytes);
    EXPECT_EQ(together.unread, (std::vector<std::string>{dir / "missing1", dir / "missing2", dir / "missing3"}));
}

INSTANTIATE_TEST_SUITE_P(Readers, ParallelReading,
                         testing::Values(Readers{2, false}, Readers{3, false}, Readers{8, false}, Readers{2, true},
                                         Readers{5, true}, Readers{0, false}),
                         [](const testing::TestParamInfo<Readers>& info) {
                             return std::to_string(info.param.threads) + (info.param.deep ? "Deep" : "Plain");
                         });

namespace {
class StopWithReaders : public ImportFixture {
protected:
    void WriteFiles(int count, std::string_view text)
    {
        for (int i = 0; i < count; ++i) dir.Write("tree/f" + std::to_string(i), text);
    }
    ImportRequest FourReaders()
    {
        ImportRequest request = FolderRequest(dir / "tree");
        request.FThreads = 4;
        return request;
    }
};
} // namespace

TEST_F(StopWithReaders, CancelEndsEveryReaderPromptly)
{
    WriteFiles(400, std::string(300'000, 'x') + " found@example.org ");
    auto running = std::async(std::launch::async, [&] { return run.Run(FourReaders()); });
    while (run.BytesRead() == 0) std::this_thread::yield();
    run.Cancel();
    // A reader that did not stop would hold this test until ctest ends it.
    EXPECT_EQ(running.get(), RunOutcome::Stopped);
    EXPECT_LT(run.FileCount(), 400);
}

TEST_F(StopWithReaders, PauseHoldsEveryReader)
{
    WriteFiles(2000, "held@example.org");
    run.SetPaused(true);
    auto running = std::async(std::launch::async, [&] { return run.Run(FourReaders()); });
    run.WaitUntilHeld();
    EXPECT_EQ(running.wait_for(0s), std::future_status::timeout);
    EXPECT_EQ(run.FileCount(), 0);
    run.SetPaused(false);
    EXPECT_EQ(running.get(), RunOutcome::Finished);
    EXPECT_EQ(run.FileCount(), 2000);
    EXPECT_EQ(Items(good), (std::vector<std::string>{"held@example.org"}));
    EXPECT_EQ(good.TimesMet(0), 2000U);
}

namespace {
// Reads a file whose head is "STOP" as its own text; while `stopping` is
// set, it then waits until the run has counted `othersRead` files (read by
// the other readers, from later groups) and stops the run from inside the
// file, so that the stop lands while later files are read already.
class StopInside : public Decoder {
public:
    StopInside(TextSink& sink, ImportRun*& run, std::int64_t othersRead)
        : FSink(sink)
        , FRun(run)
        , FOthersRead(othersRead)
    {
        FSink.BeginText("");
    }
    Flow Push(std::string_view bytes) override
    {
        const Flow flow = FSink.Text(bytes);
        if (FRun == nullptr) return flow;
        while (FRun->FileCount() < FOthersRead) std::this_thread::yield();
        FRun->Cancel();
        FSink.EndText();
        return Flow::EndRun;
    }
    Flow Finish() override
    {
        FSink.EndText();
        return Flow::Continue;
    }

private:
    TextSink& FSink;
    ImportRun*& FRun;
    std::int64_t FOthersRead;
};

std::vector<std::string> Prefix(const std::vector<std::string>& items, std::size_t count)
{
    return {items.begin(), items.begin() + static_cast<std::ptrdiff_t>(std::min(count, items.size()))};
}
} // namespace

// Whatever the number of readers, a stopped run's lists are the start of
// the full run's: a file read by another reader after the file the stop
// came in is not filed, nor is anything after a file that never came whole.
TEST(StopWithSeveralReaders, KeepsAPrefixOfTheFullRun)
{
    TempDir dir;
    dir.Write("tree/f000", "STOP first@stop.example");
    for (int i = 1; i < 200; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "tree/f%03d", i);
        dir.Write(name, "u" + std::to_string(i) + "@prefix.example broken" + std::to_string(i % 5) + "@");
    }
    ImportRun* stopping = nullptr;
    FileKinds kinds;
    kinds.Add(FileKind{[](std::string_view head) { return head.starts_with("STOP") ? Bid::Sure : Bid::None; },
                       [&stopping](std::string_view, const std::string&, TextSink& sink, const FileKinds&, int) {
                           return std::make_unique<StopInside>(sink, stopping, 40);
                       }});
    ImportRequest request = FolderRequest(dir / "tree");
    request.FDeepRead = true;
    request.FThreads = 1;
    AddressList fullGood;
    AddressList fullBad;
    ASSERT_EQ(ImportRun(fullGood, fullBad, &kinds).Run(request), RunOutcome::Finished);
    for (const unsigned threads : {2U, 4U}) {
        AddressList good;
        AddressList bad;
        ImportRun run(good, bad, &kinds);
        stopping = &run;
        request.FThreads = threads;
        ASSERT_EQ(run.Run(request), RunOutcome::Stopped) << threads;
        stopping = nullptr;
        EXPECT_EQ(Items(good), Prefix(Items(fullGood), good.Count())) << threads << " readers";
        EXPECT_EQ(Items(bad), Prefix(Items(fullBad), bad.Count())) << threads << " readers";
        EXPECT_EQ(run.GoodCount(), static_cast<std::int64_t>(good.Count()));
    }
}

namespace {
// Runs the calling thread, and every thread it starts, on two of the cores
// it may use, as on a machine of two cores, for the lifetime of the object.
class OnTwoCores {
public:
    OnTwoCores()
    {
        ::sched_getaffinity(0, sizeof FSaved, &FSaved);
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int core = 0, taken = 0; core < CPU_SETSIZE && taken < 2; ++core) {
            if (CPU_ISSET(core, &FSaved)) {
                CPU_SET(core, &two);
                ++taken;
            }
        }
        ::sched_setaffinity(0, sizeof two, &two);
    }
    ~OnTwoCores() { ::sched_setaffinity(0, sizeof FSaved, &FSaved); }
    OnTwoCores(const OnTwoCores&) = delete;
    OnTwoCores& operator=(const OnTwoCores&) = delete;

private:
    cpu_set_t FSaved {};
};

// Thousands of small files with an address or two in much other text: the
// filing thread mostly waits, and the reader held back joins.
void WriteSparseTree(const TempDir& dir)
{
    const std::string filler(3000, 'x');
    for (int i = 0; i < 3000; ++i) {
        dir.Write("sparse/d" + std::to_string(i % 10) + "/f" + std::to_string(i),
                  filler + " p" + std::to_string(i % 700) + "@sparse.example " + filler + " broken" + std::to_string(i % 9) + "@\n");
    }
}
} // namespace

// On two cores the default holds a plain reading's second reader back
// until the filing thread waits for text. Whether it joins early (little to
// file) or never (dense text), the lists are exactly those of one reader,
// and every file is read.
TEST(DefaultReadersOnTwoCores, GiveTheListsOneReaderGives)
{
    TempDir dir;
    WriteTree(dir);
    WriteSparseTree(dir);
    const OnTwoCores twoCores;
    for (const std::string& folder : {dir.Path(), dir / "sparse"}) {
        ImportRequest request = FolderRequest(folder);
        request.FThreads = 1;
        const Outcome alone = Import(request);
        request.FThreads = 0;
        const Outcome byDefault = Import(request);
        ASSERT_GT(alone.good.size(), 500U) << folder;
        EXPECT_EQ(FirstDifference(alone.good, byDefault.good), "") << folder;
        EXPECT_EQ(FirstDifference(alone.bad, byDefault.bad), "") << folder;
        EXPECT_EQ(alone.files, byDefault.files) << folder;
        EXPECT_EQ(alone.bytes, byDefault.bytes) << folder;
    }
}

// A stop of the default run on two cores, wherever it lands, keeps the
// start of the full run's lists.
TEST(DefaultReadersOnTwoCores, AStopKeepsAPrefixOfTheFullRun)
{
    TempDir dir;
    WriteSparseTree(dir);
    const OnTwoCores twoCores;
    ImportRequest request = FolderRequest(dir / "sparse");
    request.FThreads = 1;
    AddressList fullGood;
    AddressList fullBad;
    ASSERT_EQ(ImportRun(fullGood, fullBad).Run(request), RunOutcome::Finished);
    request.FThreads = 0;
    AddressList good;
    AddressList bad;
    ImportRun run(good, bad);
    auto running = std::async(std::launch::async, [&] { return run.Run(request); });
    while (run.FileCount() < 1000 && running.wait_for(0s) == std::future_status::timeout) std::this_thread::yield();
    run.Cancel();
    running.get();
    EXPECT_EQ(Items(good), Prefix(Items(fullGood), good.Count()));
    EXPECT_EQ(Items(bad), Prefix(Items(fullBad), bad.Count()));
}

namespace {
// Lowers the soft limit on open files for the lifetime of the object.
class OpenFileLimit {
public:
    explicit OpenFileLimit(rlim_t most)
    {
        ::getrlimit(RLIMIT_NOFILE, &FSaved);
        struct rlimit lowered = FSaved;
        lowered.rlim_cur = most;
        FSet = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~OpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &FSaved); }
    OpenFileLimit(const OpenFileLimit&) = delete;
    OpenFileLimit& operator=(const OpenFileLimit&) = delete;
    bool Set() const { return FSet; }

private:
    struct rlimit FSaved {};
    bool FSet = false;
};
} // namespace

// However many readers are asked for, the files open at once stay within
// the process's limit: under a limit of 32 every file of a folder of 400 is
// read, plainly and deeply.
TEST(ReadersUnderALowLimit, ReadEveryFile)
{
    TempDir dir;
    std::vector<std::string> expected;
    for (int i = 0; i < 400; ++i) {
        expected.push_back("u" + std::to_string(i) + "@limit.example");
        char name[16];
        std::snprintf(name, sizeof name, "many/f%03d", i);
        dir.Write(name, expected.back() + "\n");
    }
    for (const bool deep : {false, true}) {
        AddressList good;
        AddressList bad;
        ImportRun run(good, bad);
        ImportRequest request = FolderRequest(dir / "many");
        request.FThreads = 4;
        request.FDeepRead = deep;
        const OpenFileLimit limit(32);
        ASSERT_TRUE(limit.Set());
        EXPECT_EQ(run.Run(request), RunOutcome::Finished);
        EXPECT_EQ(Items(good), expected) << (deep ? "deep" : "plain");
        EXPECT_EQ(run.Unread().Total(), 0) << (deep ? "deep" : "plain");
    }
}

namespace {
// Two readers reading at once, seen from the inside: each file waits for the
// other to be read meanwhile, up to a bound, and says whether it was.
struct Meeting {
    std::mutex mutex;
    std::condition_variable arrived;
    int here = 0;
};

class MeetingDecoder : public Decoder {
public:
    MeetingDecoder(TextSink& sink, Meeting& meeting)
        : FSink(sink)
        , FMeeting(meeting)
    {
    }
    Flow Push(std::string_view) override
    {
        if (std::exchange(FPushed, true)) return Flow::Continue;
        std::unique_lock lock(FMeeting.mutex);
        ++FMeeting.here;
        FMeeting.arrived.notify_all();
        const bool met = FMeeting.arrived.wait_for(lock, 20s, [&] { return FMeeting.here >= 2; });
        lock.unlock();
        FSink.BeginText("");
        const Flow flow = FSink.Text(met ? "together@meet.example\n" : "alone@meet.example\n");
        FSink.EndText();
        return flow;
    }
    Flow Finish() override { return Flow::Continue; }

private:
    TextSink& FSink;
    Meeting& FMeeting;
    bool FPushed = false;
};
} // namespace

// Files that cost a reader much (PDFs read deeply) are shared out among the
// readers, not handed to one in a group: with two readers, the two files of
// a folder are read at once.
TEST(CostlyFiles, AreReadAtOnceBySeveralReaders)
{
    TempDir dir;
    dir.Write("pair/a.meet", "MEET");
    dir.Write("pair/b.meet", "MEET");
    Meeting meeting;
    FileKinds kinds;
    kinds.Add(FileKind{[](std::string_view head) { return head.starts_with("MEET") ? Bid::Sure : Bid::None; },
                       [&meeting](std::string_view, const std::string&, TextSink& sink, const FileKinds&, int) {
                           return std::make_unique<MeetingDecoder>(sink, meeting);
                       }});
    AddressList good;
    AddressList bad;
    ImportRun run(good, bad, &kinds);
    ImportRequest request = FolderRequest(dir / "pair");
    request.FThreads = 2;
    request.FDeepRead = true;
    ASSERT_EQ(run.Run(request), RunOutcome::Finished);
    EXPECT_EQ(Items(good), (std::vector<std::string>{"together@meet.example"}));
}
