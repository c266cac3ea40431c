/*
 * Keeps distinct byte strings in the order they were added. Store() copies the bytes into blocks,
 * segments of pointers give access by index, and an open-addressing hash table finds duplicates;
 * segments and table both point into the blocks. Add() and AddAll() hash an item and pass it to
 * AddHashed(), which appends it only if FindSlot() ends on a free slot. Stored bytes stay where
 * they are while the list grows, so growing rebuilds only the table.
 */
#include "core/AddressList.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace vorlix {

namespace {
constexpr std::size_t kHugePage = 2 * 1024 * 1024;
// Blocks for the stored bytes start small and double up to a huge page.
constexpr std::size_t kFirstBlockSize = 16 * 1024;
constexpr std::size_t kBlockSize = kHugePage;
constexpr std::size_t kInitialIndexBits = 10;
constexpr std::size_t kSizeHeader = sizeof(std::uint64_t);
// How many items ahead AddAll() starts fetching the memory an item's look-up needs.
constexpr std::size_t kLookAhead = 12;

// The size lies in the 8 bytes before the item. Items are packed without padding, so it is copied
// out rather than read through a pointer that may be misaligned.
std::uint64_t StoredSize(const char* data)
{
    std::uint64_t size;
    std::memcpy(&size, data - kSizeHeader, kSizeHeader);
    return size;
}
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
        // The tail is padded with zeros; the length mixed in at the start still tells "a" from "a"
        // plus a zero byte.
        std::uint64_t word = 0;
        std::memcpy(&word, p, n);
        mix(word);
    }
    h ^= h >> 32;
    h *= k;
    return h ^ (h >> 31);
}
} // namespace

void* AddressList::AllocateMemory(std::size_t bytes)
{
    // aligned_alloc() wants a multiple of the alignment, so 3 MiB is rounded up to 4 MiB.
    void* memory = bytes >= kHugePage ? std::aligned_alloc(kHugePage, (bytes + kHugePage - 1) / kHugePage * kHugePage)
                                      : std::malloc(bytes);
    if (memory == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    if (bytes >= kHugePage) ::madvise(memory, bytes, MADV_HUGEPAGE);
#endif
    return memory;
}

void AddressList::FreeMemory::operator()(void* memory) const
{
    std::free(memory);
}

AddressList::SlotTable::SlotTable(std::size_t size)
    : FSlots(static_cast<IndexSlot*>(AllocateMemory(size * sizeof(IndexSlot))))
    , FSize(size)
{
    std::memset(FSlots.get(), 0, size * sizeof(IndexSlot));
}

void AddressList::SlotTable::swap(SlotTable& other) noexcept
{
    FSlots.swap(other.FSlots);
    std::swap(FSize, other.FSize);
}

// Store() doubles the block size before it allocates, so starting at half makes the first block 16
// KiB for small items.
AddressList::AddressList()
    : FNextBlockSize(kFirstBlockSize / 2)
    , FIndex(std::size_t{1} << kInitialIndexBits)
    , FIndexShift(64 - kInitialIndexBits)
{
}

AddressList::~AddressList() = default;

const char* AddressList::Slot(std::size_t index) const
{
    return const_cast<AddressList*>(this)->Slot(index);
}

const char*& AddressList::Slot(std::size_t index)
{
    // Each segment is twice as long as the one before, and the bias makes the top bit of the
    // number select it. With kFirstSegmentBits at 4, say, index 20 becomes 36: segment 1, offset
    // 4.
    const std::size_t biased = index + (std::size_t{1} << kFirstSegmentBits);
    const std::size_t segment = std::bit_width(biased) - 1 - kFirstSegmentBits;
    const std::size_t offset = biased - (std::size_t{1} << (segment + kFirstSegmentBits));
    return FSegments[segment][offset];
}

std::string_view AddressList::At(std::size_t index) const
{
    const char* data = Slot(index);
    return {data, StoredSize(data)};
}

std::size_t AddressList::FindSlot(std::string_view item, std::uint64_t hash) const
{
    const std::size_t mask = FIndex.size() - 1;
    // The probe wraps by the mask, which needs a power-of-two size, and it ends because
    // AddHashed() keeps at least half the slots free.
    for (std::size_t slot = HomeSlot(hash);; slot = (slot + 1) & mask) {
        const IndexSlot& entry = FIndex[slot];
        if (entry.data == nullptr) return slot;
        if (entry.hash == hash && StoredSize(entry.data) == item.size() &&
            std::memcmp(entry.data, item.data(), item.size()) == 0) {
            return slot;
        }
    }
}

bool AddressList::IsInList(std::string_view item) const
{
    return FIndex[FindSlot(item, HashBytes(item))].data != nullptr;
}

const char* AddressList::Store(std::string_view item)
{
    const std::size_t needed = kSizeHeader + item.size();
    char* stored;
    if (needed > kBlockSize / 4) {
        // A large item gets a block of its own; the current block goes on serving small ones.
        FBlocks.emplace_back(static_cast<char*>(AllocateMemory(needed)));
        stored = FBlocks.back().get();
    } else {
        if (needed > FBlockLeft) {
            // The rest of the old block stays unused. An item larger than the next doubled size
            // gets a block that just fits it.
            FNextBlockSize = std::max(needed, std::min(kBlockSize, FNextBlockSize * 2));
            FBlocks.emplace_back(static_cast<char*>(AllocateMemory(FNextBlockSize)));
            FBlockFree = FBlocks.back().get();
            FBlockLeft = FNextBlockSize;
        }
        stored = FBlockFree;
        FBlockFree += needed;
        FBlockLeft -= needed;
    }
    const std::uint64_t size = item.size();
    std::memcpy(stored, &size, kSizeHeader);
    // An empty view may hold a null pointer, which memcpy() must not be given.
    if (!item.empty()) std::memcpy(stored + kSizeHeader, item.data(), item.size());
    return stored + kSizeHeader;
}

void AddressList::GrowIndex()
{
    SlotTable old(FIndex.size() * 2);
    old.swap(FIndex);
    // Keeps the shift at 64 minus the table's bits: 54 for 1024 slots, 53 for 2048.
    --FIndexShift;
    const std::size_t mask = FIndex.size() - 1;
    for (std::size_t i = 0; i < old.size(); ++i) {
        const IndexSlot& entry = old[i];
        if (entry.data == nullptr) continue;
        // The entries are known to differ, so the first free slot will do and no bytes are
        // compared.
        std::size_t slot = HomeSlot(entry.hash);
        while (FIndex[slot].data != nullptr) slot = (slot + 1) & mask;
        FIndex[slot] = entry;
    }
}

bool AddressList::AddHashed(std::string_view item, std::uint64_t hash)
{
    const std::size_t slot = FindSlot(item, hash);
    if (FIndex[slot].data != nullptr) return false;

    const std::size_t index = FCount.load(std::memory_order_relaxed);
    const std::size_t biased = index + (std::size_t{1} << kFirstSegmentBits);
    // A power of two means the index is the first of a new segment, whose length equals the biased
    // number: at 32 it covers 32 to 63.
    if (std::has_single_bit(biased)) {
        const std::size_t segment = std::bit_width(biased) - 1 - kFirstSegmentBits;
        FSegments[segment] = std::make_unique_for_overwrite<const char*[]>(biased);
    }
    const char* stored = Store(item);
    Slot(index) = stored;
    FIndex[slot] = IndexSlot{stored, hash};
    // Stored last and with release order, so a thread that reads the new count with acquire order
    // also sees the item behind it.
    FCount.store(index + 1, std::memory_order_release);
    // The 513th item in 1024 slots triggers the doubling.
    if ((index + 1) * 2 > FIndex.size()) GrowIndex();
    return true;
}

// The indices must be ascending and without repeats: after {3, 3} the second 3 never matches, and
// all later items are kept. The kept items are copied to new blocks, so views into the old ones
// end here.
void AddressList::RemoveAt(std::span<const std::size_t> indices)
{
    AddressList kept;
    const std::size_t count = Count();
    auto removed = indices.begin();
    for (std::size_t i = 0; i < count; ++i) {
        if (removed != indices.end() && *removed == i) {
            ++removed;
            continue;
        }
        kept.Add(At(i));
    }
    SwapContents(kept);
}

void AddressList::Clear()
{
    AddressList empty;
    SwapContents(empty);
}

void AddressList::SwapContents(AddressList& other) noexcept
{
    FSegments.swap(other.FSegments);
    const std::size_t count = FCount.load();
    FCount.store(other.FCount.load());
    other.FCount.store(count);
    FBlocks.swap(other.FBlocks);
    std::swap(FBlockFree, other.FBlockFree);
    std::swap(FBlockLeft, other.FBlockLeft);
    std::swap(FNextBlockSize, other.FNextBlockSize);
    FIndex.swap(other.FIndex);
    std::swap(FIndexShift, other.FIndexShift);
}

bool AddressList::Add(std::string_view item)
{
    return AddHashed(item, HashBytes(item));
}

// Each look-up needs two places in memory, one found through the other: the
// index slot where it starts, then the bytes that slot points to. AddAll()
// asks for both ahead of time, in two stages, so that the waits of many
// items overlap. Both are hints only; the look-up itself is exact.
void AddressList::PrefetchSlot(std::uint64_t hash) const
{
    __builtin_prefetch(&FIndex[HomeSlot(hash)]);
}

void AddressList::PrefetchBytes(std::uint64_t hash) const
{
    const IndexSlot& entry = FIndex[HomeSlot(hash)];
    if (entry.data != nullptr) __builtin_prefetch(entry.data - kSizeHeader);
}

std::size_t AddressList::AddAll(std::span<const std::string_view> items)
{
    constexpr std::size_t kRing = 2 * kLookAhead;
    std::uint64_t hashes[kRing];
    std::size_t appended = 0;
    const std::size_t n = items.size();
    // Step 30 adds item 6, fetches the bytes for item 18 and hashes item 30. Items 6 and 30 share
    // ring place 6, so the add must come before the new hash is written. The last 24 steps only
    // drain the ring.
    for (std::size_t i = 0; i < n + kRing; ++i) {
        if (i >= kRing && AddHashed(items[i - kRing], hashes[i % kRing])) ++appended;
        if (i >= kLookAhead && i - kLookAhead < n) PrefetchBytes(hashes[(i - kLookAhead) % kRing]);
        if (i < n) {
            hashes[i % kRing] = HashBytes(items[i]);
            PrefetchSlot(hashes[i % kRing]);
        }
    }
    return appended;
}

} // namespace vorlix
