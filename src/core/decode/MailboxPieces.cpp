#include "core/decode/MailboxPieces.h"

#include "core/base/Flow.h"
#include "core/base/MappedScan.h"
#include "core/decode/LineStarts.h"
#include "core/decode/MailDecoder.h"
#include "core/decode/PieceCuts.h"

#include <algorithm>
#include <cstring>

namespace vorlix {

namespace {
constexpr std::string_view kFromLine = "From ";
// A mailbox on disk is cut a window at a time, so that no more than this
// of it is mapped at once.
constexpr std::uint64_t kWindow = 8 << 20;
// What a window must see before and after the places it judges.
constexpr std::uint64_t kLookBehind = 3;
constexpr std::uint64_t kLookAhead = MailDecoder::kMaxLine + kFromLine.size();

// `box` holds the bytes of the file from `base` on; `at` (an index into it)
// is the file's start only when `base` is 0, and has the bytes before it
// that tell a blank line otherwise.
bool AfterBlankLine(std::string_view box, std::size_t at)
{
    if (at == 0) return true;
    if (box[at - 1] != '\n') return false;
    if (at == 1 || box[at - 2] == '\n') return true;
    return box[at - 2] == '\r' && (at == 2 || box[at - 3] == '\n');
}

bool StartsMessage(std::string_view box, std::size_t at)
{
    if (box.compare(at, kFromLine.size(), kFromLine) != 0 || !AfterBlankLine(box, at)) return false;
    const std::size_t reach = std::min(box.size() - at, MailDecoder::kMaxLine);
    return std::memchr(box.data() + at, '\n', reach) != nullptr;
}

struct Cutting {
    PieceCuts cuts;
    std::uint64_t messages = 0; // started before the place judged
    // The window: its bytes start at the file's `base`; it judges the
    // places [from, to) of the file.
    std::uint64_t base = 0;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
};

void MessageStarts(Cutting& cutting, std::uint64_t place)
{
    cutting.cuts.MayStartAt(place, cutting.messages++);
}

// Judges the places of one window; owns nothing, as a mapped scan must.
void CutWindow(std::string_view box, void* context)
{
    Cutting& cutting = *static_cast<Cutting*>(context);
    const std::size_t first = cutting.from - cutting.base;
    const std::size_t last = cutting.to - cutting.base;
    if (first == 0 && cutting.base == 0 && StartsMessage(box, 0)) MessageStarts(cutting, 0);
    for (std::size_t at = NextBreakBefore(box, first == 0 ? 0 : first - 1, 'F', 'F'); at + 1 < last;
         at = NextBreakBefore(box, at + 1, 'F', 'F')) {
        if (at + 1 >= first && StartsMessage(box, at + 1)) MessageStarts(cutting, cutting.base + at + 1);
    }
}

// The pieces are handed on between windows, never from inside the scan of
// one: a mapped scan's callback must not block or throw.
template <typename ScanWindow>
std::vector<FilePiece> Cut(std::uint64_t size, std::uint64_t pieceBytes, ScanWindow scanWindow,
                           const FileKind::PieceFound* found = nullptr)
{
    Cutting cutting{PieceCuts(size, pieceBytes)};
    for (std::uint64_t from = 0; from < size; from += kWindow) {
        cutting.from = from;
        cutting.to = std::min(size, from + kWindow);
        cutting.base = from < kLookBehind ? 0 : from - kLookBehind;
        const std::uint64_t end = std::min(size, cutting.to + kLookAhead);
        switch (scanWindow(cutting.base, end - cutting.base, cutting)) {
        case Flow::EndRun:
            return {};
        case Flow::EndFile: // unreadable from here on: what was handed on is read, and the rest as one
            if (!cutting.cuts.HandedAny()) return {};
            return std::move(cutting.cuts).Done();
        case Flow::Continue:
            break;
        }
        if (found != nullptr && !cutting.cuts.HandOnEnded(*found)) return {};
    }
    return std::move(cutting.cuts).Done();
}
} // namespace

std::vector<FilePiece> MailboxPieces(std::string_view box, std::uint64_t pieceBytes)
{
    return Cut(box.size(), pieceBytes, [box](std::uint64_t from, std::uint64_t length, Cutting& cutting) {
        CutWindow(box.substr(from, length), &cutting);
        return Flow::Continue;
    });
}

std::vector<FilePiece> MailboxPiecesOnDisk(int fd, std::uint64_t size, std::uint64_t pieceBytes,
                                           const std::function<bool()>& goOn, const FileKind::PieceFound& found)
{
    const auto scanWindow = [fd, &goOn](std::uint64_t from, std::uint64_t length, Cutting& cutting) {
        if (!goOn()) return Flow::EndRun;
        return ScanMapped(fd, from, length, CutWindow, &cutting) ? Flow::Continue : Flow::EndFile;
    };
    return Cut(size, pieceBytes, scanWindow, found ? &found : nullptr);
}

} // namespace vorlix
