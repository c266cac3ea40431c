#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix {

// Finds the candidate of every '@' in a text that arrives in pieces of any
// size. The candidates are exactly those of the whole text joined together:
// a run of address characters that straddles two pieces is joined, and the
// candidates come out in the order of their '@'.
//
// Found() lists the candidates found since the last ClearFound(). Each one
// stays valid until then: it lies either in a piece fed meanwhile (which the
// caller keeps) or, when joined across pieces, in the stream's own storage.
class CandidateStream {
public:
    void Feed(std::string_view piece);
    // Ends the text: the last candidate, if its right run was still open, is
    // found now, and the next piece starts a new text.
    void Finish();
    // Drops whatever is held of an unfinished text (not what was found).
    void Reset();

    const std::vector<std::string_view>& Found() const { return FFound; }
    void ClearFound();

private:
    bool CompletePending(std::string_view piece);
    void KeepTrailingRun(std::string_view piece);
    void FoundJoined(std::string joined);

    std::vector<std::string_view> FFound;
    std::deque<std::string> FJoined; // the found candidates that no piece holds whole
    std::string FCarry;              // the run of address characters that ends the text so far
    std::string FPending;            // a candidate whose right run reached the end of the last piece
    bool FHasPending = false;
};

} // namespace vorlix
