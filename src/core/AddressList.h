#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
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
    bool IsInList(std::string_view item) const;

    std::size_t Count() const { return FCount.load(std::memory_order_acquire); }
    std::string_view At(std::size_t index) const;

private:
    struct Item {
        const char* data;
        std::size_t size;
    };
    static constexpr std::size_t kFirstSegmentBits = 10;
    static constexpr std::size_t kSegments = 64 - kFirstSegmentBits;

    std::string_view Store(std::string_view item);
    Item& Slot(std::size_t index) const;
    std::size_t HomeSlot(std::uint64_t hash) const;
    std::size_t FindSlot(std::string_view item, std::uint64_t hash) const;
    void GrowIndex();

    // Items live in segments of doubling size, so none moves when one is added.
    std::array<std::unique_ptr<Item[]>, kSegments> FSegments;
    std::atomic<std::size_t> FCount{0};

    // The bytes of the items, in blocks that are never reallocated.
    std::vector<std::unique_ptr<char[]>> FBlocks;
    char* FBlockFree = nullptr;
    std::size_t FBlockLeft = 0;

    // Open addressing over a power-of-two table: each slot holds the item's
    // index + 1 (0 = empty) in its low half and the top of its hash in the high half.
    std::vector<std::uint64_t> FIndex;
};

std::uint64_t HashBytes(std::string_view bytes);

} // namespace vorlix
