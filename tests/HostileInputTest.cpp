// Trees and files people point a harvester at without thinking: each must end
// with the right lists and no hang.
#include "ImportFixture.h"
#include "core/walk/BytePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <set>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace vorlix;
using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {
// Adds nothing to the fixture but a suite name. GoogleTest builds a new object for each test, so
// the lists, the run and the folder start empty.
class HostileInput : public ImportFixture {};

// The peak is a high-water mark for the whole process, in KiB on Linux, and does not fall when
// memory is freed. Only the difference between two readings says something about the work between
// them.
long PeakMemoryKiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
} // namespace

TEST_F(HostileInput, FolderNestedTwoHundredDeep)
{
    std::string relative;
    // Builds d0/d1/.../d199/, a relative path of 890 characters.
    for (int level = 0; level < 200; ++level) relative += "d" + std::to_string(level) + "/";
    dir.Write(relative + "bottom.txt", "bottom@deep.example");
    dir.Write("top.txt", "top@deep.example");
    EXPECT_EQ(ImportFolder(dir.Path()), RunOutcome::Finished);
    const std::vector<std::string> found = Items(good);
    // Compared as sets, so the test does not depend on the order in which the walk meets the two
    // files.
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()),
              (std::set<std::string>{"bottom@deep.example", "top@deep.example"}));
}

TEST_F(HostileInput, BinaryFileIsReadByTheLineRules)
{
    std::string bytes;
    for (int round = 0; round < 64; ++round) {
        // 0x1A is replaced by a zero byte here because it hides the rest of its line. It is tried
        // on its own further down.
        for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value == 0x1A ? 0x00 : value);
    }
    // The s suffix keeps the zero byte and the tail in the string. A plain literal would be cut at
    // the zero when appended.
    bytes += "\r\nfound@binary.example\0tail\n"s;
    // What follows 0x1A on the line is not read, so hidden@ is not expected, but reading goes on
    // with the next line and finds after@.
    bytes += "cut\x1A" "hidden@binary.example\nafter@binary.example\n";
    ImportFiles({dir.Write("blob.bin", bytes)});
    EXPECT_EQ(Items(good), (std::vector<std::string>{"found@binary.example", "after@binary.example"}));
    EXPECT_EQ(run.FileCount(), 1);
}

TEST_F(HostileInput, SparseFileOfTwoGibibytesWithoutALineBreak)
{
    const std::string path = dir / "sparse.bin";
    {
        std::ofstream out(path, std::ios::binary);
        // The text written is 20 bytes long, so the file ends at exactly 2 GiB. The skipped part
        // reads as zeros and holds no line break. 2LL matters because 2 << 30 does not fit a
        // 32-bit int.
        out.seekp((2LL << 30) - 20);
        out << "x end@sparse.example";
    }
    const long before = PeakMemoryKiB();
    EXPECT_EQ(ImportFiles({path}), RunOutcome::Finished);
    EXPECT_EQ(Items(good), (std::vector<std::string>{"end@sparse.example"}));
    // Reading does not gather the line: memory stays far below the file's size.
    EXPECT_LT(PeakMemoryKiB() - before, 256 * 1024);
}

TEST_F(HostileInput, FileThatKeepsGrowingDoesNotHoldTheRun)
{
    const std::string path = dir.Write("growing.log", "first@grow.example\n");
    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        const auto stop = std::chrono::steady_clock::now() + 20s;
        // The 20 second limit ends the growth even if the import keeps following the end of the
        // file, so the test fails or finishes but does not run forever.
        while (!done && std::chrono::steady_clock::now() < stop) {
            out << std::string(64 * 1024, 'x') << " more@grow.example\n";
            out.flush();
        }
    });
    // Gives the writer time to start, so that the file is likely to be growing when the import
    // opens it.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(ImportFiles({path}), RunOutcome::Finished);
    done = true;
    writer.join();
    EXPECT_EQ(good.At(0), "first@grow.example");
    EXPECT_EQ(run.FileCount(), 1);
}

TEST_F(HostileInput, FilesVanishingDuringTheWalk)
{
    constexpr int kFiles = 3000;
    for (int i = 0; i < kFiles; ++i) dir.Write("many/f" + std::to_string(i), "u" + std::to_string(i) + "@vanish.example");
    std::thread remover([&] {
        // The slash binds before the plus, so the number is appended to the finished path, as in
        // many/f12.
        for (int i = 0; i < kFiles; i += 2) ::unlink((dir / "many/f" + std::to_string(i)).c_str());
    });
    EXPECT_EQ(ImportFolder(dir / "many"), RunOutcome::Finished);
    remover.join();
    // Every odd file stayed and is read; an even one is read or passed over whole.
    const std::vector<std::string> found = Items(good);
    const std::set<std::string> unique(found.begin(), found.end());
    EXPECT_EQ(unique.size(), found.size());
    for (int i = 1; i < kFiles; i += 2) EXPECT_TRUE(unique.count("u" + std::to_string(i) + "@vanish.example")) << i;
    // Each file holds one address of its own, so the files counted as read must equal the
    // addresses found.
    EXPECT_EQ(run.FileCount(), static_cast<std::int64_t>(found.size()));
}

TEST(CancelAnyMoment, KeepsExactlyWhatWasFoundBeforeIt)
{
    TempDir dir;
    std::string text;
    // All four files get this same text. The first one read to its end fills the list with 200,000
    // addresses and the others only repeat them.
    for (int i = 0; i < 200'000; ++i) text.append("x u").append(std::to_string(i)).append("@cancel.example y\n");
    ImportRequest request;
    for (int file = 0; file < 4; ++file) request.FFiles.push_back(dir.Write("f" + std::to_string(file), text));

    std::mt19937 random(99);
    for (int round = 0; round < 12; ++round) {
        AddressList good;
        AddressList bad;
        ImportRun run(good, bad);
        RunOutcome outcome = RunOutcome::Finished;
        std::thread worker([&] { outcome = run.Run(request); });
        // The delay lies between 0 and 59,999 microseconds, so the cancel can come early, midway
        // or after the end. The fixed seed repeats the same delays, though not the same thread
        // timing.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 60'000));
        run.Cancel();
        worker.join();
        // Whatever the moment, the list is the start of the full one, and the counts agree with it.
        for (std::size_t i = 0; i < good.Count(); ++i) ASSERT_EQ(good.At(i), "u" + std::to_string(i) + "@cancel.example");
        EXPECT_EQ(run.GoodCount(), static_cast<std::int64_t>(good.Count()));
        EXPECT_EQ(run.NewCount(), static_cast<std::int64_t>(good.Count()));
        // A run that was over before the cancel took effect must have the full list.
        if (outcome == RunOutcome::Finished) {
            EXPECT_EQ(good.Count(), 200'000u);
        }

        // A run works only once, so a new one goes over the same lists. It adds just what the
        // cancelled run left out.
        ImportRun next(good, bad);
        EXPECT_EQ(next.Run(request), RunOutcome::Finished);
        EXPECT_EQ(good.Count(), 200'000u);
    }
}

// A file that tells no size is read up to a bound and counted too large
// there: /proc/self/pagemap would give hundreds of GB. One of /proc's small
// files is read whole.
TEST_F(HostileInput, AFileWithoutASizeIsReadUpToItsBound)
{
    if (::access("/proc/self/pagemap", R_OK) != 0) GTEST_SKIP() << "no /proc/self/pagemap here";
    ImportRequest request;
    request.FFiles = {"/proc/self/pagemap", "/proc/self/status", dir.Write("next.txt", "next@file.example\n")};
    ASSERT_EQ(run.Run(request), RunOutcome::Finished);
    EXPECT_EQ(run.FileCount(), 3);
    EXPECT_EQ(run.SkippedCount(SkipReason::TooLarge, LossOf::Itself), 1);
    EXPECT_GE(run.BytesRead(), static_cast<std::int64_t>(BytePump::kMostOfASizelessFile));
    EXPECT_LT(run.BytesRead(), static_cast<std::int64_t>(BytePump::kMostOfASizelessFile + (1 << 20)));
    EXPECT_EQ(Items(good), std::vector<std::string>{"next@file.example"});
}
