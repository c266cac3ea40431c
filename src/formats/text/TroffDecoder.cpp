#include "formats/text/TroffDecoder.h"
#include "core/base/WorkCount.h"

#include "core/decode/TextFilter.h"

#include <array>
#include <optional>
#include <utility>

namespace vorlix::formats {

namespace {
// The longest bracketed name looked at (\[at], \f[BI]); a longer one is no escape of ours.
constexpr std::size_t kLongestName = 16;

struct Escape {
    std::size_t length = 0;      // after the backslash; 0: not one of ours, the backslash stays
    std::string_view stands_for; // what a person sees
    bool comment = false;        // the rest of the line is read by nobody
};

struct NamedCharacter {
    std::string_view name;
    std::string_view stands_for;
};
constexpr std::array<NamedCharacter, 3> kCharacters = {{{"hy", "-"}, {"at", "@"}, {"-", "-"}}};

Escape Character(std::string_view name, std::size_t length)
{
    for (const NamedCharacter& character : kCharacters) {
        if (character.name == name) return {length, character.stands_for};
    }
    return {};
}

// Where a bracketed name that starts at the front of `rest` ends (its ']'),
// npos when it is not ended yet, or `rest.size()` when it never will be
// (too long, or a line ends first: no escape of ours).
std::size_t NameEnd(std::string_view rest)
{
    const std::size_t end = rest.substr(0, kLongestName).find_first_of("]\r\n");
    if (end == std::string_view::npos) return rest.size() < kLongestName ? std::string_view::npos : rest.size();
    return rest[end] == ']' ? end : rest.size();
}

bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

// The escape that starts after a backslash at the front of `rest`; nothing
// when it may go on past the end of what is here. A line break ends every
// escape unread, however the break is written.
std::optional<Escape> ReadEscape(std::string_view rest, bool final)
{
    const auto more = [final]() -> std::optional<Escape> {
        if (final) return Escape{};
        return std::nullopt;
    };
    if (rest.empty()) return more();
    switch (rest[0]) {
    case '-':
        return Escape{1, "-"};
    case 'e':
        return Escape{1, "\\"};
    case '"':
    case '#':
        return Escape{1, "", true};
    case '&':
        return Escape{1, ""};
    case '(':
        if (rest.size() < 3) return more();
        return Character(rest.substr(1, 2), 3);
    case '[': {
        const std::size_t close = NameEnd(rest);
        if (close == std::string_view::npos) return more();
        if (close == rest.size()) return Escape{};
        return Character(rest.substr(1, close - 1), close + 1);
    }
    case 'f':
        if (rest.size() < 2) return more();
        if (IsLineBreak(rest[1])) return Escape{};
        if (rest[1] == '(') {
            if (rest.size() < 4) return more();
            return IsLineBreak(rest[2]) || IsLineBreak(rest[3]) ? Escape{} : Escape{4, ""};
        }
        if (rest[1] == '[') {
            const std::size_t close = NameEnd(rest.substr(1));
            if (close == std::string_view::npos) return more();
            if (close == rest.size() - 1) return Escape{};
            return Escape{close + 2, ""};
        }
        return Escape{2, ""};
    default:
        return Escape{};
    }
}

class TroffDecoder final : public Decoder {
public:
    TroffDecoder(const std::string& name, TextSink& sink)
        : FSink(sink)
    {
        FSink.BeginText(name);
    }

    Flow Push(std::string_view bytes) override
    {
        FLines.Push(bytes, [this](std::string_view piece) { Unescape(piece, false); });
        return HandOn();
    }

    Flow Finish() override
    {
        Unescape({}, true);
        const Flow flow = HandOn();
        FSink.EndText();
        return flow;
    }

private:
    // One pass: only an escape cut by the end of a piece is held for the next.
    void Unescape(std::string_view piece, bool final)
    {
        std::string held = std::exchange(FHeld, std::string());
        held.append(piece);
        CountWork(held.size());
        std::string_view rest = held;
        while (!rest.empty()) {
            if (FInComment && !PassComment(rest)) return;
            const std::size_t slash = rest.find('\\');
            FText.append(rest.substr(0, slash));
            if (slash == std::string_view::npos) return;
            const std::optional<Escape> escape = ReadEscape(rest.substr(slash + 1), final);
            if (!escape) {
                FHeld.assign(rest.substr(slash));
                return;
            }
            if (escape->length == 0) {
                FText += '\\';
                rest.remove_prefix(slash + 1);
                continue;
            }
            FText.append(escape->stands_for);
            FInComment = escape->comment;
            rest.remove_prefix(slash + 1 + escape->length);
        }
    }

    // Passes over the comment up to its line's break; false when it goes on past `rest`.
    bool PassComment(std::string_view& rest)
    {
        const std::size_t lineEnd = rest.find_first_of("\r\n");
        if (lineEnd == std::string_view::npos) return false;
        rest.remove_prefix(lineEnd);
        FInComment = false;
        return true;
    }

    Flow HandOn() { return HandOnText(FSink, FText); }

    TextSink& FSink;
    TextFilter FLines; // read as a text file is read anywhere
    std::string FHeld; // an escape cut by the end of a block
    bool FInComment = false;
    std::string FText;
};
} // namespace

namespace {
// A page may start with blank lines or a lone backslash before its first line.
std::string_view PastEmptyLines(std::string_view head)
{
    for (;;) {
        const std::size_t end = head.find('\n');
        if (end == std::string_view::npos) return head;
        std::string_view line = head.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string_view::npos && line.substr(first) != "\\") return head;
        head.remove_prefix(end + 1);
    }
}
} // namespace

Bid TroffBid(std::string_view head)
{
    head = PastEmptyLines(head);
    for (const std::string_view start : {".\\\"", "'\\\"", ".TH ", ".Dd "}) {
        if (head.starts_with(start)) return Bid::Likely;
    }
    return Bid::None;
}

std::unique_ptr<Decoder> MakeTroffDecoder(std::string name, TextSink& sink)
{
    return std::make_unique<TroffDecoder>(name, sink);
}

} // namespace vorlix::formats
