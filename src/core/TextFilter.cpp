#include "core/TextFilter.h"

#include <cstring>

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
    const std::size_t eof = FindByte(block, from, block.size(), kEof);
    std::size_t pieceStart = from;
    std::size_t cr = FindByte(block, from, eof, '\r');
    while (cr < eof) {
        const bool endsLine = cr + 1 < block.size() && block[cr + 1] == '\n';
        if (!endsLine) {
            if (cr > pieceStart) sink(block.substr(pieceStart, cr - pieceStart));
            pieceStart = cr + 1;
        }
        cr = FindByte(block, cr + 1, eof, '\r');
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
