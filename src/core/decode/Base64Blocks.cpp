#include "core/decode/Base64Blocks.h"

#include "core/base/SimdBytes.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vorlix {

#if defined(__x86_64__)
namespace {
constexpr std::size_t kBlock = 16;

// The sextets of 16 characters; false when one is not of the alphabet.
bool Sextets(__m128i chars, __m128i& sextets)
{
    const __m128i upper = InByteRange(chars, 'A', 'Z');
    const __m128i lower = InByteRange(chars, 'a', 'z');
    const __m128i digit = InByteRange(chars, '0', '9');
    const __m128i plus = _mm_cmpeq_epi8(chars, _mm_set1_epi8('+'));
    const __m128i slash = _mm_cmpeq_epi8(chars, _mm_set1_epi8('/'));
    const __m128i known = _mm_or_si128(_mm_or_si128(_mm_or_si128(upper, lower), _mm_or_si128(digit, plus)), slash);
    if (_mm_movemask_epi8(known) != 0xFFFF) return false;
    // What each character is moved by to its value: A-Z 0-25, a-z 26-51, 0-9 52-61, + 62, / 63.
    __m128i shift = _mm_and_si128(upper, _mm_set1_epi8(-'A'));
    shift = _mm_or_si128(shift, _mm_and_si128(lower, _mm_set1_epi8(26 - 'a')));
    shift = _mm_or_si128(shift, _mm_and_si128(digit, _mm_set1_epi8(52 - '0')));
    shift = _mm_or_si128(shift, _mm_and_si128(plus, _mm_set1_epi8(62 - '+')));
    shift = _mm_or_si128(shift, _mm_and_si128(slash, _mm_set1_epi8(63 - '/')));
    sextets = _mm_add_epi8(chars, shift);
    return true;
}

// Four sextets a 32-bit lane into its 24 bits, then the lanes' three bytes
// each, high byte first, packed into the first 12 bytes.
[[gnu::target("ssse3")]] __m128i Packed(__m128i sextets)
{
    const __m128i pairs = _mm_maddubs_epi16(sextets, _mm_set1_epi32(0x01400140));
    const __m128i lanes = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    return _mm_shuffle_epi8(lanes, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
}

[[gnu::target("ssse3")]] std::size_t DecodeWithSsse3(const unsigned char* text, std::size_t size, char* out)
{
    std::size_t done = 0;
    for (; done + kBlock <= size; done += kBlock) {
        __m128i sextets;
        if (!Sextets(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + done)), sextets)) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), Packed(sextets));
        out += 12;
    }
    return done;
}
} // namespace

std::size_t DecodeBase64Blocks(const unsigned char* text, std::size_t size, char* out)
{
    static const bool supported = __builtin_cpu_supports("ssse3");
    return supported ? DecodeWithSsse3(text, size, out) : 0;
}
#else
std::size_t DecodeBase64Blocks(const unsigned char*, std::size_t, char*)
{
    return 0;
}
#endif

} // namespace vorlix
