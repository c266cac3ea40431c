#include "core/run/BatchFiler.h"
#include "core/scan/Scanner.h"
#include "ImportFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {
// Batches full of new addresses, some repeated and some bad, handed over as
// fast as they can be written: the filing thread falls behind, and the
// reading thread starts to hash the candidates for it. The lists must still
// come out as if every candidate had been filed one by one.
std::vector<std::string> Candidates(std::size_t batch)
{
    std::vector<std::string> candidates;
    for (std::size_t i = 0; i < 20'000; ++i) {
        const std::size_t n = batch * 20'000 + i;
        if (i % 5 == 0) {
            candidates.push_back("person" + std::to_string(n / 3) + "@list.example.org"); // often seen before
        } else if (i % 7 == 0) {
            candidates.push_back("broken" + std::to_string(n % 1000) + "@");
        } else {
            candidates.push_back("reader" + std::to_string(n) + "@mail.example.net");
        }
    }
    return candidates;
}

// Copies `candidate` into the batch's text as a candidate found there.
void Append(vorlix::TextBatch& batch, const std::string& candidate)
{
    std::memcpy(batch.Free(), candidate.data(), candidate.size());
    batch.found.items.emplace_back(batch.Free(), candidate.size());
    batch.used += candidate.size();
}
} // namespace

TEST(BatchFiler, ListsComeOutAsIfFiledOneByOneWhileTheFilerLags)
{
    vorlix::AddressList good;
    vorlix::AddressList bad;
    std::atomic<std::int64_t> goodCount{0};
    std::atomic<std::int64_t> badCount{0};
    std::vector<std::vector<std::string>> batches;
    std::vector<std::string> expectedGood;
    std::vector<std::string> expectedBad;
    std::unordered_set<std::string> seen;
    for (std::size_t b = 0; b < 40; ++b) {
        batches.push_back(Candidates(b));
        for (const std::string& candidate : batches.back()) {
            if (seen.insert(candidate).second) {
                (vorlix::IsValidAddress(candidate) ? expectedGood : expectedBad).push_back(candidate);
            }
        }
    }
    {
        vorlix::BatchFiler filer(good, bad, goodCount, badCount);
        vorlix::BatchFiler::Lane& lane = filer.LaneAt(0);
        for (const std::vector<std::string>& candidates : batches) {
            vorlix::TextBatch& batch = lane.Current();
            for (const std::string& candidate : candidates) {
                ASSERT_GE(batch.Room(), candidate.size());
                Append(batch, candidate);
            }
            lane.Submit();
        }
        filer.Finish();
    }
    ASSERT_EQ(good.Count(), expectedGood.size());
    ASSERT_EQ(bad.Count(), expectedBad.size());
    EXPECT_EQ(goodCount, static_cast<std::int64_t>(expectedGood.size()));
    EXPECT_EQ(badCount, static_cast<std::int64_t>(expectedBad.size()));
    vorlix::AddressList::InOrder goodItems(good);
    for (const std::string& item : expectedGood) ASSERT_EQ(goodItems.Next(), item);
    vorlix::AddressList::InOrder badItems(bad);
    for (const std::string& item : expectedBad) ASSERT_EQ(badItems.Next(), item);
}

namespace {
void Fill(vorlix::BatchFiler::Lane& lane, const std::vector<std::string>& candidates)
{
    for (const std::string& candidate : candidates) Append(lane.WithRoom(candidate.size()), candidate);
}

void Put(vorlix::BatchFiler::Lane& lane, std::uint64_t file, const std::vector<std::string>& candidates)
{
    lane.StartFile(file);
    lane.SetSource("file" + std::to_string(file));
    Fill(lane, candidates);
    lane.EndFile();
}

// The lists a filer of two lanes fills, and their counts.
class TwoLanes : public testing::Test {
protected:
    vorlix::AddressList good;
    vorlix::AddressList bad;
    std::atomic<std::int64_t> goodCount{0};
    std::atomic<std::int64_t> badCount{0};
};
} // namespace

// Two lanes hand their files over out of turn, the later file first and the
// earlier one across two batches: the lists come out in the files' order,
// each address with the file it was first met in.
TEST_F(TwoLanes, FilesTheLanesFilesInTheirOrder)
{
    {
        vorlix::BatchFiler filer(good, bad, goodCount, badCount, 2);
        vorlix::BatchFiler::Lane& first = filer.LaneAt(0);
        vorlix::BatchFiler::Lane& second = filer.LaneAt(1);
        Put(second, 1, {"shared@x.org", "late@x.org", "bad@"});
        second.HandOver();
        first.StartFile(0);
        first.SetSource("file0");
        Fill(first, {"early@x.org"});
        first.Submit(); // file 0 goes on in a second batch
        Fill(first, {"shared@x.org", "bad@"});
        first.EndFile();
        Put(second, 2, {"last@x.org", "early@x.org"});
        filer.Finish();
    }
    EXPECT_EQ(Items(good), (std::vector<std::string>{"early@x.org", "shared@x.org", "late@x.org", "last@x.org"}));
    EXPECT_EQ(good.SourceOf(1), "file0");
    EXPECT_EQ(good.SourceOf(2), "file1");
    EXPECT_EQ(good.TimesMet(0), 2U);
    EXPECT_EQ(Items(bad), (std::vector<std::string>{"bad@"}));
    EXPECT_EQ(bad.SourceOf(0), "file0");
}

// A stopped run: the first lane gave the start of file 0 and then stopped;
// the second read files 1 to 40 meanwhile, one batch each, far more batches
// than it owns, so it waits for the filer to give them back. Once given up,
// the filer gives them back unfiled rather than wait for the rest of file 0,
// and the lists end with what file 0 gave.
TEST_F(TwoLanes, AStopFilesNothingAfterAFileThatNeverCameWhole)
{
    std::atomic<bool> stopped{false};
    {
        vorlix::BatchFiler filer(good, bad, goodCount, badCount, 2, [&] { return stopped.load(); });
        vorlix::BatchFiler::Lane& first = filer.LaneAt(0);
        vorlix::BatchFiler::Lane& second = filer.LaneAt(1);
        first.StartFile(0);
        first.SetSource("file0");
        Fill(first, {"start@x.org", "bad@"});
        first.HandOver();
        stopped = true;
        filer.Stop();
        for (std::uint64_t file = 1; file <= 40; ++file) {
            Put(second, file, {"later" + std::to_string(file) + "@x.org"});
            second.HandOver();
        }
        filer.Finish();
    }
    EXPECT_EQ(Items(good), (std::vector<std::string>{"start@x.org"}));
    EXPECT_EQ(Items(bad), (std::vector<std::string>{"bad@"}));
    EXPECT_EQ(goodCount, 1);
}

// At the end of a run, too, a file that never came (its reader stopped
// before it) ends what is filed: the files after it are not.
TEST_F(TwoLanes, TheEndFilesUpToTheFirstFileMissing)
{
    {
        vorlix::BatchFiler filer(good, bad, goodCount, badCount, 2);
        Put(filer.LaneAt(1), 2, {"third@x.org"});
        Put(filer.LaneAt(0), 0, {"first@x.org"});
        filer.Finish();
    }
    EXPECT_EQ(Items(good), (std::vector<std::string>{"first@x.org"}));
}
