#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

namespace vorlix {

// 0xFF in each of the 16 bytes that lies from `low` to `high` (both below
// 0x80), 0 elsewhere. The compares are signed: bytes from 0x80 up are
// negative and fall outside every such range.
inline __m128i InByteRange(__m128i bytes, char low, char high)
{
    return _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(static_cast<char>(low - 1))),
                         _mm_cmplt_epi8(bytes, _mm_set1_epi8(static_cast<char>(high + 1))));
}

} // namespace vorlix
#endif
