#include "formats/archive/TarPieces.h"

#include "core/decode/PieceCuts.h"
#include "formats/archive/ArchiveDecoder.h"
#include "formats/archive/FileRangeInput.h"

#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <memory>
#include <utility>

namespace vorlix::formats {

namespace {
constexpr std::size_t kHeader = 512;
constexpr std::size_t kTypeFlag = 156;

// A global header ('g') is read with the entry after it, from the place
// libarchive gives for that entry's headers.
bool StartsWithGlobalHeader(const FileRangeInput& input, la_int64_t place)
{
    std::array<char, kHeader> header{};
    return !input.CopyAt(static_cast<std::uint64_t>(place), header.data(), header.size()) || header[kTypeFlag] == 'g';
}
} // namespace

bool StartsUncompressedTar(std::string_view head)
{
    return head.size() >= 262 && head.substr(257, 5) == "ustar";
}

std::vector<FilePiece> TarPieces(int fd, std::uint64_t size, std::uint64_t pieceBytes,
                                 const std::function<bool()>& goOn)
{
    const std::unique_ptr<archive, int (*)(archive*)> reader(archive_read_new(), archive_read_free);
    if (!reader) return {};
    archive_read_support_format_tar(reader.get());
    FileRangeInput input(fd, 0, size);
    if (input.Open(reader.get()) != ARCHIVE_OK) return {};
    PieceCuts cuts(size, pieceBytes);
    archive_entry* entry = nullptr;
    for (;;) {
        if (!goOn()) return {};
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        const la_int64_t place = archive_read_header_position(reader.get());
        // A block that is no header (ARCHIVE_RETRY) makes the entries' places
        // uncertain: the tar is read whole, as one reader would.
        if (status < ARCHIVE_WARN || status == ARCHIVE_RETRY || place < 0 || StartsWithGlobalHeader(input, place)) {
            return {};
        }
        const char* path = archive_entry_pathname(entry);
        if (path != nullptr && MarksOfficeDocument(path)) return {};
        cuts.MayStartAt(static_cast<std::uint64_t>(place));
        if (archive_read_data_skip(reader.get()) != ARCHIVE_OK) return {};
    }
    return std::move(cuts).Done();
}

} // namespace vorlix::formats
