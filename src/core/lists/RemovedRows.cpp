#include "core/lists/RemovedRows.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace vorlix {

namespace {
// The place of the n-th zero bit of `word` (n counted from 0; the word has more zeros than n).
unsigned NthZero(std::uint64_t word, std::size_t n)
{
    std::uint64_t zeros = ~word;
    // Each round clears the lowest one bit. For a word with bits 0 and 2 set and n = 1, zero bit 1
    // is dropped and the answer is 3.
    for (; n > 0; --n) zeros &= zeros - 1;
    return static_cast<unsigned>(std::countr_zero(zeros));
}
} // namespace

std::size_t RemovedRows::StoredIndex(std::size_t shown) const
{
    const std::size_t blocks = FKeptBefore.size();
    const std::size_t keptCovered = blocks * kBlockBits - FCount;
    // Past the blocks nothing is removed. With one block and 3 removals, 4,093 shown rows are
    // covered, and row 4,093 is stored at 4,096.
    if (shown >= keptCovered) return blocks * kBlockBits + (shown - keptCovered);
    // Takes the last block whose count does not exceed `shown`; a block removed entirely shares
    // its count with the next and is so passed over. The first count is 0, so there is always a
    // block before `after`.
    const auto after = std::upper_bound(FKeptBefore.begin(), FKeptBefore.end(), shown);
    const std::size_t block = static_cast<std::size_t>(after - FKeptBefore.begin()) - 1;
    std::size_t left = shown - FKeptBefore[block];
    // Needs no bound: the row is known to lie in this block.
    for (std::size_t word = block * kBlockWords;; ++word) {
        const auto kept = static_cast<std::size_t>(std::popcount(~FBits[word]));
        if (left < kept) return word * kWordBits + NthZero(FBits[word], left);
        left -= kept;
    }
}

// One walk over the marks, however many rows are asked for.
std::vector<std::size_t> RemovedRows::StoredIndices(std::span<const std::size_t> shown) const
{
    std::vector<std::size_t> stored;
    stored.reserve(shown.size());
    std::size_t word = 0;
    std::size_t keptBefore = 0; // of the words before `word`
    // `word` and `keptBefore` only move forward, which is why the rows must be ascending.
    for (const std::size_t row : shown) {
        for (;;) {
            if (word >= FBits.size()) {
                stored.push_back(word * kWordBits + (row - keptBefore));
                break;
            }
            const auto kept = static_cast<std::size_t>(std::popcount(~FBits[word]));
            if (row < keptBefore + kept) {
                stored.push_back(word * kWordBits + NthZero(FBits[word], row - keptBefore));
                break;
            }
            keptBefore += kept;
            ++word;
        }
    }
    return stored;
}

void RemovedRows::Add(std::span<const std::size_t> stored)
{
    if (stored.empty()) return;
    const std::size_t blocks = stored.back() / kBlockBits + 1;
    if (blocks > FKeptBefore.size()) {
        FBits.resize(blocks * kBlockWords, 0);
        FKeptBefore.resize(blocks, 0);
    }
    for (const std::size_t index : stored) FBits[index / kWordBits] |= std::uint64_t{1} << (index % kWordBits);
    FCount += stored.size();
    CountKeptBefore();
}

void RemovedRows::Remove(std::span<const std::size_t> stored)
{
    if (stored.empty()) return;
    for (const std::size_t index : stored) FBits[index / kWordBits] &= ~(std::uint64_t{1} << (index % kWordBits));
    FCount -= stored.size();
    CountKeptBefore();
}

void RemovedRows::CountKeptBefore()
{
    std::size_t kept = 0;
    for (std::size_t block = 0; block < FKeptBefore.size(); ++block) {
        FKeptBefore[block] = kept;
        for (std::size_t word = block * kBlockWords; word < (block + 1) * kBlockWords; ++word) {
            kept += static_cast<std::size_t>(std::popcount(~FBits[word]));
        }
    }
}

void RemovedRows::Clear()
{
    // Without blocks, a shown index is its own stored index.
    FBits.clear();
    FKeptBefore.clear();
    FCount = 0;
}

void RemovedRows::Swap(RemovedRows& other) noexcept
{
    FBits.swap(other.FBits);
    FKeptBefore.swap(other.FKeptBefore);
    std::swap(FCount, other.FCount);
}

} // namespace vorlix
