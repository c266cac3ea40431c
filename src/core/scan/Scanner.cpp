#include "core/scan/Scanner.h"

#include "core/base/SimdBytes.h"

#include <bit>
#include <cstdint>

namespace vorlix {

namespace {
#if defined(__SSE2__)
constexpr std::size_t kChunk = 16;

// Bit i is set when byte i of the 16 at `p` is an address character.
std::uint32_t AddressCharMask(const char* p)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i folded = _mm_or_si128(bytes, _mm_set1_epi8(0x20)); // 'A'-'Z' onto 'a'-'z'
    __m128i accepted = _mm_or_si128(InByteRange(bytes, '0', '9'), InByteRange(folded, 'a', 'z'));
    accepted = _mm_or_si128(accepted, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('-')));
    accepted = _mm_or_si128(accepted, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('.')));
    accepted = _mm_or_si128(accepted, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('_')));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(accepted));
}
#endif
} // namespace

std::size_t AddressRunEnd(std::string_view text, std::size_t from)
{
#if defined(__SSE2__)
    for (; from + kChunk <= text.size(); from += kChunk) {
        const std::uint32_t others = ~AddressCharMask(text.data() + from) & 0xFFFFu;
        // The lowest set bit is the first byte outside the run: bit 4 in a block at 16 gives 20.
        if (others != 0) return from + static_cast<std::size_t>(std::countr_zero(others));
    }
#endif
    while (from < text.size() && IsAddressChar(text[from])) ++from;
    return from;
}

std::size_t AddressRunStart(std::string_view text, std::size_t end)
{
#if defined(__SSE2__)
    for (; end >= kChunk; end -= kChunk) {
        const std::uint32_t others = ~AddressCharMask(text.data() + end - kChunk) & 0xFFFFu;
        // The highest set bit is the last byte outside the run, which starts just after it. With
        // `end` 40 and byte 30 outside, bit 6 is set, 25 zeros lead, and 40 - 16 + 32 - 25 gives
        // 31.
        if (others != 0) return end - kChunk + 32 - static_cast<std::size_t>(std::countl_zero(others));
    }
#endif
    while (end > 0 && IsAddressChar(text[end - 1])) --end;
    return end;
}

// `at` must lie inside `text`; the byte there is taken as the '@' without a check.
std::string_view ExtractAddress(std::string_view text, std::size_t at)
{
    const std::size_t start = AddressRunStart(text, at);
    const std::size_t stop = AddressRunEnd(text, at + 1);
    return text.substr(start, stop - start);
}

namespace {
#if defined(__SSE2__)
// Candidates are mostly a few dozen bytes: the places of '@' and '.' in
// one pass of 16-byte loads cost less than the two calls to memchr.
constexpr std::size_t kMaskedUpTo = 64;

struct Marks {
    std::uint64_t at = 0;
    std::uint64_t dot = 0;
};

void MarkChunk(const char* p, std::size_t offset, Marks& marks)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto bits = [&](char c) {
        return std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))))};
    };
    marks.at |= bits('@') << offset;
    marks.dot |= bits('.') << offset;
}

// For 16 to 64 bytes; the last load overlaps the one before it.
Marks MarkAtsAndDots(std::string_view text)
{
    Marks marks;
    std::size_t from = 0;
    for (; from + kChunk <= text.size(); from += kChunk) MarkChunk(text.data() + from, from, marks);
    if (from < text.size()) MarkChunk(text.data() + text.size() - kChunk, text.size() - kChunk, marks);
    return marks;
}
#endif

bool HasAtThenDot(std::string_view candidate)
{
#if defined(__SSE2__)
    if (candidate.size() >= kChunk && candidate.size() <= kMaskedUpTo) {
        const Marks marks = MarkAtsAndDots(candidate);
        if (marks.at == 0) return false;
        const auto at = static_cast<std::size_t>(std::countr_zero(marks.at));
        return at != 0 && at + 1 != candidate.size() && (marks.dot >> at) != 0;
    }
#endif
    const std::size_t at = candidate.find('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == candidate.size()) return false;
    return candidate.find('.', at) != std::string_view::npos;
}
} // namespace

bool IsValidAddress(std::string_view candidate)
{
    if (candidate.empty()) return false;
    const char first = candidate.front();
    if (first == '-' || first == '.') return false;
    const char last = candidate.back();
    if (last == '-' || last == '.' || last == '_' || (last >= '0' && last <= '9')) return false;
    return HasAtThenDot(candidate);
}

} // namespace vorlix
