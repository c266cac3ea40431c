#include "CandidateStream.h"

#include "Scanner.h"

#include <cstring>
#include <utility>

namespace vorlix {

void CandidateStream::FoundJoined(std::string joined)
{
    FFound.push_back(FJoined.emplace_back(std::move(joined)));
}

void CandidateStream::ClearFound()
{
    FFound.clear();
    FJoined.clear();
}

// Extends the pending candidate by the leading run of `piece`; true when that
// run ended inside the piece, so the candidate is complete and found.
bool CandidateStream::CompletePending(std::string_view piece)
{
    std::size_t run = 0;
    while (run < piece.size() && IsAddressChar(piece[run])) ++run;
    FPending.append(piece.data(), run);
    if (run == piece.size()) return false;
    FoundJoined(std::move(FPending));
    FHasPending = false;
    FPending.clear();
    return true;
}

void CandidateStream::Feed(std::string_view piece)
{
    if (piece.empty()) return;
    if (FHasPending && !CompletePending(piece)) {
        FCarry.append(piece);
        return;
    }
    const char* const data = piece.data();
    const std::size_t n = piece.size();
    std::size_t from = 0;
    while (from < n) {
        const void* hit = std::memchr(data + from, '@', n - from);
        if (hit == nullptr) break;
        const std::size_t at = static_cast<const char*>(hit) - data;
        std::size_t left = at;
        while (left > 0 && IsAddressChar(data[left - 1])) --left;
        std::size_t right = at + 1;
        while (right < n && IsAddressChar(data[right])) ++right;
        const bool joinsCarry = left == 0 && !FCarry.empty();
        if (right == n) {
            FPending.assign(joinsCarry ? FCarry : std::string());
            FPending.append(data + left, n - left);
            FHasPending = true;
            break;
        }
        if (joinsCarry) {
            FoundJoined(FCarry + std::string(data, right));
        } else {
            FFound.push_back(piece.substr(left, right - left));
        }
        // The right run holds no '@', so the next one cannot come before its end.
        from = right;
    }
    KeepTrailingRun(piece);
}

void CandidateStream::KeepTrailingRun(std::string_view piece)
{
    std::size_t start = piece.size();
    while (start > 0 && IsAddressChar(piece[start - 1])) --start;
    if (start == 0) {
        FCarry.append(piece);
    } else {
        FCarry.assign(piece.substr(start));
    }
}

void CandidateStream::Finish()
{
    if (FHasPending) FoundJoined(std::move(FPending));
    Reset();
}

void CandidateStream::Reset()
{
    FHasPending = false;
    FPending.clear();
    FCarry.clear();
}

} // namespace vorlix
