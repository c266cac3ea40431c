#pragma once

#include "core/scan/CandidateStream.h"
#include "core/scan/Scanner.h"

#include <string>
#include <string_view>
#include <vector>

using namespace std::string_literals;

using Candidates = std::vector<std::string>;

// The candidates of one whole text, straight from the scanner: one for each
// '@', in text order.
inline Candidates CandidatesOf(std::string_view text)
{
    Candidates found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '@') found.emplace_back(vorlix::ExtractAddress(text, i));
    }
    return found;
}

// The candidates a CandidateStream hands out for the given pieces.
inline Candidates StreamedCandidates(const std::vector<std::string_view>& pieces,
                                     std::size_t carriedInMemory = vorlix::CarriedRun::kInMemory,
                                     std::size_t joinedInMemory = vorlix::SpillableText::kInMemory)
{
    vorlix::CandidateStream stream(carriedInMemory, joinedInMemory);
    vorlix::FoundCandidates found;
    for (std::string_view piece : pieces) stream.Feed(piece, found);
    stream.Finish(found);
    return {found.items.begin(), found.items.end()};
}

// ASCII text as UTF-16, little and big endian, without a byte-order mark.
inline std::string Utf16Le(std::string_view ascii)
{
    std::string out;
    for (char c : ascii) out.append({c, '\0'});
    return out;
}

inline std::string Utf16Be(std::string_view ascii)
{
    std::string out;
    for (char c : ascii) out.append({'\0', c});
    return out;
}
