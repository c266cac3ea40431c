#pragma once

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
    bool IsInList(std::string_view item) const;

    std::size_t Count() const { return FCount.load(std::memory_order_acquire); }
    std::string_view At(std::size_t index) const;

    // Removes the items at `indices` (ascending, each below Count()); the
    // others keep their order, and a removed item may be added again later.
    // Not while another thread reads or appends.
    void RemoveAt(std::span<const std::size_t> indices);
    void Clear();

private:
    // The stored bytes of an item are preceded by their length, so that a
    // look-up reads one place in memory only.
    struct IndexSlot {
        const char* data; // null: empty slot
        std::uint64_t hash;
    };
    // Large blocks ask for huge pages: look-ups land all over the index and
    // the stored bytes, and the fewer pages, the fewer misses and faults.
    static void* AllocateMemory(std::size_t bytes);
    struct FreeMemory {
        void operator()(void* memory) const;
    };

    // A zeroed array of slots.
    class SlotTable {
    public:
        explicit SlotTable(std::size_t size);
        std::size_t size() const { return FSize; }
        IndexSlot& operator[](std::size_t i) { return FSlots.get()[i]; }
        const IndexSlot& operator[](std::size_t i) const { return FSlots.get()[i]; }
        void swap(SlotTable& other) noexcept;

    private:
        std::unique_ptr<IndexSlot, FreeMemory> FSlots;
        std::size_t FSize;
    };
    static constexpr std::size_t kFirstSegmentBits = 10;
    static constexpr std::size_t kSegments = 64 - kFirstSegmentBits;

    void SwapContents(AddressList& other) noexcept;
    const char* Store(std::string_view item);
    // Where the stored bytes of the item at `index` begin.
    const char* Slot(std::size_t index) const;
    const char*& Slot(std::size_t index);
    std::size_t HomeSlot(std::uint64_t hash) const { return hash >> FIndexShift; }
    std::size_t FindSlot(std::string_view item, std::uint64_t hash) const;
    bool AddHashed(std::string_view item, std::uint64_t hash);
    void PrefetchSlot(std::uint64_t hash) const;
    void PrefetchBytes(std::uint64_t hash) const;
    void GrowIndex();

    // Items live in segments of doubling size, so none moves when one is added.
    std::array<std::unique_ptr<const char*[]>, kSegments> FSegments;
    std::atomic<std::size_t> FCount{0};

    // The bytes of the items, in blocks that are never reallocated.
    std::vector<std::unique_ptr<char, FreeMemory>> FBlocks;
    char* FBlockFree = nullptr;
    std::size_t FBlockLeft = 0;
    std::size_t FNextBlockSize;

    // Open addressing with linear probing over a power-of-two table, placed
    // by the hash's top bits, so that growing needs no item hashed again.
    SlotTable FIndex;
    unsigned FIndexShift = 0;
};

} // namespace vorlix
