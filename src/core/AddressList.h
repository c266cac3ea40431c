#pragma once

#include "core/FileBackedBytes.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace vorlix {

// An ordered, append-only list of distinct byte strings (exact, case-sensitive
// comparison), with a hash index so that a look-up costs the same however
// long the list grows.
//
// One thread may append while others read: Count() and At(i) for i < Count()
// are safe at any time, because appended items never move.
class AddressList {
public:
    AddressList();
    ~AddressList();
    AddressList(const AddressList&) = delete;
    AddressList& operator=(const AddressList&) = delete;

    // Appends `item` unless the list already holds it; true when appended.
    bool Add(std::string_view item);
    // Adds the items in order, exactly as Add() one by one would, but
    // overlapping the memory look-ups of neighbouring items. Returns how many
    // were appended.
    std::size_t AddAll(std::span<const std::string_view> items);
    // The same, with each item's Hash() worked out beforehand (on another
    // thread, say): `hashes[i]` is Hash(items[i]).
    std::size_t AddAll(std::span<const std::string_view> items, std::span<const std::uint64_t> hashes);
    static std::uint64_t Hash(std::string_view item);
    bool IsInList(std::string_view item) const;

    std::size_t Count() const { return FCount.load(std::memory_order_acquire); }
    std::string_view At(std::size_t index) const;

    // The items in list order, from the first, each step costing one entry
    // (At() walks up to a few entries). Next() at most Count() times.
    class InOrder {
    public:
        explicit InOrder(const AddressList& list)
            : FList(list)
        {
        }
        std::string_view Next();

    private:
        const AddressList& FList;
        const char* FEntry = nullptr;
    };

    // Removes the items at `indices` (ascending, each below Count()); the
    // others keep their order, and a removed item may be added again later.
    // Not while another thread reads or appends.
    void RemoveAt(std::span<const std::size_t> indices);
    void Clear();
    // Exchanges the contents of two lists. Not while another thread reads or appends.
    void Swap(AddressList& other) noexcept { SwapContents(other); }

private:
    // A large index asks for huge pages: look-ups land all over it, and the
    // fewer pages, the fewer misses and faults. The blocks of entries do not:
    // there the kernel's wait for a free huge page cost more than it saved.
    static void* AllocateIndexMemory(std::size_t bytes);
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
        std::size_t size() const { return FSize; }
        std::uint64_t& operator[](std::size_t i) { return FSlots.get()[i]; }
        const std::uint64_t& operator[](std::size_t i) const { return FSlots.get()[i]; }
        void swap(SlotTable& other) noexcept;

    private:
        std::unique_ptr<std::uint64_t, FreeMemory> FSlots;
        std::size_t FSize;
    };

    // Every kGroupSize-th item is found through a table of entry addresses,
    // the items between by walking the entries from there.
    static constexpr std::size_t kGroupBits = 4;
    static constexpr std::size_t kFirstSegmentBits = 10;
    static constexpr std::size_t kSegments = 64 - kFirstSegmentBits;

    void SwapContents(AddressList& other) noexcept;
    const char* Store(std::string_view item);
    struct GroupPlace {
        std::size_t segment;
        std::size_t offset;
    };
    static GroupPlace PlaceOfGroup(std::size_t group);
    const char*& GroupStart(std::size_t group);
    const char* GroupStart(std::size_t group) const;
    std::size_t HomeSlot(std::uint64_t hash) const { return hash >> FIndexShift; }
    std::size_t FindSlot(std::string_view item, std::uint64_t hash) const;
    bool AddHashed(std::string_view item, std::uint64_t hash);
    void PrefetchSlot(std::uint64_t hash) const;
    void PrefetchBytes(std::uint64_t hash) const;
    void GrowIndex();
    char* FileBackedBlock(std::size_t size);
    void PlaceItems(SlotTable& table, unsigned shift, std::size_t first, std::size_t last,
                    bool shared) const noexcept;
    template <typename HashOf>
    std::size_t AddInOrder(std::span<const std::string_view> items, HashOf hashOf);

    // Group starts live in segments of doubling size, so none moves when one is added.
    std::array<std::unique_ptr<const char*[]>, kSegments> FGroupStarts;
    std::atomic<std::size_t> FCount{0};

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
};

} // namespace vorlix
