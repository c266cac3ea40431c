#include "AddressList.h"

#include "Errors.h"

#include <bit>
#include <cstring>

namespace vorlix {

namespace {
constexpr std::size_t kBlockSize = 256 * 1024;
constexpr std::size_t kInitialIndexSize = 1024;
constexpr std::uint64_t kIndexMask = 0xFFFFFFFFull;
} // namespace

std::uint64_t HashBytes(std::string_view bytes)
{
    constexpr std::uint64_t k = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = bytes.size() * k;
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    auto mix = [&](std::uint64_t word) {
        h = (h ^ word) * k;
        h ^= h >> 29;
    };
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        mix(word);
    }
    if (n > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, n);
        mix(word);
    }
    h ^= h >> 32;
    h *= k;
    return h ^ (h >> 31);
}

AddressList::AddressList()
    : FIndex(kInitialIndexSize, 0)
{
}

AddressList::~AddressList() = default;

AddressList::Item& AddressList::Slot(std::size_t index) const
{
    const std::size_t biased = index + (std::size_t{1} << kFirstSegmentBits);
    const std::size_t segment = std::bit_width(biased) - 1 - kFirstSegmentBits;
    const std::size_t offset = biased - (std::size_t{1} << (segment + kFirstSegmentBits));
    return FSegments[segment][offset];
}

std::string_view AddressList::At(std::size_t index) const
{
    const Item& item = Slot(index);
    return {item.data, item.size};
}

std::size_t AddressList::FindSlot(std::string_view item, std::uint64_t hash) const
{
    const std::size_t mask = FIndex.size() - 1;
    const std::uint64_t tag = hash & ~kIndexMask;
    for (std::size_t slot = HomeSlot(hash);; slot = (slot + 1) & mask) {
        const std::uint64_t entry = FIndex[slot];
        if (entry == 0) return slot;
        if ((entry & ~kIndexMask) == tag && At((entry & kIndexMask) - 1) == item) return slot;
    }
}

bool AddressList::IsInList(std::string_view item) const
{
    return FIndex[FindSlot(item, HashBytes(item))] != 0;
}

std::string_view AddressList::Store(std::string_view item)
{
    char* stored;
    if (item.size() > kBlockSize / 4) {
        // A large item gets a block of its own; the current block goes on serving small ones.
        FBlocks.push_back(std::make_unique<char[]>(item.size()));
        stored = FBlocks.back().get();
    } else {
        if (item.size() > FBlockLeft) {
            FBlocks.push_back(std::make_unique<char[]>(kBlockSize));
            FBlockFree = FBlocks.back().get();
            FBlockLeft = kBlockSize;
        }
        stored = FBlockFree;
        FBlockFree += item.size();
        FBlockLeft -= item.size();
    }
    if (!item.empty()) std::memcpy(stored, item.data(), item.size());
    return {stored, item.size()};
}

// The slot position comes from the hash's top bits, which each index entry
// keeps, so growing the index needs no item to be hashed again.
std::size_t AddressList::HomeSlot(std::uint64_t hash) const
{
    return static_cast<std::size_t>(hash >> (64 - std::countr_zero(FIndex.size())));
}

void AddressList::GrowIndex()
{
    std::vector<std::uint64_t> old(FIndex.size() * 2, 0);
    old.swap(FIndex);
    const std::size_t mask = FIndex.size() - 1;
    for (std::uint64_t entry : old) {
        if (entry == 0) continue;
        std::size_t slot = HomeSlot(entry);
        while (FIndex[slot] != 0) slot = (slot + 1) & mask;
        FIndex[slot] = entry;
    }
}

bool AddressList::Add(std::string_view item)
{
    const std::uint64_t hash = HashBytes(item);
    const std::size_t slot = FindSlot(item, hash);
    if (FIndex[slot] != 0) return false;

    const std::size_t index = FCount.load(std::memory_order_relaxed);
    if (index >= kIndexMask) throw Error("Out of memory");
    const std::size_t biased = index + (std::size_t{1} << kFirstSegmentBits);
    if (std::has_single_bit(biased)) {
        const std::size_t segment = std::bit_width(biased) - 1 - kFirstSegmentBits;
        FSegments[segment] = std::make_unique<Item[]>(biased);
    }
    const std::string_view stored = Store(item);
    Slot(index) = Item{stored.data(), stored.size()};
    FIndex[slot] = (hash & ~kIndexMask) | (index + 1);
    FCount.store(index + 1, std::memory_order_release);
    if ((index + 1) * 10 > FIndex.size() * 7) GrowIndex();
    return true;
}

} // namespace vorlix
