#pragma once

#include "core/lists/AddressList.h"
#include "core/base/BoundedChannel.h"
#include "core/base/ReadBuffer.h"
#include "core/scan/CandidateStream.h"
#include "core/lists/ExclusionList.h"

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <limits>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vorlix {

// Text read in one go and the candidates found in it, which point into it.
struct TextBatch {
    static constexpr std::size_t kCapacity = 1024 * 1024;

    ReadBuffer text = MakeReadBuffer(kCapacity);
    std::size_t used = 0;
    FoundCandidates found;
    // AddressList::HashOf() of each candidate, when the reading thread worked
    // them out; empty otherwise.
    std::vector<std::uint64_t> hashes;
    // Beside the hashes: whether each candidate keeps the syntax rule.
    std::vector<char> valid;
    // The candidates from `from` on were met in the source `name`.
    struct SourceMark {
        std::size_t from;
        std::string name;
    };
    // The first `sourceCount` marks are this batch's. The marks are kept
    // when the batch is emptied, so that their names' buffers serve again:
    // a name per text of a mailbox would otherwise cost an allocation here
    // and a release on the filing thread.
    std::vector<SourceMark> sources;
    std::size_t sourceCount = 0;

    // The candidates up to `end` (from the end of the part before) belong to
    // the file numbered `order`; `ends` when the file ends there.
    struct FilePart {
        std::uint64_t order;
        std::size_t end;
        bool ends;
    };
    std::vector<FilePart> parts;

    std::span<const SourceMark> Sources() const { return {sources.data(), sourceCount}; }
    void MarkSource(std::string_view name);

    char* Free() { return text.get() + used; }
    std::size_t Room() const { return kCapacity - used; }
};

// Files candidates into the good or the bad list on a thread of its own,
// while one or more readers fill the next batches. Each reader writes into a
// Lane of its own: a few batches that take turns, handed to the filing thread
// and back empty. The files a reader reads are numbered in the order a single
// reader would have met them; the filing thread files the parts of each batch
// in that order, so the lists come out exactly as if one reader had filed
// every candidate one by one, however many readers there are.
class BatchFiler {
public:
    class Lane;

    // Once `givenUp` answers true (the run was stopped), a file that has not
    // come whole is no longer waited for, and nothing after it is filed: the
    // lists keep what one reader would have filed up to there. Stop() makes
    // the filing thread ask at once. It is asked from the filing thread.
    BatchFiler(AddressList& good, AddressList& bad, std::atomic<std::int64_t>& goodCount,
               std::atomic<std::int64_t>& badCount, std::size_t lanes = 1, std::function<bool()> givenUp = {});
    // Good addresses on `exclusions` are neither filed nor counted, only
    // counted as kept out (each distinct address once). Set before the first
    // batch; the list must outlive the filer.
    void Exclude(const ExclusionList* exclusions) { FExcluded.Use(exclusions); }
    std::int64_t ExcludedCount() const { return FExcluded.Count(); }
    // Whether both lists fold the case of ASCII letters. Not while a batch is filed.
    void SetFoldCase(bool fold)
    {
        FGood.SetFoldCase(fold);
        FBad.SetFoldCase(fold);
    }
    void Stop() { FHanded.Nudge(); }
    ~BatchFiler();
    BatchFiler(const BatchFiler&) = delete;
    BatchFiler& operator=(const BatchFiler&) = delete;

    // At least `count` lanes, one for each reader. Before the first batch.
    void SetLaneCount(std::size_t count);
    // Sends into `wanted` (which has room for them all), up to `count`
    // times, whenever the filing thread, once it has filed a batch, has
    // waited for the readers at least half of the time for a while: more
    // readers would keep it busy. Before the first batch; `wanted` outlives the filer.
    void AskForReaders(BoundedChannel<bool>* wanted, std::size_t count)
    {
        FReadersWanted = wanted;
        FReadersToAsk = count;
    }
    std::size_t LaneCount() const { return FLanes.size(); }
    Lane& LaneAt(std::size_t index) { return *FLanes[index]; }
    // Once every lane has handed its last batch over: files what is left, in
    // order, up to the first file that never came whole (a stopped run).
    // A failure of the filing is thrown here.
    void Finish();

private:
    friend class Lane;
    // A batch the filing thread is done with, and what filing it failed with.
    struct Filed {
        std::size_t batch;
        std::exception_ptr failure;
    };

    // A batch a lane handed over.
    struct Handed {
        Lane* lane;
        std::size_t batch;
    };

    void Work() noexcept;
    // Queues what the lanes handed over; with `wait`, waits for something
    // first (or until the run is given up).
    void TakeHanded(bool wait);
    void Queue(const Handed& handed);
    // The lane whose next batch holds the next part to file, or null.
    Lane* NextToFile() const;
    bool Filable(std::uint64_t order) const { return order <= FNext && order < FCut; }
    // Files what can be filed of the lane's next batch, and gives it back once it is filed whole.
    void FileNext(Lane& lane);
    // Waits for something handed over, and asks for a reader more where
    // the waits take much of the filing thread's time.
    void WaitForReaders();
    // Gives every batch back that holds nothing to file now: once given up,
    // or at the end, what follows a file that is not whole is never filed.
    void CutAtTheGap();
    void GiveBack(Lane& lane, std::exception_ptr failure);
    // While the file awaited has not come: hashes a batch waiting behind it,
    // so that filing it takes less. False when none is left to hash.
    bool HashAWaitingBatch();
    bool GivenUp() const { return FGivenUp && FGivenUp(); }
    // What the filing thread failed with, once it cancelled its channels.
    [[noreturn]] void ThrowThreadFailure() const;
    // Files the parts of `batch` from its cursor on, as long as they are next
    // in order; true once the whole batch is filed.
    bool FileParts(TextBatch& batch, std::size_t& cursor);
    // Files the candidates [from, to) of `batch`.
    void File(const TextBatch& batch, std::size_t from, std::size_t to);
    // The next good or bad candidate is met in `name`.
    void SourceChanges(std::string_view name);
    // Sets aside a good address on the exclusion list; true when it is.
    void Hash(TextBatch& batch) const;
    static void Clear(TextBatch& batch);

    AddressList& FGood;
    AddressList& FBad;
    std::atomic<std::int64_t>& FGoodCount;
    std::atomic<std::int64_t>& FBadCount;

    static constexpr std::size_t kHandedWaiting = 64;
    std::vector<std::unique_ptr<Lane>> FLanes;
    // The sorting space of whichever thread files.
    std::vector<std::string_view> FGoodItems;
    std::vector<std::uint64_t> FGoodHashes;
    std::vector<std::string_view> FBadItems;
    std::vector<std::uint64_t> FBadHashes;
    std::vector<AddressList::SourceChange> FGoodSources;
    std::vector<AddressList::SourceChange> FBadSources;
    KeptOutAddresses FExcluded;
    const std::function<bool()> FGivenUp;

    // Every lane's hand-over, in one channel the filing thread empties as
    // it goes; and what it holds, which only the filing thread touches: the
    // lanes that handed anything over, and whether the lanes have ended.
    BoundedChannel<Handed> FHanded{kHandedWaiting};
    std::vector<Lane*> FHanding;
    bool FLanesEnded = false;
    // The number of the file filed now: its parts are filed as they come,
    // the parts of later files wait for it to end.
    std::atomic<std::uint64_t> FNext{0};
    // Asking for more readers: how many are left to ask for, and the filing
    // thread's waits in the while measured now (from its first batch filed).
    BoundedChannel<bool>* FReadersWanted = nullptr;
    std::size_t FReadersToAsk = 0;
    std::optional<std::chrono::steady_clock::time_point> FWhileStarted;
    std::chrono::nanoseconds FWaitedInWhile{0};
    std::size_t FIdleWhiles = 0; // of those before it, in a row
    // The first file passed over on a stop: neither it nor any after it is filed.
    std::uint64_t FCut = std::numeric_limits<std::uint64_t>::max();
    std::exception_ptr FThreadFailure; // of the filing thread itself, told by cancelling its channels
    std::thread FThread;
};

// One reader's side of the filer: the batch it fills, and its turn of
// batches. A lane is used by one thread at a time.
class BatchFiler::Lane {
public:
    explicit Lane(BatchFiler& filer)
        : FFiler(filer)
    {
        for (std::size_t batch = 0; batch < kBatches; ++batch) FBatches[batch] = std::make_unique<TextBatch>();
        for (std::size_t batch = kBatches; batch-- > 1;) FSpare.push_back(batch);
    }

    // The batch being filled.
    TextBatch& Current() { return *FBatches[FCurrent]; }
    // The batch being filled, with at least `room` bytes free for text: a
    // full one is handed over first.
    TextBatch& WithRoom(std::size_t room);
    // The candidates found from now on were met in the source `name`.
    void SetSource(std::string_view name);
    // The candidates found from now on belong to the file numbered `order`
    // (numbers rise from 0, each file read by one lane), until EndFile().
    // `runsAhead`: a piece of a large file, whose reader goes on filling
    // batches beyond its turn (up to kMostBatches) while the filer files an
    // earlier file, so that the pieces of one file are read at once.
    void StartFile(std::uint64_t order, bool runsAhead = false);
    void EndFile();
    // Hands the current batch over; the next one in the turn becomes
    // current, once it is free.
    void Submit();
    // Hands the current batch over if anything of it waits to be filed;
    // otherwise only empties it.
    void HandOver();
    // The same, only when it holds the file the filing thread waits for.
    void HandOverIfAwaited();
    // Returns once everything this lane found so far is filed (with one lane:
    // everything found). A failure of the filing is thrown here.
    void Flush();

private:
    friend class BatchFiler;
    static constexpr std::size_t kBatches = 4;
    static constexpr std::size_t kMostBatches = 6;

    // Ends the current file's part in the current batch.
    void ClosePart(bool fileEnds);
    // Takes back the batches filed so far; with `wait`, waits for one first.
    void TakeBack(bool wait);
    // Throws what the filing failed with, if anything.
    void RethrowFailure();
    void Queue(std::size_t batch);
    // A batch more, when the file read runs ahead and the one just handed
    // over waits for an earlier file; false when there is to be none.
    bool MadeAnotherBatch(bool waits);
    TextBatch& Batch(std::size_t index) { return *FBatches[index]; }

    BatchFiler& FFiler;
    // Made as needed, never moved: the filing thread reads those handed over
    // while this lane's thread makes another.
    std::array<std::unique_ptr<TextBatch>, kMostBatches> FBatches;
    std::size_t FMade = kBatches;
    bool FRunsAhead = false; // the file read now
    std::size_t FCurrent = 0;
    std::vector<std::size_t> FSpare; // empty batches besides the current one
    std::uint64_t FOrder = 0;        // of the file being read
    bool FInFile = true;             // a lane reads file 0 unless told otherwise
    bool FNumbered = false;          // it was told
    // The reader had to wait for the filing thread at the last hand-over.
    bool FFilerBehind = false;
    std::string FSource; // of the candidates found now
    // The filing thread's: the batches handed over, and the first part of
    // the oldest not filed yet.
    std::deque<std::size_t> FQueued;
    std::size_t FCursor = 0;
    BoundedChannel<Filed> FFiled{kMostBatches};
    std::exception_ptr FFailure; // the first a filed batch came back with
};

} // namespace vorlix
