#pragma once

#include "core/scan/CarriedRun.h"
#include "core/base/SpillableText.h"

#include <deque>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

namespace vorlix {

// Finds the candidate of every '@' in a text that arrives in pieces of any
// size. The candidates are exactly those of the whole text joined together:
// a run of address characters that straddles two pieces is joined, and the
// candidates come out in the order of their '@'.
//
// Candidates in the order found. Most lie in the text that was fed (which the
// owner keeps meanwhile); one joined across two pieces is held here.
struct FoundCandidates {
    std::vector<std::string_view> items;
    std::deque<SpillableText> joined;

    void AddJoined(SpillableText candidate) { items.push_back(joined.emplace_back(std::move(candidate)).View()); }
    bool Empty() const { return items.empty(); }
    void Clear()
    {
        items.clear();
        joined.clear();
    }
};

class CandidateStream {
public:
    // `carriedInMemory`: how much of a run of address characters is kept in
    // memory before the rest goes to a temporary file; `joinedInMemory`: the
    // same for a candidate joined across pieces.
    explicit CandidateStream(std::size_t carriedInMemory = CarriedRun::kInMemory,
                             std::size_t joinedInMemory = SpillableText::kInMemory)
        : FCarry(carriedInMemory)
        , FPending(joinedInMemory)
        , FJoinedInMemory(joinedInMemory)
    {
    }

    void Feed(std::string_view piece, FoundCandidates& found);
    // Ends the text: the last candidate, if its right run was still open, is
    // found now, and the next piece starts a new text.
    void Finish(FoundCandidates& found);
    // Drops whatever is held of an unfinished text.
    void Reset();

private:
    bool CompletePending(std::string_view piece, FoundCandidates& found);
    void KeepTrailingRun(std::string_view piece);

    CarriedRun FCarry;      // the run of address characters that ends the text so far
    SpillableText FPending; // a candidate whose right run reached the end of the last piece
    std::size_t FJoinedInMemory;
    bool FHasPending = false;
};

} // namespace vorlix
