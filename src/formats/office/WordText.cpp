/*
 * Gives a Word document's text in reading order by following its piece table. ReadWordText checks
 * the header at the start of the document stream, learns from it which table stream to open and
 * where the Clx lies there, and has PieceReader turn each piece into UTF-8 for the caller's
 * callback. The callback's answer is kept in a flow shared by reference, so a stop ends both the
 * chunk loop and the piece loop. A header or table that does not fit gives NotFollowed before any
 * text is handed out.
 */
#include "formats/office/WordText.h"

#include "core/decode/Utf16.h"
#include "formats/office/LittleEndian.h"

#include <gsf/gsf-input.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

namespace vorlix::formats {

namespace {
constexpr std::uint16_t kWordMagic = 0xA5EC;
constexpr std::uint16_t kEncrypted = 0x0100;
constexpr std::uint16_t kTableOne = 0x0200;
constexpr std::size_t kFibRead = 1024;
constexpr std::size_t kClxPair = 33; // the piece table's place among the header's offset/length pairs
constexpr std::uint32_t kLargestClx = 16u << 20;
constexpr std::uint32_t kCompressed = 0x40000000;
constexpr std::size_t kChunkCharacters = 32 * 1024;

bool ReadAt(GsfInput* input, std::uint64_t offset, std::size_t size, std::string& bytes)
{
    const auto total = static_cast<std::uint64_t>(gsf_input_size(input));
    // Subtracting from the total, instead of adding offset and size, cannot wrap, and it refuses a
    // size the stream does not hold before memory is taken for it.
    if (offset > total || size > total - offset) return false;
    // gsf_input_seek answers true when it fails.
    if (gsf_input_seek(input, static_cast<gsf_off_t>(offset), G_SEEK_SET)) return false;
    bytes.resize(size);
    return size == 0 || gsf_input_read(input, size, reinterpret_cast<guint8*>(bytes.data())) != nullptr;
}

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// Where the piece table lies in the table stream, from the file's header.
struct ClxPlace {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

// Steps over the header's arrays, each led by its own 16-bit count, to the pair at index 33. With
// 14 shorts and 22 longs, the longs' count is at 34 + 28 = 62, the pairs' count at 62 + 2 + 88 =
// 152, and the wanted pair at 154 + 264 = 418. The counts come from the file, so every step is
// checked against the bytes read.
bool FindClx(std::string_view fib, ClxPlace& place)
{
    if (fib.size() < 36) return false;
    const std::size_t shorts = LittleEndian16(fib, 32);
    const std::size_t longsAt = 34 + 2 * shorts;
    if (fib.size() < longsAt + 2) return false;
    const std::size_t pairsAt = longsAt + 2 + 4 * std::size_t{LittleEndian16(fib, longsAt)};
    if (fib.size() < pairsAt + 2 || LittleEndian16(fib, pairsAt) <= kClxPair) return false;
    const std::size_t clx = pairsAt + 2 + 8 * kClxPair;
    if (fib.size() < clx + 8) return false;
    place = {LittleEndian32(fib, clx), LittleEndian32(fib, clx + 4)};
    return place.size > 0 && place.size <= kLargestClx;
}

// The piece table inside the Clx: after any number of property runs (1), the
// pieces (2): n + 1 character positions, then n descriptions of 8 bytes.
std::string_view Pieces(std::string_view clx)
{
    std::size_t at = 0;
    while (at < clx.size() && clx[at] == 1) {
        if (at + 3 > clx.size()) return {};
        // A run is its mark, a 16-bit length and that many bytes. A length that leads past the end
        // stops the loop, and the check below then refuses the Clx.
        at += 3 + std::size_t{LittleEndian16(clx, at + 1)};
    }
    if (at + 5 > clx.size() || clx[at] != 2) return {};
    const std::uint32_t size = LittleEndian32(clx, at + 1);
    // For n pieces the table takes 4(n + 1) + 8n = 12n + 4 bytes, so two pieces take 28; a size of
    // another form is refused.
    if (size < 4 || (size - 4) % 12 != 0 || size > clx.size() - at - 5) return {};
    return clx.substr(at + 5, size);
}

// Word's own characters for hyphens, as a person sees them.
void ShowHyphens(std::string& text)
{
    // Both are single bytes below 0x80, which never occur inside a longer UTF-8 character, so this
    // can work on the converted text.
    std::erase(text, '\x1F');
    std::replace(text.begin(), text.end(), '\x1E', '-');
}

class PieceReader {
public:
    PieceReader(GsfInput* document, const std::function<Flow(std::string_view)>& text, Flow& flow)
        : FDocument(document)
        , FText(text)
        , FFlow(flow)
    {
    }

    // False when the piece runs past the stream's end: what the stream holds
    // of it is read.
    bool Read(std::uint32_t characters, std::uint32_t place)
    {
        const bool compressed = (place & kCompressed) != 0;
        // A compressed piece has one byte per character and stores twice its offset beside the
        // flag: 0x40000800 means byte 0x800 / 2 = 0x400. Without the flag, the place is the byte
        // offset itself and characters take two bytes.
        std::uint64_t offset = compressed ? (place & ~kCompressed) / 2 : place;
        const std::size_t unit = compressed ? 1 : 2;
        const auto size = static_cast<std::uint64_t>(gsf_input_size(FDocument));
        // Counted in whole characters: from offset 10 of a 15-byte stream, a two-byte piece can
        // have 2, and the odd byte is left out.
        const std::uint64_t there = offset < size ? (size - offset) / unit : 0;
        const bool whole = there >= characters;
        characters = static_cast<std::uint32_t>(std::min<std::uint64_t>(characters, there));
        std::string bytes;
        std::string text;
        while (characters > 0 && FFlow == Flow::Continue) {
            const std::size_t count = std::min<std::size_t>(characters, kChunkCharacters);
            if (!ReadAt(FDocument, offset, count * unit, bytes)) return false;
            text.clear();
            if (compressed) {
                Latin1ToUtf8(bytes, text);
            } else {
                Utf16ToUtf8 decoder(ByteOrder::LittleEndian);
                decoder.Decode(bytes, text);
                decoder.Finish(text);
            }
            ShowHyphens(text);
            FGaveText = FGaveText || !text.empty();
            FFlow = FText(text);
            offset += count * unit;
            characters -= static_cast<std::uint32_t>(count);
        }
        return whole;
    }

    bool GaveText() const { return FGaveText; }

private:
    GsfInput* FDocument;
    const std::function<Flow(std::string_view)>& FText;
    Flow& FFlow;
    bool FGaveText = false;
};
} // namespace

WordTextRead ReadWordText(GsfInfile* root, GsfInput* document, const std::function<Flow(std::string_view)>& text,
                          Flow& flow)
{
    std::string fib;
    const std::size_t fibSize = std::min<std::size_t>(kFibRead, static_cast<std::size_t>(gsf_input_size(document)));
    if (!ReadAt(document, 0, fibSize, fib) || fib.size() < 12 || LittleEndian16(fib, 0) != kWordMagic) {
        return WordTextRead::NotFollowed;
    }
    const std::uint16_t flags = LittleEndian16(fib, 10);
    if (flags & kEncrypted) return WordTextRead::Encrypted;
    ClxPlace place;
    if (!FindClx(fib, place)) return WordTextRead::NotFollowed;
    const std::unique_ptr<GsfInput, Unref> table(
        gsf_infile_child_by_name(root, (flags & kTableOne) ? "1Table" : "0Table"));
    std::string clx;
    if (!table || !ReadAt(table.get(), place.offset, place.size, clx)) return WordTextRead::NotFollowed;
    const std::string_view pieces = Pieces(clx);
    if (pieces.empty()) return WordTextRead::NotFollowed;
    const std::size_t count = (pieces.size() - 4) / 12;
    PieceReader reader(document, text, flow);
    bool lied = false; // a piece ends before it starts, or runs past the stream
    for (std::size_t i = 0; i < count && flow == Flow::Continue; ++i) {
        const std::uint32_t start = LittleEndian32(pieces, 4 * i);
        const std::uint32_t end = LittleEndian32(pieces, 4 * (i + 1));
        // Pieces join up without a break: an edit may have cut a word in two.
        if (end > start) {
            // Read stands before `lied` so that a bad piece does not keep later ones from being
            // read. The descriptions follow the count + 1 positions, with the place 2 bytes into
            // each: for the second of two pieces, at 12 + 8 + 2 = 22.
            lied = !reader.Read(end - start, LittleEndian32(pieces, 4 * (count + 1) + 8 * i + 2)) || lied;
        } else {
            // Equal positions are just an empty piece, not a lie.
            lied = lied || end < start;
        }
    }
    // A table that lied and gave nothing was not understood.
    if (lied && !reader.GaveText() && flow == Flow::Continue) return WordTextRead::NotFollowed;
    if (flow == Flow::Continue) flow = text("\n");
    return lied ? WordTextRead::Damaged : WordTextRead::Read;
}

} // namespace vorlix::formats
