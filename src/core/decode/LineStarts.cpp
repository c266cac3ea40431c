/*
 * Finds a line break by the byte after it, testing sixteen places at once under SSE2 and leaving
 * the tail, or everything without SSE2, to a plain loop.
 */
#include "core/decode/LineStarts.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorlix {

std::size_t NextBreakBefore(std::string_view text, std::size_t from, char first, char second)
{
    std::size_t at = from;
#if defined(__SSE2__)
    const __m128i breaks = _mm_set1_epi8('\n');
    const __m128i firsts = _mm_set1_epi8(first);
    const __m128i seconds = _mm_set1_epi8(second);
    // Seventeen, since `next` reads one byte further: at 0 the loads cover bytes 0 to 16.
    for (; at + 17 <= text.size(); at += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at + 1));
        const __m128i starts = _mm_or_si128(_mm_cmpeq_epi8(next, firsts), _mm_cmpeq_epi8(next, seconds));
        const int mask = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, breaks), starts));
        // The lowest set bit is the earliest match.
        if (mask != 0) return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    // A break ending the text has no follower and doesn't count.
    for (; at + 1 < text.size(); ++at) {
        if (text[at] == '\n' && (text[at + 1] == first || text[at + 1] == second)) return at;
    }
    return text.size();
}

} // namespace vorlix
