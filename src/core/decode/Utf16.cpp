#include "core/decode/Utf16.h"
#include "core/base/SimdBytes.h"
#include "core/base/WorkCount.h"

#include <bit>
#include <cstdint>
#include <utility>

namespace vorlix {

namespace {
constexpr std::uint16_t kReplacement = 0xFFFD;
// Enough of a file's start to tell UTF-16 from anything else.
constexpr std::size_t kSniffBytes = 512;
constexpr std::size_t kSniffMinimum = 16;
constexpr std::size_t kSniffStart = 16;      // of the first 16 code units
constexpr std::size_t kSniffStartMisses = 2; // at most 2 may be other than printable ASCII

bool IsHighSurrogate(std::uint16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(std::uint16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void AppendUtf8(char32_t code, std::string& out)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Text whose code units are nine in ten printable ASCII (a zero high byte
// beside a printable low byte), 14 of the first 16 among them, and none of
// them NUL: binary files rarely keep that up for long, and 8-bit text never
// has the zero bytes.
bool AsciiInUtf16(std::string_view head, std::size_t lowOffset)
{
    const std::size_t units = std::min(head.size(), kSniffBytes) / 2;
    if (units * 2 < kSniffMinimum) return false;
    std::size_t printable = 0;
    for (std::size_t i = 0; i < units; ++i) {
        const auto low = static_cast<unsigned char>(head[2 * i + lowOffset]);
        const auto high = static_cast<unsigned char>(head[2 * i + 1 - lowOffset]);
        if (high == 0 && low == 0) return false;
        if (high == 0 && ((low >= 0x20 && low < 0x7F) || low == '\t' || low == '\n' || low == '\r')) ++printable;
        // Most files tell at once: text starts as text.
        if ((i < kSniffStart && i + 1 - printable > kSniffStartMisses) || (i + 1 - printable) * 10 > units) return false;
    }
    return printable * 10 >= units * 9;
}

// Whether any whole unit of `text` has a zero high byte (at `highOffset` in
// each pair).
bool HasAsciiUnit(std::string_view text, std::size_t highOffset)
{
    for (std::size_t unit = 0; unit + 1 < text.size(); unit += 2) {
        if (text[unit + highOffset] == '\0') return true;
    }
    return false;
}
} // namespace

void Utf16ToUtf8::Decode(std::string_view bytes, std::string& out)
{
    if (FAwaitingMark && !TakeMark(bytes, out)) return;
    DecodeUnits(bytes, out);
}

bool Utf16ToUtf8::TakeMark(std::string_view& bytes, std::string& out)
{
    const std::size_t taken = std::min(bytes.size(), 2 - FStart.size());
    FStart.append(bytes.substr(0, taken));
    bytes.remove_prefix(taken);
    if (FStart.size() < 2) return false;
    FAwaitingMark = false;
    if (FStart == "\xFF\xFE") {
        FOrder = ByteOrder::LittleEndian;
    } else if (FStart == "\xFE\xFF") {
        FOrder = ByteOrder::BigEndian;
    } else {
        DecodeUnits(FStart, out); // no mark: the first character
    }
    FStart.clear();
    return true;
}

void Utf16ToUtf8::DecodeUnits(std::string_view bytes, std::string& out)
{
    CountWork(bytes.size());
    std::size_t i = 0;
    if (FOddByte && !bytes.empty()) {
        const auto first = *FOddByte;
        const auto second = static_cast<unsigned char>(bytes[0]);
        FOddByte.reset();
        i = 1;
        Unit(static_cast<std::uint16_t>(FOrder == ByteOrder::LittleEndian ? first | (second << 8) : (first << 8) | second),
             out);
    }
    const std::size_t high = FOrder == ByteOrder::LittleEndian ? 1 : 0;
    const auto isAscii = [&](std::size_t at) {
        return bytes[at + high] == 0 && static_cast<unsigned char>(bytes[at + 1 - high]) < 0x80;
    };
    while (i + 1 < bytes.size()) {
        // A run of ASCII, by far the most of such text, is written in one go,
        // into exactly the room it takes.
        if (FHighSurrogate == 0 && isAscii(i)) {
            std::size_t end = i;
            while (end + 1 < bytes.size() && isAscii(end)) end += 2;
            const std::size_t run = out.size();
            CountWork((end - i) / 2);
            out.resize(run + (end - i) / 2);
            for (char* write = out.data() + run; i < end; i += 2) *write++ = bytes[i + 1 - high];
            continue;
        }
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        Unit(static_cast<std::uint16_t>(FOrder == ByteOrder::LittleEndian ? a | (b << 8) : (a << 8) | b), out);
        i += 2;
    }
    if (i < bytes.size()) FOddByte = static_cast<unsigned char>(bytes[i]);
}

void Utf16ToUtf8::Unit(std::uint16_t unit, std::string& out)
{
    if (FHighSurrogate != 0) {
        const std::uint16_t high = FHighSurrogate;
        FHighSurrogate = 0;
        if (IsLowSurrogate(unit)) {
            AppendUtf8(0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (unit - 0xDC00u), out);
            return;
        }
        AppendUtf8(kReplacement, out);
    }
    if (IsHighSurrogate(unit)) {
        FHighSurrogate = unit;
    } else if (IsLowSurrogate(unit)) {
        AppendUtf8(kReplacement, out);
    } else {
        AppendUtf8(unit, out);
    }
}

void Utf16ToUtf8::Finish(std::string& out)
{
    if (FHighSurrogate != 0) AppendUtf8(kReplacement, out);
    FHighSurrogate = 0;
    FOddByte.reset();
}

void Latin1ToUtf8(std::string_view bytes, std::string& out)
{
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            AppendUtf8(byte, out);
        }
    }
}

std::optional<ByteOrder> LooksLikeUtf16(std::string_view head, bool& hasByteOrderMark)
{
    hasByteOrderMark = head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF");
    if (hasByteOrderMark) {
        const ByteOrder order = head[0] == '\xFF' ? ByteOrder::LittleEndian : ByteOrder::BigEndian;
        // Text in UTF-16 that could hold an address has ASCII in it: a unit
        // with a zero high byte. A mark followed by none is 8-bit text.
        if (HasAsciiUnit(head.substr(2), order == ByteOrder::LittleEndian ? 1 : 0) || head.size() <= 3) return order;
        hasByteOrderMark = false;
        return std::nullopt;
    }
    if (AsciiInUtf16(head, 0)) return ByteOrder::LittleEndian;
    if (AsciiInUtf16(head, 1)) return ByteOrder::BigEndian;
    return std::nullopt;
}

namespace {
// 8-bit text: kStretch bytes of printable ASCII and white space, one in 16 of
// them white space. UTF-16 has a NUL in every other byte of its ASCII, and its
// other characters seldom pair two such bytes, let alone with spaces among them.
constexpr std::size_t kStretch = 256;
constexpr std::size_t kMostHeld = 4096;

bool IsTextByte(unsigned char c)
{
    return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r';
}

struct Stretch {
    std::size_t start; // of the 8-bit text found, or npos
    std::size_t held;  // from where the last bytes may yet start some (size() when they cannot)
};

#if defined(__SSE2__)
constexpr std::size_t kBlock = 16;

// Of the 16 bytes at `p`: bit i set where byte i is no text byte, and in
// `white` where it is white space.
std::uint32_t NoTextBytes(const char* p, std::uint32_t& white)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto is = [&](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    const __m128i printable = InByteRange(bytes, 0x20, 0x7E);
    const __m128i controls = _mm_or_si128(_mm_or_si128(is('\t'), is('\n')), is('\r'));
    white = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(controls, is(' '))));
    return ~static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(printable, controls))) & 0xFFFFu;
}
#endif

// UTF-16 breaks a run every other byte, so most of it is looked at a block
// at a time, wherever the run cannot reach a stretch within the block.
Stretch FindEightBitText(std::string_view bytes)
{
    std::size_t runStart = 0;
    std::size_t spaces = 0;
    for (std::size_t i = 0; i < bytes.size();) {
#if defined(__SSE2__)
        if (i + kBlock <= bytes.size() && i + kBlock - runStart < kStretch) {
            std::uint32_t white = 0;
            const std::uint32_t other = NoTextBytes(bytes.data() + i, white);
            if (other == 0) {
                spaces += static_cast<std::size_t>(std::popcount(white));
            } else {
                const int last = 31 - std::countl_zero(other);
                runStart = i + static_cast<std::size_t>(last) + 1;
                spaces = static_cast<std::size_t>(std::popcount(white >> (last + 1)));
            }
            i += kBlock;
            continue;
        }
#endif
        const auto c = static_cast<unsigned char>(bytes[i++]);
        if (!IsTextByte(c)) {
            runStart = i;
            spaces = 0;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') ++spaces;
        const std::size_t run = i - runStart;
        if (run >= kStretch && spaces * 16 >= run) return {runStart, bytes.size()};
    }
    const std::size_t run = bytes.size() - runStart;
    return {std::string_view::npos, run < kMostHeld ? runStart : bytes.size()};
}
} // namespace

Utf16Decoder::Utf16Decoder(ByteOrder order, bool skipByteOrderMark, std::string name, TextSink& sink)
    : FConverter(order)
    , FSkip(skipByteOrderMark ? 2 : 0)
    , FName(std::move(name))
    , FSink(sink)
    , FLines(sink)
{
    FSink.BeginText(FName);
}

Flow Utf16Decoder::Push(std::string_view bytes)
{
    const std::size_t skipped = std::min(FSkip, bytes.size());
    FSkip -= skipped;
    bytes.remove_prefix(skipped);
    if (FPlain) return FLines.Push(bytes);
    if (FHeld.empty()) return Read(bytes);
    // Held bytes may start 8-bit text that goes on here: they are looked at
    // with the start of this block before they are decoded.
    const std::string held = std::exchange(FHeld, {});
    const std::string joined = held + std::string(bytes.substr(0, kMostHeld));
    const Stretch stretch = FindEightBitText(joined);
    if (stretch.start < held.size()) {
        const Flow flow = Decode(std::string_view(held).substr(0, stretch.start));
        if (flow != Flow::Continue) return flow;
        const Flow turned = TurnPlain(std::string_view(held).substr(stretch.start));
        return turned == Flow::Continue ? FLines.Push(bytes) : turned;
    }
    // A short block: the text the held bytes start may go on past it.
    if (stretch.start == std::string_view::npos && bytes.size() <= kMostHeld) {
        FHeld.assign(std::string_view(joined).substr(stretch.held));
        return Decode(std::string_view(joined).substr(0, stretch.held));
    }
    const Flow flow = Decode(held);
    return flow == Flow::Continue ? Read(bytes) : flow;
}

Flow Utf16Decoder::Read(std::string_view bytes)
{
    const Stretch stretch = FindEightBitText(bytes);
    if (stretch.start != std::string_view::npos) {
        const Flow flow = Decode(bytes.substr(0, stretch.start));
        return flow == Flow::Continue ? TurnPlain(bytes.substr(stretch.start)) : flow;
    }
    FHeld.assign(bytes.substr(stretch.held));
    return Decode(bytes.substr(0, stretch.held));
}

Flow Utf16Decoder::Decode(std::string_view bytes)
{
    FOut.clear();
    FConverter.Decode(bytes, FOut);
    return FSink.Text(FOut);
}

Flow Utf16Decoder::TurnPlain(std::string_view bytes)
{
    FOut.clear();
    FConverter.Finish(FOut);
    const Flow flow = FSink.Text(FOut);
    FSink.EndText();
    FSink.BeginText(FName);
    FPlain = true;
    return flow == Flow::Continue ? FLines.Push(bytes) : flow;
}

Flow Utf16Decoder::Finish()
{
    Flow flow = Flow::Continue;
    if (!FPlain) {
        flow = Decode(std::exchange(FHeld, {}));
        FOut.clear();
        FConverter.Finish(FOut);
        if (flow == Flow::Continue) flow = FSink.Text(FOut);
    }
    FSink.EndText();
    return flow;
}

} // namespace vorlix
