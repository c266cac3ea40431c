#pragma once

#include "core/scan/CandidateStream.h"
#include "core/scan/Scanner.h"

#include <algorithm>
#include <cstdint>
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

// Bytes in base64, padded, in one line.
inline std::string ToBase64(std::string_view bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = 0;
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        for (std::size_t k = 0; k < 3; ++k) group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k) text += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return text;
}

// A word processor's document part of one paragraph: one run of `letters`
// x's, which a parser holds whole before it hands the text on.
inline std::string DocumentOfOneLongRun(std::size_t letters)
{
    return "<w:document xmlns:w=\"w\"><w:p><w:t>" + std::string(letters, 'x') + "</w:t></w:p></w:document>";
}
