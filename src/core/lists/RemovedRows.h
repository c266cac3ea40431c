#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vorlix {

// Which of a list's stored items were removed, so that a removal marks them
// instead of moving every item after them. Items are told apart by their
// stored index; the shown index of an item counts only those not removed.
// Stored indices past the last removed one are never looked at, so the list
// may grow without this growing.
class RemovedRows {
public:
    bool Any() const { return FCount > 0; }
    std::size_t Count() const { return FCount; }
    bool Contains(std::size_t stored) const
    {
        const std::size_t word = stored / kWordBits;
        return word < FBits.size() && (FBits[word] >> (stored % kWordBits) & 1) != 0;
    }
    // The stored index of the item shown at `shown`.
    std::size_t StoredIndex(std::size_t shown) const;
    // The stored indices of the items shown at `shown` (ascending).
    std::vector<std::size_t> StoredIndices(std::span<const std::size_t> shown) const;
    // Marks the items at `stored` (ascending, none marked yet) as removed.
    void Add(std::span<const std::size_t> stored);
    // Takes the marks of the items at `stored` (ascending, each marked) off.
    void Remove(std::span<const std::size_t> stored);
    void Clear();
    void Swap(RemovedRows& other) noexcept;

private:
    void CountKeptBefore();

    static constexpr std::size_t kWordBits = 64;
    static constexpr std::size_t kBlockWords = 64; // a block covers 4,096 stored items
    static constexpr std::size_t kBlockBits = kWordBits * kBlockWords;

    std::vector<std::uint64_t> FBits;      // a set bit: removed; whole blocks
    std::vector<std::size_t> FKeptBefore; // per block: the items not removed in the blocks before it
    std::size_t FCount = 0;
};

} // namespace vorlix
