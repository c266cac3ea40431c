#include "formats/office/OleDirectory.h"

#include "formats/office/LittleEndian.h"

#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vorlix::formats {

namespace {
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kEntrySize = 128;
constexpr std::size_t kHeaderFatSectors = 109;
// An entry's three links follow one another: left sibling, right sibling, first child.
constexpr std::size_t kLeftSibling = 0x44;
constexpr std::size_t kRightSibling = 0x48;

// The file's sectors, as the header lays them out.
class Sectors {
public:
    Sectors(int fd, std::size_t size, std::uint64_t fileSize)
        : FFd(fd)
        , FSize(size)
        , FCount(fileSize > size ? (fileSize - size) / size : 0)
    {
    }

    std::uint64_t Count() const { return FCount; }
    bool Read(std::uint32_t sector, std::vector<unsigned char>& into) const
    {
        if (sector >= FCount) return false;
        into.resize(FSize);
        const auto offset = static_cast<off_t>((static_cast<std::uint64_t>(sector) + 1) * FSize);
        return ::pread(FFd, into.data(), FSize, offset) == static_cast<ssize_t>(FSize);
    }
    std::size_t WordsPerSector() const { return FSize / 4; }

private:
    int FFd;
    std::size_t FSize;
    std::uint64_t FCount;
};

// The sector numbers of the allocation table, from the header and the chain
// of extra sectors that list more of them.
bool FatSectors(const unsigned char* header, const Sectors& sectors, std::vector<std::uint32_t>& fat)
{
    const std::uint32_t count = LittleEndian32(header + 0x2C);
    if (count > sectors.Count()) return false;
    for (std::size_t i = 0; i < kHeaderFatSectors && fat.size() < count; ++i) fat.push_back(LittleEndian32(header + 0x4C + 4 * i));
    std::uint32_t next = LittleEndian32(header + 0x44);
    std::vector<unsigned char> block;
    for (std::uint64_t steps = 0; fat.size() < count; ++steps) {
        if (steps > sectors.Count() || !sectors.Read(next, block)) return false;
        for (std::size_t i = 0; i + 1 < sectors.WordsPerSector() && fat.size() < count; ++i) {
            fat.push_back(LittleEndian32(block.data() + 4 * i));
        }
        next = LittleEndian32(block.data() + 4 * (sectors.WordsPerSector() - 1));
    }
    return true;
}

// The allocation table itself: for each sector, the next one of its chain.
bool ReadFat(const unsigned char* header, const Sectors& sectors, std::vector<std::uint32_t>& table)
{
    std::vector<std::uint32_t> fatSectors;
    if (!FatSectors(header, sectors, fatSectors)) return false;
    std::vector<unsigned char> block;
    for (const std::uint32_t sector : fatSectors) {
        if (!sectors.Read(sector, block)) return false;
        for (std::size_t i = 0; i < sectors.WordsPerSector(); ++i) table.push_back(LittleEndian32(block.data() + 4 * i));
    }
    return true;
}

// The directory's entries, following its chain; false on a loop or a break.
bool ReadDirectory(std::uint32_t first, const Sectors& sectors, const std::vector<std::uint32_t>& fat,
                   std::vector<unsigned char>& entries)
{
    std::vector<unsigned char> block;
    std::uint32_t sector = first;
    for (std::uint64_t steps = 0; sector != kEndOfChain; ++steps) {
        if (steps > sectors.Count() || sector >= fat.size() || !sectors.Read(sector, block)) return false;
        entries.insert(entries.end(), block.begin(), block.end());
        sector = fat[sector];
    }
    return true;
}

// The root entry heads the tree and has no siblings; libgsf would take a
// sibling of the root for a second root, read none of it and never free it.
bool RootStandsAlone(const std::vector<unsigned char>& entries)
{
    return entries.size() >= kEntrySize && LittleEndian32(entries.data() + kLeftSibling) == kNoEntry &&
           LittleEndian32(entries.data() + kRightSibling) == kNoEntry;
}

// The depth of the tree of left, right and child links from the root entry,
// walked without recursion; false when deeper than allowed or an entry comes twice.
bool TreeIsShallow(const std::vector<unsigned char>& entries)
{
    const std::size_t count = entries.size() / kEntrySize;
    if (count == 0) return false;
    std::vector<bool> seen(count, false);
    std::vector<std::pair<std::uint32_t, int>> open{{0, 0}};
    while (!open.empty()) {
        const auto [entry, depth] = open.back();
        open.pop_back();
        if (entry >= count || seen[entry] || depth > kMaxOleDepth) return false;
        seen[entry] = true;
        const unsigned char* links = entries.data() + entry * kEntrySize + kLeftSibling;
        for (int link = 0; link < 3; ++link) {
            const std::uint32_t next = LittleEndian32(links + 4 * link);
            if (next != kNoEntry) open.emplace_back(next, depth + 1);
        }
    }
    return true;
}
} // namespace

bool OleDirectoryIsSafe(int fd)
{
    struct stat st {};
    unsigned char header[kHeaderSize];
    if (::fstat(fd, &st) != 0 || ::pread(fd, header, kHeaderSize, 0) != static_cast<ssize_t>(kHeaderSize)) return false;
    const unsigned shift = static_cast<unsigned>(header[0x1E]) | static_cast<unsigned>(header[0x1F]) << 8;
    if (shift != 9 && shift != 12) return false;
    const Sectors sectors(fd, std::size_t{1} << shift, static_cast<std::uint64_t>(st.st_size));
    std::vector<std::uint32_t> fat;
    std::vector<unsigned char> entries;
    return ReadFat(header, sectors, fat) && ReadDirectory(LittleEndian32(header + 0x30), sectors, fat, entries) &&
           TreeIsShallow(entries) && RootStandsAlone(entries);
}

} // namespace vorlix::formats
