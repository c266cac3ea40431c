#pragma once

#include "core/AddressList.h"
#include "core/BoundedChannel.h"
#include "core/CandidateStream.h"
#include "core/ExclusionList.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vorlix {

// Text read in one go and the candidates found in it, which point into it.
struct TextBatch {
    static constexpr std::size_t kCapacity = 1024 * 1024;

    std::unique_ptr<char[]> text = std::make_unique_for_overwrite<char[]>(kCapacity);
    std::size_t used = 0;
    FoundCandidates found;
    // AddressList::HashOf() of each candidate, when the reading thread worked
    // them out; empty otherwise.
    std::vector<std::uint64_t> hashes;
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

    std::span<const SourceMark> Sources() const { return {sources.data(), sourceCount}; }
    void MarkSource(std::string_view name);

    char* Free() { return text.get() + used; }
    std::size_t Room() const { return kCapacity - used; }
};

// Files candidates into the good or the bad list on a thread of its own,
// while the reader fills the next batch. A few batches take turns: handed
// to the filing thread through one channel, back empty through another. A
// batch is filed whole, in the order of its candidates, and batches in the
// order handed over, so the lists come out exactly as if filed one by one.
class BatchFiler {
public:
    BatchFiler(AddressList& good, AddressList& bad, std::atomic<std::int64_t>& goodCount,
               std::atomic<std::int64_t>& badCount);
    // Good addresses on `exclusions` are neither filed nor counted, only
    // counted as kept out (each distinct address once). Set before the first
    // batch; the list must outlive the filer.
    void Exclude(const ExclusionList* exclusions) { FExclusions = exclusions && !exclusions->Empty() ? exclusions : nullptr; }
    std::int64_t ExcludedCount() const { return static_cast<std::int64_t>(FExcluded.Count()); }
    // Whether both lists fold the case of ASCII letters. Not while a batch is filed.
    void SetFoldCase(bool fold)
    {
        FGood.SetFoldCase(fold);
        FBad.SetFoldCase(fold);
    }
    ~BatchFiler();
    BatchFiler(const BatchFiler&) = delete;
    BatchFiler& operator=(const BatchFiler&) = delete;

    // The batch being filled.
    TextBatch& Current() { return FBatches[FCurrent]; }
    // The batch being filled, with at least `room` bytes free for text: a
    // full one is handed over first.
    TextBatch& WithRoom(std::size_t room);
    // The candidates found from now on were met in the source `name`.
    void SetSource(std::string_view name);
    // Hands the current batch over; the next one in the ring becomes current,
    // once it is free.
    void Submit();
    // Returns once everything found so far is filed. A failure of the filing
    // thread is thrown here.
    void Flush();

private:
    // A batch the filing thread is done with, and what filing it failed with.
    struct Filed {
        std::size_t batch;
        std::exception_ptr failure;
    };

    // Hands the current batch over, or only empties it when nothing points into its text.
    void Release();
    void Work() noexcept;
    void File(TextBatch& batch);
    // The next good or bad candidate is met in `name`.
    void SourceChanges(std::string_view name);
    // Sets aside a good address on the exclusion list; true when it is.
    bool KeptOut(std::string_view candidate);
    static void Clear(TextBatch& batch);
    void Hash(TextBatch& batch) const;
    // Takes back the batches filed so far; with `wait`, waits for one first.
    void TakeBack(bool wait);
    // Throws what the filing thread failed with, if anything.
    void RethrowFailure();

    AddressList& FGood;
    AddressList& FBad;
    std::atomic<std::int64_t>& FGoodCount;
    std::atomic<std::int64_t>& FBadCount;

    static constexpr std::size_t kBatches = 4;
    TextBatch FBatches[kBatches];
    std::size_t FCurrent = 0;
    std::vector<std::size_t> FSpare; // empty batches besides the current one
    // The sorting space of whichever thread files.
    std::vector<std::string_view> FGoodItems;
    std::vector<std::uint64_t> FGoodHashes;
    std::vector<std::string_view> FBadItems;
    std::vector<std::uint64_t> FBadHashes;
    std::vector<AddressList::SourceChange> FGoodSources;
    std::vector<AddressList::SourceChange> FBadSources;
    // The reading thread had to wait for the filing one at the last hand-over.
    bool FFilerBehind = false;
    std::string FSource; // of the candidates found now
    const ExclusionList* FExclusions = nullptr;
    AddressList FExcluded; // the good addresses kept out

    BoundedChannel<std::size_t> FToFile{kBatches};
    BoundedChannel<Filed> FFiled{kBatches};
    std::exception_ptr FFailure;       // the first a filed batch came back with
    std::exception_ptr FThreadFailure; // of the filing thread itself, told by cancelling FFiled
    std::thread FThread;
};

} // namespace vorlix
