#pragma once

#include "core/base/FileBackedBytes.h"
#include "core/lists/RemovedRows.h"

#include <array>
#include <atomic>
#include <deque>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorlix {

// An ordered, append-only list of distinct byte strings (exact, case-sensitive
// comparison unless told to fold ASCII letter case), with a hash index so
// that a look-up costs the same however long the list grows.
//
// Each item knows how many times it was met (added) and the source it was
// first met in: the name given by SetSource() before it was appended. Names
// are kept once per run of items that share one (items are appended in the
// order met, so a source's new items follow each other).
//
// One thread may append while others read: Count(), At(i), TimesMet(i) and
// SourceOf(i) for i < Count() are safe at any time, because appended items
// never move.
class AddressList {
public:
    AddressList();
    ~AddressList();
    AddressList(const AddressList&) = delete;
    AddressList& operator=(const AddressList&) = delete;

    // Items that differ only in the case of ASCII letters are one item (the
    // first spelling met is kept). Not while another thread appends.
    void SetFoldCase(bool fold);
    bool FoldsCase() const { return FFoldCase; }
    // The items appended from now on were first met in `name`.
    void SetSource(std::string_view name);

    // Appends `item` unless the list already holds it; true when appended.
    // Either way the item was met once more.
    bool Add(std::string_view item);
    // Appends `item`, met `times` times and first in `source`, unless the
    // list holds it already (which then stays as it is): for lists rebuilt
    // from others.
    bool AddMet(std::string_view item, std::uint64_t times, std::string_view source);
    // Appends `item`, met `times` times and first in `source`, or, when the
    // list holds it already, counts `times` meetings more (its source stays):
    // for lists put together from the lists of parts of one input.
    bool AddTimes(std::string_view item, std::uint64_t times, std::string_view source);
    // Adds the items in order, exactly as Add() one by one would, but
    // overlapping the memory look-ups of neighbouring items. Returns how many
    // were appended.
    std::size_t AddAll(std::span<const std::string_view> items);
    // The same, with each item's Hash() worked out beforehand (on another
    // thread, say): `hashes[i]` is Hash(items[i]).
    std::size_t AddAll(std::span<const std::string_view> items, std::span<const std::uint64_t> hashes);
    // Items from `from` on (an index into the items given) were met in the source `name`.
    struct SourceChange {
        std::size_t from;
        std::string_view name;
    };
    // AddAll(), with SetSource() called for each change of source as the
    // items reach it; `hashes` empty when they are to be worked out here.
    std::size_t AddAll(std::span<const std::string_view> items, std::span<const std::uint64_t> hashes,
                       std::span<const SourceChange> sources);
    static std::uint64_t Hash(std::string_view item);
    // The hash this list files `item` by: Hash(), or that of its lower-case
    // spelling when the list folds case.
    std::uint64_t HashOf(std::string_view item) const;
    // HashOf() of each item, into `hashes` (as many).
    void HashAll(std::span<const std::string_view> items, std::span<std::uint64_t> hashes) const;
    bool IsInList(std::string_view item) const;

    std::size_t Count() const { return FCount.load(std::memory_order_acquire) - FRemovedCount; }
    std::string_view At(std::size_t index) const { return DecodeStored(StoredIndex(index)); }
    std::uint64_t TimesMet(std::size_t index) const { return TimesMet(At(index)); }
    // Empty when the item came with no source.
    std::string SourceOf(std::size_t index) const;

    // The items in list order, from the first, each step costing one entry
    // (At() walks up to a few entries). Next() at most Count() times.
    class InOrder {
    public:
        explicit InOrder(const AddressList& list)
            : FList(list)
        {
        }
        std::string_view Next();
        // Of the item Next() returned last. The name stays valid while the
        // list is not swapped or edited (appending keeps it), and items of
        // one run of a source give the same string.
        std::uint64_t TimesMet() const;
        const std::string& Source();

    private:
        const AddressList& FList;
        const char* FEntry = nullptr;
        std::size_t FIndex = 0;    // of the item after it
        std::size_t FRun = 0;      // the source run it lies in, as far as known
    };

    // Removes the items at `indices` (ascending, each below Count()); the
    // others keep their order, and a removed item may be added again later.
    // Costs the items removed, not the list: they are only marked, until
    // more than half the list is marked and the rest is stored anew.
    // Not while another thread reads or appends.
    void RemoveAt(std::span<const std::size_t> indices);
    void Clear();
    // Exchanges the contents of two lists. Not while another thread reads or appends.
    void Swap(AddressList& other) noexcept { SwapContents(other); }

    // Tells one storing of the items from another: it changes when they are
    // stored anew (more than half removed, Clear()) and goes with them in Swap().
    std::uint64_t StorageId() const { return FStorageId; }
    // The stored places of the items at `indices` (ascending): what
    // RemoveAt() marks them by.
    std::vector<std::size_t> StoredIndices(std::span<const std::size_t> indices) const;
    // Whether every item at the stored places `stored` is one removed.
    bool Removed(std::span<const std::size_t> stored) const;
    // Puts the removed items at the stored places `stored` (ascending) back
    // where they were, none of them added again meanwhile, in two steps:
    // into the index first, which only look-ups read (so this may run while
    // other threads read the items, nobody looking up or appending), then
    // their marks taken off. Costs the items put back, not the list.
    void IndexRemoved(std::span<const std::size_t> stored);
    void Unmark(std::span<const std::size_t> stored);

private:
    // The pages of a new block of entries, asked for at once. The blocks ask
    // for no huge pages, as a large index does: there the kernel's wait for
    // a free huge page cost more than it saved.
    static void Prefault(char* block, std::size_t size);
    struct FreeMemory {
        void operator()(void* memory) const;
    };
    using Memory = std::unique_ptr<char, FreeMemory>;

    // A zeroed array of index slots. A slot holds the address of a stored
    // entry in its low 48 bits and 16 bits of the item's hash above them, so
    // that most mismatches are told apart without reading the entry; 0 is
    // an empty slot.
    class SlotTable {
    public:
        explicit SlotTable(std::size_t size);
        ~SlotTable();
        SlotTable(const SlotTable&) = delete;
        SlotTable& operator=(const SlotTable&) = delete;
        std::size_t size() const { return FSize; }
        std::uint64_t& operator[](std::size_t i) { return FSlots[i]; }
        const std::uint64_t& operator[](std::size_t i) const { return FSlots[i]; }
        void swap(SlotTable& other) noexcept;

    private:
        std::uint64_t* FSlots;
        std::size_t FSize;
        std::size_t FMapped = 0; // bytes mapped from the kernel, zeroed; 0: from malloc
    };

    // Every kGroupSize-th item is found through a table of entry addresses,
    // the items between by walking the entries from there.
    static constexpr std::size_t kGroupBits = 4;
    static constexpr std::size_t kFirstSegmentBits = 10;
    static constexpr std::size_t kSegments = 64 - kFirstSegmentBits;

    void SwapContents(AddressList& other) noexcept;
    static std::uint64_t NewStorageId();
    // The stored place of the item shown at `index`: removed items keep theirs.
    std::size_t StoredIndex(std::size_t index) const
    {
        return FRemovedCount == 0 ? index : FRemoved.StoredIndex(index);
    }
    std::string_view DecodeStored(std::size_t stored) const;
    const char* EntryAt(std::size_t stored) const;
    // Stores the items not removed anew, in order, and forgets the removed ones.
    void Compact();
    const char* Store(std::string_view item);
    // An item as returned by At(), for its count: the byte before it.
    std::uint64_t TimesMet(std::string_view stored) const;
    void MetAgain(std::string_view stored);
    // The rare case: the count reaches or lies past what its byte holds.
    [[gnu::noinline]] void MetOften(std::string_view stored, unsigned char now);
    // The count of an item met more often than its count byte holds; made
    // (at zero) when there is none yet. Only the appending thread calls it.
    std::atomic<std::uint64_t>& LargeCount(const char* item);
    void SetTimesMet(std::string_view stored, std::uint64_t times);
    bool Same(const char* stored, std::string_view item, const char* header, std::size_t headerSize) const;
    // The source run that holds `index`, searched from `from` on; under FProvenanceMutex.
    std::size_t RunOf(std::size_t index, std::size_t from) const;
    [[gnu::noinline]] void StartSourceRun(std::size_t index);
    struct GroupPlace {
        std::size_t segment;
        std::size_t offset;
    };
    static GroupPlace PlaceOfGroup(std::size_t group);
    const char*& GroupStart(std::size_t group);
    const char* GroupStart(std::size_t group) const;
    std::size_t HomeSlot(std::uint64_t hash) const { return hash >> FIndexShift; }
    std::size_t FindSlot(std::string_view item, std::uint64_t hash) const;
    // With `met`, an item already held counts one meeting more.
    bool AddHashed(std::string_view item, std::uint64_t hash, bool met = true);
    void PrefetchSlot(std::uint64_t hash) const;
    template <bool kTagFirst>
    void PrefetchBytes(std::uint64_t hash) const;
    void GrowIndex();
    char* FileBackedBlock(std::size_t size);
    void PlaceItems(SlotTable& table, unsigned shift, std::size_t first, std::size_t last,
                    bool shared) const noexcept;
    // `reached(i)` is called before items[i] is added.
    template <typename HashFor, typename Reached>
    std::size_t AddInOrder(std::span<const std::string_view> items, HashFor hashOf, Reached reached);
    template <bool kTagFirst, typename HashFor, typename Reached>
    std::size_t AddInOrderWith(std::span<const std::string_view> items, HashFor hashOf, Reached reached);

    // Group starts live in segments of doubling size, so none moves when one is added.
    std::array<std::unique_ptr<const char*[]>, kSegments> FGroupStarts;
    std::atomic<std::size_t> FCount{0}; // items stored, removed ones included
    RemovedRows FRemoved;
    std::size_t FRemovedCount = 0; // changed only while nobody else reads
    std::uint64_t FStorageId = NewStorageId();

    // The entries (length, then bytes) in list order, in blocks that are never
    // reallocated; where one block ends, a jump leads to the next.
    std::vector<Memory> FBlocks;
    // Blocks of entries of gigabytes (a run of address characters without
    // end): kept in the page cache, not in the program's own memory.
    std::vector<FileBackedBytes> FFileBackedBlocks;
    char* FBlockFree = nullptr;
    std::size_t FBlockLeft = 0;
    std::size_t FNextBlockSize;

    // Open addressing with linear probing over a power-of-two table, placed
    // by the hash's top bits.
    SlotTable FIndex;
    unsigned FIndexShift = 0;
    bool FFoldCase = false;
    const char* FLastAppended = nullptr; // the entry

    // Where items were first met: runs of items, each from its first index on.
    struct SourceRun {
        std::size_t first;
        std::string name;
    };
    bool IsLastSource(std::string_view name) const;
    std::deque<SourceRun> FSourceRuns; // grows without moving the runs it holds
    std::string FNextSource; // for the next item appended, when FSourceChanged
    bool FSourceChanged = false;
    // The counts that do not fit an entry's count byte, by the item's first
    // byte. Only the appending thread adds to the map, under the mutex; a
    // count itself is atomic, so that thread changes it without the mutex.
    std::unordered_map<const char*, std::atomic<std::uint64_t>> FLargeCounts;
    // The appending thread's last few large counts: the addresses met most
    // often are met again and again, and a look-up in the map would cost
    // each of those meetings more than the rest of its filing.
    struct CachedCount {
        const char* item = nullptr;
        std::atomic<std::uint64_t>* times = nullptr;
    };
    std::array<CachedCount, 64> FCountCache{};
    static std::size_t CountCacheSlot(const char* item)
    {
        return (reinterpret_cast<std::uintptr_t>(item) >> 3) % std::tuple_size_v<decltype(FCountCache)>;
    }
    mutable std::mutex FProvenanceMutex; // guards FSourceRuns and FLargeCounts
};

} // namespace vorlix
