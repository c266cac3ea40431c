#include "core/decode/TextFilter.h"
#include "core/base/WorkCount.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorlix {

namespace {
constexpr char kEof = '\x1A';

// The index of the first `byte` in [from, to), or `to` when there is none.
std::size_t FindByte(std::string_view block, std::size_t from, std::size_t to, char byte)
{
    if (from >= to) return to;
    const void* hit = std::memchr(block.data() + from, byte, to - from);
    return hit == nullptr ? to : static_cast<std::size_t>(static_cast<const char*>(hit) - block.data());
}

// Whether the CR at `pos` is one that no LF follows in this block.
bool LoneCr(std::string_view block, std::size_t pos)
{
    return pos + 1 == block.size() || block[pos + 1] != '\n';
}

// The index of the first CR in [from, to) that no LF follows, or `to`. The
// library's search finds the first CR; from there on, CR LF (the line end of
// half the world's text) is passed over sixteen bytes at a time instead of
// stopping the search at every line.
std::size_t FindLoneCr(std::string_view block, std::size_t from, std::size_t to)
{
    std::size_t pos = FindByte(block, from, to, '\r');
    if (pos == to || LoneCr(block, pos)) return pos;
    ++pos;
    const char* data = block.data();
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; pos < to && pos + 17 <= block.size(); pos += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos + 1));
        const __m128i lone = _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(bytes, cr));
        if (const auto hits = static_cast<unsigned>(_mm_movemask_epi8(lone))) {
            return std::min(to, pos + static_cast<std::size_t>(std::countr_zero(hits)));
        }
    }
#endif
    for (; pos < to; ++pos) {
        if (data[pos] == '\r' && LoneCr(block, pos)) return pos;
    }
    return to;
}
} // namespace

void TextFilter::Push(std::string_view block, const PieceSink& sink)
{
    CountWork(block.size());
    std::size_t pos = 0;
    while (pos < block.size() && FMode != Mode::Ended) {
        pos = FMode == Mode::Content ? PushContent(block, pos, sink) : PassOverRest(block, pos);
    }
    if (!block.empty()) FLastBlockEndedLine = block.back() == '\n';
}

bool TextFilter::AtLineStart(std::string_view block, std::size_t pos) const
{
    return pos == 0 ? FLastBlockEndedLine : block[pos - 1] == '\n';
}

// Hands on content bytes from `from` up to a 0x1A byte or the block's end,
// leaving out every CR that no LF follows in this block. A CR at the very end
// of a block is left out as well: whether an LF follows or not, dropping it
// changes no address run, since an LF would end the run anyway.
std::size_t TextFilter::PushContent(std::string_view block, std::size_t from, const PieceSink& sink)
{
    const std::size_t eof = FindByte(block, from, block.size(), kEof);
    std::size_t pieceStart = from;
    for (std::size_t cr = FindLoneCr(block, from, eof); cr < eof; cr = FindLoneCr(block, cr + 1, eof)) {
        if (cr > pieceStart) sink(block.substr(pieceStart, cr - pieceStart));
        pieceStart = cr + 1;
    }
    if (eof > pieceStart) sink(block.substr(pieceStart, eof - pieceStart));
    if (eof == block.size()) return eof;
    FMode = AtLineStart(block, eof) ? Mode::Ended : Mode::PassOver;
    return eof + 1;
}

// Passes over the rest of a line after a 0x1A byte. The LF that ends it is
// kept, so the next line's text stays apart from the previous one's.
std::size_t TextFilter::PassOverRest(std::string_view block, std::size_t from)
{
    const std::size_t lf = FindByte(block, from, block.size(), '\n');
    const std::size_t eof = FindByte(block, from, lf, kEof);
    if (eof < lf) {
        FMode = Mode::Ended;
        return block.size();
    }
    if (lf < block.size()) FMode = Mode::Content;
    return lf;
}

} // namespace vorlix
