#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vorlix {

// Finds the candidate of every '@' in a text that arrives in pieces of any
// size. The candidates are exactly those of the whole text joined together:
// a run of address characters that straddles two pieces is joined, and the
// candidates come out in the order of their '@'.
class CandidateStream {
public:
    using Sink = std::function<void(std::string_view candidate)>;

    explicit CandidateStream(Sink sink);

    void Feed(std::string_view piece);
    // Ends the text: the last candidate, if its right run was still open, is
    // handed out, and the next piece starts a new text.
    void Finish();
    // Drops whatever is held of an unfinished text.
    void Reset();

private:
    bool CompletePending(std::string_view piece);
    void KeepTrailingRun(std::string_view piece);

    Sink FSink;
    std::string FCarry;   // the run of address characters that ends the text so far
    std::string FPending; // a candidate whose right run reached the end of the last piece
    bool FHasPending = false;
};

} // namespace vorlix
