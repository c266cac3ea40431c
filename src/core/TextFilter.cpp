#include "core/TextFilter.h"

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

// Whether the byte at `pos` stops the content: a 0x1A, or a CR that no LF
// follows in this block.
bool StopsContent(std::string_view block, std::size_t pos)
{
    return block[pos] == kEof || (block[pos] == '\r' && (pos + 1 == block.size() || block[pos + 1] != '\n'));
}

// The index of the first byte from `from` on that stops the content, or the
// block's size. CR LF, the line end of half the world's text, is passed over
// sixteen bytes at a time instead of stopping the search at every line.
std::size_t FindContentStop(std::string_view block, std::size_t from)
{
    const char* data = block.data();
    std::size_t pos = from;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i eof = _mm_set1_epi8(kEof);
    for (; pos + 17 <= block.size(); pos += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos + 1));
        const __m128i loneCr = _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(bytes, cr));
        const auto stops = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(loneCr, _mm_cmpeq_epi8(bytes, eof))));
        if (stops != 0) return pos + static_cast<std::size_t>(std::countr_zero(stops));
    }
#endif
    for (; pos < block.size(); ++pos) {
        if (StopsContent(block, pos)) return pos;
    }
    return block.size();
}
} // namespace

void TextFilter::Push(std::string_view block, const PieceSink& sink)
{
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
    std::size_t pieceStart = from;
    std::size_t stop = FindContentStop(block, from);
    for (; stop < block.size() && block[stop] == '\r'; stop = FindContentStop(block, stop + 1)) {
        if (stop > pieceStart) sink(block.substr(pieceStart, stop - pieceStart));
        pieceStart = stop + 1;
    }
    const std::size_t eof = stop;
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
