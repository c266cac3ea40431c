#include "core/decode/TransferEncodings.h"
#include "core/base/WorkCount.h"
#include "core/decode/Base64Blocks.h"

#include <array>
#include <cstring>
#include <optional>

namespace vorlix {

namespace {
constexpr std::int8_t kNotBase64 = -1;
constexpr std::int8_t kPadding = -2;

constexpr std::array<std::int8_t, 256> MakeBase64Table()
{
    std::array<std::int8_t, 256> table{};
    table.fill(kNotBase64);
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    table[static_cast<unsigned char>('=')] = kPadding;
    return table;
}
constexpr std::array<std::int8_t, 256> kBase64 = MakeBase64Table();

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// What follows an "=" in quoted-printable: nothing to decide yet, a soft
// break (blanks, then a line break), an escaped byte, or a literal "=".
enum class EqualsRun { Open, SoftBreak, Byte, Literal };

EqualsRun Classify(std::string_view held)
{
    CountWork(held.size());
    // held starts with '='
    if (held.size() >= 3 && HexValue(held[1]) >= 0 && HexValue(held[2]) >= 0) return EqualsRun::Byte;
    std::size_t i = 1;
    while (i < held.size() && IsBlank(held[i])) ++i;
    if (i == held.size()) return EqualsRun::Open;
    if (held[i] == '\n' || held[i] == '\r') {
        if (held[i] == '\r' && i + 1 == held.size()) return EqualsRun::Open;
        return EqualsRun::SoftBreak;
    }
    if (i == 1 && held.size() == 2 && HexValue(held[1]) >= 0) return EqualsRun::Open;
    return EqualsRun::Literal;
}

// The first place at or after a point where something is found in a text,
// for points that never go back: each search goes on from where the last
// one ended, so a text of many "=?" that never close is searched once.
class NextPlace {
public:
    using Finder = std::size_t (*)(std::string_view text, std::size_t from);

    NextPlace(std::string_view text, Finder find)
        : FText(text)
        , FFind(find)
    {
    }

    std::size_t From(std::size_t from)
    {
        if (!FSearched || (FFound != std::string_view::npos && FFound < from)) {
            FFound = FFind(FText, from);
            FSearched = true;
            CountWork((FFound == std::string_view::npos ? FText.size() : FFound) - std::min(from, FText.size()));
        }
        return FFound;
    }

private:
    std::string_view FText;
    Finder FFind;
    std::size_t FFound = std::string_view::npos;
    bool FSearched = false;
};

// The first space or tab from `from` on: find_first_of would call memchr
// on its set of two at every byte of the text.
std::size_t FindBlank(std::string_view text, std::size_t from)
{
    for (; from < text.size(); ++from) {
        if (text[from] == ' ' || text[from] == '\t') return from;
    }
    return std::string_view::npos;
}

struct WordMarks {
    explicit WordMarks(std::string_view value)
        : question(value, [](std::string_view text, std::size_t from) { return text.find('?', from); })
        , close(value, [](std::string_view text, std::size_t from) { return text.find("?=", from); })
        , blank(value, FindBlank)
    {
    }
    NextPlace question;
    NextPlace close;
    NextPlace blank;
};

// "=?charset?B?text?=" at `from`: the decoded bytes and where the word ends.
std::optional<std::pair<std::string, std::size_t>> EncodedWord(std::string_view value, std::size_t from,
                                                               WordMarks& marks)
{
    const std::size_t charsetEnd = marks.question.From(from + 2);
    if (charsetEnd == std::string_view::npos || charsetEnd + 2 >= value.size() || value[charsetEnd + 2] != '?') {
        return std::nullopt;
    }
    const char encoding = value[charsetEnd + 1];
    const std::size_t textStart = charsetEnd + 3;
    const std::size_t close = marks.close.From(textStart);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view text = value.substr(textStart, close - textStart);
    CountWork(text.size());
    if (marks.blank.From(textStart) < close) return std::nullopt;
    std::string bytes;
    if (encoding == 'B' || encoding == 'b') {
        Base64Decoder decoder;
        decoder.Decode(text, bytes);
        decoder.Finish(bytes);
    } else if (encoding == 'Q' || encoding == 'q') {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '_') {
                bytes += ' ';
            } else if (text[i] == '=' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                       HexValue(text[i + 2]) >= 0) {
                bytes += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
                i += 2;
            } else {
                bytes += text[i];
            }
        }
    } else {
        return std::nullopt;
    }
    return std::make_pair(std::move(bytes), close + 2);
}
} // namespace

// Writes into room made once for the whole text: decoding is the hot loop
// of a mail folder full of base64.
void Base64Decoder::Decode(std::string_view text, std::string& out)
{
    const std::size_t start = out.size();
    out.resize(start + (text.size() + 4) / 4 * 3 + 3);
    char* write = out.data() + start;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    CountWork(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (FCount == 0) {
            const std::size_t decoded = DecodeBase64Blocks(bytes + i, text.size() - i, write);
            i += decoded;
            write += decoded / 4 * 3;
        }
        // Whole groups of four at once, the common case between line breaks.
        while (FCount == 0 && i + 4 <= text.size()) {
            const int a = kBase64[bytes[i]], b = kBase64[bytes[i + 1]], c = kBase64[bytes[i + 2]], d = kBase64[bytes[i + 3]];
            if ((a | b | c | d) < 0) break;
            const auto group = static_cast<std::uint32_t>((a << 18) | (b << 12) | (c << 6) | d);
            *write++ = static_cast<char>(group >> 16);
            *write++ = static_cast<char>((group >> 8) & 0xFF);
            *write++ = static_cast<char>(group & 0xFF);
            i += 4;
        }
        if (i == text.size()) break;
        const std::int8_t value = kBase64[bytes[i++]];
        if (value >= 0) {
            FBits = (FBits << 6) | static_cast<std::uint32_t>(value);
            if (++FCount == 4) {
                *write++ = static_cast<char>((FBits >> 16) & 0xFF);
                *write++ = static_cast<char>((FBits >> 8) & 0xFF);
                *write++ = static_cast<char>(FBits & 0xFF);
                FBits = 0;
                FCount = 0;
            }
        } else if (value == kPadding) {
            write = FinishGroup(write);
        }
    }
    out.resize(static_cast<std::size_t>(write - out.data()));
}

char* Base64Decoder::FinishGroup(char* write)
{
    if (FCount >= 2) *write++ = static_cast<char>((FBits >> (6 * FCount - 8)) & 0xFF);
    if (FCount == 3) *write++ = static_cast<char>((FBits >> 2) & 0xFF);
    FBits = 0;
    FCount = 0;
    return write;
}

void Base64Decoder::Finish(std::string& out)
{
    char group[2];
    out.append(group, static_cast<std::size_t>(FinishGroup(group) - group));
}

void QuotedPrintableDecoder::Decode(std::string_view text, std::string& out)
{
    CountWork(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (FHeld.empty()) {
            // Most of the text has no '=': it goes on in one piece.
            const void* equals = std::memchr(text.data() + i, '=', text.size() - i);
            const std::size_t plain =
                equals == nullptr ? text.size() - i : static_cast<std::size_t>(static_cast<const char*>(equals) - (text.data() + i));
            if (plain > 0) {
                out.append(text.substr(i, plain));
                i += plain - 1;
                continue;
            }
            if (c == '=') {
                FHeld = c;
                FHeldBlanksOnly = true;
            } else {
                out += c;
            }
            continue;
        }
        FHeld += c;
        // Blanks after an "=" decide nothing yet: the run is classified once
        // something else comes, so a long run of them costs one pass.
        if (FHeldBlanksOnly && IsBlank(c)) continue;
        FHeldBlanksOnly = false;
        switch (Classify(FHeld)) {
        case EqualsRun::Open:
            break;
        case EqualsRun::SoftBreak:
            // The line break goes with the "="; after a lone CR, `c` is text again.
            FHeld.clear();
            if (c != '\n') Decode(std::string_view(&c, 1), out);
            break;
        case EqualsRun::Byte:
            out += static_cast<char>(HexValue(FHeld[1]) * 16 + HexValue(FHeld[2]));
            FHeld.clear();
            break;
        case EqualsRun::Literal: {
            const std::string held = std::move(FHeld);
            FHeld.clear();
            out += '=';
            Decode(std::string_view(held).substr(1), out);
            break;
        }
        }
    }
}

void QuotedPrintableDecoder::Finish(std::string& out)
{
    // "=" at the very end, or followed by blanks only, is a soft break into nothing.
    std::size_t i = 1;
    while (i < FHeld.size() && IsBlank(FHeld[i])) ++i;
    if (!FHeld.empty() && i < FHeld.size() && FHeld[i] != '\r') out += FHeld;
    FHeld.clear();
}

std::string DecodeEncodedWords(std::string_view value)
{
    std::string out;
    std::size_t pos = 0;
    std::size_t afterWord = std::string_view::npos; // where the last encoded word ended
    WordMarks marks(value);
    while (pos < value.size()) {
        const std::size_t start = value.find("=?", pos);
        CountWork((start == std::string_view::npos ? value.size() : start) - pos);
        if (start == std::string_view::npos) break;
        const auto word = EncodedWord(value, start, marks);
        if (!word) {
            out.append(value.substr(pos, start + 2 - pos));
            pos = start + 2;
            afterWord = std::string_view::npos;
            continue;
        }
        const std::string_view between = value.substr(pos, start - pos);
        const bool onlyBlanks = between.find_first_not_of(" \t\r\n") == std::string_view::npos;
        if (!(afterWord == pos && onlyBlanks)) out.append(between);
        out += word->first;
        pos = word->second;
        afterWord = pos;
    }
    out.append(value.substr(pos));
    return out;
}

} // namespace vorlix
