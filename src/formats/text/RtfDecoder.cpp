#include "formats/text/RtfDecoder.h"
#include "core/base/WorkCount.h"

#include "core/decode/Utf16.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vorlix::formats {

namespace {
// Bounds on what one token may hold; the rest of a longer one is dropped.
constexpr std::size_t kLongestWord = 32;
// A \bin's bytes kept, to be read again should the file end before them.
constexpr std::size_t kHeldBinary = 64 * 1024;
constexpr int kMostDigits = 10;
// Groups deeper than this are counted, not kept.
constexpr std::size_t kDeepestGroup = 1024;
// Code-page bytes converted at once (a character of a double-byte page is two).
constexpr std::size_t kHeldBytes = 256;
constexpr int kDefaultCodePage = 1252;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Control words that end a paragraph, a line, a cell or a run of text.
constexpr std::array<std::string_view, 9> kBreaks = {"par", "line", "sect", "page", "cell", "row", "tab",
                                                     "nestcell", "nestrow"};
// Control words that stand for a character no address holds.
constexpr std::array<std::string_view, 8> kMarks = {"emdash", "endash", "bullet", "lquote",
                                                    "rquote", "ldblquote", "rdblquote", "emspace"};
// Destinations: a group that starts with one is text apart from the
// paragraph around it (or no text at all).
constexpr std::array<std::string_view, 34> kDestinations = {
    "footnote", "header",   "headerl",  "headerr",  "headerf",  "footer",     "footerl",   "footerr",   "footerf",
    "fldinst",  "info",     "title",    "subject",  "author",   "operator",   "keywords",  "comment",   "doccomm",
    "company",  "manager",  "category", "hlinkbase", "annotation", "atnauthor", "atnid",   "txe",       "xe",
    "tc",       "pict",     "object",   "objdata",  "fonttbl",  "colortbl",   "stylesheet"};

template <std::size_t N>
bool IsOneOf(const std::array<std::string_view, N>& words, std::string_view word)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int HexValue(char c)
{
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Bytes of a code page into UTF-8 through the C library's converter.
class CodePage {
public:
    CodePage() { Select(kDefaultCodePage); }
    ~CodePage() { Close(); }
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;

    void Select(int number)
    {
        Close();
        const std::string name = number == 65001 ? "UTF-8" : "CP" + std::to_string(number);
        FConverter = ::iconv_open("UTF-8", name.c_str());
        if (FConverter == kNone) FConverter = ::iconv_open("UTF-8", "CP1252");
    }

    // Appends the characters of `bytes` to `out`; a byte no character of the
    // page starts, or a character cut off at the end, becomes U+FFFD.
    void Convert(std::string_view bytes, std::string& out)
    {
        if (FConverter == kNone) return out.append(kReplacement), void();
        ::iconv(FConverter, nullptr, nullptr, nullptr, nullptr);
        auto* in = const_cast<char*>(bytes.data());
        std::size_t inLeft = bytes.size();
        std::array<char, 4 * kHeldBytes + 16> buffer{};
        while (inLeft > 0) {
            char* to = buffer.data();
            std::size_t toLeft = buffer.size();
            const std::size_t done = ::iconv(FConverter, &in, &inLeft, &to, &toLeft);
            out.append(buffer.data(), static_cast<std::size_t>(to - buffer.data()));
            if (done != static_cast<std::size_t>(-1)) break;
            if (errno == E2BIG) continue;
            out.append(kReplacement); // EILSEQ or EINVAL: one byte is passed over
            ++in;
            --inLeft;
        }
    }

private:
    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

    void Close()
    {
        if (FConverter != kNone) ::iconv_close(FConverter);
        FConverter = kNone;
    }

    iconv_t FConverter = kNone;
};

struct Group {
    int skipAfterUnicode = 1; // \ucN: the characters that stand in for a \uN
    bool destination = false;
    bool started = false; // a token has been read in it
};

class RtfDecoder final : public Decoder {
public:
    RtfDecoder(const std::string& name, TextSink& sink)
        : FSink(sink)
    {
        FGroups.push_back({});
        FSink.BeginText(name);
    }

    Flow Push(std::string_view bytes) override
    {
        CountWork(bytes.size());
        for (const char c : bytes) Take(c);
        return HandOn();
    }

    Flow Finish() override
    {
        if (FState == State::Binary) ReadLyingBinary();
        if (FState == State::Word || FState == State::Parameter) EndWord();
        FlushCharacters();
        const Flow flow = HandOn();
        FSink.EndText();
        return flow;
    }

private:
    enum class State { Text, Escape, Word, Parameter, Hex, Binary };

    void Take(char c)
    {
        switch (FState) {
        case State::Text: return TakeText(c);
        case State::Escape: return TakeEscape(c);
        case State::Word: return TakeWord(c);
        case State::Parameter: return TakeParameter(c);
        case State::Hex: return TakeHex(c);
        case State::Binary: return SkipBinary(c);
        }
    }

    // The bytes of a \binN are no text; the last of them are kept should
    // the file end before N of them came.
    void SkipBinary(char c)
    {
        if (FBinaryHeld.size() < kHeldBinary) FBinaryHeld += c;
        if (--FBinaryLeft > 0) return;
        FState = State::Text;
        FBinaryHeld.clear();
    }

    // The file ended inside a \bin that claimed more bytes than were left:
    // the claim was false, and what followed it (held, when it was short) is
    // read as the document it is. Counted as damaged.
    void ReadLyingBinary()
    {
        FSink.Skipped(SkipReason::Damaged, LossOf::Itself);
        while (FState == State::Binary && FBinaryHeld.size() < kHeldBinary) {
            const std::string held = std::exchange(FBinaryHeld, std::string());
            FState = State::Text;
            FBinaryLeft = 0;
            CountWork(held.size());
            for (const char c : held) Take(c);
        }
    }

    void TakeText(char c)
    {
        switch (c) {
        case '{': return OpenGroup();
        case '}': return CloseGroup();
        case '\\': FState = State::Escape; return;
        case '\r':
        case '\n': return;
        case '\t': return Break();
        default: return Character(c);
        }
    }

    void TakeEscape(char c)
    {
        if (IsLetter(c)) {
            FWord.assign(1, c);
            FState = State::Word;
            return;
        }
        if (c == '\'') {
            FHex = 0;
            FHexDigits = 0;
            FState = State::Hex;
            return;
        }
        FState = State::Text;
        Symbol(c);
    }

    void TakeWord(char c)
    {
        if (IsLetter(c)) {
            if (FWord.size() < kLongestWord) FWord += c;
            return;
        }
        FHasParameter = false;
        FNegative = false;
        FParameter = 0;
        FDigits = 0;
        if (IsDigit(c) || c == '-') {
            FState = State::Parameter;
            FHasParameter = true;
            FNegative = c == '-';
            if (IsDigit(c)) TakeDigit(c);
            return;
        }
        EndWordBefore(c);
    }

    void TakeParameter(char c)
    {
        if (IsDigit(c)) return TakeDigit(c);
        EndWordBefore(c);
    }

    void TakeDigit(char c)
    {
        if (FDigits++ < kMostDigits) FParameter = FParameter * 10 + (c - '0');
    }

    // A space ends a control word and is part of it; anything else is read next.
    void EndWordBefore(char c)
    {
        FState = State::Text;
        EndWord();
        if (c != ' ' && FState == State::Text) TakeText(c);
    }

    void TakeHex(char c)
    {
        const int value = HexValue(c);
        if (value < 0) { // a broken escape: the byte is read as text
            FState = State::Text;
            return TakeText(c);
        }
        FHex = FHex * 16 + value;
        if (++FHexDigits < 2) return;
        FState = State::Text;
        if (SkippedForUnicode()) return;
        Token();
        FBytes += static_cast<char>(FHex);
        if (FBytes.size() >= kHeldBytes) FlushCharacters();
    }

    void OpenGroup()
    {
        FlushCharacters();
        FSkip = 0;
        if (FGroups.size() >= kDeepestGroup) {
            ++FUnkeptGroups;
            return;
        }
        Group inner;
        inner.skipAfterUnicode = FGroups.back().skipAfterUnicode;
        FGroups.push_back(inner);
    }

    void CloseGroup()
    {
        FlushCharacters();
        FSkip = 0;
        if (FUnkeptGroups > 0) {
            --FUnkeptGroups;
            return;
        }
        if (FGroups.size() == 1) return; // a stray brace
        if (FGroups.back().destination) Break();
        FGroups.pop_back();
    }

    void Symbol(char c)
    {
        if (SkippedForUnicode()) return;
        if (c == '*') return StartDestination();
        Token();
        switch (c) {
        case '\\':
        case '{':
        case '}': return Character(c);
        case '~': return Literal(" ");
        case '_': return Literal("-");
        case '-': return; // an optional hyphen shows only at a line's end
        case '\r':
        case '\n': return Break(); // a paragraph
        default: return;
        }
    }

    void EndWord()
    {
        const long long parameter = FNegative ? -FParameter : FParameter;
        if (FWord == "bin" && FHasParameter) { // raw bytes follow; they are no text
            FBinaryLeft = static_cast<std::uint64_t>(std::max<long long>(parameter, 0));
            if (FBinaryLeft > 0) FState = State::Binary;
            return;
        }
        if (FWord == "uc" && FHasParameter) {
            FGroups.back().skipAfterUnicode = static_cast<int>(std::clamp<long long>(parameter, 0, 16));
            return;
        }
        if (FWord == "ansicpg" && FHasParameter) {
            FlushCharacters();
            FCodePage.Select(static_cast<int>(parameter));
            return;
        }
        if (FWord == "u" && FHasParameter) return Unicode(parameter);
        if (SkippedForUnicode()) return;
        const bool first = !FGroups.back().started;
        Token();
        if (first && IsOneOf(kDestinations, FWord)) return StartDestination();
        if (IsOneOf(kBreaks, FWord)) return Break();
        if (IsOneOf(kMarks, FWord)) return Literal(" ");
    }

    void Unicode(long long parameter)
    {
        FlushBytes();
        const auto unit = static_cast<std::uint16_t>(parameter < 0 ? parameter + 65536 : parameter);
        const char bytes[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        FUnicode.Decode(std::string_view(bytes, 2), FText);
        FSkip = FGroups.back().skipAfterUnicode;
        Token();
    }

    // The characters after a \uN that stand in for it, for readers that do
    // not know Unicode, are not read.
    bool SkippedForUnicode()
    {
        if (FSkip == 0) return false;
        --FSkip;
        return true;
    }

    void StartDestination()
    {
        if (FUnkeptGroups == 0 && FGroups.size() > 1) FGroups.back().destination = true;
        Token();
        Break();
    }

    void Token() { FGroups.back().started = true; }

    void Character(char c)
    {
        if (SkippedForUnicode()) return;
        Token();
        if (static_cast<unsigned char>(c) >= 0x80) { // a raw byte of the code page
            FBytes += c;
            if (FBytes.size() >= kHeldBytes) FlushCharacters();
            return;
        }
        FlushCharacters();
        FText += c;
    }

    void Literal(std::string_view text)
    {
        FlushCharacters();
        FText.append(text);
    }

    void Break() { Literal("\n"); }

    void FlushBytes()
    {
        if (FBytes.empty()) return;
        FCodePage.Convert(FBytes, FText);
        FBytes.clear();
    }

    // What is held of code-page bytes and a lone surrogate goes out before
    // any other text.
    void FlushCharacters()
    {
        FlushBytes();
        FUnicode.Finish(FText);
    }

    Flow HandOn() { return HandOnText(FSink, FText); }

    TextSink& FSink;
    State FState = State::Text;
    std::vector<Group> FGroups;
    std::size_t FUnkeptGroups = 0;
    std::string FWord;
    bool FHasParameter = false;
    bool FNegative = false;
    long long FParameter = 0;
    int FDigits = 0;
    int FHex = 0;
    int FHexDigits = 0;
    std::uint64_t FBinaryLeft = 0;
    std::string FBinaryHeld; // the bytes of the \bin so far, up to kHeldBinary
    int FSkip = 0; // characters still to pass over after a \uN
    std::string FBytes; // code-page bytes not yet converted
    CodePage FCodePage;
    Utf16ToUtf8 FUnicode{ByteOrder::LittleEndian};
    std::string FText;
};
} // namespace

Bid RtfBid(std::string_view head)
{
    return head.starts_with("{\\rtf") ? Bid::Sure : Bid::None;
}

std::unique_ptr<Decoder> MakeRtfDecoder(std::string name, TextSink& sink)
{
    return std::make_unique<RtfDecoder>(name, sink);
}

} // namespace vorlix::formats
