/*
 * Finds candidates piece by piece, holding two things between calls: the address run that ends the
 * text so far, and a candidate whose right run is still open. Both can be needed at once, since
 * the characters after one '@' may be the left part of the next. Finish() or Reset() has to
 * separate two texts, or their runs would be joined.
 */
#include "core/scan/CandidateStream.h"
#include "core/base/WorkCount.h"

#include "core/scan/Scanner.h"

#include <cstring>
#include <utility>

namespace vorlix {

// Extends the pending candidate by the leading run of `piece`; true when that
// run ended inside the piece, so the candidate is complete and found.
bool CandidateStream::CompletePending(std::string_view piece, FoundCandidates& found)
{
    const std::size_t run = AddressRunEnd(piece, 0);
    FPending.Append(piece.substr(0, run));
    if (run == piece.size()) return false;
    found.AddJoined(std::exchange(FPending, SpillableText(FJoinedInMemory)));
    FHasPending = false;
    return true;
}

void CandidateStream::Feed(std::string_view piece, FoundCandidates& found)
{
    if (piece.empty()) return;
    if (FHasPending && !CompletePending(piece, found)) {
        // The whole piece was address characters, so it also lengthens the left part of a possible
        // next '@'.
        FCarry.Append(piece);
        return;
    }
    const char* const data = piece.data();
    const std::size_t n = piece.size();
    CountWork(n);
    std::size_t from = 0;
    while (from < n) {
        const void* hit = std::memchr(data + from, '@', n - from);
        if (hit == nullptr) break;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
        const std::size_t left = AddressRunStart(piece, at);
        const std::size_t right = AddressRunEnd(piece, at + 1);
        CountWork(right - left);
        const bool joinsCarry = left == 0 && !FCarry.Empty();
        // The run touches the end of the piece and may go on in the next, so the candidate is not
        // found yet.
        if (right == n) {
            FPending.Clear();
            if (joinsCarry) FCarry.AppendTo(FPending);
            FPending.Append(std::string_view(data + left, n - left));
            FHasPending = true;
            break;
        }
        if (joinsCarry) {
            SpillableText joined(FJoinedInMemory);
            FCarry.AppendTo(joined);
            joined.Append(std::string_view(data, right));
            found.AddJoined(std::move(joined));
        } else {
            found.items.push_back(piece.substr(left, right - left));
        }
        // The right run holds no '@', so the next one cannot come before its end.
        from = right;
    }
    KeepTrailingRun(piece);
}

void CandidateStream::KeepTrailingRun(std::string_view piece)
{
    const std::size_t start = AddressRunStart(piece, piece.size());
    CountWork(piece.size() - start);
    // A piece that is one unbroken run extends the carry; otherwise only its tail counts, which is
    // empty after a closing non-address character.
    if (start == 0) {
        FCarry.Append(piece);
    } else {
        FCarry.Assign(piece.substr(start));
    }
}

void CandidateStream::Finish(FoundCandidates& found)
{
    if (FHasPending) found.AddJoined(std::exchange(FPending, SpillableText(FJoinedInMemory)));
    Reset();
}

void CandidateStream::Reset()
{
    FHasPending = false;
    FPending.Clear();
    FCarry.Clear();
}

} // namespace vorlix
