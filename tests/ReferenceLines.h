#pragma once

// The lines of a text file read one byte at a time by the rules, as plainly
// as they can be written down: the yardstick for the block-wise reader, in
// the tests and the fuzzer.

#include "TestText.h"
#include "core/decode/TextFilter.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

inline std::vector<std::string> ReferenceLines(std::string_view bytes)
{
    std::vector<std::string> lines;
    const std::size_t n = bytes.size();
    std::size_t pos = 0;
    while (pos < n && bytes[pos] != '\x1A') {
        std::string content;
        for (; pos < n; ++pos) {
            const char c = bytes[pos];
            if (c == '\n' || c == '\x1A' || (c == '\r' && pos + 1 < n && bytes[pos + 1] == '\n')) break;
            if (c != '\r') content += c;
        }
        lines.push_back(content);
        if (pos < n && bytes[pos] == '\x1A') ++pos;
        for (; pos < n && bytes[pos] != '\x1A'; ++pos) {
            if (bytes[pos] == '\n') {
                ++pos;
                break;
            }
        }
    }
    return lines;
}

inline Candidates CandidatesOfLines(std::string_view bytes)
{
    Candidates found;
    for (const std::string& line : ReferenceLines(bytes)) {
        for (std::string& candidate : CandidatesOf(line)) found.push_back(std::move(candidate));
    }
    return found;
}

// The candidates of a file's bytes pushed through the filter in blocks of the given sizes.
inline Candidates FilteredCandidates(std::string_view bytes, const std::vector<std::size_t>& blockSizes)
{
    Candidates found;
    vorlix::CandidateStream stream;
    vorlix::FoundCandidates blockFound;
    vorlix::TextFilter filter;
    std::size_t pos = 0;
    for (std::size_t i = 0; pos < bytes.size() && !filter.Ended(); ++i) {
        const std::size_t size = std::min(blockSizes[i % blockSizes.size()], bytes.size() - pos);
        filter.Push(bytes.substr(pos, size), [&](std::string_view piece) { stream.Feed(piece, blockFound); });
        // What was found must be taken before the block goes.
        found.insert(found.end(), blockFound.items.begin(), blockFound.items.end());
        blockFound.Clear();
        pos += size;
    }
    stream.Finish(blockFound);
    found.insert(found.end(), blockFound.items.begin(), blockFound.items.end());
    return found;
}
