#include "core/lists/AddressList.h"

#include "core/base/AsciiText.h"

#include <algorithm>
#include <limits>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <sys/mman.h>
#include <unistd.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace vorlix {

namespace {
constexpr std::size_t kHugePage = 2 * 1024 * 1024;
// Index tables from this size on are mapped from the kernel.
constexpr std::size_t kMappedIndex = 2 * kHugePage;
// Blocks for the entries start small and double up to 2 MiB.
constexpr std::size_t kFirstBlockSize = 16 * 1024;
constexpr std::size_t kBlockSize = 2 * 1024 * 1024;
// Entries from this size on are kept in a file-backed block.
constexpr std::size_t kFileBackedEntry = std::size_t{64} << 20;
constexpr std::size_t kInitialIndexBits = 10;
// From how many items on a second thread helps to grow the index.
constexpr std::size_t kShareGrowthFrom = std::size_t{1} << 18;
// How many items ahead AddAll() starts fetching the memory an item's look-up needs.
constexpr std::size_t kLookAhead = 12;

// An entry is the item's length plus one, in 7-bit groups (low group first,
// the top bit set on all but the last), then a byte that counts the times the
// item was met, then the item's bytes. The plus one keeps a zero byte free
// to mark a jump: a zero, then the address of the next block's first entry.
// Every block keeps room for one jump at its end.
constexpr char kJump = 0;
constexpr std::size_t kJumpSize = 1 + sizeof(const char*);
constexpr std::size_t kMaxHeader = 10;
constexpr std::size_t kCountSize = 1;
// A count byte at this value: the count is kept in FLargeCounts.
constexpr unsigned char kLargeCount = 255;

unsigned char* CountByte(std::string_view stored)
{
    return reinterpret_cast<unsigned char*>(const_cast<char*>(stored.data())) - kCountSize;
}


std::uint64_t FoldedHash(std::string_view item)
{
    char folded[256];
    if (item.size() <= sizeof folded) {
        std::transform(item.begin(), item.end(), folded, [](char c) { return LowerAscii(c); });
        return XXH3_64bits(folded, item.size());
    }
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    for (std::size_t at = 0; at < item.size(); at += sizeof folded) {
        const std::string_view piece = item.substr(at, sizeof folded);
        std::transform(piece.begin(), piece.end(), folded, [](char c) { return LowerAscii(c); });
        XXH3_64bits_update(&state, folded, piece.size());
    }
    return XXH3_64bits_digest(&state);
}

std::uint64_t Word(const char* bytes)
{
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Most items are a few dozen bytes, and a meeting compares one with its
// stored entry: in words, the last one overlapping, that costs less than a
// call to memcmp.
bool EqualBytes(const char* a, const char* b, std::size_t size)
{
    constexpr std::size_t kWord = sizeof(std::uint64_t);
    if (size < kWord || size > 8 * kWord) return std::memcmp(a, b, size) == 0;
    std::uint64_t differ = 0;
    std::size_t at = 0;
    for (; at + kWord <= size; at += kWord) differ |= Word(a + at) ^ Word(b + at);
    if (at < size) differ |= Word(a + size - kWord) ^ Word(b + size - kWord);
    return differ == 0;
}

std::size_t EncodeLength(std::size_t length, char* header)
{
    std::uint64_t value = std::uint64_t{length} + 1;
    std::size_t size = 0;
    for (; value >= 0x80; value >>= 7) header[size++] = static_cast<char>((value & 0x7F) | 0x80);
    header[size++] = static_cast<char>(value);
    return size;
}

std::string_view DecodeEntry(const char* entry)
{
    std::uint64_t value = 0;
    unsigned shift = 0;
    auto byte = static_cast<unsigned char>(*entry++);
    for (; byte & 0x80; byte = static_cast<unsigned char>(*entry++), shift += 7) value |= std::uint64_t{byte & 0x7Fu} << shift;
    value |= std::uint64_t{byte} << shift;
    return {entry + kCountSize, static_cast<std::size_t>(value - 1)};
}

const char* FollowJump(const char* position)
{
    if (*position == kJump) std::memcpy(&position, position + 1, sizeof position);
    return position;
}

const char* NextEntry(const char* entry)
{
    const std::string_view item = DecodeEntry(entry);
    return FollowJump(item.data() + item.size());
}

// `bytes` (a multiple of a huge page) of zeroed memory that starts on a huge page.
void* MapHugePageAligned(std::size_t bytes)
{
    const std::size_t mapped = bytes + kHugePage;
    void* memory = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
    if (aligned > start) ::munmap(memory, aligned - start);
    const std::uintptr_t end = aligned + bytes;
    if (start + mapped > end) ::munmap(reinterpret_cast<void*>(end), start + mapped - end);
    return reinterpret_cast<void*>(aligned);
}

// Linux hands out user-space addresses below 2^47 unless asked for more.
constexpr unsigned kAddressBits = 48;
constexpr std::uint64_t kAddressMask = (std::uint64_t{1} << kAddressBits) - 1;

std::uint64_t PackSlot(const char* entry, std::uint64_t hash)
{
    const auto address = reinterpret_cast<std::uintptr_t>(entry);
    if ((address & ~kAddressMask) != 0) throw std::bad_alloc();
    return (hash << kAddressBits) | address;
}
// Fills `slot` with `packed` if it is empty; with `shared`, so that of two
// threads after the same slot exactly one gets it.
bool TakeSlot(std::uint64_t& slot, std::uint64_t packed, bool shared)
{
    if (!shared) {
        if (slot != 0) return false;
        slot = packed;
        return true;
    }
    std::atomic_ref<std::uint64_t> cell(slot);
    std::uint64_t empty = 0;
    return cell.load(std::memory_order_relaxed) == 0 &&
           cell.compare_exchange_strong(empty, packed, std::memory_order_relaxed);
}
const char* SlotEntry(std::uint64_t slot)
{
    return reinterpret_cast<const char*>(slot & kAddressMask);
}
// A slot whose item was removed: taken, with a tag, but no entry.
constexpr std::uint64_t kRemovedSlot = std::uint64_t{1} << kAddressBits;
bool SameTag(std::uint64_t slot, std::uint64_t hash)
{
    return ((slot ^ (hash << kAddressBits)) >> kAddressBits) == 0;
}
} // namespace

std::uint64_t AddressList::Hash(std::string_view item)
{
    return XXH3_64bits(item.data(), item.size());
}

std::uint64_t AddressList::HashOf(std::string_view item) const
{
    if (FFoldCase) [[unlikely]] return FoldedHash(item);
    return Hash(item);
}

// A list of millions fills a new block of entries every few milliseconds,
// and a fault a page costs more on a virtual machine than clearing the
// page: the pages of a new block are asked for in one call instead. Where
// the kernel cannot (before Linux 5.14), they fault in one by one as before.
void AddressList::Prefault(char* block, std::size_t size)
{
#ifdef MADV_POPULATE_WRITE
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (address + page - 1) & ~(page - 1);
    const std::uintptr_t end = (address + size) & ~(page - 1);
    if (first < end) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)size;
#endif
}

void AddressList::FreeMemory::operator()(void* memory) const
{
    std::free(memory);
}

// A table of millions of slots is mapped afresh from the kernel, which
// hands it out cleared: clearing it again cost as much as the kernel's
// clearing. A smaller one comes from the heap, mostly from memory a table
// before it held, and is cleared here. From a huge page's size on, a table
// asks for huge pages: look-ups land all over it, and the fewer pages, the
// fewer misses and faults.
AddressList::SlotTable::SlotTable(std::size_t size)
    : FSlots(nullptr)
    , FSize(size)
{
    const std::size_t bytes = size * sizeof(std::uint64_t);
    void* memory = bytes >= kMappedIndex ? MapHugePageAligned(bytes)
                   : bytes >= kHugePage  ? std::aligned_alloc(kHugePage, bytes)
                                         : std::malloc(bytes);
    if (memory == nullptr) throw std::bad_alloc();
    FSlots = static_cast<std::uint64_t*>(memory);
#ifdef MADV_HUGEPAGE
    // Before the first touch, or the pages come small.
    if (bytes >= kHugePage) ::madvise(memory, bytes, MADV_HUGEPAGE);
#endif
    if (bytes >= kMappedIndex) {
        FMapped = bytes;
    } else {
        std::memset(memory, 0, bytes);
    }
}

AddressList::SlotTable::~SlotTable()
{
    if (FMapped != 0) {
        ::munmap(FSlots, FMapped);
    } else {
        std::free(FSlots);
    }
}

void AddressList::SlotTable::swap(SlotTable& other) noexcept
{
    std::swap(FSlots, other.FSlots);
    std::swap(FSize, other.FSize);
    std::swap(FMapped, other.FMapped);
}

AddressList::AddressList()
    : FNextBlockSize(kFirstBlockSize / 2)
    , FIndex(std::size_t{1} << kInitialIndexBits)
    , FIndexShift(64 - kInitialIndexBits)
{
}

AddressList::~AddressList() = default;

std::uint64_t AddressList::NewStorageId()
{
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

const char* AddressList::GroupStart(std::size_t group) const
{
    return const_cast<AddressList*>(this)->GroupStart(group);
}

AddressList::GroupPlace AddressList::PlaceOfGroup(std::size_t group)
{
    const std::size_t biased = group + (std::size_t{1} << kFirstSegmentBits);
    const std::size_t segment = std::bit_width(biased) - 1 - kFirstSegmentBits;
    return {segment, biased - (std::size_t{1} << (segment + kFirstSegmentBits))};
}

const char*& AddressList::GroupStart(std::size_t group)
{
    const GroupPlace place = PlaceOfGroup(group);
    return FGroupStarts[place.segment][place.offset];
}

const char* AddressList::EntryAt(std::size_t stored) const
{
    const char* entry = GroupStart(stored >> kGroupBits);
    for (std::size_t i = stored & ((std::size_t{1} << kGroupBits) - 1); i > 0; --i) entry = NextEntry(entry);
    return entry;
}

std::string_view AddressList::DecodeStored(std::size_t stored) const
{
    return DecodeEntry(EntryAt(stored));
}

std::string_view AddressList::InOrder::Next()
{
    do {
        FEntry = FEntry == nullptr ? FList.GroupStart(0) : NextEntry(FEntry);
        ++FIndex;
    } while (FList.FRemovedCount != 0 && FList.FRemoved.Contains(FIndex - 1));
    return DecodeEntry(FEntry);
}

std::uint64_t AddressList::InOrder::TimesMet() const
{
    return FList.TimesMet(DecodeEntry(FEntry));
}

const std::string& AddressList::InOrder::Source()
{
    static const std::string kNone;
    std::lock_guard lock(FList.FProvenanceMutex);
    FRun = FList.RunOf(FIndex - 1, FRun);
    return FRun < FList.FSourceRuns.size() ? FList.FSourceRuns[FRun].name : kNone;
}

// Runs before `from` are known to start at or before `index`.
std::size_t AddressList::RunOf(std::size_t index, std::size_t from) const
{
    const auto after = std::upper_bound(FSourceRuns.begin() + static_cast<std::ptrdiff_t>(from), FSourceRuns.end(),
                                        index, [](std::size_t i, const SourceRun& run) { return i < run.first; });
    return after == FSourceRuns.begin() ? FSourceRuns.size() : static_cast<std::size_t>(after - FSourceRuns.begin()) - 1;
}

std::string AddressList::SourceOf(std::size_t index) const
{
    std::lock_guard lock(FProvenanceMutex);
    const std::size_t run = RunOf(StoredIndex(index), 0);
    return run < FSourceRuns.size() ? FSourceRuns[run].name : std::string();
}

// The name new items would now be filed under. Only this thread changes the
// runs, so it reads them unlocked.
bool AddressList::IsLastSource(std::string_view name) const
{
    if (FSourceChanged) return FNextSource == name;
    return !FSourceRuns.empty() && FSourceRuns.back().name == name;
}

// Most sources add nothing new (a file of known addresses): only their name
// is kept, in a buffer that is reused, until an item is appended.
void AddressList::SetSource(std::string_view name)
{
    if (IsLastSource(name)) return;
    FNextSource.assign(name);
    FSourceChanged = true;
}

void AddressList::StartSourceRun(std::size_t index)
{
    FSourceChanged = false;
    if (!FSourceRuns.empty() && FSourceRuns.back().name == FNextSource) return;
    std::lock_guard lock(FProvenanceMutex);
    FSourceRuns.push_back({index, FNextSource});
}

// The count byte is written by the appending thread only; readers load it.
std::uint64_t AddressList::TimesMet(std::string_view stored) const
{
    const unsigned char count = std::atomic_ref<unsigned char>(*CountByte(stored)).load(std::memory_order_acquire);
    if (count != kLargeCount) return count;
    std::lock_guard lock(FProvenanceMutex);
    return FLargeCounts.at(stored.data()).load(std::memory_order_relaxed);
}

std::atomic<std::uint64_t>& AddressList::LargeCount(const char* item)
{
    CachedCount& cached = FCountCache[CountCacheSlot(item)];
    if (cached.item == item) return *cached.times;
    auto found = FLargeCounts.find(item); // no other thread changes the map
    if (found == FLargeCounts.end()) {
        std::lock_guard lock(FProvenanceMutex);
        found = FLargeCounts.try_emplace(item, 0).first;
    }
    cached = {item, &found->second};
    return found->second;
}

// A count reaches the map before its byte tells readers to look there.
void AddressList::SetTimesMet(std::string_view stored, std::uint64_t times)
{
    std::atomic_ref<unsigned char> count(*CountByte(stored));
    if (times >= kLargeCount) {
        LargeCount(stored.data()).store(times, std::memory_order_relaxed);
        count.store(kLargeCount, std::memory_order_release);
    } else {
        count.store(static_cast<unsigned char>(times), std::memory_order_relaxed);
    }
}

void AddressList::MetAgain(std::string_view stored)
{
    std::atomic_ref<unsigned char> count(*CountByte(stored));
    const unsigned char now = count.load(std::memory_order_relaxed);
    if (now + 1u < kLargeCount) [[likely]] {
        count.store(static_cast<unsigned char>(now + 1), std::memory_order_relaxed);
        return;
    }
    // The addresses met most often come here at every meeting: their count
    // is found in the cache without a call.
    if (now == kLargeCount) {
        const CachedCount& cached = FCountCache[CountCacheSlot(stored.data())];
        if (cached.item == stored.data()) {
            cached.times->store(cached.times->load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            return;
        }
    }
    MetOften(stored, now);
}

void AddressList::MetOften(std::string_view stored, unsigned char now)
{
    if (now == kLargeCount) {
        std::atomic<std::uint64_t>& large = LargeCount(stored.data());
        large.store(large.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    } else {
        SetTimesMet(stored, now + 1u);
    }
}

void AddressList::SetFoldCase(bool fold)
{
    if (fold == FFoldCase) return;
    FFoldCase = fold;
    SlotTable placed(FIndex.size());
    PlaceItems(placed, FIndexShift, 0, FCount.load(), false);
    FIndex.swap(placed);
}

std::size_t AddressList::FindSlot(std::string_view item, std::uint64_t hash) const
{
    char header[kMaxHeader];
    const std::size_t headerSize = EncodeLength(item.size(), header);
    const std::size_t mask = FIndex.size() - 1;
    for (std::size_t slot = HomeSlot(hash);; slot = (slot + 1) & mask) {
        const std::uint64_t entry = FIndex[slot];
        if (entry == 0) return slot;
        if (!SameTag(entry, hash)) continue;
        const char* stored = SlotEntry(entry);
        if (stored != nullptr && Same(stored, item, header, headerSize)) return slot; // null: a removed item's
    }
}

// Equal headers mean equal lengths; a header is one byte up to 126 bytes.
inline bool AddressList::Same(const char* stored, std::string_view item, const char* header,
                              std::size_t headerSize) const
{
    if (headerSize == 1 ? stored[0] != header[0] : std::memcmp(stored, header, headerSize) != 0) return false;
    const char* bytes = stored + headerSize + kCountSize;
    if (FFoldCase) [[unlikely]] return EqualIgnoringCase({bytes, item.size()}, item);
    return EqualBytes(bytes, item.data(), item.size());
}

bool AddressList::IsInList(std::string_view item) const
{
    return FIndex[FindSlot(item, HashOf(item))] != 0;
}

// Room for one huge entry in a block of its own, backed by a temporary file;
// null when none can be had (the block is then taken from memory).
char* AddressList::FileBackedBlock(std::size_t size)
{
    FileBackedBytes block;
    if (!block.Reserve(size)) return nullptr;
    return FFileBackedBlocks.emplace_back(std::move(block)).Data();
}

const char* AddressList::Store(std::string_view item)
{
    char header[kMaxHeader];
    const std::size_t headerSize = EncodeLength(item.size(), header);
    const std::size_t needed = headerSize + kCountSize + item.size();
    if (needed + kJumpSize > FBlockLeft) {
        FNextBlockSize = std::max(needed + kJumpSize, std::min(kBlockSize, FNextBlockSize * 2));
        char* start = needed >= kFileBackedEntry ? FileBackedBlock(FNextBlockSize) : nullptr;
        if (start == nullptr) {
            Memory block(static_cast<char*>(std::malloc(FNextBlockSize)));
            if (!block) throw std::bad_alloc();
            start = block.get();
            Prefault(start, FNextBlockSize);
            FBlocks.push_back(std::move(block));
        }
        if (FBlockFree != nullptr) {
            *FBlockFree = kJump;
            std::memcpy(FBlockFree + 1, &start, sizeof start);
        }
        FBlockFree = start;
        FBlockLeft = FNextBlockSize;
    }
    char* stored = FBlockFree;
    std::memcpy(stored, header, headerSize);
    stored[headerSize] = 1;
    if (!item.empty()) std::memcpy(stored + headerSize + kCountSize, item.data(), item.size());
    FBlockFree += needed;
    FBlockLeft -= needed;
    return stored;
}

// The slots keep too few bits of the hash to place an item again, so every
// item is hashed anew, walking the entries in list order. On a list of
// millions the reading thread mostly waits for the filing one meanwhile, so
// a second thread places half of the items. Placing allocates nothing and
// cannot fail, so nothing is carried back from the helper.
void AddressList::GrowIndex()
{
    SlotTable grown(FIndex.size() * 2);
    const unsigned shift = FIndexShift - 1;
    const std::size_t count = FCount.load();
    const std::size_t half = (count / 2) >> kGroupBits << kGroupBits;
    std::thread helper;
    if (count >= kShareGrowthFrom) {
        try {
            helper = std::thread([&]() noexcept { PlaceItems(grown, shift, half, count, true); });
        } catch (const std::system_error&) {
            // No second thread to be had: this one places them all.
        }
    }
    PlaceItems(grown, shift, 0, helper.joinable() ? half : count, helper.joinable());
    if (helper.joinable()) helper.join();
    FIndex.swap(grown);
    FIndexShift = shift;
}

// Places the items [first, last) into `table`, each new slot asked for a few
// items ahead, as in AddAll(). `first` starts a group. With `shared`, another
// thread places other items into the same table: a slot is taken by an
// atomic exchange, and whoever loses it probes on. The table stays a valid
// one either way, since slots are only ever filled.
void AddressList::PlaceItems(SlotTable& table, unsigned shift, std::size_t first, std::size_t last,
                             bool shared) const noexcept
{
    const std::size_t mask = table.size() - 1;
    struct Pending {
        const char* entry;
        std::uint64_t hash;
    };
    Pending ring[kLookAhead];
    const char* entry = first < last ? GroupStart(first >> kGroupBits) : nullptr;
    const std::size_t count = last - first;
    for (std::size_t i = 0; i < count + kLookAhead; ++i) {
        Pending& pending = ring[i % kLookAhead];
        if (i >= kLookAhead && pending.entry != nullptr) {
            const std::uint64_t packed = PackSlot(pending.entry, pending.hash);
            std::size_t slot = pending.hash >> shift;
            while (!TakeSlot(table[slot], packed, shared)) slot = (slot + 1) & mask;
        }
        if (i < count) {
            if (i > 0) entry = NextEntry(entry);
            if (FRemovedCount != 0 && FRemoved.Contains(first + i)) {
                pending = {nullptr, 0}; // leaves no slot behind
                continue;
            }
            pending = {entry, HashOf(DecodeEntry(entry))};
            __builtin_prefetch(&table[pending.hash >> shift], 1);
        }
    }
}

[[gnu::always_inline]] inline bool AddressList::AddHashed(std::string_view item, std::uint64_t hash, bool met)
{
    const std::size_t slot = FindSlot(item, hash);
    if (FIndex[slot] != 0) {
        if (met) MetAgain(DecodeEntry(SlotEntry(FIndex[slot])));
        return false;
    }

    const std::size_t index = FCount.load(std::memory_order_relaxed);
    const bool startsGroup = (index & ((std::size_t{1} << kGroupBits) - 1)) == 0;
    const std::size_t group = index >> kGroupBits;
    if (const GroupPlace place = PlaceOfGroup(group); startsGroup && place.offset == 0) {
        // Each segment holds as many groups as all before it, plus the first segment's.
        const std::size_t groups = group + (std::size_t{1} << kFirstSegmentBits);
        FGroupStarts[place.segment] = std::make_unique_for_overwrite<const char*[]>(groups);
    }
    if (FSourceChanged) StartSourceRun(index);
    const char* stored = Store(item);
    FLastAppended = stored;
    if (startsGroup) GroupStart(group) = stored;
    FIndex[slot] = PackSlot(stored, hash);
    FCount.store(index + 1, std::memory_order_release);
    // Up to three quarters full: the slots are small, and a probe past a
    // wrong item rarely needs its bytes.
    if ((index + 1) * 4 > FIndex.size() * 3) GrowIndex();
    return true;
}

void AddressList::RemoveAt(std::span<const std::size_t> indices)
{
    const std::vector<std::size_t> stored = FRemoved.StoredIndices(indices);
    // Each removed item's slot stays taken, so that the probes past it go on,
    // but it leads nowhere; the next growth of the index drops it.
    for (const std::size_t index : stored) {
        const char* entry = EntryAt(index);
        const std::size_t mask = FIndex.size() - 1;
        std::size_t slot = HomeSlot(HashOf(DecodeEntry(entry)));
        while (SlotEntry(FIndex[slot]) != entry) slot = (slot + 1) & mask;
        FIndex[slot] = kRemovedSlot;
    }
    FRemoved.Add(stored);
    FRemovedCount = FRemoved.Count();
    FCountCache = {};
    if (FRemovedCount * 2 > FCount.load()) Compact();
}

std::vector<std::size_t> AddressList::StoredIndices(std::span<const std::size_t> indices) const
{
    if (FRemovedCount == 0) return {indices.begin(), indices.end()};
    return FRemoved.StoredIndices(indices);
}

bool AddressList::Removed(std::span<const std::size_t> stored) const
{
    const std::size_t count = FCount.load();
    return std::all_of(stored.begin(), stored.end(),
                       [&](std::size_t index) { return index < count && FRemoved.Contains(index); });
}

// A removed item's slot may have been kept, or dropped by a growth since:
// the item takes the first of either on its way from its home slot, where a
// look-up meets it before any empty slot.
void AddressList::IndexRemoved(std::span<const std::size_t> stored)
{
    const std::size_t mask = FIndex.size() - 1;
    for (const std::size_t index : stored) {
        const char* entry = EntryAt(index);
        const std::uint64_t hash = HashOf(DecodeEntry(entry));
        std::size_t slot = HomeSlot(hash);
        while (FIndex[slot] != 0 && FIndex[slot] != kRemovedSlot) slot = (slot + 1) & mask;
        FIndex[slot] = PackSlot(entry, hash);
    }
}

void AddressList::Unmark(std::span<const std::size_t> stored)
{
    FRemoved.Remove(stored);
    FRemovedCount = FRemoved.Count();
    FCountCache = {};
}

void AddressList::Compact()
{
    AddressList kept;
    kept.FFoldCase = FFoldCase;
    const std::size_t count = Count();
    InOrder items(*this);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view item = items.Next();
        kept.AddMet(item, items.TimesMet(), items.Source());
    }
    SwapContents(kept);
}

void AddressList::Clear()
{
    AddressList empty;
    empty.FFoldCase = FFoldCase;
    SwapContents(empty);
}

void AddressList::SwapContents(AddressList& other) noexcept
{
    FGroupStarts.swap(other.FGroupStarts);
    FRemoved.Swap(other.FRemoved);
    std::swap(FRemovedCount, other.FRemovedCount);
    const std::size_t count = FCount.load();
    FCount.store(other.FCount.load());
    other.FCount.store(count);
    FBlocks.swap(other.FBlocks);
    FFileBackedBlocks.swap(other.FFileBackedBlocks);
    std::swap(FBlockFree, other.FBlockFree);
    std::swap(FBlockLeft, other.FBlockLeft);
    std::swap(FNextBlockSize, other.FNextBlockSize);
    FIndex.swap(other.FIndex);
    std::swap(FIndexShift, other.FIndexShift);
    std::swap(FLastAppended, other.FLastAppended);
    std::swap(FFoldCase, other.FFoldCase);
    std::scoped_lock lock(FProvenanceMutex, other.FProvenanceMutex);
    FSourceRuns.swap(other.FSourceRuns);
    FNextSource.swap(other.FNextSource);
    std::swap(FSourceChanged, other.FSourceChanged);
    FLargeCounts.swap(other.FLargeCounts);
    std::swap(FStorageId, other.FStorageId);
    FCountCache = {};
    other.FCountCache = {};
}

bool AddressList::Add(std::string_view item)
{
    return AddHashed(item, HashOf(item));
}

bool AddressList::AddMet(std::string_view item, std::uint64_t times, std::string_view source)
{
    SetSource(source);
    if (!AddHashed(item, HashOf(item), false)) return false;
    if (times != 1) SetTimesMet(DecodeEntry(FLastAppended), times);
    return true;
}

bool AddressList::AddTimes(std::string_view item, std::uint64_t times, std::string_view source)
{
    const std::size_t slot = FindSlot(item, HashOf(item));
    if (FIndex[slot] == 0) return AddMet(item, times, source);
    const std::string_view stored = DecodeEntry(SlotEntry(FIndex[slot]));
    const std::uint64_t before = TimesMet(stored);
    // A count past the largest stays there, as a merge of many lists may add up to it.
    SetTimesMet(stored, times > std::numeric_limits<std::uint64_t>::max() - before
                            ? std::numeric_limits<std::uint64_t>::max()
                            : before + times);
    return false;
}

// Each look-up needs two places in memory, one found through the other: the
// index slot where it starts, then the entry that slot points to. AddAll()
// asks for both ahead of time, in two stages, so that the waits of many
// items overlap. Both are hints only; the look-up itself is exact.
void AddressList::PrefetchSlot(std::uint64_t hash) const
{
    __builtin_prefetch(&FIndex[HomeSlot(hash)]);
}

template <bool kTagFirst>
void AddressList::PrefetchBytes(std::uint64_t hash) const
{
    const std::uint64_t entry = FIndex[HomeSlot(hash)];
    if (entry != 0 && (!kTagFirst || SameTag(entry, hash))) __builtin_prefetch(SlotEntry(entry));
}

// In a list of a few hundred thousand the entries lie within what the
// processor keeps the pages of at hand, and asking for one another item
// holds costs little; in a list of millions it costs a walk of the page
// tables, and a new item, whose home slot mostly holds another one, pays
// it at every look-up. There the tag is asked first: another item's entry
// would not be read. Below, the test would only cost the look-ups of the
// items met again.
constexpr std::size_t kTagFirstFrom = std::size_t{1} << 20; // index slots

template <typename HashFor, typename Reached>
std::size_t AddressList::AddInOrder(std::span<const std::string_view> items, HashFor hashOf, Reached reached)
{
    if (FIndex.size() >= kTagFirstFrom) return AddInOrderWith<true>(items, hashOf, reached);
    return AddInOrderWith<false>(items, hashOf, reached);
}

template <bool kTagFirst, typename HashFor, typename Reached>
std::size_t AddressList::AddInOrderWith(std::span<const std::string_view> items, HashFor hashOf, Reached reached)
{
    constexpr std::size_t kRing = 2 * kLookAhead;
    std::uint64_t hashes[kRing];
    std::size_t appended = 0;
    const std::size_t n = items.size();
    for (std::size_t i = 0; i < n + kRing; ++i) {
        if (i >= kRing) {
            reached(i - kRing);
            if (AddHashed(items[i - kRing], hashes[i % kRing])) ++appended;
        }
        if (i >= kLookAhead && i - kLookAhead < n) PrefetchBytes<kTagFirst>(hashes[(i - kLookAhead) % kRing]);
        if (i < n) {
            hashes[i % kRing] = hashOf(i);
            PrefetchSlot(hashes[i % kRing]);
        }
    }
    return appended;
}

void AddressList::HashAll(std::span<const std::string_view> items, std::span<std::uint64_t> hashes) const
{
    if (FFoldCase) {
        std::transform(items.begin(), items.end(), hashes.begin(), FoldedHash);
    } else {
        std::transform(items.begin(), items.end(), hashes.begin(), [](std::string_view item) { return Hash(item); });
    }
}

std::size_t AddressList::AddAll(std::span<const std::string_view> items)
{
    return AddAll(items, {}, {});
}

std::size_t AddressList::AddAll(std::span<const std::string_view> items, std::span<const std::uint64_t> hashes)
{
    return AddAll(items, hashes, {});
}

std::size_t AddressList::AddAll(std::span<const std::string_view> items, std::span<const std::uint64_t> hashes,
                                std::span<const SourceChange> sources)
{
    auto next = sources.begin();
    const auto reached = [&](std::size_t i) {
        for (; next != sources.end() && next->from == i; ++next) SetSource(next->name);
    };
    std::size_t appended = 0;
    if (!hashes.empty()) {
        appended = AddInOrder(items, [&](std::size_t i) { return hashes[i]; }, reached);
    } else if (FFoldCase) {
        appended = AddInOrder(items, [&](std::size_t i) { return FoldedHash(items[i]); }, reached);
    } else {
        appended = AddInOrder(items, [&](std::size_t i) { return Hash(items[i]); }, reached);
    }
    for (; next != sources.end(); ++next) SetSource(next->name); // changes after the last item
    return appended;
}

} // namespace vorlix
