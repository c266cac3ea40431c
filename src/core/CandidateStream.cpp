/*
 * Cuts a text fed in pieces into one candidate per '@', made of the address runs on both sides of
 * it. Between calls it holds the run that ends the text so far, a possible left side, and a
 * candidate whose right side is still open. Finish closes that candidate where the text ends.
 */
#include "core/CandidateStream.h"

#include "core/Scanner.h"

#include <cstring>
#include <utility>

namespace vorlix {

// Extends the pending candidate by the leading run of `piece`; true when that
// run ended inside the piece, so the candidate is complete and found.
bool CandidateStream::CompletePending(std::string_view piece, FoundCandidates& found)
{
    const std::size_t run = AddressRunEnd(piece, 0);
    FPending.append(piece.data(), run);
    if (run == piece.size()) return false;
    found.AddJoined(std::move(FPending));
    FHasPending = false;
    FPending.clear();
    return true;
}

void CandidateStream::Feed(std::string_view piece, FoundCandidates& found)
{
    if (piece.empty()) return;
    if (FHasPending && !CompletePending(piece, found)) {
        // The whole piece is one run without '@', so it also lengthens the left side of a later
        // '@'.
        FCarry.Append(piece);
        return;
    }
    const char* const data = piece.data();
    const std::size_t n = piece.size();
    std::size_t from = 0;
    while (from < n) {
        const void* hit = std::memchr(data + from, '@', n - from);
        if (hit == nullptr) break;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
        const std::size_t left = AddressRunStart(piece, at);
        const std::size_t right = AddressRunEnd(piece, at + 1);
        const bool joinsCarry = left == 0 && !FCarry.Empty();
        if (right == n) {
            // After "a@b", the piece "c@d" first completes "a@bc"; the carried "b" then joins here
            // to give "bc@d", still open.
            FPending = joinsCarry ? FCarry.Text() : std::string();
            FPending.append(data + left, n - left);
            FHasPending = true;
            break;
        }
        if (joinsCarry) {
            std::string joined = FCarry.Text();
            joined.append(data, right);
            found.AddJoined(std::move(joined));
        } else {
            // A view, not a copy: the piece's bytes must stay in place while `found` is used.
            found.items.push_back(piece.substr(left, right - left));
        }
        // The right run holds no '@', so the next one cannot come before its end.
        from = right;
    }
    // Comes after the loop, which still needs the old carry.
    KeepTrailingRun(piece);
}

void CandidateStream::KeepTrailingRun(std::string_view piece)
{
    const std::size_t start = AddressRunStart(piece, piece.size());
    if (start == 0) {
        FCarry.Append(piece);
    } else {
        // Empty when the piece ends outside a run, which drops the old carry.
        FCarry.Assign(piece.substr(start));
    }
}

void CandidateStream::Finish(FoundCandidates& found)
{
    if (FHasPending) found.AddJoined(std::move(FPending));
    Reset();
}

void CandidateStream::Reset()
{
    FHasPending = false;
    FPending.clear();
    FCarry.Clear();
}

} // namespace vorlix
